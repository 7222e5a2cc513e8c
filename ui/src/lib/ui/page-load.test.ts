// The page load: its states, a retry after a failure, the newest load winning, and a page that is
// gone before its answer arrives.
import { render, screen } from '@testing-library/svelte';
import { tick } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import PageLoadHarness from './fixtures/PageLoadHarness.svelte';
import { emptyList, type PageLoad, type PageLoadOptions } from './page-load.svelte';

/** A request whose answers the test hands out one by one. */
function answers<T>() {
  const pending: { resolve: (value: T | null) => void; reject: (error: unknown) => void }[] = [];
  const request = vi.fn(() => new Promise<T | null>((resolve, reject) => pending.push({ resolve, reject })));
  return { request, pending };
}

function mount<T>(request: () => Promise<T | null>, options?: PageLoadOptions<T>) {
  let load!: PageLoad<T>;
  const view = render(PageLoadHarness<T>, { request, options, onLoad: (l: PageLoad<T>) => (load = l) });
  return { load, ...view };
}

const settle = async () => {
  for (let i = 0; i < 3; i++) await tick();
};

describe('page load', () => {
  it.each([
    { name: 'a list', answer: ['a'], isEmpty: emptyList, status: 'content' },
    { name: 'an empty list', answer: [], isEmpty: emptyList, status: 'empty' },
    { name: 'an empty list on a page without an empty state', answer: [], isEmpty: undefined, status: 'content' },
    { name: 'a failure', answer: null, isEmpty: emptyList, status: 'error' },
  ])('shows $name as $status', async ({ answer, isEmpty, status }) => {
    const { load } = mount<string[]>(async () => answer, { isEmpty });
    expect(load.status).toBe('loading');
    await settle();
    expect(load.status).toBe(status);
    expect(screen.getByRole('status')).toHaveTextContent(status);
  });

  it('counts a thrown request as failed', async () => {
    const { load } = mount(() => Promise.reject(new Error('offline')));
    await settle();
    expect(load.status).toBe('error');
  });

  it('loads again on a retry after a failure, and keeps the last data when a reload fails', async () => {
    const { request, pending } = answers<string[]>();
    const { load } = mount(request, { isEmpty: emptyList });
    await settle();
    pending[0].resolve(null);
    await settle();
    expect(load.status).toBe('error');

    const retry = load.reload;
    void retry();
    expect(load.status).toBe('loading');
    pending[1].resolve(['quest']);
    await settle();
    expect(load.status).toBe('content');
    expect(load.data).toEqual(['quest']);

    void load.reload();
    pending[2].resolve(null);
    await settle();
    expect(load.status).toBe('error');
    expect(load.data).toEqual(['quest']);
  });

  it('lets the newest of two overlapping loads win', async () => {
    const { request, pending } = answers<string[]>();
    const { load } = mount(request);
    await settle();
    void load.reload();
    pending[1].resolve(['new']);
    await settle();
    pending[0].resolve(['old']);
    await settle();
    expect(load.data).toEqual(['new']);
  });

  it('writes nothing into a page that is gone, and starts nothing afterwards', async () => {
    const { request, pending } = answers<string[]>();
    const { load, unmount } = mount(request);
    await settle();
    unmount();
    pending[0].resolve(['late']);
    await settle();
    expect(load.status).toBe('loading');
    expect(load.data).toBeNull();

    await load.reload();
    expect(request).toHaveBeenCalledTimes(1);
  });

  it('waits for the page to start it when asked to', async () => {
    const { request, pending } = answers<string>();
    const { load } = mount(request, { start: false });
    await settle();
    expect(request).not.toHaveBeenCalled();
    void load.reload();
    pending[0].resolve('arc');
    await settle();
    expect(load.status).toBe('content');
  });
});

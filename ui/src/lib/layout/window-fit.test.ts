import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// The host's window, answered by hand.
const host = vi.hoisted(() => ({
  available: true,
  calls: [] as string[],
  sizes: [] as { resolve: (size: { width: number; height: number }) => void; reject: (e: Error) => void }[],
  scale: 1,
}));
vi.mock('$lib/host/bridge', () => ({
  get hostAvailable() {
    return host.available;
  },
  currentWindow: {
    innerSize: () => new Promise((resolve, reject) => host.sizes.push({ resolve, reject })),
    scaleFactor: async () => host.scale,
    setSize: async (w: number, h: number) => void host.calls.push(`setSize ${w}×${h}`),
    center: async () => void host.calls.push('center'),
  },
}));

const { restoreWindowSize, trackWindowFit } = await import('./window-fit');
const { WINDOW_SIZE_KEY } = await import('$lib/core/preferences');

beforeEach(() => {
  host.available = true;
  host.calls = [];
  host.sizes = [];
  host.scale = 1;
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe('window size restore', () => {
  it('sets the stored physical size in logical pixels, then centres', async () => {
    localStorage.setItem(WINDOW_SIZE_KEY, JSON.stringify({ label: 'Groß', w: 2400, h: 1350 }));
    host.scale = 1.5;
    await restoreWindowSize();
    expect(host.calls).toEqual(['setSize 1600×900', 'center']);
  });

  it.each([null, 'kein JSON', JSON.stringify({ w: 0, h: 900 })])('leaves the window alone for %s', async (stored) => {
    if (stored !== null) localStorage.setItem(WINDOW_SIZE_KEY, stored);
    await restoreWindowSize();
    expect(host.calls).toEqual([]);
  });
});

describe('zoom tracking', () => {
  it('takes only the newest answer, reads once per frame of resizes and stops with its listener', async () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
    const fits: object[] = [];
    const stop = trackWindowFit((fit) => fits.push(fit));
    await vi.waitFor(() => expect(host.sizes).toHaveLength(1));
    for (let i = 0; i < 5; i++) window.dispatchEvent(new Event('resize'));
    expect(fits).toEqual(Array(5).fill({ viewportHeight: window.innerHeight }));
    vi.advanceTimersToNextFrame();
    await vi.waitFor(() => expect(host.sizes).toHaveLength(2));
    // The newer read answers first; the older answer arriving later changes nothing.
    host.sizes[1].resolve({ width: 3600, height: 2000 });
    await vi.waitFor(() => expect(fits.at(-1)).toEqual({ zoom: 1.5 }));
    host.sizes[0].resolve({ width: 900, height: 600 });
    await Promise.resolve();
    await Promise.resolve();
    expect(fits.at(-1)).toEqual({ zoom: 1.5 });
    stop();
    window.dispatchEvent(new Event('resize'));
    vi.advanceTimersToNextFrame();
    expect(fits.filter((f) => 'viewportHeight' in f)).toHaveLength(5);
    expect(host.sizes).toHaveLength(2);
  });

  it('falls back to the page width without a host, and keeps the zoom when a host call fails', async () => {
    const pageWidth = window.innerWidth;
    Object.defineProperty(window, 'innerWidth', { value: 2700, configurable: true });
    for (const available of [false, true]) {
      host.available = available;
      host.sizes = [];
      const fits: object[] = [];
      const stop = trackWindowFit((fit) => fits.push(fit));
      await vi.waitFor(() => expect(host.sizes).toHaveLength(1));
      host.sizes[0].reject(new Error('no host'));
      await new Promise((r) => setTimeout(r, 0));
      expect(fits).toEqual(available ? [] : [{ zoom: 1.5 }]);
      stop();
    }
    Object.defineProperty(window, 'innerWidth', { value: pageWidth, configurable: true });
  });
});

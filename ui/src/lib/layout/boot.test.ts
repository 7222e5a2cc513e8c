import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

let label = 'main';
vi.mock('$lib/host/bridge', () => ({ currentWindowLabel: () => label }));

const { startSession, resetBoot } = await import('./boot');
const { auth } = await import('$lib/core/auth');
const { buildConfig } = await import('$lib/core/build-config');
const { TOKEN_KEY } = await import('$lib/core/token');

// Every request the page makes, with the token header it carried.
let requests: { url: string; token: string | null }[] = [];
const plainFetch = window.fetch;

beforeEach(() => {
  requests = [];
  localStorage.clear();
  window.fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    requests.push({ url: String(input), token: new Headers(init?.headers).get('X-App-Token') });
    return new Response(JSON.stringify({ discord_id: '7', username: 'Ahri' }), { status: 200 });
  }) as typeof fetch;
});

afterEach(() => {
  resetBoot();
  window.fetch = plainFetch;
  label = 'main';
});

const me = `${buildConfig.serverOrigin}/api/auth/me`;

describe('session start in the boot code', () => {
  it('stores a token from the address before the session check, which carries it', async () => {
    const boot = startSession('app://localhost/season?app_token=tok-1&tab=2#x');
    expect(localStorage.getItem(TOKEN_KEY)).toBe('tok-1');
    expect(boot.cleanAddress).toBe('/season?tab=2#x');
    expect(requests).toEqual([{ url: me, token: 'tok-1' }]);
    await vi.waitFor(() => expect(get(auth)).toMatchObject({ loading: false, user: { discord_id: '7' } }));
  });

  it('starts once however often it is called', () => {
    localStorage.setItem(TOKEN_KEY, 'stored');
    const first = startSession('app://localhost/');
    const again = startSession('app://localhost/?app_token=later');
    expect(again).toBe(first);
    expect(first.cleanAddress).toBeNull();
    expect(requests).toEqual([{ url: me, token: 'stored' }]);
    expect(localStorage.getItem(TOKEN_KEY)).toBe('stored');
  });

  it('lets the sign-in window hand the token over without reading a session', () => {
    label = 'discord-auth';
    const pageFetch = window.fetch;
    const boot = startSession('app://localhost/?app_token=from-login');
    expect(localStorage.getItem(TOKEN_KEY)).toBe('from-login');
    expect(boot.cleanAddress).toBe('/');
    expect(requests).toEqual([]);
    // fetch stays the page's own: no token header hook in this window.
    expect(window.fetch).toBe(pageFetch);
  });
});

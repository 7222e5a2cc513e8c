import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { apiFetch } from './api';
import { auth, sessionUserFrom } from './auth';
import { DEFAULT_AVATAR, useDefaultAvatar } from './avatar';
import { TOKEN_KEY } from './token';

const ari = { discord_id: '1', username: 'Ari', avatar: 'abc', faction_slug: 'ionia', riot_summoner_name: null };
const bea = { ...ari, discord_id: '2', username: 'Bea' };

type Pending = { path: string; answer(body: unknown, status?: number): void; fail(): void };

/** A fetch whose answers the test hands out in any order. */
function controlledFetch() {
  const pending: Pending[] = [];
  vi.spyOn(globalThis, 'fetch').mockImplementation(
    (input) =>
      new Promise<Response>((resolve, reject) => {
        pending.push({
          path: new URL(String(input)).pathname,
          answer: (body, status = 200) => resolve(new Response(JSON.stringify(body), { status })),
          fail: () => reject(new TypeError('network')),
        });
      }),
  );
  return pending;
}

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('session checks that overlap', () => {
  it('a slow start-up check that fails does not sign out the user a newer check signed in', async () => {
    const pending = controlledFetch();
    const startup = auth.init();
    const deepLink = auth.init();
    pending[1].answer(ari);
    expect(await deepLink).toEqual(ari);
    pending[0].answer({ error: 'Nicht angemeldet' }, 401);
    // The older check hands over to the newer one's answer.
    expect(await startup).toEqual(ari);
    expect(get(auth)).toEqual({ user: ari, loading: false });
  });

  it('an older check answering last never replaces a newer user', async () => {
    const pending = controlledFetch();
    const older = auth.init();
    const newer = auth.init();
    pending[1].answer(bea);
    await newer;
    pending[0].answer(ari);
    await older;
    expect(get(auth).user).toEqual(bea);
  });

  it('a check still running during logout cannot sign the user back in', async () => {
    localStorage.setItem(TOKEN_KEY, 'old');
    const pending = controlledFetch();
    const check = auth.init();
    const out = auth.logout();
    expect(pending.map((p) => p.path)).toEqual(['/api/auth/me', '/api/auth/logout']);
    pending[1].answer({ ok: true });
    await out;
    pending[0].answer(ari);
    expect(await check).toBeNull();
    expect(get(auth)).toEqual({ user: null, loading: false });
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
  });

  it('a sign-in that arrives while logout waits for the server keeps its token and its user', async () => {
    localStorage.setItem(TOKEN_KEY, 'old');
    const pending = controlledFetch();
    const out = auth.logout();
    localStorage.setItem(TOKEN_KEY, 'new');
    const signIn = auth.init();
    pending[0].fail();
    await flush();
    pending[1].answer(ari);
    await Promise.all([out, signIn]);
    expect(get(auth).user).toEqual(ari);
    expect(localStorage.getItem(TOKEN_KEY)).toBe('new');
  });

  it('an older answer that comes first is not shown while the newest check runs', async () => {
    const pending = controlledFetch();
    const older = auth.init();
    const newer = auth.init();
    const cy = { ...ari, discord_id: '3', username: 'Cy' };
    pending[0].answer(cy);
    await flush();
    expect(get(auth).user).not.toEqual(cy);
    pending[1].answer(bea);
    await Promise.all([older, newer]);
    expect(get(auth).user).toEqual(bea);
  });
});

describe('what counts as a signed-in user', () => {
  it.each([
    ['an array', [ari]],
    ['an empty object', {}],
    ['null', null],
    ['a number', 42],
    ['no discord_id', { username: 'Ari' }],
    ['an empty discord_id', { ...ari, discord_id: '' }],
    ['a numeric discord_id', { ...ari, discord_id: 1 }],
    ['no username', { discord_id: '1' }],
  ])('%s is no user', async (_name, body) => {
    expect(sessionUserFrom(body)).toBeNull();
    const pending = controlledFetch();
    const check = auth.init();
    pending[0].answer(body);
    expect(await check).toBeNull();
    expect(get(auth).user).toBeNull();
  });

  it('missing optional fields read as null, extra fields are kept', () => {
    expect(sessionUserFrom({ discord_id: '7', username: 'Cy', role: 'admin', avatar: 5 })).toEqual({
      discord_id: '7',
      username: 'Cy',
      role: 'admin',
      avatar: null,
      faction_slug: null,
      riot_summoner_name: null,
    });
  });
});

describe('request time limits', () => {
  it('cover reading the body: a server that stalls after its headers is given up on', async () => {
    vi.useFakeTimers();
    vi.spyOn(globalThis, 'fetch').mockImplementation(async (_input, init) => {
      const signal = init?.signal as AbortSignal;
      const body = new ReadableStream({
        start(controller) {
          controller.enqueue(new TextEncoder().encode('{"discord_id":'));
          signal.addEventListener('abort', () => controller.error(new DOMException('aborted', 'AbortError')));
        },
      });
      return new Response(body, { status: 200, headers: { 'Content-Type': 'application/json' } });
    });
    const check = auth.init();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await check).toBeNull();
    expect(get(auth).user).toBeNull();
  });

  it('hand over the whole answer within the limit, status and headers intact', async () => {
    vi.spyOn(globalThis, 'fetch').mockResolvedValueOnce(new Response('{"status":"ok"}', { status: 503, headers: { 'X-Test': 'kept' } }));
    const res = await apiFetch('/health', { timeoutMs: 5000 });
    expect(res.status).toBe(503);
    expect(res.headers.get('X-Test')).toBe('kept');
    expect(await res.json()).toEqual({ status: 'ok' });

    vi.spyOn(globalThis, 'fetch').mockResolvedValueOnce(new Response(null, { status: 204 }));
    expect((await apiFetch('/health', { timeoutMs: 5000 })).status).toBe(204);
  });
});

describe('avatar fallback', () => {
  it('falls back to the default once, even when the browser spells the address its own way', () => {
    const img = document.createElement('img');
    const assigned: string[] = [];
    // A browser reports `src` normalised (a default port dropped, case folded), so it need not
    // equal the text that was set.
    Object.defineProperty(img, 'src', {
      get: () => (img.getAttribute('src') ?? '').toUpperCase(),
      set: (value: string) => {
        assigned.push(value);
        img.setAttribute('src', value);
      },
    });
    img.setAttribute('src', 'https://cdn.example/avatars/1/broken.png?size=64');
    img.addEventListener('error', useDefaultAvatar);
    for (let i = 0; i < 3; i++) img.dispatchEvent(new Event('error'));
    expect(assigned).toEqual([DEFAULT_AVATAR]);
  });
});

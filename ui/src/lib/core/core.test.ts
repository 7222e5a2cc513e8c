import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { booleanSetting, numberSetting, parseBoolean, parseNumber, readWindowSize } from './preferences';
import { takeTokenFromAddress, tokenFromLink, TOKEN_KEY } from './token';
import { apiAction, installTokenHeaderHook } from './api';
import { buildConfig } from './build-config';

beforeEach(() => localStorage.clear());

describe('setting stores', () => {
  it.each([
    [null, true],
    ['true', true],
    ['false', false],
    ['0', false],
    ['no', true],
    ['', true],
    ['FALSE', true],
  ])('boolean text %j reads as %s', (text, expected) => {
    expect(parseBoolean(text, true)).toBe(expected);
  });

  it.each([
    [null, 1],
    ['abc', 1],
    ['0', 0],
    ['1.5', 1.5],
    ['0.35', 0.35],
    ['0.35xyz', 0.35],
    ['Infinity', 1],
    ['-0.2', -0.2],
  ])('number text %j reads as %s', (text, expected) => {
    expect(parseNumber(text, 1)).toBe(expected);
  });

  it('toggling stores "false" then "true" and publishes replaced values', () => {
    const filter = booleanSetting('korvane_chat_filter', true);
    const seen: boolean[] = [];
    const stop = filter.subscribe((v) => seen.push(v));
    filter.toggle();
    expect(localStorage.getItem('korvane_chat_filter')).toBe('false');
    filter.toggle();
    expect(localStorage.getItem('korvane_chat_filter')).toBe('true');
    expect(seen).toEqual([true, false, true]);
    stop();
  });

  it('a number store writes the shortest text and reads the stored value once', () => {
    localStorage.setItem('korvane_volume', '1.5');
    const volume = numberSetting('korvane_volume', 1);
    expect(get(volume)).toBe(1.5);
    volume.set(0.35);
    expect(localStorage.getItem('korvane_volume')).toBe('0.35');
    volume.set(1);
    expect(localStorage.getItem('korvane_volume')).toBe('1');
    localStorage.setItem('korvane_volume', '0.1');
    expect(get(volume)).toBe(1);
  });

  it.each([
    ['{"label":"1600 × 900","w":1600,"h":900}', { label: '1600 × 900', w: 1600, h: 900 }],
    ['not json', null],
    ['[1,2]', null],
    ['{"w":"1600","h":900}', null],
    ['null', null],
  ])('window size %j', (text, expected) => {
    localStorage.setItem('app_window_size', text);
    expect(readWindowSize()).toEqual(expected);
  });
});

describe('token intake', () => {
  it.each([
    ['korvane-fraktionen://auth?app_token=abc', 'abc'],
    ['korvane-fraktionen://auth', null],
    ['korvane-fraktionen://auth?app_token=', null],
    ['not a url', null],
    [42, null],
  ])('deep link %j gives %j', (link, token) => {
    expect(tokenFromLink(link)).toBe(token);
  });

  it('takes the token from the address and has the router, not the history, remove only that parameter', () => {
    const historySpy = vi.spyOn(history, 'replaceState');
    const replaced: string[] = [];
    const replace = (address: string) => replaced.push(address);
    expect(takeTokenFromAddress('app://localhost/season?app_token=t0k3n&x=1#top', replace)).toBe(true);
    expect(localStorage.getItem(TOKEN_KEY)).toBe('t0k3n');
    expect(replaced).toEqual(['/season?x=1#top']);
    expect(historySpy).not.toHaveBeenCalled();

    expect(takeTokenFromAddress('app://localhost/season?x=1', replace)).toBe(false);
    // An empty parameter stores nothing but still leaves the address.
    expect(takeTokenFromAddress('app://localhost/?app_token=', replace)).toBe(false);
    expect(replaced).toEqual(['/season?x=1#top', '/']);
    expect(localStorage.getItem(TOKEN_KEY)).toBe('t0k3n');
    historySpy.mockRestore();
  });
});

describe('request header hook', () => {
  const calls: { url: string; headers: Headers }[] = [];
  const target = {
    fetch: (async (input: RequestInfo | URL, init?: RequestInit) => {
      calls.push({ url: String(input), headers: new Headers(init?.headers) });
      return new Response('{}');
    }) as typeof fetch,
  };
  afterEach(() => {
    calls.length = 0;
  });

  it('adds X-App-Token only to requests for the server origin, merged with the caller headers', async () => {
    localStorage.setItem(TOKEN_KEY, 'secret');
    const undo = installTokenHeaderHook(target);
    await target.fetch(`${buildConfig.serverOrigin}/api/auth/me`, { headers: { Accept: 'application/json' } });
    await target.fetch(`${buildConfig.discordCdn}/avatars/1/a.png`);
    await target.fetch('https://example.invalid/x');
    expect(calls[0].headers.get('X-App-Token')).toBe('secret');
    expect(calls[0].headers.get('Accept')).toBe('application/json');
    expect(calls[1].headers.has('X-App-Token')).toBe(false);
    expect(calls[2].headers.has('X-App-Token')).toBe(false);
    undo();
    await target.fetch(`${buildConfig.serverOrigin}/api/auth/me`);
    expect(calls[3].headers.has('X-App-Token')).toBe(false);
  });

  it('passes requests on unchanged without a token', async () => {
    const undo = installTokenHeaderHook(target);
    await target.fetch(`${buildConfig.serverOrigin}/api/health`);
    expect(calls[0].headers.has('X-App-Token')).toBe(false);
    undo();
  });
});

describe('connection and auth against a fake fetch', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.useRealTimers();
  });

  it('health check: 503 → offline, 200 → online, network error → offline', async () => {
    const { connection } = await import('./connection');
    const answers = [new Response('', { status: 503 }), new Response('ok'), null];
    vi.spyOn(globalThis, 'fetch').mockImplementation(async () => {
      const next = answers.shift();
      if (!next) throw new TypeError('network');
      return next;
    });
    expect(await connection.check()).toBe(false);
    expect(get(connection)).toBe(false);
    expect(await connection.check()).toBe(true);
    expect(get(connection)).toBe(true);
    expect(await connection.check()).toBe(false);
  });

  it('init: a 401 or an HTML answer counts as signed out; a JSON user signs in', async () => {
    const { auth } = await import('./auth');
    const user = { discord_id: '1', username: 'Ari', avatar: null, faction_slug: null, riot_summoner_name: null };
    const answers = [
      new Response('{"error":"Nicht angemeldet"}', { status: 401 }),
      new Response('<html>proxy</html>', { status: 200 }),
      new Response(JSON.stringify(user), { status: 200 }),
    ];
    vi.spyOn(globalThis, 'fetch').mockImplementation(async () => answers.shift()!);
    expect(await auth.init()).toBeNull();
    expect(get(auth)).toEqual({ user: null, loading: false });
    expect(await auth.init()).toBeNull();
    expect(await auth.init()).toEqual(user);
    expect(get(auth).user).toEqual(user);
  });

  it('init: the newest check decides, even when an older answer comes last', async () => {
    const { auth } = await import('./auth');
    const user = { discord_id: '2', username: 'Bo', avatar: null, faction_slug: null, riot_summoner_name: null };
    const pending: Array<(r: Response) => void> = [];
    vi.spyOn(globalThis, 'fetch').mockImplementation(() => new Promise<Response>((resolve) => pending.push(resolve)));
    // The check at start-up, then the one with the token from a deep link.
    const first = auth.init();
    const second = auth.init();
    await vi.waitFor(() => expect(pending).toHaveLength(2));
    pending[1](new Response(JSON.stringify(user), { status: 200 }));
    expect(await second).toEqual(user);
    pending[0](new Response('{"error":"Nicht angemeldet"}', { status: 401 }));
    // The older check hands over to the newest: its caller learns who is signed in now.
    expect(await first).toEqual(user);
    expect(get(auth)).toEqual({ user, loading: false });

    // A check still running when the user signs out does not sign them back in.
    const late = auth.init();
    await vi.waitFor(() => expect(pending).toHaveLength(3));
    const out = auth.logout();
    await vi.waitFor(() => expect(pending).toHaveLength(4));
    pending[3](new Response('{}', { status: 200 }));
    await out;
    pending[2](new Response(JSON.stringify(user), { status: 200 }));
    await late;
    expect(get(auth).user).toBeNull();
  });

  it('logout removes the token even when the server cannot be reached', async () => {
    const { auth } = await import('./auth');
    localStorage.setItem(TOKEN_KEY, 'x');
    vi.spyOn(globalThis, 'fetch').mockRejectedValue(new TypeError('offline'));
    await auth.logout();
    expect(localStorage.getItem(TOKEN_KEY)).toBeNull();
    expect(get(auth)).toEqual({ user: null, loading: false });
  });
});

describe('actions', () => {
  afterEach(() => vi.restoreAllMocks());

  it.each([
    [
      'the server error unchanged',
      () => new Response('{"error":"Das Tag [FRST] ist bereits vergeben."}', { status: 409 }),
      'Das Tag [FRST] ist bereits vergeben.',
    ],
    ['the fallback for JSON without error', () => new Response('{}', { status: 400 }), 'Fehler beim Gründen'],
    ['the not-JSON text for an HTML refusal', () => new Response('<html>502</html>', { status: 502 }), 'Verbindung fehlgeschlagen'],
    ['the no-answer text when the request fails', () => Promise.reject(new TypeError('offline')), 'Verbindung fehlgeschlagen'],
  ])('a refused action shows %s', async (_, answer, error) => {
    vi.spyOn(globalThis, 'fetch').mockImplementation(async () => answer());
    const texts = { noAnswer: 'Verbindung fehlgeschlagen', notJson: 'Verbindung fehlgeschlagen' };
    expect(await apiAction('/teams', { body: { name: 'x' } }, 'Fehler beim Gründen', texts)).toEqual({ ok: false, error });
  });

  it('keeps the shared texts without its own', async () => {
    vi.spyOn(globalThis, 'fetch')
      .mockRejectedValueOnce(new TypeError('offline'))
      .mockResolvedValueOnce(new Response('<html>', { status: 500 }));
    expect(await apiAction('/x', {}, 'Fehlgeschlagen')).toEqual({ ok: false, error: 'Verbindungsfehler.' });
    expect(await apiAction('/x', {}, 'Fehlgeschlagen')).toEqual({ ok: false, error: 'Fehlgeschlagen' });
  });
});

import { get } from 'svelte/store';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { liveGameStore, liveGamesFromBody, withGameUpdate, type LiveGameState } from './live-games';
import { nextOwnStatus, presenceStore, withOwnStatus, withPresenceUpdate } from './presence';
import {
  connectRealtime,
  parseDmNotice,
  parsePresenceInit,
  parsePresenceUpdate,
  realtimeOptions,
  serverDisconnectDelay,
  type RealtimeHandlers,
} from './realtime';

describe('presence rules', () => {
  beforeEach(() => presenceStore.reset());

  it('init replaces the whole map, a second init included', () => {
    presenceStore.init([
      { discord_id: 'a', status: 'online' },
      { discord_id: 'b', status: 'away' },
    ]);
    presenceStore.init([{ discord_id: 'c', status: 'online' }]);
    expect([...get(presenceStore)]).toEqual([['c', 'online']]);
  });

  it.each([
    [
      { discord_id: 'a', online: true, status: 'away' },
      [
        ['a', 'away'],
        ['b', 'online'],
      ],
    ],
    [{ discord_id: 'a', online: true, status: '' }, [['b', 'online']]],
    [{ discord_id: 'a', online: false, status: 'online' }, [['b', 'online']]],
    [
      { discord_id: 'z', online: false, status: '' },
      [
        ['a', 'online'],
        ['b', 'online'],
      ],
    ],
  ])('update %j', (update, expected) => {
    const map = new Map([
      ['a', 'online'],
      ['b', 'online'],
    ]);
    const next = withPresenceUpdate(map, update);
    expect([...next].sort()).toEqual(expected);
    expect(next).not.toBe(map);
    expect([...map]).toEqual([
      ['a', 'online'],
      ['b', 'online'],
    ]);
  });

  it('ack with invisible removes the own id, other statuses set it', () => {
    const map = new Map([['me', 'online']]);
    expect(withOwnStatus(map, 'me', 'invisible').has('me')).toBe(false);
    expect(withOwnStatus(new Map(), 'me', 'away').get('me')).toBe('away');
  });

  it('cycles online → away → invisible → online', () => {
    expect([nextOwnStatus('online'), nextOwnStatus('away'), nextOwnStatus('invisible')]).toEqual(['away', 'invisible', 'online']);
  });
});

describe('live games', () => {
  const empty: LiveGameState = { games: new Map(), dd_version: '14.24.1' };
  const update = { discord_id: 'p', in_game: true, champion_id: 1, champion_name: 'Ahri', queue_id: 420, queue_name: 'Solo/Duo', game_start: 1000, game_id: 9 };

  it('adds, replaces and removes with a new map each time', () => {
    const added = withGameUpdate(empty, update);
    expect(added.games.get('p')).toMatchObject({ champion_name: 'Ahri', dd_version: '14.24.1' });
    const replaced = withGameUpdate(added, { ...update, champion_name: 'Lux', dd_version: '15.1.1' });
    expect(replaced.games).not.toBe(added.games);
    expect(replaced.games.get('p')).toMatchObject({ champion_name: 'Lux', dd_version: '15.1.1' });
    expect(withGameUpdate(replaced, { discord_id: 'p', in_game: false }).games.size).toBe(0);
  });

  it('leaves the state alone for a player who is not listed or a game without a champion', () => {
    expect(withGameUpdate(empty, { discord_id: 'x', in_game: false })).toBe(empty);
    expect(withGameUpdate(empty, { discord_id: 'x', in_game: true, game_start: 5 })).toBe(empty);
  });

  it('reads the server list, skipping broken records and defaulting the version', () => {
    const state = liveGamesFromBody({ games: { p: update, q: { champion_name: 7 }, r: null } });
    expect([...state!.games.keys()]).toEqual(['p']);
    expect(state!.dd_version).toBe('14.24.1');
    expect(liveGamesFromBody([])).toBeNull();
    expect(liveGamesFromBody({ games: 'x' })).toBeNull();
  });

  it('keeps the store when the load fails', async () => {
    liveGameStore.handleUpdate(update);
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('nope', { status: 500 })),
    );
    await liveGameStore.init();
    expect(get(liveGameStore).games.has('p')).toBe(true);
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        throw new TypeError('offline');
      }),
    );
    await liveGameStore.init();
    expect(get(liveGameStore).games.has('p')).toBe(true);
    vi.unstubAllGlobals();
  });
});

describe('payload checks', () => {
  it.each([null, 'x', 5, {}, { from: 3, unread: 1 }, { from: 'a', unread: 'many' }, { from: 'a', unread: -1 }, { from: '', unread: 1 }])(
    'ignores the dm notice %j',
    (payload) => expect(parseDmNotice(payload)).toBeNull(),
  );

  it('keeps only well-formed presence entries', () => {
    expect(parsePresenceInit([{ discord_id: 'a', status: 'online' }, { discord_id: 5 }, null, 'x'])).toEqual([{ discord_id: 'a', status: 'online' }]);
    expect(parsePresenceInit({ discord_id: 'a' })).toBeNull();
    expect(parsePresenceUpdate({ discord_id: 'a', online: 'yes', status: 7 })).toEqual({ discord_id: 'a', online: false, status: '' });
  });
});

describe('connection', () => {
  function fakeSocket() {
    const listeners = new Map<string, (...payloads: unknown[]) => void>();
    const emitted: unknown[][] = [];
    const socket = {
      on: (event: string, fn: (...payloads: unknown[]) => void) => listeners.set(event, fn),
      emit: (...args: unknown[]) => emitted.push(args),
      connect: vi.fn(() => expect(listeners.size).toBeGreaterThan(9)),
      disconnect: vi.fn(),
      removeAllListeners: vi.fn(() => listeners.clear()),
    };
    return { socket, listeners, emitted };
  }

  it('registers every handler before connecting and passes only checked payloads', () => {
    const { socket, listeners, emitted } = fakeSocket();
    const handlers: RealtimeHandlers = { dmNew: vi.fn(), presenceInit: vi.fn(), presenceUpdate: vi.fn(), statusAck: vi.fn(), gameUpdate: vi.fn() };
    let options: Record<string, unknown> = {};
    const conn = connectRealtime(handlers, ((_uri: string, opts: Record<string, unknown>) => {
      options = opts;
      return socket;
    }) as never);
    expect(socket.connect).toHaveBeenCalledOnce();
    expect(options).toMatchObject({ transports: ['websocket'], withCredentials: true });

    listeners.get('dm:new')!({ from: 'a' });
    listeners.get('dm:new')!({ from: 'a', unread: 3 });
    listeners.get('status:ack')!('sleeping');
    listeners.get('status:ack')!('away');
    listeners.get('game:update')!({ discord_id: 'a' });
    listeners.get('presence:init')!('garbage');
    expect(() => listeners.get('friend:request')!(undefined)).not.toThrow();
    // One update, or several gathered into one message; a malformed one among them is skipped.
    listeners.get('presence:update')!({ discord_id: 'a', online: true, status: 'away' });
    listeners.get('presence:update')!({ discord_id: 'b', online: true, status: 'online' }, 'garbage', { discord_id: 'a', online: false, status: '' });
    expect(vi.mocked(handlers.presenceUpdate!).mock.calls).toEqual([
      [{ discord_id: 'a', online: true, status: 'away' }],
      [{ discord_id: 'b', online: true, status: 'online' }],
      [{ discord_id: 'a', online: false, status: '' }],
    ]);
    expect(handlers.dmNew).toHaveBeenCalledExactlyOnceWith({ from: 'a', unread: 3 });
    expect(handlers.statusAck).toHaveBeenCalledExactlyOnceWith('away');
    expect(handlers.gameUpdate).not.toHaveBeenCalled();
    expect(handlers.presenceInit).not.toHaveBeenCalled();

    conn.setStatus('invisible');
    expect(emitted).toEqual([['status:set', 'invisible']]);
    conn.close();
    expect(socket.disconnect).toHaveBeenCalledOnce();
  });

  it('comes back after the server closed the socket on purpose, but not after closing it itself', () => {
    vi.useFakeTimers();
    try {
      const { socket, listeners } = fakeSocket();
      const conn = connectRealtime({}, (() => socket) as never);
      listeners.get('disconnect')!('transport close');
      vi.advanceTimersByTime(5000);
      expect(socket.connect).toHaveBeenCalledTimes(1);

      listeners.get('disconnect')!('io server disconnect');
      vi.advanceTimersByTime(400);
      expect(socket.connect).toHaveBeenCalledTimes(1);
      vi.advanceTimersByTime(1200);
      expect(socket.connect).toHaveBeenCalledTimes(2);

      listeners.get('disconnect')!('io server disconnect');
      conn.close();
      vi.advanceTimersByTime(5000);
      expect(socket.connect).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it('waits the first back-off step, 500 to 1500 ms, before that retry', () => {
    expect([serverDisconnectDelay(() => 0), serverDisconnectDelay(() => 0.5), serverDisconnectDelay(() => 0.9999)]).toEqual([500, 1000, 1500]);
  });

  it('sends the stored token, or an empty one', () => {
    expect(realtimeOptions('abc').auth).toEqual({ token: 'abc' });
    expect(realtimeOptions(null).auth).toEqual({ token: '' });
  });
});

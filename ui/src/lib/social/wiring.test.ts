import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLifetime } from '$lib/core/lifetime';
import type { OwnStatus } from '$lib/core/presence';
import type { PlayerSearchResult } from '$lib/core/social';
import { createPanelHandlers, newestOnly, type PanelContext } from './panel-events';
import { createPlayerSearch, emptyHint, type SearchState } from './player-search';

describe('player search', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const result = (name: string): PlayerSearchResult => ({ discord_id: name, discord_username: name, discord_avatar: null, faction_slug: null });

  type Search = (q: string) => Promise<PlayerSearchResult[] | null>;

  function setup(search = vi.fn<Search>(async (q) => [result(q)])) {
    const life = createLifetime();
    const states: SearchState[] = [];
    const s = createPlayerSearch({ search, publish: (st) => states.push(st), after: life.after });
    return { s, search, states, life, last: () => states[states.length - 1] };
  }

  it('one letter sends nothing and asks for two; two quick letters send one search 350 ms after the second', async () => {
    const { s, search, last } = setup();
    s.input('R');
    expect(emptyHint(last())).toBe('Mindestens 2 Zeichen eingeben.');
    await vi.advanceTimersByTimeAsync(1000);
    expect(search).not.toHaveBeenCalled();

    s.input('Ri');
    await vi.advanceTimersByTimeAsync(349);
    expect(search).not.toHaveBeenCalled();
    s.input('Rie');
    await vi.advanceTimersByTimeAsync(349);
    expect(search).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(search).toHaveBeenCalledTimes(1);
    expect(search).toHaveBeenCalledWith('Rie');
    await vi.advanceTimersByTimeAsync(0);
    expect(last()).toEqual({ query: 'Rie', results: [result('Rie')], searching: false });
  });

  it('shows "Suche..." while searching and "Kein Spieler gefunden." for an empty answer; a failure keeps the results', async () => {
    let answer: (v: PlayerSearchResult[] | null) => void = () => {};
    const { s, last } = setup(vi.fn<Search>(() => new Promise((r) => (answer = r))));
    s.input('xy');
    await vi.advanceTimersByTimeAsync(350);
    expect(emptyHint(last())).toBe('Suche...');
    answer([]);
    await vi.advanceTimersByTimeAsync(0);
    expect(emptyHint(last())).toBe('Kein Spieler gefunden.');
    s.input('xyz');
    await vi.advanceTimersByTimeAsync(350);
    answer(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(last()).toEqual({ query: 'xyz', results: [], searching: false });
  });

  it('an answer to an older query never replaces a newer input, and nothing runs after the end', async () => {
    const pending: ((v: PlayerSearchResult[]) => void)[] = [];
    const { s, life, search, last } = setup(vi.fn<Search>(() => new Promise((r) => pending.push(r))));
    s.input('old');
    await vi.advanceTimersByTimeAsync(350);
    s.input('n');
    pending[0]([result('old')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(last()).toEqual({ query: 'n', results: [], searching: false });

    s.input('new');
    life.end();
    await vi.advanceTimersByTimeAsync(1000);
    expect(search).toHaveBeenCalledTimes(1);
  });
});

describe('panel event handlers', () => {
  function context(status: OwnStatus = 'online', faction: string | null = 'freljord') {
    let own = status;
    const calls: string[] = [];
    const log =
      (name: string) =>
      (...args: unknown[]) =>
        void calls.push(args.length ? `${name}:${args.map((a) => JSON.stringify(a)).join(',')}` : name);
    const ctx: PanelContext = {
      ownId: () => 'me',
      ownFaction: () => faction,
      ownStatus: () => own,
      setOwnStatus: (s) => {
        own = s;
        calls.push(`own:${s}`);
      },
      presence: { init: log('presence.init'), update: log('presence.update'), ack: log('presence.ack') },
      games: { init: log('games.init'), handleUpdate: log('games.update') },
      requestArrived: log('requests'),
      reloadFriends: log('friends'),
      reloadFaction: log('faction'),
      recordDm: (n) => (calls.push(`dm:${n.from}`), n.unread + 2),
      signals: {
        sound: log('sound'),
        unreadTitle: log('title'),
        factionTitle: log('factionTitle'),
        badge: log('badge'),
        dmNotice: (n) => void calls.push(`notice:${n.from}`),
      },
    };
    return { handlers: createPanelHandlers(ctx), calls };
  }

  it('friend and message events reload, sound and mark; the status acknowledgement updates the own entry', () => {
    const { handlers, calls } = context();
    handlers.friendRequest!({ from: 'y' });
    handlers.friendAccepted!();
    handlers.dmNew!({ from: 'x', unread: 3 });
    handlers.statusAck!('invisible');
    handlers.gameResult!();
    handlers.connect!();
    expect(calls).toEqual([
      'requests:{"from":"y"}',
      'sound:"online"',
      'friends',
      'sound:"online"',
      'sound:"online"',
      'dm:x',
      'title:5',
      'badge:5',
      'notice:x',
      'own:invisible',
      'presence.ack:"me","invisible"',
      'faction',
      'games.init',
    ]);
  });

  it('while away a message still marks the title and the badge; the sound decides by the status it is given', () => {
    const { handlers, calls } = context('away');
    handlers.dmNew!({ from: 'x', unread: 1 });
    expect(calls).toEqual(['sound:"away"', 'dm:x', 'title:3', 'badge:3', 'notice:x']);
  });

  it('a faction notice counts only for the own faction', () => {
    const own = context();
    own.handlers.factionSystem!({ faction_slug: 'noxus' });
    expect(own.calls).toEqual([]);
    own.handlers.factionSystem!({ faction_slug: 'freljord' });
    expect(own.calls).toEqual(['sound:"online"', 'factionTitle', 'badge:1']);
    const none = context('online', null);
    none.handlers.factionSystem!({ faction_slug: '' });
    expect(none.calls).toEqual([]);
  });
});

describe('newest load wins', () => {
  it('drops the answer of an older call that arrives last, and keeps data on a failed load', async () => {
    const answers: ((v: string | null) => void)[] = [];
    const applied: string[] = [];
    const reload = newestOnly(
      () => new Promise<string | null>((r) => answers.push(r)),
      (v) => applied.push(v),
    );
    const first = reload();
    const second = reload();
    answers[1]('new');
    answers[0]('old');
    await Promise.all([first, second]);
    expect(applied).toEqual(['new']);
    const third = reload();
    answers[2](null);
    await third;
    expect(applied).toEqual(['new']);
  });
});

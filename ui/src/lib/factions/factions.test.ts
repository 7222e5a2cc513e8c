import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  feedDayLabel,
  feedSourceLabel,
  groupFeed,
  isFull,
  joinState,
  signedPoints,
  smallestOpenFaction,
  toFactionDetail,
  toFactionList,
  type FactionSummary,
} from './factions';

const f = (slug: string, member_count?: number, locked?: boolean): FactionSummary => ({
  slug,
  name: slug,
  color: '#fff',
  season_points: 0,
  ...(member_count === undefined ? {} : { member_count }),
  ...(locked === undefined ? {} : { locked }),
});

describe('balance rule', () => {
  it('closes a faction with more than two members over the smallest open one', () => {
    const list = [f('noxus', 13), f('ionia', 12), f('demacia', 10)];
    expect(isFull(list[0], list)).toBe(true);
    expect(isFull(list[1], list)).toBe(false);
    expect(isFull(list[2], list)).toBe(false);
  });

  it('ignores locked factions for the minimum and never calls them full', () => {
    // Shurima is locked by default, Targon by its own flag; Zaun is opened by its flag.
    const list = [f('noxus', 5), f('shurima', 0), f('targon', 1, true), f('zaun', 3, false), f('ionia', 50, true)];
    expect(smallestOpenFaction(list)).toBe(3);
    expect(isFull(list[0], list)).toBe(false);
    expect(isFull(list[4], list)).toBe(false);
    expect(isFull(f('demacia', 6), [...list, f('demacia', 6)])).toBe(true);
  });

  it('counts a missing member count as 0', () => {
    const list = [f('noxus', 3), f('ionia')];
    expect(smallestOpenFaction(list)).toBe(0);
    expect(isFull(list[0], list)).toBe(true);
  });

  it('has no minimum and no full faction when everything is locked', () => {
    const list = [f('shurima', 30), f('piltover', 0)];
    expect(smallestOpenFaction(list)).toBe(Infinity);
    expect(list.some((x) => isFull(x, list))).toBe(false);
  });
});

describe('panel action', () => {
  const list = [f('noxus', 13), f('ionia', 10), f('freljord', 11)];
  it.each([
    ['own faction, even when full', { faction_slug: 'noxus' }, 'noxus', 'member'],
    ['another faction that is full', { faction_slug: 'ionia' }, 'noxus', 'full'],
    ['switch from a faction', { faction_slug: 'ionia' }, 'freljord', 'switch'],
    ['join without a faction', { faction_slug: null }, 'freljord', 'join'],
    ['join with an empty slug', { faction_slug: '' }, 'ionia', 'join'],
    ['nobody signed in', null, 'ionia', 'none'],
  ] as const)('%s', (_case, user, slug, expected) => {
    expect(
      joinState(
        user,
        list.find((x) => x.slug === slug)!,
        list,
      ),
    ).toBe(expected);
  });
});

describe('point feed', () => {
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  it('groups by day in order of first appearance with one sum per day', () => {
    const groups = groupFeed([
      { day: '2026-12-16', source: 'ranked_win', entries: 2, total: 55 },
      { day: '2026-12-15', source: 'quest_reward', entries: 1, total: 50 },
      { day: '2026-12-16', source: 'aram_loss', entries: 1, total: -2 },
    ]);
    expect(groups.map((g) => [g.day, g.sum, g.entries.length])).toEqual([
      ['2026-12-16', 53, 2],
      ['2026-12-15', 50, 1],
    ]);
    expect(groups[0].label).toBe('Mi., 16.12.');
  });

  it('labels each day with its own date on clock changes and west of UTC', () => {
    vi.stubEnv('TZ', 'Europe/Berlin');
    expect(feedDayLabel('2026-03-29')).toBe('So., 29.03.');
    expect(feedDayLabel('2026-10-25')).toBe('So., 25.10.');
    // Cuba moves the clocks at midnight; a date read as UTC midnight would land on the day before.
    vi.stubEnv('TZ', 'America/Havana');
    expect(feedDayLabel('2026-03-08')).toBe('So., 08.03.');
    expect(feedDayLabel('2026-11-01')).toBe('So., 01.11.');
  });

  it('shows a day that does not parse as it came', () => {
    expect(feedDayLabel('gestern')).toBe('gestern');
  });

  it('names known sources and shows unknown ones as the bare key', () => {
    expect(feedSourceLabel('discord_voice')).toBe('🎙 Voice-Aktivität');
    expect(feedSourceLabel('conquest_mvp')).toBe('🎖 Schlacht-MVP');
    expect(feedSourceLabel('aram_loss')).toBe('aram_loss');
    expect(feedSourceLabel('constructor')).toBe('constructor');
  });

  it('writes gains with a plus and losses with their own minus', () => {
    expect(signedPoints(1234)).toBe('+1.234');
    expect(signedPoints(0)).toBe('+0');
    expect(signedPoints(-2)).toBe('-2');
  });
});

describe('server answers', () => {
  it('fails on anything but a list and drops entries without a slug', () => {
    expect(toFactionList({ error: 'x' })).toBeNull();
    expect(toFactionList(null)).toBeNull();
    const list = toFactionList([{ slug: 'ionia', name: 'Ionia', season_points: 5 }, { name: 'kein slug' }, 'x'])!;
    expect(list).toEqual([{ slug: 'ionia', name: 'Ionia', color: '#8b5cf6', season_points: 5 }]);
  });

  it('reads a detail with missing parts as empty lists', () => {
    expect(toFactionDetail({ slug: 'ionia' })).toEqual({ members: [], faction_feed: [] });
    expect(toFactionDetail('x')).toBeNull();
    const detail = toFactionDetail({ members: [{ discord_id: '1', discord_avatar: '' }, { discord_username: 'ohne id' }] })!;
    expect(detail.members).toEqual([{ discord_id: '1', discord_username: '1', discord_avatar: null, season_points: 0 }]);
  });
});

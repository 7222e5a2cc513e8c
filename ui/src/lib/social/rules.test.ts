import { describe, expect, it } from 'vitest';
import type { FriendEntry } from '$lib/core/social';
import { friendRows, friendStatusLine, orderFriends, preview, totalUnread, withConversationRead, withDmNotice, withFriends, type Unread } from './friends';
import { memberRows, onlineCount, orderMembers, presenceTone, toFactionRecord, type FactionMember } from './members';
import { panelMenuTop } from './menu-placement';
import { toQuestLines } from './quests';

const member = (id: string, points?: number): FactionMember => ({
  discord_id: id,
  discord_username: id,
  discord_avatar: null,
  season_points: points as number,
  team_tag: null,
});

const friend = (id: string, extra: Partial<FriendEntry> = {}): FriendEntry => ({
  discord_id: id,
  discord_username: id,
  discord_avatar: null,
  last_seen: null,
  last_message: null,
  unread: 0,
  ...extra,
});

const NOW = Date.parse('2026-12-16T12:00:00Z');
const minutesAgo = (m: number) => new Date(NOW - m * 60_000).toISOString();

describe('faction members', () => {
  it('lists online and away members first, each group by points, and counts the online ones', () => {
    const members = [member('B', 900), member('A', 100), member('C', 50), member('D')];
    const presence = new Map([
      ['A', 'online'],
      ['C', 'away'],
    ]);
    expect(orderMembers(members, presence).map((m) => m.discord_id)).toEqual(['A', 'C', 'B', 'D']);
    expect(onlineCount(members, presence)).toBe(2);
    expect(`(${onlineCount(members.slice(0, 3), presence)}/3)`).toBe('(2/3)');
  });

  it('one presence change gives one new row; every other row stays the same object', () => {
    const members = Array.from({ length: 50 }, (_, i) => member(`m${i}`, i));
    const cache = new Map();
    const before = memberRows(members, new Map([['m3', 'online']]), cache);
    const after = memberRows(
      members,
      new Map([
        ['m3', 'online'],
        ['m7', 'away'],
      ]),
      cache,
    );
    const changed = after.filter((row) => !before.includes(row));
    expect(changed).toEqual([{ member: members[7], tone: 'away' }]);
    expect(after.slice(0, 2).map((r) => r.member.discord_id)).toEqual(['m7', 'm3']);

    const friends = [friend('m1', { last_seen: minutesAgo(5) }), friend('m2')];
    const fCache = new Map();
    const f1 = friendRows(friends, new Map(), NOW, fCache);
    expect(friendRows(friends, new Map(), NOW + 1_000, fCache)).toEqual(f1);
    expect(friendRows(friends, new Map(), NOW + 1_000, fCache)[0]).toBe(f1[0]);
    expect(friendRows(friends, new Map(), NOW + 60_000, fCache)[0].line.text).toBe('vor 6m');
  });

  it('an own id acknowledged as invisible is absent from the map and shows offline', () => {
    expect(presenceTone(new Map(), 'me')).toBe('offline');
    expect(presenceTone(new Map([['me', 'away']]), 'me')).toBe('away');
    expect(presenceTone(new Map([['me', 'dnd']]), 'me')).toBe('online');
  });

  it('reads the faction record defensively: members fall back to none, broken and repeated rows are dropped', () => {
    expect(toFactionRecord({ slug: 'ionia', name: 'Ionia', color: '#f00' })?.members).toEqual([]);
    const record = toFactionRecord({
      slug: 'ionia',
      members: [{ discord_id: 'a', season_points: 'x', team_tag: 'ION' }, { discord_id: 'a' }, null, { discord_username: 'no id' }],
    });
    expect(record).toMatchObject({ name: 'ionia', color: '#8b5cf6', members: [{ discord_id: 'a', discord_username: 'a', season_points: 0, team_tag: 'ION' }] });
    expect(toFactionRecord([])).toBeNull();
    expect(toFactionRecord({ error: 'x' })).toBeNull();
  });
});

describe('friends', () => {
  it('orders online, away, then offline by the latest sighting, never seen last, else keeps the server order', () => {
    const friends = [
      friend('never'),
      friend('old', { last_seen: minutesAgo(500) }),
      friend('away'),
      friend('recent', { last_seen: minutesAgo(5) }),
      friend('on1'),
      friend('on2'),
    ];
    const presence = new Map([
      ['away', 'away'],
      ['on1', 'online'],
      ['on2', 'online'],
    ]);
    expect(orderFriends(friends, presence).map((f) => f.discord_id)).toEqual(['on1', 'on2', 'away', 'recent', 'old', 'never']);
  });

  it.each([
    ['away beats everything', friend('f', { last_message: 'hi' }), new Map([['f', 'away']]), 'Abwesend', 'away'],
    ['online beats the last message', friend('f', { last_message: 'hi' }), new Map([['f', 'online']]), 'Online', 'online'],
    ['24 characters stay whole', friend('f', { last_message: 'x'.repeat(24) }), new Map(), 'x'.repeat(24), 'dim'],
    ['25 characters are cut', friend('f', { last_message: 'y'.repeat(25) }), new Map(), 'y'.repeat(24) + '…', 'dim'],
    ['never seen', friend('f'), new Map(), 'Noch nie online', 'dim'],
    ['59 minutes', friend('f', { last_seen: minutesAgo(59) }), new Map(), 'vor 59m', 'dim'],
    ['60 minutes', friend('f', { last_seen: minutesAgo(60) }), new Map(), 'vor 1h', 'dim'],
    ['47 hours', friend('f', { last_seen: minutesAgo(47 * 60) }), new Map(), 'vor 1d', 'dim'],
    ['an unreadable time', friend('f', { last_seen: 'gestern' }), new Map(), 'Noch nie online', 'dim'],
  ])('status line: %s', (_name, f, presence, text, tone) => {
    expect(friendStatusLine(f, presence, NOW)).toEqual({ text, tone });
  });

  it('cuts a preview between characters, not inside an emoji', () => {
    expect(preview('😀'.repeat(30), 24)).toBe('😀'.repeat(24) + '…');
  });

  it('counts unread messages of friends and of senders who are not friends', () => {
    let state: Unread = { friends: [friend('a', { unread: 2 }), friend('b')], others: new Map() };
    state = withDmNotice(state, 'stranger', 3);
    expect(totalUnread(state)).toBe(5);
    state = withDmNotice(state, 'b', 4);
    expect(state.friends[1].unread).toBe(4);
    expect(totalUnread(state)).toBe(9);

    state = withConversationRead(state, 'stranger');
    expect(totalUnread(state)).toBe(6);
    state = withConversationRead(state, 'a');
    expect(totalUnread(state)).toBe(4);
  });

  it('a reload takes the server counts, and a sender who became a friend is counted once', () => {
    let state: Unread = { friends: [friend('a', { unread: 2 })], others: new Map() };
    state = withDmNotice(state, 'new', 3);
    state = withFriends(state, [friend('a'), friend('new', { unread: 3 })]);
    expect(totalUnread(state)).toBe(3);
    expect(state.others.size).toBe(0);
  });
});

describe('player menu placement', () => {
  it('stays at the row unless the assumed height would leave the window', () => {
    expect(panelMenuTop(300, 900, true)).toBe(300);
    expect(panelMenuTop(800, 900, true)).toBe(900 - 8 - 170);
    expect(panelMenuTop(800, 900, false)).toBe(900 - 8 - 130);
    expect(panelMenuTop(50, 100, true)).toBe(0);
  });
});

describe('quests popup', () => {
  it('shows the progress or a check, and the reward', () => {
    const lines = toQuestLines([
      { id: '1', title: 'T', description: 'D', target_value: 3, reward_points: 30, user_progress: { current_value: 1, completed: false } },
      { id: '2', title: 'Done', target_value: 2, reward_points: 40, user_progress: { current_value: 2, completed: true } },
      { id: '3', title: 'No progress', target_value: 5, reward_points: 10 },
      { id: '4', title: 'Big', target_value: 5000, reward_points: 1200, user_progress: { current_value: 1500, completed: false } },
      'junk',
    ]);
    expect(lines?.map((l) => [l.title, l.progress, l.reward, l.completed])).toEqual([
      ['T', '1/3', '+30 SP', false],
      ['Done', '✓', '+40 SP', true],
      ['No progress', '0/5', '+10 SP', false],
      ['Big', '1.500/5.000', '+1.200 SP', false],
    ]);
    expect(toQuestLines({ error: 'x' })).toBeNull();
  });
});

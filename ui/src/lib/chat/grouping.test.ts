import { describe, expect, it } from 'vitest';
import { dayLabel, groupMessages, type ChatItem } from './grouping';
import type { ChatMessage } from './messages';

// Local times, so the day boundaries hold in every time zone the tests run in.
const NOW = new Date(2026, 11, 16, 12, 0, 0).getTime();
const local = (day: number, h: number, m: number, s = 0) => new Date(2026, 11, day, h, m, s).toISOString();

let seq = 0;
const msg = (sender: string, created_at: string): ChatMessage => ({
  _id: String(++seq),
  discord_id: sender,
  discord_username: sender,
  discord_avatar: null,
  content: 'x',
  created_at,
});

/** A compact picture of the layout: "|Heute" for a separator, "a:2" for a group of two from a. */
const shape = (items: ChatItem[]) =>
  items.map((it) => (it.type === 'day' ? `|${it.label}` : `${it.own ? '*' : ''}${it.senderId}:${it.messages.length}`)).join(' ');

describe('day labels', () => {
  it.each([
    [local(16, 0, 0), 'Heute'],
    [local(16, 23, 59, 59), 'Heute'],
    [local(15, 23, 59, 59), 'Gestern'],
    [local(15, 0, 0), 'Gestern'],
    [local(14, 23, 59, 59), '14.12.'],
    [new Date(2026, 0, 3, 8, 0).toISOString(), '03.01.'],
  ])('%s reads %s', (time, label) => {
    expect(dayLabel(Date.parse(time), NOW)).toBe(label);
  });

  it('counts yesterday by the calendar across a month and a year', () => {
    const newYear = new Date(2027, 0, 1, 0, 30).getTime();
    expect(dayLabel(new Date(2026, 11, 31, 23, 0).getTime(), newYear)).toBe('Gestern');
    expect(dayLabel(new Date(2026, 11, 30, 23, 0).getTime(), newYear)).toBe('30.12.');
  });
});

describe('message groups', () => {
  it.each([
    [
      'within 120 s joins, 130 s later starts a new group',
      [
        ['a', local(16, 10, 0, 0)],
        ['a', local(16, 10, 1, 30)],
        ['a', local(16, 10, 3, 40)],
      ],
      '|Heute a:2 a:1',
    ],
    [
      'exactly 120 s later starts a new group',
      [
        ['a', local(16, 10, 0, 0)],
        ['a', local(16, 10, 2, 0)],
      ],
      '|Heute a:1 a:1',
    ],
    [
      '119 s later joins',
      [
        ['a', local(16, 10, 0, 0)],
        ['a', local(16, 10, 1, 59)],
      ],
      '|Heute a:2',
    ],
    [
      'another sender in between splits',
      [
        ['a', local(16, 10, 0)],
        ['b', local(16, 10, 0, 10)],
        ['a', local(16, 10, 0, 20)],
      ],
      '|Heute a:1 b:1 a:1',
    ],
    [
      'midnight splits even within 120 s',
      [
        ['a', local(15, 23, 59, 30)],
        ['a', local(16, 0, 0, 10)],
      ],
      '|Gestern a:1 |Heute a:1',
    ],
    [
      'a system message stands alone and splits a sender',
      [
        ['a', local(16, 10, 0)],
        ['system', local(16, 10, 0, 5)],
        ['system', local(16, 10, 0, 6)],
        ['a', local(16, 10, 0, 7)],
      ],
      '|Heute a:1 system:1 system:1 a:1',
    ],
    [
      'separators come before the first group of every day',
      [
        ['b', local(13, 9, 0)],
        ['a', local(13, 9, 5)],
        ['a', local(15, 8, 0)],
        ['me', local(16, 9, 0)],
        ['me', local(16, 9, 1)],
      ],
      '|13.12. b:1 a:1 |Gestern a:1 |Heute *me:2',
    ],
  ])('%s', (_name, rows, expected) => {
    const list = (rows as [string, string][]).map(([sender, time]) => msg(sender, time));
    expect(shape(groupMessages(list, 'me', NOW))).toBe(expected);
  });

  it('keys groups by the first message and never marks a system message as own', () => {
    const list = [msg('system', local(16, 9, 0)), msg('me', local(16, 9, 1)), msg('me', local(16, 9, 2))];
    const items = groupMessages(list, 'system', NOW);
    const groups = items.filter((i) => i.type === 'group');
    expect(groups.map((g) => [g.key, g.own, g.system])).toEqual([
      [list[0]._id, false, true],
      [list[1]._id, false, false],
    ]);
    expect(new Set(items.map((i) => i.key)).size).toBe(items.length);
  });
});

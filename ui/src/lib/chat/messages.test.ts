import { describe, expect, it } from 'vitest';
import { MESSAGE_CAP, mergeMessages, toMessages, type ChatMessage } from './messages';

const at = (s: number) => new Date(Date.UTC(2026, 11, 14, 10, 0, s)).toISOString();
const msg = (id: number, s = id, sender = 'a'): ChatMessage => ({
  _id: String(id),
  discord_id: sender,
  discord_username: sender.toUpperCase(),
  discord_avatar: null,
  content: `m${id}`,
  created_at: at(s),
});

describe('server answers', () => {
  it.each([null, undefined, {}, 'x', 5, { messages: [] }])('a non-list answer %j gives null', (body) => {
    expect(toMessages(body, 'faction')).toBeNull();
    expect(toMessages(body, 'dm')).toBeNull();
  });

  it('leaves out entries with missing fields or a time that does not parse', () => {
    const good = { _id: '1', discord_id: 'a', discord_username: 'A', discord_avatar: 'h', content: 'hi', created_at: at(0) };
    const body = [
      good,
      null,
      'text',
      { ...good, _id: undefined },
      { ...good, _id: '' },
      { ...good, discord_username: undefined },
      { ...good, discord_id: null },
      { ...good, content: 42 },
      { ...good, created_at: 'gestern' },
      { ...good, created_at: undefined },
      { ...good, _id: 7, discord_avatar: 12 },
    ];
    expect(toMessages(body, 'faction')).toEqual([good, { ...good, _id: '7', discord_avatar: null }]);
  });

  it('turns direct messages into the chat shape', () => {
    const dm = { _id: '9', sender_id: 'b', sender_username: 'Bea', sender_avatar: 'x1', content: 'Hallo', created_at: at(3) };
    expect(toMessages([dm, { ...dm, _id: '10', sender_avatar: undefined }, { ...dm, sender_id: undefined }], 'dm')).toEqual([
      { _id: '9', discord_id: 'b', discord_username: 'Bea', discord_avatar: 'x1', content: 'Hallo', created_at: at(3) },
      { _id: '10', discord_id: 'b', discord_username: 'Bea', discord_avatar: null, content: 'Hallo', created_at: at(3) },
    ]);
  });

  it('gives system messages a frame colour, and only a plain hex one', () => {
    const sys = { _id: '1', discord_id: 'system', discord_username: 'System', content: '**X** ist da', created_at: at(0) };
    const [plain, colored, hostile] = toMessages(
      [sys, { ...sys, _id: '2', faction_color: '#7dd3fc' }, { ...sys, _id: '3', faction_color: 'red;background:url(x)' }],
      'faction',
    )!;
    expect([plain.faction_color, colored.faction_color, hostile.faction_color]).toEqual(['#ef4444', '#7dd3fc', '#ef4444']);
  });
});

describe('merging fetched messages', () => {
  const ids = (list: readonly ChatMessage[]) => list.map((m) => Number(m._id));

  it('keeps only the newest 150', () => {
    const seventy = Array.from({ length: 170 }, (_, i) => msg(i + 1));
    const first = mergeMessages([], seventy);
    expect(ids(first)).toEqual(Array.from({ length: MESSAGE_CAP }, (_, i) => i + 21));
    const next = mergeMessages(first, [msg(171), msg(172)]);
    expect(next).toHaveLength(MESSAGE_CAP);
    expect(ids(next).slice(0, 1).concat(ids(next).slice(-2))).toEqual([23, 171, 172]);
  });

  it('drops messages that are already shown or repeated in the answer', () => {
    const shown = [msg(1), msg(2)];
    expect(ids(mergeMessages(shown, [msg(2), msg(3), msg(3), msg(4)]))).toEqual([1, 2, 3, 4]);
  });

  it('returns the same list when nothing is new', () => {
    const shown = [msg(1), msg(2)];
    expect(mergeMessages(shown, [msg(1), msg(2)])).toBe(shown);
    expect(mergeMessages(shown, [])).toBe(shown);
  });

  it('puts an older message that arrives after the own one back in time order', () => {
    const own = msg(5, 50, 'me');
    expect(ids(mergeMessages([msg(1, 10), own], [msg(4, 40, 'b'), own]))).toEqual([1, 4, 5]);
  });
});

import { describe, expect, it } from 'vitest';
import { dmNoticeText, friendRequestNoticeText, mayNotify, noticeId, parseNoticeId, previewOf, senderNameOf, PREVIEW_LIMIT } from './desktop-notice';

const words = (n: number, word = 'wort') => Array.from({ length: n }, () => word).join(' ');

describe('when a desktop notification may be shown', () => {
  it.each([
    [{ enabled: true, ownStatus: 'online', windowAttended: false }, true],
    [{ enabled: true, ownStatus: 'online', windowAttended: true }, false],
    [{ enabled: false, ownStatus: 'online', windowAttended: false }, false],
    [{ enabled: true, ownStatus: 'away', windowAttended: false }, false],
    [{ enabled: true, ownStatus: 'invisible', windowAttended: false }, false],
  ] as const)('%o → %s', (gate, expected) => {
    expect(mayNotify(gate)).toBe(expected);
  });
});

describe('the start of a message', () => {
  it('keeps a short text, flattening its line breaks', () => {
    expect(previewOf('Hallo\n\n  spielst du   mit?')).toBe('Hallo spielst du mit?');
    const exact = 'x'.repeat(PREVIEW_LIMIT);
    expect(previewOf(exact)).toBe(exact);
  });

  it('cuts a longer text after the last whole word, the ellipsis within the limit', () => {
    const text = words(40); // 199 characters
    const cut = previewOf(text);
    expect(cut.endsWith('wort…')).toBe(true);
    expect(Array.from(cut).length).toBeLessThanOrEqual(PREVIEW_LIMIT);
    expect(text.startsWith(cut.slice(0, -1))).toBe(true);
    // 24 words fill 119 characters: the 120th place takes the ellipsis, so none is dropped.
    expect(previewOf(words(24) + ' mehr')).toBe(words(24) + '…');
  });

  it('cuts a single long word inside it and never splits an emoji', () => {
    expect(previewOf('a'.repeat(300))).toBe('a'.repeat(PREVIEW_LIMIT - 1) + '…');
    const emoji = '😀'.repeat(200);
    expect(previewOf(emoji)).toBe('😀'.repeat(PREVIEW_LIMIT - 1) + '…');
  });
});

describe('what a notification says', () => {
  it.each([
    ['one message with preview', 1, 'Bist du on?', true, 'Bist du on?'],
    ['one message without preview', 1, 'Bist du on?', false, 'Neue Nachricht'],
    ['text not sent along', 1, null, true, 'Neue Nachricht'],
    ['blank text', 1, '   ', true, 'Neue Nachricht'],
    ['replaced by the third', 3, 'Hallo?', true, '3 neue Nachrichten'],
    ['second without preview', 2, 'Hallo?', false, '2 neue Nachrichten'],
  ])('%s', (_case, unread, text, preview, body) => {
    expect(dmNoticeText('Lyra', unread, text, preview)).toEqual({ title: 'Lyra', body });
  });

  it('a friend request names the player', () => {
    expect(friendRequestNoticeText('Borin')).toEqual({ title: 'Borin', body: 'Borin möchte mit dir befreundet sein' });
  });

  it('the sender is named like elsewhere in the client', () => {
    const friends = [{ discord_id: '1', discord_username: 'Freundin' }];
    const meta = new Map([['2', { username: 'Aus dem Chat' }]]);
    expect(senderNameOf('1', friends, meta, 'Vom Server')).toBe('Freundin');
    expect(senderNameOf('2', friends, meta, 'Vom Server')).toBe('Aus dem Chat');
    expect(senderNameOf('3', friends, meta, 'Vom Server')).toBe('Vom Server');
    expect(senderNameOf('3', friends, meta)).toBe('Direktnachricht');
  });
});

describe('notification ids', () => {
  it('round-trip for conversations and requests', () => {
    for (const target of [
      { kind: 'dm', id: '100000000000000002' },
      { kind: 'request', id: 'demo_7' },
    ] as const) {
      expect(parseNoticeId(noticeId(target))).toEqual(target);
    }
  });

  it.each([[''], ['dm:'], ['faction:freljord'], ['dm:1 2'], ['dm:../x'], ['dm:' + '1'.repeat(65)], [42], [null]])('refuse %j', (id) => {
    expect(parseNoticeId(id)).toBeNull();
  });
});

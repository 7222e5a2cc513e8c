import { describe, expect, it } from 'vitest';
import type { FriendEntry } from '$lib/core/social';
import { isNearBottom, messagePreview, paneHeader, presenceOf, systemSegments } from './view';

describe('system text', () => {
  it.each([
    [
      '**Freljord** startet in die Season 1',
      [
        ['Freljord', true],
        [' startet in die Season 1', false],
      ],
    ],
    [
      '**Talmo** ist **Noxus** beigetreten.',
      [
        ['Talmo', true],
        [' ist ', false],
        ['Noxus', true],
        [' beigetreten.', false],
      ],
    ],
    [
      '<b>nicht fett</b> **<i>x</i>**',
      [
        ['<b>nicht fett</b> ', false],
        ['<i>x</i>', true],
      ],
    ],
    ['nur ** ein Paar', [['nur ** ein Paar', false]]],
    [
      'leer **** bleibt',
      [
        ['leer ', false],
        [' bleibt', false],
      ],
    ],
    ['', []],
  ])('%j', (text, parts) => {
    expect(systemSegments(text).map((s) => [s.text, s.bold])).toEqual(parts);
  });
});

describe('list preview', () => {
  it.each([
    ['Bist du heute dabei?', 'Bist du heute dabei?'],
    ['Bist du heute Abend dabei?', 'Bist du heute Abend …'],
    ['😀'.repeat(21), `${'😀'.repeat(20)}…`],
  ])('%j reads %j', (text, preview) => expect(messagePreview(text)).toBe(preview));
});

describe('presence and scrolling', () => {
  it('tells away, online and offline apart', () => {
    const map = new Map([
      ['a', 'away'],
      ['o', 'online'],
    ]);
    expect(['a', 'o', 'x', null].map((id) => presenceOf(map, id))).toEqual(['away', 'online', 'offline', 'offline']);
  });

  it('counts the view as near the end under 80 px', () => {
    expect(isNearBottom({ scrollHeight: 1000, clientHeight: 400, scrollTop: 521 })).toBe(true);
    expect(isNearBottom({ scrollHeight: 1000, clientHeight: 400, scrollTop: 520 })).toBe(false);
    expect(isNearBottom({ scrollHeight: 300, clientHeight: 400, scrollTop: 0 })).toBe(true);
  });
});

describe('conversation header', () => {
  const friend: FriendEntry = { discord_id: 'f1', discord_username: 'Kari', discord_avatar: 'a1', last_seen: null, last_message: null, unread: 0 };
  const faction = { slug: 'freljord', name: 'Freljord', emoji: '❄', color: '#7dd3fc' };
  const meta = new Map([
    ['f1', { username: 'Alter Name', avatar: 'old' }],
    ['m7', { username: 'Mira', avatar: 'm' }],
  ]);
  const presence = new Map([['m7', 'away']]);

  it.each([
    ['faction:freljord', faction, { kind: 'faction', name: 'Freljord', emoji: '❄', color: '#7dd3fc' }],
    ['faction:freljord', null, null],
    ['faction:noxus', faction, null],
    ['dm:f1', null, { kind: 'dm', id: 'f1', name: 'Kari', avatar: 'a1', presence: 'offline' }],
    ['dm:m7', null, { kind: 'dm', id: 'm7', name: 'Mira', avatar: 'm', presence: 'away' }],
    ['dm:x9', null, { kind: 'dm', id: 'x9', name: 'x9', avatar: null, presence: 'offline' }],
    [null, faction, null],
  ])('%s', (conv, loaded, header) => {
    expect(paneHeader(conv, loaded, [friend], meta, presence)).toEqual(header);
  });
});

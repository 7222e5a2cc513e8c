import { describe, expect, it } from 'vitest';
import { isNearBottom, messagePreview, presenceOf, systemSegments } from './view';

describe('system text', () => {
  it.each([
    ['**Freljord** startet in die Season 1', [['Freljord', true], [' startet in die Season 1', false]]],
    ['**Talmo** ist **Noxus** beigetreten.', [['Talmo', true], [' ist ', false], ['Noxus', true], [' beigetreten.', false]]],
    ['<b>nicht fett</b> **<i>x</i>**', [['<b>nicht fett</b> ', false], ['<i>x</i>', true]]],
    ['nur ** ein Paar', [['nur ** ein Paar', false]]],
    ['leer **** bleibt', [['leer ', false], [' bleibt', false]]],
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

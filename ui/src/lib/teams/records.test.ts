import { describe, expect, it } from 'vitest';
import { hasRecords, recordCards } from './records';
import { toRecords } from './types';

const team = { tag: 'NXL', name: 'Noxische Legion' };
const date = new Date(2026, 11, 14, 20, 0).toISOString();

describe('records', () => {
  it('shows the four cards in order, dates on the first three', () => {
    const records = toRecords({
      longest_streak: { value: 13, team, date },
      fastest_win: { value: 1505, team, date },
      most_kills: { value: 57, team, date: null },
      peak_lp: { label: 'Smaragd III — 45 LP', team },
    })!;
    expect(hasRecords(records)).toBe(true);
    expect(recordCards(records).map((c) => [c.title, c.value, c.date])).toEqual([
      ['Längste Siegesserie', '13 Siege', '14.12.'],
      ['Schnellster Sieg', '25:05', '14.12.'],
      ['Meiste Team-Kills', '57 Kills', '—'],
      ['Höchster Rang', 'Smaragd III', null],
    ]);
  });

  it('an answer with only the peak rank has no records; missing cards are left out', () => {
    const peakOnly = toRecords({
      longest_streak: null,
      fastest_win: null,
      most_kills: null,
      peak_lp: { label: 'Meister — 250 LP', team },
      weekly: [],
      new_teams: [],
    })!;
    expect(hasRecords(peakOnly)).toBe(false);
    const killsOnly = toRecords({ most_kills: { value: 3, team, date } })!;
    expect(hasRecords(killsOnly)).toBe(true);
    expect(recordCards(killsOnly).map((c) => c.title)).toEqual(['Meiste Team-Kills']);
    expect(killsOnly.weekly).toEqual([]);
  });
});

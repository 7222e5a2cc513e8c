import { describe, expect, it } from 'vitest';
import { detailLine, ladderRows, matchDate, podium, recordLine, rowDelay, searchLadder } from './ladder';
import { toSummary, type TeamSummary } from './types';

const team = (position: number, tag: string, name: string, extra: Record<string, unknown> = {}): TeamSummary =>
  toSummary({ id: String(position * 10), position, tag, name, rank: { tier: 'Gold', division: 'II', lp: 40, label: 'Gold II — 40 LP' }, ...extra })!;

const ladder = [
  team(1, 'VOID', 'Leere Versprechen'),
  team(2, 'ABC', 'ABC Crew'),
  team(3, 'NXL', 'Noxische Legion'),
  team(4, 'XABC', 'Zaun'),
  team(5, 'ZAP', 'Chemtech'),
];

describe('ladder', () => {
  it('search matches name or tag ignoring case and keeps the real positions', () => {
    expect(searchLadder(ladder, '  abc ').map((t) => [t.position, t.tag])).toEqual([
      [2, 'ABC'],
      [4, 'XABC'],
    ]);
    expect(searchLadder(ladder, 'LEGION').map((t) => t.tag)).toEqual(['NXL']);
    expect(searchLadder(ladder, 'nichts')).toEqual([]);
    expect(searchLadder(ladder, '   ')).toHaveLength(5);
  });

  it('a ladder of one team puts it in the middle with two free places and no rows', () => {
    const one = [ladder[0]];
    expect(podium(one).map((s) => [s.place, s.team?.tag ?? null])).toEqual([
      [2, null],
      [1, 'VOID'],
      [3, null],
    ]);
    expect(ladderRows(one)).toEqual([]);
    expect(podium(ladder).map((s) => s.team!.position)).toEqual([2, 1, 3]);
    expect(ladderRows(ladder).map((t) => t.position)).toEqual([4, 5]);
  });

  it('delays rows by 40 ms each up to 400 ms', () => {
    expect([0, 1, 10, 11, 50].map(rowDelay)).toEqual([0, 40, 400, 400, 400]);
  });

  it('writes the record lines', () => {
    const t = team(1, 'A', 'B', { wins: 2, losses: 1 });
    expect(recordLine(t)).toBe('2S · 1N · 67%');
    expect(detailLine(t)).toBe('Gold II — 40 LP · 2S / 1N (67%)');
    expect(recordLine(team(1, 'A', 'B', { wins: 1500, losses: 0 }))).toBe('1.500S · 0N · 100%');
  });

  it('writes game dates as day, month and time, "—" without one', () => {
    expect(matchDate(new Date(2026, 11, 14, 18, 39).toISOString())).toBe('14.12., 18:39');
    expect(matchDate(null)).toBe('—');
    expect(matchDate('kaputt')).toBe('—');
  });
});

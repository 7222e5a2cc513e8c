import { describe, expect, it } from 'vitest';
import { areaPath, chartPoints, gridLines, indexAtX, linePath, lpSeries, participation, readout, scaleTop, toChartX, topChampions, xAt, yAt } from './stats';
import type { MatchParticipant, TeamMatch } from './types';

let seq = 0;
const match = (lp_delta: number, win = lp_delta > 0, participants: MatchParticipant[] = [], played_at: string | null = null): TeamMatch => ({
  match_id: String(seq++),
  win,
  lp_delta,
  played_at,
  duration: 1500,
  participants,
});
// The pages get games newest first; these helpers take them oldest first for readability.
const newestFirst = (...oldestFirst: TeamMatch[]) => oldestFirst.reverse();
const p = (discord_id: string, champion = ''): MatchParticipant => ({ discord_id, champion, kills: 0, deaths: 0, assists: 0 });

describe('LP series and chart', () => {
  it('+20, −15, −15 give 0, 20, 5, 0 with two grid lines Eisen and 100', () => {
    const series = lpSeries(newestFirst(match(20), match(-15), match(-15)));
    expect(series).toEqual([0, 20, 5, 0]);
    expect(scaleTop(series)).toBe(100);
    expect(gridLines(100).map((l) => [l.label, l.y])).toEqual([
      ['Eisen', 178],
      ['100', 12],
    ]);
  });

  it('a series reaching 1250 gets the top 1300, the step 400 and the tier labels', () => {
    expect(scaleTop([0, 1250])).toBe(1300);
    expect(gridLines(1300).map((l) => l.label)).toEqual(['Eisen', 'Bronze', 'Silber', 'Gold']);
    expect(gridLines(500).map((l) => l.label)).toEqual(['Eisen', '100', '200', '300', 'Bronze', '500']);
    expect(gridLines(3600).map((l) => l.label)).toEqual(['Eisen', 'Bronze', 'Silber', 'Gold', 'Platin', 'Smaragd', 'Diamant', 'Meister', '3.200', '3.600']);
  });

  it('one game gives two points at x 40 and 788; no games a single point at 40', () => {
    const one = chartPoints(lpSeries([match(20)]));
    expect(one.map((pt) => pt.x)).toEqual([40, 788]);
    expect(one.map((pt) => pt.y)).toEqual([178, yAt(20, 100)]);
    const none = chartPoints(lpSeries([]));
    expect(none).toEqual([{ x: 40, y: 178, value: 0 }]);
    expect(indexAtX(400, 1)).toBeNull();
  });

  it('draws the line and the area down to the zero line', () => {
    const pts = chartPoints([0, 100]);
    expect(linePath(pts)).toBe('M40 178 L788 12');
    expect(areaPath(pts)).toBe('M40 178 L40 178 L788 12 L788 178 Z');
    expect(areaPath([])).toBe('');
  });

  it('maps the pointer to the nearest value, clamped to the series', () => {
    expect(xAt(2, 5)).toBe(40 + 2 * 187);
    expect(indexAtX(40, 5)).toBe(0);
    expect(indexAtX(40 + 187 * 2.4, 5)).toBe(2);
    expect(indexAtX(40 + 187 * 2.6, 5)).toBe(3);
    expect(indexAtX(0, 5)).toBe(0);
    expect(indexAtX(800, 5)).toBe(4);
    expect(toChartX(300, 600)).toBe(400);
    expect(toChartX(10, 0)).toBe(0);
  });

  it('reads out the marked game, the start and today', () => {
    const games = newestFirst(match(20, true, [], new Date(2026, 11, 14, 18, 39).toISOString()), match(-15));
    const series = lpSeries(games);
    expect(readout(1, series, games, 'Eisen IV — 5 LP')).toEqual({ kind: 'match', win: true, result: 'Sieg', change: '+20 LP → 20 LP', date: '14.12., 18:39' });
    expect(readout(2, series, games, 'x')).toMatchObject({ result: 'Niederlage', change: '-15 LP → 5 LP', date: '—' });
    expect(readout(0, series, games, 'x')).toEqual({ kind: 'text', text: 'Start · 0 LP' });
    expect(readout(null, series, games, 'Eisen IV — 5 LP')).toEqual({ kind: 'text', text: 'Aktuell: 5 LP gesamt · Eisen IV — 5 LP' });
  });
});

describe('top champions and participation', () => {
  it('sorts champions by games then wins, skips empty champions and keeps eight', () => {
    const games = newestFirst(
      match(20, true, [p('a', 'Jinx'), p('b', 'Ahri'), p('c', '')]),
      match(-15, false, [p('a', 'Jinx'), p('b', 'Lux')]),
      match(20, true, [p('a', 'Lux'), p('b', 'Zed')]),
    );
    expect(topChampions(games).map((c) => [c.champion, c.games, c.wins, c.rate])).toEqual([
      ['Jinx', 2, 1, 50],
      ['Lux', 2, 1, 50],
      ['Ahri', 1, 1, 100],
      ['Zed', 1, 1, 100],
    ]);
    const many = newestFirst(...Array.from({ length: 10 }, (_, i) => match(20, true, [p('a', `C${i}`)])));
    expect(topChampions(many)).toHaveLength(8);
  });

  it('orders members by games; equal counts keep their first appearance, oldest game first', () => {
    const members = [
      { discord_id: 'a', discord_username: 'Ari', discord_avatar: null, is_owner: true, riot_linked: true },
      { discord_id: 'b', discord_username: 'Bex', discord_avatar: null, is_owner: false, riot_linked: true },
    ];
    const games = newestFirst(match(20, true, [p('b'), p('x')]), match(-15, false, [p('a'), p('b')]), match(20, true, [p('a'), p('c')]));
    expect(participation(games, members).map((r) => [r.name, r.games, r.rate])).toEqual([
      ['Bex', 2, 50],
      ['Ari', 2, 50],
      ['Ehemalig', 1, 100],
      ['Ehemalig', 1, 100],
    ]);
    expect(participation([], members)).toEqual([]);
  });
});

// Statistics of the own team: the LP curve over its games with the chart's geometry, the top
// champions and how often each member played.

import { avatarUrl, DEFAULT_AVATAR } from '$lib/core/avatar';
import { formatNumber } from '$lib/core/format';
import { matchDate } from './ladder';
import { lpDeltaText, winRate } from './ranks';
import type { TeamMatch, TeamMember } from './types';

/** LP after each game, oldest first, starting at 0 and never below 0; the last value is today's. */
export function lpSeries(matchesNewestFirst: readonly TeamMatch[]): number[] {
  const series = [0];
  for (let i = matchesNewestFirst.length - 1; i >= 0; i--) {
    series.push(Math.max(0, series[series.length - 1] + matchesNewestFirst[i].lp_delta));
  }
  return series;
}

// The chart is drawn in an 800 × 200 box and scaled to the page's width.
export const CHART = { width: 800, height: 200, left: 40, right: 12, top: 12, bottom: 22 } as const;
const PLOT_W = CHART.width - CHART.left - CHART.right; // 748
const PLOT_H = CHART.height - CHART.top - CHART.bottom; // 166
export const PLOT_RIGHT = CHART.left + PLOT_W; // 788
export const ZERO_Y = CHART.top + PLOT_H; // 178

/** Top of the scale: at least 100, else the series maximum rounded up to a multiple of 100. */
export function scaleTop(series: readonly number[]): number {
  const max = Math.max(0, ...series);
  return Math.max(100, Math.ceil(max / 100) * 100);
}

export function xAt(index: number, count: number): number {
  return count >= 2 ? CHART.left + index * (PLOT_W / (count - 1)) : CHART.left;
}

export function yAt(value: number, top: number): number {
  return CHART.top + PLOT_H * (1 - value / top);
}

const TIER_FLOORS: Record<number, string> = {
  0: 'Eisen',
  400: 'Bronze',
  800: 'Silber',
  1200: 'Gold',
  1600: 'Platin',
  2000: 'Smaragd',
  2400: 'Diamant',
  2800: 'Meister',
};

export type GridLine = { value: number; y: number; label: string };

/** Horizontal lines every 100 LP up to a top of 500, else every 400; tier floors carry the tier's name. */
export function gridLines(top: number): GridLine[] {
  const step = top <= 500 ? 100 : 400;
  const lines: GridLine[] = [];
  for (let value = 0; value <= top; value += step) {
    lines.push({ value, y: yAt(value, top), label: TIER_FLOORS[value] ?? formatNumber(value) });
  }
  return lines;
}

export type ChartPoint = { x: number; y: number; value: number };

export function chartPoints(series: readonly number[]): ChartPoint[] {
  const top = scaleTop(series);
  return series.map((value, i) => ({ x: xAt(i, series.length), y: yAt(value, top), value }));
}

const n = (v: number) => Math.round(v * 100) / 100;

export function linePath(points: readonly ChartPoint[]): string {
  return points.map((p, i) => `${i === 0 ? 'M' : 'L'}${n(p.x)} ${n(p.y)}`).join(' ');
}

/** The filled area: from the zero line at the first x, along the curve, down to the zero line. */
export function areaPath(points: readonly ChartPoint[]): string {
  if (points.length === 0) return '';
  const last = points[points.length - 1];
  return `M${CHART.left} ${ZERO_Y} ${points.map((p) => `L${n(p.x)} ${n(p.y)}`).join(' ')} L${n(last.x)} ${ZERO_Y} Z`;
}

/** The series index under the pointer, from the pointer's x in chart units; null for a single value. */
export function indexAtX(chartX: number, count: number): number | null {
  if (count < 2) return null;
  const index = Math.round((chartX - CHART.left) / (PLOT_W / (count - 1)));
  return Math.min(count - 1, Math.max(0, index));
}

/** The pointer's x in chart units from its offset into the drawn chart and the chart's drawn width. */
export function toChartX(offsetX: number, drawnWidth: number): number {
  return drawnWidth > 0 ? (offsetX / drawnWidth) * CHART.width : 0;
}

export type ChampionRow = { champion: string; games: number; wins: number; rate: number };

/**
 * Champions by games, then wins; the eight most played. Players without champion are skipped;
 * equal champions keep the order in which they were first played.
 */
export function topChampions(matchesNewestFirst: readonly TeamMatch[], limit = 8): ChampionRow[] {
  const counts = new Map<string, { games: number; wins: number }>();
  for (let i = matchesNewestFirst.length - 1; i >= 0; i--) {
    const m = matchesNewestFirst[i];
    for (const p of m.participants) {
      if (!p.champion) continue;
      const c = counts.get(p.champion) ?? { games: 0, wins: 0 };
      c.games += 1;
      if (m.win) c.wins += 1;
      counts.set(p.champion, c);
    }
  }
  return [...counts]
    .map(([champion, c]) => ({ champion, ...c, rate: winRate(c.wins, c.games - c.wins) }))
    .sort((a, b) => b.games - a.games || b.wins - a.wins)
    .slice(0, limit);
}

export type ParticipationRow = { discord_id: string; name: string; avatar: string; games: number; wins: number; rate: number };

/** Games per member, most first; equal counts keep the order of first appearance, oldest game first. */
export function participation(matchesNewestFirst: readonly TeamMatch[], members: readonly TeamMember[]): ParticipationRow[] {
  const counts = new Map<string, { games: number; wins: number }>();
  for (let i = matchesNewestFirst.length - 1; i >= 0; i--) {
    const m = matchesNewestFirst[i];
    for (const p of m.participants) {
      const c = counts.get(p.discord_id) ?? { games: 0, wins: 0 };
      c.games += 1;
      if (m.win) c.wins += 1;
      counts.set(p.discord_id, c);
    }
  }
  return [...counts]
    .map(([id, c]) => {
      const member = members.find((m) => m.discord_id === id);
      return {
        discord_id: id,
        name: member ? member.discord_username : 'Ehemalig',
        avatar: member ? avatarUrl(member.discord_id, member.discord_avatar) : DEFAULT_AVATAR,
        ...c,
        rate: winRate(c.wins, c.games - c.wins),
      };
    })
    .sort((a, b) => b.games - a.games);
}

export const gamesText = (games: number) => `${formatNumber(games)} ${games === 1 ? 'Game' : 'Games'}`;

export type Readout = { kind: 'match'; win: boolean; result: string; change: string; date: string } | { kind: 'text'; text: string };

/** The line under the chart for the marked value, or today's total without a mark. */
export function readout(index: number | null, series: readonly number[], matchesNewestFirst: readonly TeamMatch[], rankLabel: string): Readout {
  if (index === null) return { kind: 'text', text: `Aktuell: ${formatNumber(series[series.length - 1] ?? 0)} LP gesamt · ${rankLabel}` };
  if (index === 0) return { kind: 'text', text: 'Start · 0 LP' };
  const match = matchesNewestFirst[matchesNewestFirst.length - index];
  return {
    kind: 'match',
    win: match.win,
    result: match.win ? 'Sieg' : 'Niederlage',
    change: `${lpDeltaText(match.lp_delta)} → ${formatNumber(series[index])} LP`,
    date: matchDate(match.played_at),
  };
}

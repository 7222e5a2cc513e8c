// What the ladder shows: search, podium and rows, and the short texts of a team's record.

import { formatDayMonthTime, formatNumber, parseTime } from '$lib/core/format';
import { winRate } from './ranks';
import type { TeamSummary } from './types';

/** Teams whose name or tag holds the trimmed query, ignoring case, in ladder order. */
export function searchLadder(ladder: readonly TeamSummary[], query: string): TeamSummary[] {
  const needle = query.trim().toLocaleLowerCase('de-DE');
  if (!needle) return [...ladder];
  return ladder.filter((t) => t.name.toLocaleLowerCase('de-DE').includes(needle) || t.tag.toLocaleLowerCase('de-DE').includes(needle));
}

export type PodiumSlot = { place: 1 | 2 | 3; team: TeamSummary | null };

/** The podium in the order shown: second, first, third; a missing team leaves its place free. */
export function podium(ladder: readonly TeamSummary[]): PodiumSlot[] {
  return [
    { place: 2, team: ladder[1] ?? null },
    { place: 1, team: ladder[0] ?? null },
    { place: 3, team: ladder[2] ?? null },
  ];
}

/** Rows of the main ladder: everything below the podium. */
export function ladderRows(ladder: readonly TeamSummary[]): TeamSummary[] {
  return ladder.slice(3);
}

export const podiumDelay = (index: number): number => index * 90;
export const rowDelay = (index: number): number => Math.min(index * 40, 400);

/** "{wins}S · {losses}N · {rate}%" */
export function recordLine(team: Pick<TeamSummary, 'wins' | 'losses'>): string {
  return `${formatNumber(team.wins)}S · ${formatNumber(team.losses)}N · ${winRate(team.wins, team.losses)}%`;
}

/** "{label} · {wins}S / {losses}N ({rate}%)" of the detail view. */
export function detailLine(team: TeamSummary): string {
  return `${team.rank.label} · ${formatNumber(team.wins)}S / ${formatNumber(team.losses)}N (${winRate(team.wins, team.losses)}%)`;
}

/** "14.12., 18:39", or "—" without a usable date. */
export function matchDate(playedAt: string | null): string {
  return parseTime(playedAt) === null ? '—' : formatDayMonthTime(playedAt as string);
}

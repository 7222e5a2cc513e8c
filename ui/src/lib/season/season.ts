// The season arc and its hall of fame: records, the standings shown, bars and the rivalry split.
// The home page reads the same arc.

import { apiFetch, apiLoadArray } from '$lib/core/api';
import { formatDecimal } from '$lib/core/format';
import { isLocked } from '$lib/core/regions';
import { isObject, num, records } from '$lib/core/json';

export type SeasonInfo = {
  name: string;
  daysLeft?: number | null;
  start_date?: string | null;
  end_date?: string | null;
  progress?: number | null;
};

export type SeasonStanding = {
  slug: string;
  name: string;
  color: string;
  total_points?: number | null;
  season_points?: number | null;
  weekly_points?: number | null;
  member_count?: number | null;
  locked?: boolean | null;
};

export type ActivityEntry = {
  discord_id: string;
  discord_username: string;
  discord_avatar?: string | null;
  description?: string | null;
  amount?: number | null;
  faction_color?: string | null;
  created_at?: string | null;
};

export type SeasonArc = {
  season?: SeasonInfo | null;
  standings?: SeasonStanding[] | null;
  rivalry?: { a: SeasonStanding; b: SeasonStanding; gap?: number | null } | null;
  recentActivity?: ActivityEntry[] | null;
};

export type SeasonHistoryEntry = {
  id: string | number;
  name: string;
  start_date?: string | null;
  end_date?: string | null;
  winner?: { slug: string; name: string; color: string } | null;
  mvp?: { discord_id: string; avatar?: string | null; name: string } | null;
  final_standings?: { slug: string; name: string; color: string; score?: number | null; total_sum?: number | null }[] | null;
  final_top_players?: { name: string; total?: number | null }[] | null;
};

/** The running season, or null when there is none (or the record is not usable). */
export function runningSeason(arc: SeasonArc | null | undefined): SeasonInfo | null {
  const season = arc?.season;
  return isObject(season) && typeof season.name === 'string' ? season : null;
}

/** Standings without the locked factions, in the received order; ranks count within this list. */
/** The season's progress in percent, held to 0…100; null when the season has none. */
export function seasonProgress(season: SeasonInfo | null | undefined): number | null {
  const p = season?.progress;
  return typeof p === 'number' && Number.isFinite(p) ? Math.max(0, Math.min(100, p)) : null;
}

/** "{progress}%" with one decimal in German: 42.66 → "42,7%", the width the bar shows. */
export function progressText(progress: number): string {
  return `${formatDecimal(progress, 1)}%`;
}

export function shownStandings(arc: SeasonArc | null | undefined): SeasonStanding[] {
  return records<SeasonStanding>(arc?.standings).filter((s) => !isLocked(s));
}

/** Share of the leader's points in percent (not rounded); 0 when the leader has none. */
export function barPercent(value: unknown, leader: unknown): number {
  const top = num(leader, 0);
  return top > 0 ? (num(value, 0) / top) * 100 : 0;
}

/** The rivalry, only when both sides exist and neither is locked. */
export function shownRivalry(arc: SeasonArc | null | undefined): NonNullable<SeasonArc['rivalry']> | null {
  const rivalry = arc?.rivalry;
  if (!isObject(rivalry) || !isObject(rivalry.a) || !isObject(rivalry.b)) return null;
  if (isLocked(rivalry.a) || isLocked(rivalry.b)) return null;
  return rivalry as NonNullable<SeasonArc['rivalry']>;
}

/** Side a's share of the tug bar in whole percent; 50 each when neither side has points. */
export function rivalryShare(a: unknown, b: unknown): number {
  const sum = num(a, 0) + num(b, 0);
  return sum > 0 ? Math.round((num(a, 0) / sum) * 100) : 50;
}

/** Final score of a finished season's faction: `score`, else `total_sum`, else 0. */
export function finalScore(standing: { score?: number | null; total_sum?: number | null }): number {
  return typeof standing.score === 'number' ? standing.score : num(standing.total_sum, 0);
}

export const MEDALS = ['🥇', '🥈', '🥉'];

export type ArcLoad = { ok: true; arc: SeasonArc } | { ok: false };

/** GET /seasons/arc: no answer, a non-2xx status or a body that is not a JSON object fails. */
export async function loadArc(): Promise<ArcLoad> {
  try {
    const res = await apiFetch('/seasons/arc');
    if (!res.ok) return { ok: false };
    const body: unknown = await res.json();
    return isObject(body) ? { ok: true, arc: body as SeasonArc } : { ok: false };
  } catch {
    return { ok: false };
  }
}

export async function loadHistory(): Promise<SeasonHistoryEntry[]> {
  return records<SeasonHistoryEntry>(await apiLoadArray<unknown>('/seasons/history'));
}

// The leaderboard's two lists (server order is the ranking), their accents, bars and the podium.

import { filledText, isObject, num } from '$lib/core/json';
import { DEFAULT_FACTION_COLOR } from '$lib/core/faction-color';

export type LeaderboardFactionEntry = {
  slug: string;
  name: string;
  color?: string;
  total_points: number;
  member_count: number;
  locked?: boolean;
};

export type LeaderboardPlayerEntry = {
  discord_id: string;
  discord_username: string;
  discord_avatar: string | null;
  total_points: number;
  team_tag?: string;
  faction_slug?: string;
  faction_name?: string;
  faction_color?: string;
};

/** A JSON null counts as an empty list; anything else that is not a list is a failed load. */
function list(body: unknown): Record<string, unknown>[] | null {
  if (body === null) return [];
  if (!Array.isArray(body)) return null;
  return body.filter(isObject);
}

export function toFactionEntries(body: unknown): LeaderboardFactionEntry[] | null {
  const rows = list(body);
  if (!rows) return null;
  return rows
    .filter((r) => typeof r.slug === 'string' && r.slug !== '')
    .map((r) => {
      const entry: LeaderboardFactionEntry = {
        slug: r.slug as string,
        name: filledText(r.name, undefined) ?? (r.slug as string),
        total_points: num(r.total_points, 0),
        member_count: num(r.member_count, 0),
      };
      const color = filledText(r.color, undefined);
      if (color) entry.color = color;
      if (typeof r.locked === 'boolean') entry.locked = r.locked;
      return entry;
    });
}

export function toPlayerEntries(body: unknown): LeaderboardPlayerEntry[] | null {
  const rows = list(body);
  if (!rows) return null;
  return rows
    .filter((r) => typeof r.discord_id === 'string' && r.discord_id !== '')
    .map((r) => {
      const entry: LeaderboardPlayerEntry = {
        discord_id: r.discord_id as string,
        discord_username: typeof r.discord_username === 'string' ? r.discord_username : (r.discord_id as string),
        discord_avatar: filledText(r.discord_avatar, undefined) ?? null,
        total_points: num(r.total_points, 0),
      };
      for (const key of ['team_tag', 'faction_slug', 'faction_name', 'faction_color'] as const) {
        const value = filledText(r[key], undefined);
        if (value) entry[key] = value;
      }
      return entry;
    });
}

/** The entry's own colour, else its faction's, else the purple of the theme. */
export function accentColor(entry: { color?: string; faction_color?: string }): string {
  return entry.color || entry.faction_color || DEFAULT_FACTION_COLOR;
}

/** A faction's bar: its points as a share of the leader's, 0 when the leader has none. */
export function barPercent(entry: { total_points: number }, first: { total_points: number } | undefined): number {
  if (!first || !first.total_points) return 0;
  return Math.round((entry.total_points / first.total_points) * 100);
}

/** Rows fade in one after the other; from the 13th row on they all share the last delay. */
export function rowDelay(index: number): number {
  return Math.min(index, 12) * 30;
}

export function podiumDelay(index: number): number {
  return index * 80;
}

export const PODIUM_SIZE = 3;

export function podiumOf<T>(entries: readonly T[]): T[] {
  return entries.slice(0, PODIUM_SIZE);
}

export function rowsOf<T>(entries: readonly T[]): T[] {
  return entries.slice(PODIUM_SIZE);
}

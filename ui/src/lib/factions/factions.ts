// Factions: the records of GET /factions and GET /factions/{slug}, the balance rule that decides
// whether joining is offered, rank badges and the grouping of a faction's point feed.

import { formatNumber } from '$lib/core/format';
import { isLocked } from '$lib/core/regions';
import { filledText, isObject, num, text } from '$lib/core/json';
import { DEFAULT_FACTION_COLOR } from '$lib/core/faction-color';

export type FactionSummary = {
  slug: string;
  name: string;
  color: string;
  member_count?: number;
  season_points: number;
  locked?: boolean;
};

export type FactionMember = {
  discord_id: string;
  discord_username: string;
  discord_avatar: string | null;
  season_points: number;
  team_tag?: string;
};

export type FactionFeedEntry = { day: string; source: string; entries: number; total: number };

export type FactionDetail = {
  members: FactionMember[];
  faction_feed: FactionFeedEntry[];
};

/** The list as the server ranks it, or null when the answer is not a list (the page then fails). */
export function toFactionList(body: unknown): FactionSummary[] | null {
  if (!Array.isArray(body)) return null;
  return body
    .filter((f): f is Record<string, unknown> => isObject(f) && typeof f.slug === 'string' && f.slug !== '')
    .map((f) => {
      const summary: FactionSummary = {
        slug: f.slug as string,
        name: filledText(f.name, f.slug as string),
        color: filledText(f.color, DEFAULT_FACTION_COLOR),
        season_points: num(f.season_points, 0),
      };
      if (typeof f.member_count === 'number' && Number.isFinite(f.member_count)) summary.member_count = f.member_count;
      if (typeof f.locked === 'boolean') summary.locked = f.locked;
      return summary;
    });
}

/** The detail's members and feed; missing or malformed parts become empty lists. */
export function toFactionDetail(body: unknown): FactionDetail | null {
  if (!isObject(body)) return null;
  const members = Array.isArray(body.members)
    ? body.members
        .filter((m): m is Record<string, unknown> => isObject(m) && typeof m.discord_id === 'string')
        .map((m) => ({
          discord_id: m.discord_id as string,
          discord_username: text(m.discord_username, m.discord_id as string),
          discord_avatar: typeof m.discord_avatar === 'string' && m.discord_avatar ? m.discord_avatar : null,
          season_points: num(m.season_points, 0),
          ...(typeof m.team_tag === 'string' && m.team_tag ? { team_tag: m.team_tag } : {}),
        }))
    : [];
  const faction_feed = Array.isArray(body.faction_feed)
    ? body.faction_feed
        .filter((e): e is Record<string, unknown> => isObject(e) && typeof e.day === 'string' && typeof e.source === 'string')
        .map((e) => ({ day: e.day as string, source: e.source as string, entries: num(e.entries, 0), total: num(e.total, 0) }))
    : [];
  return { members, faction_feed };
}

// ---- Balance rule ----

const members = (f: Pick<FactionSummary, 'member_count'>) => f.member_count ?? 0;
const BALANCE_MARGIN = 2;

/** The smallest member count among the open factions; Infinity when every faction is locked. */
export function smallestOpenFaction(list: readonly FactionSummary[]): number {
  let min = Infinity;
  for (const f of list) if (!isLocked(f)) min = Math.min(min, members(f));
  return min;
}

/** A faction is full when it has more than two members over the smallest open faction. */
export function isFull(faction: FactionSummary, list: readonly FactionSummary[]): boolean {
  if (isLocked(faction)) return false;
  return members(faction) > smallestOpenFaction(list) + BALANCE_MARGIN;
}

export type JoinState = 'member' | 'full' | 'switch' | 'join' | 'none';

/** What the panel's action area shows for the signed-in user (or nobody) and a faction. */
export function joinState(user: { faction_slug?: string | null } | null, faction: FactionSummary, list: readonly FactionSummary[]): JoinState {
  if (user?.faction_slug && user.faction_slug === faction.slug) return 'member';
  if (!user) return 'none';
  if (isFull(faction, list)) return 'full';
  return user.faction_slug ? 'switch' : 'join';
}

// ---- Point feed ----

export const FEED_SOURCE_LABELS: Readonly<Record<string, string>> = {
  ranked_win: '⚔ Ranked-Siege',
  ranked_loss: '⚔ Ranked-Niederlagen',
  normal_win: '🎮 Normal-Siege',
  aram_win: '❄ ARAM-Siege',
  arena_win: '🏟 Arena-Siege',
  arena_loss: '🏟 Arena-Niederlagen',
  discord_activity: '💬 Discord-Nachrichten',
  discord_reaction: '👍 Reactions',
  discord_voice: '🎙 Voice-Aktivität',
  territory_dividend: '🏰 Territorium-Dividende',
  quest_reward: '📋 Quest-Belohnungen',
  faction_quest_bonus: '📋 Fraktions-Quest-Bonus',
  champion_bonus: '🏅 Champion-Bonus',
  invasion_bonus: '🛡 Verteidigungs-Bonus',
  tournament: '🏆 Turnier',
  manual: '⭐ Bonus',
  conquest_mvp: '🎖 Schlacht-MVP',
};

export function feedSourceLabel(source: string): string {
  return Object.hasOwn(FEED_SOURCE_LABELS, source) ? FEED_SOURCE_LABELS[source] : source;
}

/** "Mo., 14.12." for "2026-12-14": noon local time, so no clock change moves the date. */
export function feedDayLabel(day: string): string {
  const date = new Date(`${day}T12:00:00`);
  if (Number.isNaN(date.getTime())) return day;
  return date.toLocaleDateString('de-DE', { weekday: 'short', day: '2-digit', month: '2-digit' });
}

export type FeedDay = { day: string; label: string; sum: number; entries: FactionFeedEntry[] };

/** Groups by day in the order the days first occur; each group sums its totals. */
export function groupFeed(feed: readonly FactionFeedEntry[]): FeedDay[] {
  const groups = new Map<string, FeedDay>();
  for (const entry of feed) {
    let group = groups.get(entry.day);
    if (!group) {
      group = { day: entry.day, label: feedDayLabel(entry.day), sum: 0, entries: [] };
      groups.set(entry.day, group);
    }
    group.entries.push(entry);
    group.sum += entry.total;
  }
  return [...groups.values()];
}

/** "+1.234" for gains; a loss keeps its own minus sign ("-2", never "+-2"). */
export function signedPoints(value: number): string {
  return value < 0 ? formatNumber(value) : `+${formatNumber(value)}`;
}

// ---- Images ----

/**
 * Where a region lies on the overview map image, as fractions of its width and height, for the
 * factions that ship no art of their own: their card shows that part of the map instead.
 */
export function mapFocus(region: { x: number; y: number }): { x: number; y: number } {
  const clamp = (v: number) => Math.min(0.95, Math.max(0.05, v));
  return { x: clamp(0.323 + (region.x + 394) * 0.000472), y: clamp(0.183 + (264 - region.y) * 0.000897) };
}

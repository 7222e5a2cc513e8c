// The user's faction as the social panel shows it: the record, who of its members is online and
// the order of the member list.

import { isAway, isOnline, type PresenceMap } from '$lib/core/presence';
import { filledText, isObject, num, text } from '$lib/core/json';
import { DEFAULT_FACTION_COLOR } from '$lib/core/faction-color';

export type FactionMember = {
  discord_id: string;
  discord_username: string;
  discord_avatar: string | null;
  season_points: number;
  team_tag: string | null;
};

export type FactionRecord = {
  slug: string;
  name: string;
  color: string;
  emoji: string;
  members: FactionMember[];
};

/** "online", "away" or "offline": the three looks of a status dot and a status text. */
export type PresenceTone = 'online' | 'away' | 'offline';

export function presenceTone(presence: PresenceMap, id: string): PresenceTone {
  if (!isOnline(presence, id)) return 'offline';
  return isAway(presence, id) ? 'away' : 'online';
}

export const TONE_TEXT: Record<PresenceTone, string> = { online: 'Online', away: 'Abwesend', offline: 'Offline' };

function toMember(raw: unknown): FactionMember | null {
  if (!isObject(raw) || typeof raw.discord_id !== 'string' || !raw.discord_id) return null;
  const points = num(raw.season_points, 0);
  return {
    discord_id: raw.discord_id,
    discord_username: text(raw.discord_username, raw.discord_id),
    discord_avatar: text(raw.discord_avatar, null),
    season_points: points,
    team_tag: filledText(raw.team_tag, null),
  };
}

/** GET /factions/{slug} as the panel needs it, or null when the answer is not a faction. */
export function toFactionRecord(body: unknown): FactionRecord | null {
  if (!isObject(body) || typeof body.slug !== 'string' || !body.slug) return null;
  const members = Array.isArray(body.members) ? uniqueById(body.members.map(toMember).filter((m): m is FactionMember => m !== null)) : [];
  return {
    slug: body.slug,
    name: filledText(body.name, body.slug),
    color: filledText(body.color, DEFAULT_FACTION_COLOR),
    emoji: text(body.emoji, ''),
    members,
  };
}

/** The first entry of each id: rows are keyed by it. */
export function uniqueById<T extends { discord_id: string }>(list: readonly T[]): T[] {
  const seen = new Set<string>();
  return list.filter((item) => !seen.has(item.discord_id) && !!seen.add(item.discord_id));
}

/** Online members (away included) first; within each group the most season points first. */
export function orderMembers(members: readonly FactionMember[], presence: PresenceMap): FactionMember[] {
  const online: FactionMember[] = [];
  const offline: FactionMember[] = [];
  for (const m of members) (presence.has(m.discord_id) ? online : offline).push(m);
  const byPoints = (a: FactionMember, b: FactionMember) => (b.season_points || 0) - (a.season_points || 0);
  return [...online.sort(byPoints), ...offline.sort(byPoints)];
}

/** Members present in the presence map. */
export function onlineCount(members: readonly FactionMember[], presence: PresenceMap): number {
  let n = 0;
  for (const m of members) if (presence.has(m.discord_id)) n++;
  return n;
}

export type MemberRow = { member: FactionMember; tone: PresenceTone };

/**
 * The rows of the member list in the member order. A row whose member and look did not change is
 * the same object as before, so that one presence change re-renders one row, not the whole list.
 */
export function memberRows(members: readonly FactionMember[], presence: PresenceMap, cache: Map<string, MemberRow>): MemberRow[] {
  const rows = orderMembers(members, presence).map((member) => {
    const tone = presenceTone(presence, member.discord_id);
    const cached = cache.get(member.discord_id);
    if (cached && cached.member === member && cached.tone === tone) return cached;
    const row = { member, tone };
    cache.set(member.discord_id, row);
    return row;
  });
  // Players who left the list do not stay in the cache forever.
  if (cache.size > rows.length * 2) {
    const ids = new Set(members.map((p) => p.discord_id));
    for (const id of [...cache.keys()]) if (!ids.has(id)) cache.delete(id);
  }
  return rows;
}

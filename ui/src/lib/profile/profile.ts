// Player profiles: the record of GET /users/{id}, its history labels, awards and key figures, and
// the players directory of GET /users with its filter and sort.

import { formatNumber } from '$lib/core/format';
import { parseTime } from '$lib/core/format';
import { filledText, isObject, num } from '$lib/core/json';
import { DEFAULT_FACTION_COLOR } from '$lib/core/faction-color';

export type ProfileBadge = {
  type: string;
  season: string;
  faction_name?: string;
  faction_color?: string;
};

export type PointsHistoryEntry = {
  source: string;
  amount: number;
  description?: string;
  created_at?: string;
};

export type ProfileStats = {
  ranked_wins: number;
  ranked_losses: number;
  aram_wins: number;
  discord_active: number;
  events: number;
};

export type ProfileRecord = {
  discord_id: string;
  discord_username: string;
  discord_avatar: string | null;
  faction_slug: string | null;
  faction_name?: string;
  faction_emoji?: string;
  faction_color?: string;
  season_points: number;
  team: { tag: string; name: string } | null;
  badges: ProfileBadge[];
  riot_summoner_name?: string;
  riot_region?: string;
  bio: string;
  stats: ProfileStats;
  history_total?: number;
  points_history: PointsHistoryEntry[];
};

export type PlayerListEntry = {
  discord_id: string;
  discord_username: string;
  discord_avatar: string | null;
  verified: boolean;
  faction_slug: string | null;
  faction_name?: string;
  faction_emoji?: string;
  faction_color?: string;
  riot_linked: boolean;
  riot_summoner_name?: string;
  season_points: number;
};

export const BIO_MAX = 200;

/** How another player stands to the signed-in user. */
export type FriendState = 'friend' | 'sent' | 'none';

function toHistory(value: unknown): PointsHistoryEntry[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isObject).map((h) => {
    const entry: PointsHistoryEntry = { source: typeof h.source === 'string' ? h.source : '', amount: num(h.amount, 0) };
    const description = filledText(h.description, undefined);
    const created = filledText(h.created_at, undefined);
    if (description) entry.description = description;
    if (created) entry.created_at = created;
    return entry;
  });
}

/** The record with every optional part filled in or left out cleanly; null when it is no profile. */
export function toProfile(body: unknown): ProfileRecord | null {
  if (!isObject(body) || typeof body.discord_id !== 'string' || !body.discord_id) return null;
  const stats = isObject(body.stats) ? body.stats : {};
  const team = isObject(body.team) && typeof body.team.tag === 'string' ? { tag: body.team.tag, name: filledText(body.team.name, undefined) ?? '' } : null;
  const badges = Array.isArray(body.badges)
    ? body.badges.filter(isObject).map((b) => {
        const badge: ProfileBadge = { type: typeof b.type === 'string' ? b.type : '', season: typeof b.season === 'string' ? b.season : '' };
        const name = filledText(b.faction_name, undefined);
        const color = filledText(b.faction_color, undefined);
        if (name) badge.faction_name = name;
        if (color) badge.faction_color = color;
        return badge;
      })
    : [];
  const profile: ProfileRecord = {
    discord_id: body.discord_id,
    discord_username: typeof body.discord_username === 'string' ? body.discord_username : body.discord_id,
    discord_avatar: filledText(body.discord_avatar, undefined) ?? null,
    faction_slug: filledText(body.faction_slug, undefined) ?? null,
    season_points: num(body.season_points, 0),
    team,
    badges,
    bio: typeof body.bio === 'string' ? body.bio : '',
    stats: {
      ranked_wins: num(stats.ranked_wins, 0),
      ranked_losses: num(stats.ranked_losses, 0),
      aram_wins: num(stats.aram_wins, 0),
      discord_active: num(stats.discord_active, 0),
      events: num(stats.events, 0),
    },
    points_history: toHistory(body.points_history),
  };
  for (const key of ['faction_name', 'faction_emoji', 'faction_color', 'riot_summoner_name', 'riot_region'] as const) {
    const value = filledText(body[key], undefined);
    if (value) profile[key] = value;
  }
  if (typeof body.history_total === 'number' && Number.isFinite(body.history_total)) profile.history_total = body.history_total;
  return profile;
}

/** Only the history of a load-more answer is used. */
export function historyOf(body: unknown): PointsHistoryEntry[] | null {
  return isObject(body) && Array.isArray(body.points_history) ? toHistory(body.points_history) : null;
}

export function profileColor(profile: Pick<ProfileRecord, 'faction_color'>): string {
  return profile.faction_color || DEFAULT_FACTION_COLOR;
}

// ---- Points history ----

export type HistoryCategory = 'game' | 'discord' | 'bonus';

const HISTORY_SOURCES: Readonly<Record<string, [string, HistoryCategory]>> = {
  ranked_win: ['Ranked Sieg', 'game'],
  ranked_loss: ['Ranked Niederlage', 'game'],
  aram_win: ['ARAM Sieg', 'game'],
  aram_loss: ['ARAM Niederlage', 'game'],
  arena_win: ['Arena Sieg', 'game'],
  arena_loss: ['Arena Niederlage', 'game'],
  normal_win: ['Normal Sieg', 'game'],
  discord_activity: ['Discord', 'discord'],
  discord_voice: ['Voice', 'discord'],
  discord_reaction: ['Reaktion', 'discord'],
  discord_event: ['Event', 'discord'],
  champion_bonus: ['Heimvorteil', 'bonus'],
  invasion_bonus: ['Widerstand', 'bonus'],
  quest_reward: ['Quest', 'bonus'],
  manual: ['Manuell', 'bonus'],
  tournament: ['Turnier', 'bonus'],
};

export const CATEGORY_STYLE: Readonly<Record<HistoryCategory, { color: string; icon: string }>> = {
  game: { color: '#a78bfa', icon: '⚔' },
  discord: { color: '#5865f2', icon: '💬' },
  bonus: { color: '#c8aa6e', icon: '★' },
};

/** Label and category of a point source; an unknown source is a bonus named by its key. */
export function historySource(source: string): { label: string; category: HistoryCategory; color: string; icon: string } {
  const [label, category] = Object.hasOwn(HISTORY_SOURCES, source) ? HISTORY_SOURCES[source] : [source, 'bonus' as const];
  return { label, category, ...CATEGORY_STYLE[category] };
}

/** "59m", "3h", "1d": whole minutes, hours and days since the moment; null without a time. */
export function historyAge(createdAt: string | undefined, nowMs: number = Date.now()): string | null {
  const ms = parseTime(createdAt);
  if (ms === null) return null;
  const minutes = Math.max(0, Math.floor((nowMs - ms) / 60_000));
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h`;
  return `${Math.floor(hours / 24)}d`;
}

/** The label of the button that loads more history: "Mehr laden (1.000 von 1.234)". */
export function moreLabel(shown: number, total: number | null | undefined): string {
  return `Mehr laden (${formatNumber(shown)} von ${formatNumber(total ?? shown)})`;
}

/** "+30" for gains, "-10" for losses. */
export function signedAmount(amount: number): string {
  return amount > 0 ? `+${formatNumber(amount)}` : formatNumber(amount);
}

export const HISTORY_START = 30;
const HISTORY_STEP = 60;
export const HISTORY_MAX = 300;

/** 30 → 90 → 150 → 210 → 270 → 300. */
export function nextHistoryLimit(limit: number): number {
  return Math.min(limit + HISTORY_STEP, HISTORY_MAX);
}

export function canLoadMore(shown: number, total: number | undefined, limit: number): boolean {
  return shown > 0 && (total ?? 0) > shown && limit < HISTORY_MAX;
}

export function historyRowDelay(index: number): number {
  return Math.min(index, 15) * 25;
}

// ---- Key figures ----

/** Ranked and ARAM wins against ranked losses, in whole percent; 0 without games. */
export function winRate(stats: Partial<ProfileStats> | undefined): number {
  const wins = (stats?.ranked_wins ?? 0) + (stats?.aram_wins ?? 0);
  const losses = stats?.ranked_losses ?? 0;
  return wins + losses > 0 ? Math.round((wins / (wins + losses)) * 100) : 0;
}

/** The external statistics page of a Riot ID "Name#Tag"; null when the name carries no tag. */
export function externalProfileUrl(summoner: string | undefined, region: string | undefined, origin: string): string | null {
  if (!summoner) return null;
  const hash = summoner.indexOf('#');
  if (hash < 0) return null;
  const name = summoner.slice(0, hash);
  const tag = summoner.slice(hash + 1);
  if (!name || !tag) return null;
  const platform = encodeURIComponent(region || 'euw');
  return `${origin}/de/lol/summoners/${platform}/${encodeURIComponent(name)}-${encodeURIComponent(tag)}`;
}

// ---- Awards ----

const MEDAL_FOLDER = '/latest/game/assets/challenges/config/00_crystals/';

type AwardType = { medal: string; emoji: string; color: string | null; title: string };

const AWARD_TYPES: Readonly<Record<string, AwardType>> = {
  veteran: { medal: 'challengecrystal_borderversion_silver.png', emoji: '🎖', color: '#cbd5e1', title: 'Veteran' },
  champion: { medal: 'challengecrystal_borderversion_gold.png', emoji: '🏆', color: null, title: 'Season-Sieger' },
  mvp: { medal: 'challengecrystal_borderversion_challenger.png', emoji: '⭐', color: '#ffd76a', title: 'Season-MVP' },
};

export type AwardStyle = { medalUrl: string | null; emoji: string; color: string; title: string };

/** Medal, fallback emoji, colour and card title of an award; unknown types look like a veteran's. */
export function awardStyle(badge: ProfileBadge, cdragonOrigin: string): AwardStyle {
  const type = Object.hasOwn(AWARD_TYPES, badge.type) ? AWARD_TYPES[badge.type] : null;
  if (!type) return { medalUrl: null, emoji: '🎖', color: AWARD_TYPES.veteran.color!, title: 'Auszeichnung' };
  return {
    medalUrl: `${cdragonOrigin}${MEDAL_FOLDER}${type.medal}`,
    emoji: type.emoji,
    color: type.color ?? badge.faction_color ?? '#c8aa6e',
    title: type.title,
  };
}

/** The medal's tooltip in the banner. */
export function medalTitle(badge: ProfileBadge): string {
  if (badge.type === 'mvp') return `${badge.season} — Season-MVP`;
  if (badge.type === 'champion') return `${badge.season} — Sieger mit ${badge.faction_name ?? 'seiner Fraktion'}`;
  return `${badge.season} — dabei gewesen`;
}

/** The line under an award card's title; empty when there is nothing to say. */
export function awardLine(badge: ProfileBadge): string {
  if (badge.type === 'champion') return badge.faction_name ? `mit ${badge.faction_name}` : '';
  if (badge.type === 'mvp') return 'Die meisten Persönlichen SP der Season';
  return badge.faction_name ? `gekämpft für ${badge.faction_name}` : '';
}

// ---- Game sync ----

/** The message beside the sync button for an answer (null body = no answer or no JSON). */
export function syncMessage(ok: boolean, body: Record<string, unknown> | null): string {
  if (!body) return '✗ Verbindungsfehler';
  if (ok) {
    const count = typeof body.new_matches === 'number' ? body.new_matches : 0;
    return count > 0 ? `✓ ${formatNumber(count)} neue Spiele erfasst` : '✓ Alles aktuell';
  }
  return `✗ ${typeof body.error === 'string' && body.error ? body.error : 'Sync fehlgeschlagen'}`;
}

// ---- Players directory ----

export function toPlayerList(body: unknown): PlayerListEntry[] | null {
  if (!Array.isArray(body)) return null;
  return body
    .filter((p): p is Record<string, unknown> => isObject(p) && typeof p.discord_id === 'string' && p.discord_id !== '')
    .map((p) => {
      const entry: PlayerListEntry = {
        discord_id: p.discord_id as string,
        discord_username: typeof p.discord_username === 'string' ? p.discord_username : (p.discord_id as string),
        discord_avatar: filledText(p.discord_avatar, undefined) ?? null,
        verified: p.verified === true,
        faction_slug: filledText(p.faction_slug, undefined) ?? null,
        riot_linked: p.riot_linked === true,
        season_points: num(p.season_points, 0),
      };
      for (const key of ['faction_name', 'faction_emoji', 'faction_color', 'riot_summoner_name'] as const) {
        const value = filledText(p[key], undefined);
        if (value) entry[key] = value;
      }
      return entry;
    });
}

export type DirectorySort = 'points' | 'name' | 'faction';
/** "all", "none" or a faction slug. */
export type DirectoryFilter = string;

const collator = new Intl.Collator('de-DE');
const nameCollator = new Intl.Collator('de-DE', { sensitivity: 'base' });

/** Label of a faction: its emoji, a space and its name ("❄ Freljord"); the name alone without emoji. */
export function factionLabel(entry: { faction_emoji?: string; faction_name?: string; faction_slug?: string | null }): string {
  const name = entry.faction_name ?? entry.faction_slug ?? '';
  return entry.faction_emoji ? `${entry.faction_emoji} ${name}` : name;
}

export function filterOptions(list: readonly PlayerListEntry[]): { value: DirectoryFilter; label: string }[] {
  const first = new Map<string, PlayerListEntry>();
  for (const p of list) if (p.faction_slug && !first.has(p.faction_slug)) first.set(p.faction_slug, p);
  const factions = [...first.entries()]
    .sort(([, a], [, b]) => collator.compare(a.faction_name ?? a.faction_slug!, b.faction_name ?? b.faction_slug!))
    .map(([slug, p]) => ({ value: slug, label: factionLabel(p) }));
  return [{ value: 'all', label: 'Alle Zuriduradi' }, ...factions, { value: 'none', label: 'Ohne Fraktion' }];
}

export function filterPlayers(list: readonly PlayerListEntry[], filter: DirectoryFilter): PlayerListEntry[] {
  if (filter === 'all') return [...list];
  if (filter === 'none') return list.filter((p) => !p.faction_slug);
  return list.filter((p) => p.faction_slug === filter);
}

const byName = (a: PlayerListEntry, b: PlayerListEntry) => nameCollator.compare(a.discord_username, b.discord_username);

/** Sorted copy; Array.prototype.sort is stable, so equal keys keep the server's order. */
export function sortPlayers(list: readonly PlayerListEntry[], sort: DirectorySort): PlayerListEntry[] {
  const copy = [...list];
  if (sort === 'points') return copy.sort((a, b) => b.season_points - a.season_points);
  if (sort === 'name') return copy.sort(byName);
  return copy.sort((a, b) => {
    const aHas = !!a.faction_slug;
    const bHas = !!b.faction_slug;
    if (aHas !== bHas) return aHas ? -1 : 1;
    if (aHas) {
      const byFaction = collator.compare(a.faction_name ?? a.faction_slug!, b.faction_name ?? b.faction_slug!);
      if (byFaction !== 0) return byFaction;
    }
    return byName(a, b);
  });
}

export function directoryCounts(list: readonly PlayerListEntry[]): { total: number; withoutFaction: number } {
  return { total: list.length, withoutFaction: list.filter((p) => !p.faction_slug).length };
}

export function directoryRowDelay(index: number): number {
  return Math.min(index, 20) * 20;
}

// ---- Player search ----

export const SEARCH_DELAY_MS = 350;

/** A search starts from two characters on, and never for blank text. */
export function searchReady(text: string): boolean {
  return text.trim() !== '' && text.length >= 2;
}

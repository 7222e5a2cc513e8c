// What the conquest page derives from the server's records: which attack the user's faction can
// start, who leads a war, what the attacker still needs, and how times and amounts read. The
// server decides every rule; these functions only explain its state to the player.

import { formatDecimal, formatNumber, parseTime } from '$lib/core/format';
import { isLocked } from '$lib/core/regions';
import type { AttackKind, ConquestMap, FactionBuff, InfluenceShare, InvasionRecord, RaceState, Role, TerritoryState } from './types';
import { DEFAULT_FACTION_COLOR } from '$lib/core/faction-color';

export const DAY_MS = 86_400_000;
export const BATTLE_DAYS = 3.5;
/** A home faction missing from the standings counts as holding many territories. */
const UNLISTED_TERRITORY_COUNT = 99;

export function findTerritory(map: ConquestMap | null, slug: string | null): TerritoryState | null {
  if (!map || !slug || !Array.isArray(map.territories)) return null;
  return map.territories.find((t) => t && t.slug === slug) ?? null;
}

export function controllerOf(map: ConquestMap | null, slug: string | null) {
  if (!map || !slug || !map.control || typeof map.control !== 'object') return null;
  const entry = map.control[slug];
  return entry && typeof entry === 'object' && typeof entry.slug === 'string' ? entry : null;
}

export function attackKind(map: ConquestMap | null, selected: string | null, faction: string | null): AttackKind | null {
  if (!selected || !faction || !map) return null;
  const t = findTerritory(map, selected);
  if (!t) return null;
  if (t.home_faction_slug === faction) return null;
  const controller = controllerOf(map, selected);
  if (controller?.slug === faction) return null;
  const home = t.home_faction_slug;
  if (!home) return controller ? 'conquest' : 'neutral';
  const standing = Array.isArray(map.standings) ? map.standings.find((s) => s && s.slug === home) : undefined;
  const count = typeof standing?.territory_count === 'number' ? standing.territory_count : UNLISTED_TERRITORY_COUNT;
  return count <= 1 ? 'hq' : 'hq_blocked';
}

/**
 * What an invasion takes from the faction's war chest once its vote passes, by type (the server
 * books the same). A neutral zone is won through its race, so attacking one from the map is free;
 * the operations tab still lists the price of a neutral invasion.
 */
export const INVASION_COST = { conquest: 500, hq: 150, neutral: 300 } as const;

export function attackCost(kind: AttackKind | null): number {
  if (kind === 'conquest') return INVASION_COST.conquest;
  if (kind === 'hq') return INVASION_COST.hq;
  return 0;
}

/** The user's faction's exclusive right to attack after winning the territory's race. */
export function raceClaim(t: TerritoryState | null, faction: string | null, now: number): RaceState | null {
  const race = t?.race;
  if (!race || !faction || race.status !== 'finished' || race.winner_faction_slug !== faction) return null;
  const expires = parseTime(race.claim_expires_at);
  return expires !== null && expires > now ? race : null;
}

export function lockedFactions(map: ConquestMap | null): Set<string> {
  const out = new Set<string>();
  if (!map || !Array.isArray(map.factions)) return out;
  for (const f of map.factions) if (f && typeof f.slug === 'string' && isLocked(f)) out.add(f.slug);
  return out;
}

export function invasionOf(map: ConquestMap | null, slug: string | null): InvasionRecord | null {
  if (!map || !slug || !Array.isArray(map.invasions)) return null;
  return map.invasions.find((i) => i && i.territory_slug === slug) ?? null;
}

export function canPropose(args: { map: ConquestMap | null; selected: string | null; faction: string | null; hasProposal: boolean; now: number }): boolean {
  const { map, selected, faction, hasProposal, now } = args;
  if (!selected || !faction || !map || hasProposal) return false;
  if (invasionOf(map, selected)) return false;
  if (lockedFactions(map).has(selected)) return false;
  const kind = attackKind(map, selected, faction);
  if (kind !== 'conquest' && kind !== 'hq') return false;
  return raceClaim(findTerritory(map, selected), faction, now) !== null;
}

export function roleIn(inv: InvasionRecord | null, t: TerritoryState | null, faction: string | null): Role | null {
  if (!inv || !faction) return null;
  const attacker = inv.attacker_slug || t?.invasion?.attacker?.slug;
  const defender = inv.defender_slug || t?.invasion?.defender?.slug;
  if (attacker === faction) return 'attacker';
  if (defender === faction) return 'defender';
  return null;
}

/** Milliseconds since the epoch when the battle ends, or null when nothing tells. */
export function battleEnd(inv: InvasionRecord | null): number | null {
  if (!inv) return null;
  const end = parseTime(inv.battle_end_date);
  if (end !== null) return end;
  const start = parseTime(inv.battle_start_date);
  return start !== null ? start + BATTLE_DAYS * DAY_MS : null;
}

export function holdRatio(inv: Pick<InvasionRecord, 'invasion_type'> | null): number {
  return inv?.invasion_type === 'hq' ? 0.7 : 0.8;
}

function pts(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

export function warPoints(inv: InvasionRecord | null): { attack: number; defence: number } {
  return { attack: pts(inv?.attack_pts), defence: pts(inv?.defense_pts) };
}

/** The defender holds with a share of the attacker's points; a tie goes to the defender. */
export function attackerLeads(inv: InvasionRecord | null): boolean {
  const { attack, defence } = warPoints(inv);
  return attack > 0 && defence < attack * holdRatio(inv);
}

/** The smallest multiple of 0.5 above defence / ratio. */
export function pointsNeeded(defence: number, ratio: number): number {
  return Math.floor(defence / ratio / 0.5) * 0.5 + 0.5;
}

export function attackShare(inv: InvasionRecord | null): { attacker: number; defender: number } {
  const { attack, defence } = warPoints(inv);
  const total = attack + defence;
  const attacker = total > 0 ? Math.round((attack / total) * 100) : 50;
  return { attacker, defender: 100 - attacker };
}

export function shares(t: TerritoryState | null): InfluenceShare[] {
  if (!t || !Array.isArray(t.influence)) return [];
  return t.influence.filter((s) => s && typeof s.faction_slug === 'string');
}

export function ownerAndChallenger(t: TerritoryState | null): { owner: InfluenceShare | null; challenger: InfluenceShare | null } {
  const list = shares(t);
  const ownerSlug = t?.controlling_faction?.slug ?? t?.home_faction_slug ?? null;
  const owner = ownerSlug ? (list.find((s) => s.faction_slug === ownerSlug) ?? null) : null;
  const challenger = list.find((s) => s.faction_slug !== ownerSlug) ?? null;
  return { owner, challenger };
}

// ── Labels ──────────────────────────────────────────────────────────────────────────────────────

export const PERK_LABELS: Readonly<Record<string, string>> = Object.freeze({
  kriegskasse: '💰 Kriegskasse — ×2 SP, 72h',
  festungswall: '🛡 Festungswall — 5 Tage Schutz',
  rekrutierung: '📢 Rekrutierung — +2 SP/Msg, 72h',
  trophae: '🏺 Trophäe — Fraktions-Symbol',
});

/** An unknown perk key shows as itself. */
export function perkLabel(key: unknown): string {
  return typeof key === 'string' ? (PERK_LABELS[key] ?? key) : '';
}

export function typeLabel(type: unknown): string {
  if (type === 'hq') return '👑 Hauptstadtschlacht';
  if (type === 'neutral') return '⚡ Neutrale Zone';
  return '⚔ Eroberung';
}

export function costBadge(kind: AttackKind | null): string {
  if (kind === 'conquest') return `⚔ Eroberungskrieg — ${formatSp(INVASION_COST.conquest)} aus Kasse`;
  if (kind === 'hq') return `👑 Hauptstadtangriff — ${formatSp(INVASION_COST.hq)} aus Kasse`;
  if (kind === 'hq_blocked') return '🔒 Hauptstadt noch geschützt';
  return '';
}

export function proposalSymbol(type: unknown): string {
  if (type === 'hq') return '👑';
  if (type === 'neutral') return '⚡';
  return '⚔';
}

export const ATTACKER_COLOR = '#ef4444';

export type Side = { text: string; color: string };

function joinEmojiName(emoji: unknown, name: unknown): string {
  return [emoji, name].filter((v) => typeof v === 'string' && v !== '').join(' ');
}

export function attackerSide(inv: InvasionRecord): Side {
  return {
    text: joinEmojiName(inv.attacker_emoji, inv.attacker_name) || inv.attacker_slug || '?',
    color: inv.attacker_color || ATTACKER_COLOR,
  };
}

/** Null for a neutral territory (no defender name). */
export function defenderSide(inv: InvasionRecord): Side | null {
  if (!inv.defender_name) return null;
  return { text: joinEmojiName(inv.defender_emoji, inv.defender_name), color: inv.defender_color || DEFAULT_FACTION_COLOR };
}

export function territoryLabel(inv: InvasionRecord): string {
  return inv.territory?.name || inv.territory_slug;
}

// ── Formatters ──────────────────────────────────────────────────────────────────────────────────

/** "Mi. 16.12., 14:30 Uhr"; null when the date does not parse. */
export function formatDateTime(value: unknown): string | null {
  const ms = parseTime(value);
  if (ms === null) return null;
  const text = new Date(ms).toLocaleString('de-DE', {
    weekday: 'short',
    day: '2-digit',
    month: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
  });
  // The weekday's own abbreviation dot already separates it from the date.
  return `${text.replace(',', '.').replace('..', '.')} Uhr`;
}

/** Time left to a moment against the page clock: "in 2 Tagen 3h", "in 4h 5min", "jeden Moment". */
export function formatCountdown(value: unknown, now: number): string | null {
  const target = typeof value === 'number' ? value : parseTime(value);
  if (target === null || !Number.isFinite(target)) return null;
  const left = target - now;
  if (left <= 0) return 'jeden Moment';
  const m = Math.floor(left / 60_000);
  const days = Math.floor(m / 1440);
  const hours = Math.floor((m % 1440) / 60);
  const minutes = m % 60;
  if (days > 0) return `in ${days} ${days === 1 ? 'Tag' : 'Tagen'} ${hours}h`;
  if (hours > 0) return `in ${hours}h ${minutes}min`;
  return `in ${minutes}min`;
}

/** "3T" or "abgelaufen"; null when the date does not parse. */
export function formatDaysLeft(value: unknown, now: number = Date.now()): string | null {
  const ms = parseTime(value);
  if (ms === null) return null;
  const d = Math.ceil((ms - now) / DAY_MS);
  return d > 0 ? `${d}T` : 'abgelaufen';
}

export function formatSp(value: unknown): string {
  return `${formatNumber(pts(value))} SP`;
}

export function formatPoints(value: unknown): string {
  return formatDecimal(pts(value), 2);
}

/** An influence share as "{pct}%" in German decimals. */
export function formatPct(value: unknown): string {
  return `${formatDecimal(pts(value), 1)}%`;
}

/** The score of a running war, "{attack_pts} : {defense_pts}" in German decimals ("4,5 : 3"). */
export function warScore(inv: InvasionRecord | null): string {
  const { attack, defence } = warPoints(inv);
  return `${formatPoints(attack)} : ${formatPoints(defence)}`;
}

/** A buff's entry on the operations tab; null for a type that has none. */
export function buffText(b: FactionBuff, now: number): string | null {
  const left = formatDaysLeft(b.expires_at, now) ?? '?';
  switch (b.type) {
    case 'sp_multiplier':
      return `⚡ SP ×${typeof b.multiplier === 'number' && Number.isFinite(b.multiplier) ? formatDecimal(b.multiplier, 2) : '?'} (${left})`;
    case 'kriegskasse_pending':
      return `💰 Kriegskasse verfügbar — verfällt ${formatDay(b.activation_deadline) ?? '?'}`;
    case 'festungswall':
      return `🛡 Festungswall: ${b.territory_slug ?? '?'} (${left})`;
    case 'rekrutierung':
      return `📢 Rekrutierung +2 SP/Msg (${left})`;
    default:
      return null;
  }
}

/** The locale date alone; null when it does not parse. */
export function formatDay(value: unknown): string | null {
  const ms = parseTime(value);
  return ms === null ? null : new Date(ms).toLocaleDateString('de-DE');
}

export function count(list: unknown): number {
  return Array.isArray(list) ? list.length : 0;
}

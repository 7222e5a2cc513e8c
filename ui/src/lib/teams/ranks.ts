// The rank tier ladder, trophies and team logos, and the rules that turn a team's rank and record
// into what the Team Ranked pages show.

import { formatNumber } from '$lib/core/format';
import { buildConfig } from '$lib/core/build-config';
import type { TeamRank } from './types';

export type Tier = { index: number; name: string; color: string; file: string };

export const TIERS: readonly Tier[] = [
  { index: 0, name: 'Eisen', color: '#9a9aa3', file: 'iron' },
  { index: 1, name: 'Bronze', color: '#b0805a', file: 'bronze' },
  { index: 2, name: 'Silber', color: '#c4d0d8', file: 'silver' },
  { index: 3, name: 'Gold', color: '#c8aa6e', file: 'gold' },
  { index: 4, name: 'Platin', color: '#4fd1c5', file: 'platinum' },
  { index: 5, name: 'Smaragd', color: '#34d399', file: 'emerald' },
  { index: 6, name: 'Diamant', color: '#60a5fa', file: 'diamond' },
  { index: 7, name: 'Meister', color: '#a78bfa', file: 'master' },
  { index: 8, name: 'Großmeister', color: '#ef4444', file: 'grandmaster' },
  { index: 9, name: 'Herausforderer', color: '#f0e6d2', file: 'challenger' },
];

/** Colour of a tier the table does not know: the gold accent. */
export const UNKNOWN_TIER_COLOR = '#c8aa6e';

/** A tier by its German name; an unknown name keeps its text but is drawn as Iron in gold. */
export function tierOf(name: string): Tier {
  return TIERS.find((t) => t.name === name) ?? { index: 0, name, color: UNKNOWN_TIER_COLOR, file: 'iron' };
}

export function emblemUrl(tier: Tier): string {
  return `/ranked/emblem-${tier.file}.png`;
}

export const CHALLENGER = TIERS[9];

/** Rank text: the tier, and the division after a blank when there is one. */
export function rankText(rank: TeamRank): string {
  return rank.division ? `${rank.tier} ${rank.division}` : rank.tier;
}

/** LP bar: tiers with divisions fill max(lp, 2) % out of 100, tiers without fill the whole bar. */
export function lpBar(rank: TeamRank): { percent: number; label: string } {
  if (rank.division) return { percent: Math.min(100, Math.max(rank.lp, 2)), label: `${formatNumber(rank.lp)} LP / 100` };
  return { percent: 100, label: `${formatNumber(rank.lp)} LP` };
}

export function winRate(wins: number, losses: number): number {
  const games = wins + losses;
  return games > 0 ? Math.round((wins / games) * 100) : 0;
}

/** Series text of ladder rows. */
export function streakText(streak: number): string {
  if (streak > 0) return `${streak}er Serie`;
  if (streak < 0) return `${-streak} Niederlagen`;
  return '—';
}

/** Series figure of the own team summary: "+3" for wins in a row, else the number. */
export function streakFigure(streak: number): string {
  return streak > 0 ? `+${streak}` : String(streak);
}

/** Three wins in a row or more run hot, three losses or more cold. */
export function streakHeat(streak: number): 'hot' | 'cold' | null {
  if (streak >= 3) return 'hot';
  if (streak <= -3) return 'cold';
  return null;
}

/** "+20 LP", "-15 LP", "0 LP". */
export function lpDeltaText(delta: number): string {
  return `${delta > 0 ? '+' : ''}${formatNumber(delta)} LP`;
}

export type TrophyLook = { label: string; color: string; image: string | null; large: boolean };

const TROPHY_DIR = '/latest/plugins/rcp-fe-lol-clash/global/default/assets/images/hub/trophies';
const TROPHIES: Record<string, { label: string; color: string; file: string }> = {
  bronze: { label: 'Bronze-Pokal', color: '#d8a47f', file: 'trophy_0.png' },
  silver: { label: 'Silber-Pokal', color: '#cbd5e1', file: 'trophy_4.png' },
  gold: { label: 'Gold-Pokal', color: '#ffd76a', file: 'trophy_8.png' },
  champion: { label: 'Champions-Pokal', color: '#a78bfa', file: 'trophy_16.png' },
};

export function trophyLook(tier: string): TrophyLook {
  const known = Object.hasOwn(TROPHIES, tier) ? TROPHIES[tier] : null;
  if (!known) return { label: tier, color: UNKNOWN_TIER_COLOR, image: null, large: false };
  return { label: known.label, color: known.color, image: `${buildConfig.cdragonOrigin}${TROPHY_DIR}/${known.file}`, large: tier === 'champion' };
}

const LOGO_DIR = '/latest/plugins/rcp-be-lol-game-data/global/default/assets/clash/roster-logos';

/** Every logo a team may choose, each in the colour variants 1 to 5. */
export const LOGO_CATALOGUE: readonly number[] = Array.from({ length: 36 }, (_, i) => 52 + i).filter((id) => id !== 56 && id !== 58 && id !== 75);
export const LOGO_VARIANTS: readonly number[] = [1, 2, 3, 4, 5];

function variantOf(variant: number | undefined): number {
  return variant !== undefined && Number.isInteger(variant) && variant >= 1 && variant <= 5 ? variant : 1;
}

export function logoUrl(logoId: number | null, variant?: number): string | null {
  if (logoId === null) return null;
  return `${buildConfig.cdragonOrigin}${LOGO_DIR}/${logoId}/${variantOf(variant)}.png`;
}

export function logoThumbUrl(logoId: number | null, variant?: number): string | null {
  if (logoId === null) return null;
  return `${buildConfig.cdragonOrigin}${LOGO_DIR}/${logoId}/thumb-${variantOf(variant)}.png`;
}

/** Champion square from the image service; the key is a path segment and is encoded as one. */
export function championIcon(champion: string): string | null {
  return champion ? `${buildConfig.championOrigin}/latest/champion/${encodeURIComponent(champion)}/square` : null;
}

/** Fixed facts of the world: regions (= factions), queues, champions, perks. */

import { readFileSync } from 'node:fs';

/**
 * The region table (slugs, names, map positions, the default locked set) is the one the web UI
 * and the art generator read: ui/src/lib/core/regions.json. What only the demo world knows of a
 * faction (its colour, emoji and whether its region is a fortified capital) is kept here by slug.
 */
type RegionTable = { regions: { slug: string; name: string; x: number; y: number }[]; locked: string[] };

const table = JSON.parse(readFileSync(new URL('../../../ui/src/lib/core/regions.json', import.meta.url), 'utf8')) as RegionTable;

const FACTION_LOOK: Record<string, { color: string; emoji: string; capital: boolean }> = {
  freljord: { color: '#7dd3fc', emoji: '❄', capital: true },
  demacia: { color: '#f5d76e', emoji: '🛡', capital: true },
  noxus: { color: '#ef4444', emoji: '⚔', capital: true },
  shurima: { color: '#f59e0b', emoji: '🌅', capital: false },
  ionia: { color: '#f472b6', emoji: '🌸', capital: true },
  'shadow-isles': { color: '#2dd4bf', emoji: '💀', capital: false },
  bilgewater: { color: '#fb923c', emoji: '🔱', capital: false },
  targon: { color: '#818cf8', emoji: '🌙', capital: false },
  ixtal: { color: '#4ade80', emoji: '🌿', capital: true },
  piltover: { color: '#eab308', emoji: '⚙', capital: false },
  zaun: { color: '#a3e635', emoji: '🧪', capital: true },
  'bandle-city': { color: '#c084fc', emoji: '🍄', capital: false },
  camavor: { color: '#64748b', emoji: '👑', capital: false },
  'the-void': { color: '#a855f7', emoji: '🕳', capital: false },
};

export interface RegionInfo {
  slug: string;
  name: string;
  color: string;
  emoji: string;
  x: number;
  y: number;
  /** A faction whose region is its fortified capital. */
  capital: boolean;
}

export const REGIONS: RegionInfo[] = table.regions.map(({ slug, name, x, y }) => {
  const look = FACTION_LOOK[slug];
  if (!look) throw new Error(`regions.json: the demo world has no faction colour for ${slug}`);
  return { slug, name, x, y, ...look };
});

export const DEFAULT_LOCKED = new Set(table.locked);

export const regionBySlug = new Map(REGIONS.map((r) => [r.slug, r]));

export interface QueueInfo {
  id: number;
  name: string;
  /** Multiplier of a win's war points. */
  warFactor: number;
  /** Points source of a win and of a loss (null = a loss gives nothing). */
  winSource: string;
  lossSource: string | null;
  winPoints: number;
  lossPoints: number;
  ranked: boolean;
}

export const QUEUES: QueueInfo[] = [
  { id: 420, name: 'Ranked Solo/Duo', warFactor: 3, winSource: 'ranked_win', lossSource: 'ranked_loss', winPoints: 30, lossPoints: -10, ranked: true },
  { id: 440, name: 'Ranked Flex', warFactor: 2, winSource: 'ranked_win', lossSource: 'ranked_loss', winPoints: 25, lossPoints: -8, ranked: true },
  { id: 400, name: 'Normal Draft', warFactor: 1.5, winSource: 'normal_win', lossSource: null, winPoints: 15, lossPoints: 0, ranked: false },
  { id: 450, name: 'ARAM', warFactor: 1, winSource: 'aram_win', lossSource: 'aram_loss', winPoints: 10, lossPoints: -2, ranked: false },
  { id: 1700, name: 'Arena', warFactor: 1, winSource: 'arena_win', lossSource: 'arena_loss', winPoints: 12, lossPoints: -3, ranked: false },
];
export const queueById = new Map(QUEUES.map((q) => [q.id, q]));
/** Queues whose five-stack games count for Team Ranked (Ranked Flex, Ranked 5s). */
export const TEAM_QUEUES = new Set([440]);

export const CHAMPIONS: { id: number; key: string }[] = [
  { id: 103, key: 'Ahri' },
  { id: 84, key: 'Akali' },
  { id: 12, key: 'Alistar' },
  { id: 22, key: 'Ashe' },
  { id: 268, key: 'Azir' },
  { id: 53, key: 'Blitzcrank' },
  { id: 63, key: 'Brand' },
  { id: 51, key: 'Caitlyn' },
  { id: 122, key: 'Darius' },
  { id: 119, key: 'Draven' },
  { id: 81, key: 'Ezreal' },
  { id: 114, key: 'Fiora' },
  { id: 86, key: 'Garen' },
  { id: 420, key: 'Illaoi' },
  { id: 39, key: 'Irelia' },
  { id: 40, key: 'Janna' },
  { id: 59, key: 'JarvanIV' },
  { id: 222, key: 'Jinx' },
  { id: 43, key: 'Karma' },
  { id: 85, key: 'Kennen' },
  { id: 121, key: 'Khazix' },
  { id: 7, key: 'Leblanc' },
  { id: 64, key: 'LeeSin' },
  { id: 89, key: 'Leona' },
  { id: 117, key: 'Lulu' },
  { id: 99, key: 'Lux' },
  { id: 21, key: 'MissFortune' },
  { id: 111, key: 'Nautilus' },
  { id: 61, key: 'Orianna' },
  { id: 516, key: 'Ornn' },
  { id: 78, key: 'Poppy' },
  { id: 497, key: 'Rakan' },
  { id: 92, key: 'Riven' },
  { id: 113, key: 'Sejuani' },
  { id: 235, key: 'Senna' },
  { id: 98, key: 'Shen' },
  { id: 134, key: 'Syndra' },
  { id: 4, key: 'TwistedFate' },
  { id: 110, key: 'Varus' },
  { id: 254, key: 'Vi' },
  { id: 112, key: 'Viktor' },
  { id: 498, key: 'Xayah' },
  { id: 157, key: 'Yasuo' },
  { id: 777, key: 'Yone' },
  { id: 350, key: 'Yuumi' },
  { id: 154, key: 'Zac' },
  { id: 238, key: 'Zed' },
  { id: 143, key: 'Zyra' },
];

export const PERK_KEYS = ['kriegskasse', 'festungswall', 'rekrutierung', 'trophae'] as const;

/** Profile icons that the ownership proof asks for (ids of the game's standard icons). */
export const PROOF_ICONS = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28];

/** Logo ids of the team logo catalogue. */
export const TEAM_LOGO_IDS = Array.from({ length: 36 }, (_, i) => 52 + i).filter((n) => ![56, 58, 75].includes(n));

export const DD_VERSION = '14.24.1';

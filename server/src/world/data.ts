/** Fixed facts of the world: regions (= factions), queues, champions, perks. */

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

export const REGIONS: RegionInfo[] = [
  { slug: 'freljord', name: 'Freljord', color: '#7dd3fc', emoji: '❄', x: -394, y: 264, capital: true },
  { slug: 'demacia', name: 'Demacia', color: '#f5d76e', emoji: '🛡', x: -438, y: 35, capital: true },
  { slug: 'noxus', name: 'Noxus', color: '#ef4444', emoji: '⚔', x: 61, y: 47, capital: true },
  { slug: 'shurima', name: 'Shurima', color: '#f59e0b', emoji: '🌅', x: 17, y: -376, capital: false },
  { slug: 'ionia', name: 'Ionia', color: '#f472b6', emoji: '🌸', x: 522, y: 230, capital: true },
  { slug: 'shadow-isles', name: 'Shadow Isles', color: '#2dd4bf', emoji: '💀', x: 770, y: -385, capital: false },
  { slug: 'bilgewater', name: 'Bilgewater', color: '#fb923c', emoji: '🔱', x: 515, y: -173, capital: false },
  { slug: 'targon', name: 'Targon', color: '#818cf8', emoji: '🌙', x: -207, y: -423, capital: false },
  { slug: 'ixtal', name: 'Ixtal', color: '#4ade80', emoji: '🌿', x: 307, y: -352, capital: true },
  { slug: 'piltover', name: 'Piltover', color: '#eab308', emoji: '⚙', x: 206, y: -65, capital: false },
  { slug: 'zaun', name: 'Zaun', color: '#a3e635', emoji: '🧪', x: 217, y: -108, capital: true },
  { slug: 'bandle-city', name: 'Bandle City', color: '#c084fc', emoji: '🍄', x: -621, y: 16, capital: false },
  { slug: 'camavor', name: 'Camavor', color: '#64748b', emoji: '👑', x: 419, y: -401, capital: false },
  { slug: 'the-void', name: 'The Void', color: '#a855f7', emoji: '🕳', x: 276, y: -520, capital: false },
];

export const DEFAULT_LOCKED = new Set(['piltover', 'bilgewater', 'shadow-isles', 'shurima']);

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
  { id: 103, key: 'Ahri' }, { id: 84, key: 'Akali' }, { id: 12, key: 'Alistar' }, { id: 22, key: 'Ashe' },
  { id: 268, key: 'Azir' }, { id: 53, key: 'Blitzcrank' }, { id: 63, key: 'Brand' }, { id: 51, key: 'Caitlyn' },
  { id: 122, key: 'Darius' }, { id: 119, key: 'Draven' }, { id: 81, key: 'Ezreal' }, { id: 114, key: 'Fiora' },
  { id: 86, key: 'Garen' }, { id: 420, key: 'Illaoi' }, { id: 39, key: 'Irelia' }, { id: 40, key: 'Janna' },
  { id: 59, key: 'JarvanIV' }, { id: 222, key: 'Jinx' }, { id: 43, key: 'Karma' }, { id: 85, key: 'Kennen' },
  { id: 121, key: 'Khazix' }, { id: 7, key: 'Leblanc' }, { id: 64, key: 'LeeSin' }, { id: 89, key: 'Leona' },
  { id: 117, key: 'Lulu' }, { id: 99, key: 'Lux' }, { id: 21, key: 'MissFortune' }, { id: 111, key: 'Nautilus' },
  { id: 61, key: 'Orianna' }, { id: 516, key: 'Ornn' }, { id: 78, key: 'Poppy' }, { id: 497, key: 'Rakan' },
  { id: 92, key: 'Riven' }, { id: 113, key: 'Sejuani' }, { id: 235, key: 'Senna' }, { id: 98, key: 'Shen' },
  { id: 134, key: 'Syndra' }, { id: 4, key: 'TwistedFate' }, { id: 110, key: 'Varus' }, { id: 254, key: 'Vi' },
  { id: 112, key: 'Viktor' }, { id: 498, key: 'Xayah' }, { id: 157, key: 'Yasuo' }, { id: 777, key: 'Yone' },
  { id: 350, key: 'Yuumi' }, { id: 154, key: 'Zac' }, { id: 238, key: 'Zed' }, { id: 143, key: 'Zyra' },
];

export const PERK_KEYS = ['kriegskasse', 'festungswall', 'rekrutierung', 'trophae'] as const;
export type PerkKey = (typeof PERK_KEYS)[number];

/** Profile icons that the ownership proof asks for (ids of the game's standard icons). */
export const PROOF_ICONS = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28];

/** Logo ids of the team logo catalogue. */
export const TEAM_LOGO_IDS = Array.from({ length: 36 }, (_, i) => 52 + i).filter((n) => ![56, 58, 75].includes(n));

export const DD_VERSION = '14.24.1';

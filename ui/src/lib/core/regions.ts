// The fourteen regions of Runeterra: a faction's slug is its region's slug. One table for the whole
// web UI (map, conquest, factions, leaderboards, home, season), in the order the map creates its
// overlays and labels; picking prefers the earlier region on equal distance. The table itself is
// regions.json, which the art generator (the masks, crests and tints) and the server's demo world
// read as well.

import table from './regions.json';

export type Region = {
  slug: string;
  name: string;
  /** Centre in map units (x east, y north). */
  x: number;
  y: number;
  /** Radius in map units used when no mask claims the pointer. */
  pickRadius: number;
  /** File name of the crest; Piltover and Zaun share one stacked image. */
  crest: string;
  lore: string;
  /** Added to the label's anchor so the Piltover and Zaun labels do not overlap. */
  labelOffset: { x: number; y: number };
};

const NO_OFFSET = Object.freeze({ x: 0, y: 0 });

export const REGIONS: readonly Region[] = Object.freeze(
  table.regions.map((r) =>
    Object.freeze({
      slug: r.slug,
      name: r.name,
      x: r.x,
      y: r.y,
      pickRadius: r.pickRadius,
      crest: r.crest,
      lore: r.lore,
      labelOffset: r.labelOffset ? Object.freeze({ x: r.labelOffset.x ?? 0, y: r.labelOffset.y ?? 0 }) : NO_OFFSET,
    }),
  ),
);

const bySlug = new Map(REGIONS.map((r) => [r.slug, r]));

export function regionBySlug(slug: string | null | undefined): Region | undefined {
  return slug ? bySlug.get(slug) : undefined;
}

/** "shadow-isles" → "Shadow Isles": for slugs the page has no record of. */
export function displayNameFromSlug(slug: string): string {
  return slug
    .split('-')
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(' ');
}

/** The table's name, or the display name made from the slug. */
export function regionName(slug: string): string {
  return regionBySlug(slug)?.name ?? displayNameFromSlug(slug);
}

/** Factions that are closed unless the server says otherwise. */
export const DEFAULT_LOCKED: ReadonlySet<string> = new Set(table.locked);

/**
 * Whether a faction or region is locked: the record's own boolean `locked` decides when it has one;
 * otherwise its slug decides. A missing record is not locked.
 */
export function isLocked(record: { slug?: unknown; locked?: unknown } | null | undefined): boolean {
  if (!record || typeof record !== 'object') return false;
  if (typeof record.locked === 'boolean') return record.locked;
  return typeof record.slug === 'string' && DEFAULT_LOCKED.has(record.slug);
}

export function maskUrl(slug: string): string {
  return `/map-assets/regions/${slug}.png`;
}

export function crestUrl(region: Pick<Region, 'crest'>): string {
  return `/map-assets/regions/crests/${region.crest}.png`;
}

/** Only these slugs have a faction icon and faction art; other pages fall back to the crest. */
const FACTION_IMAGE_SLUGS = new Set(['freljord', 'demacia', 'noxus', 'shurima', 'ionia', 'shadow-isles', 'bilgewater', 'piltover']);
const PNG_ART = new Set(['bilgewater', 'shurima']);

export function hasFactionImages(slug: string): boolean {
  return FACTION_IMAGE_SLUGS.has(slug);
}

/** The small faction crest used outside the map. */
export function factionIconUrl(slug: string): string {
  return `/img/region-icons/${slug}.png`;
}

/** The large faction art; "bilgewater" and "shurima" ship as PNG. */
export function factionArtUrl(slug: string): string {
  return `/img/regions/${slug}.${PNG_ART.has(slug) ? 'png' : 'jpg'}`;
}

/** The faction art's one fallback: the same name as PNG. */
export function factionArtFallbackUrl(slug: string): string {
  return `/img/regions/${slug}.png`;
}

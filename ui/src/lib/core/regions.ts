// The fourteen regions of Runeterra: a faction's slug is its region's slug. One table for the whole
// web UI (map, conquest, factions, leaderboards, home, season), in the order the map creates its
// overlays and labels; picking prefers the earlier region on equal distance.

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

function region(
  slug: string,
  name: string,
  x: number,
  y: number,
  pickRadius: number,
  crest: string,
  lore: string,
  labelOffset: { x: number; y: number } = NO_OFFSET
): Region {
  return Object.freeze({ slug, name, x, y, pickRadius, crest, lore, labelOffset });
}

export const REGIONS: readonly Region[] = Object.freeze([
  region('freljord', 'Freljord', -394, 264, 320, 'freljord', 'Eisige Wildnis im Norden. Nur die Stärksten überleben.'),
  region('demacia', 'Demacia', -438, 35, 180, 'demacia', 'Königreich des Lichts — Magie ist hier verboten.'),
  region('noxus', 'Noxus', 61, 47, 192, 'noxus', 'Ein Imperium, das Stärke über alles stellt.'),
  region('shurima', 'Shurima', 17, -376, 230, 'shurima', 'Antike Wüstenregion einst mächtiger Sonne-Krieger.'),
  region('ionia', 'Ionia', 522, 230, 154, 'ionia', 'Land der Harmonie, spiritueller Kräfte und Natur.'),
  region('shadow-isles', 'Shadow Isles', 770, -385, 141, 'shadow-isles', 'Von dunkler Magie verfluchte Inselgruppe.'),
  region('bilgewater', 'Bilgewater', 515, -173, 128, 'bilgewater', 'Hafenstadt der Piraten, Schurken und Kopfgeldjäger.'),
  region('targon', 'Targon', -207, -423, 128, 'targon', 'Heilige Gipfel, bewacht von kosmischen Wächtern.'),
  region('ixtal', 'Ixtal', 307, -352, 128, 'ixtal', 'Dichter Dschungel mit mächtiger Elementarmagie.'),
  region('piltover', 'Piltover', 206, -65, 102, 'piltover-zaun', 'Stadt des Fortschritts und des Wohlstands.', { x: 0, y: 60 }),
  region('zaun', 'Zaun', 217, -108, 90, 'piltover-zaun', 'Unterstadt von Piltover — düster, gefährlich, unberechenbar.', { x: 0, y: -60 }),
  region('bandle-city', 'Bandle City', -621, 16, 115, 'bandle-city', 'Heimat der Yordles — magisch, verspielt, gefährlich.'),
  region('camavor', 'Camavor', 419, -401, 102, 'camavor', 'Gefallenes Königreich, Heimat des Ruinierten Königs.'),
  region('the-void', 'The Void', 276, -520, 128, 'the-void', 'Dimension des Chaos — Heimat des Nichts.'),
]);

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
export const DEFAULT_LOCKED: ReadonlySet<string> = new Set(['piltover', 'bilgewater', 'shadow-isles', 'shurima']);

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

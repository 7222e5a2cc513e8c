// The region page's fixed drawing: the sub-territory outlines (only Ionia has them) and colours
// with transparency for the faction fills.

export type SubTerritory = {
  slug: string;
  name?: string;
  lore?: string;
  controlling_faction?: { slug?: string; name?: string; emoji?: string; color?: string } | null;
  invasion?: {
    status?: string;
    days_until_battle?: number | null;
    attacker?: { name?: string; emoji?: string; color?: string } | null;
  } | null;
};

export type RegionDetail = { territories: SubTerritory[] };

export type Shape = { slug: string; path: string; x: number; y: number };

export const SUB_TERRITORY_SHAPES: readonly Shape[] = Object.freeze([
  { slug: 'ionia-zhyun', path: 'M 320,120 L 480,100 L 540,180 L 520,280 L 400,320 L 300,280 L 260,200 Z', x: 400, y: 210 },
  { slug: 'ionia-navori', path: 'M 300,280 L 400,320 L 520,280 L 540,380 L 460,460 L 340,480 L 240,420 L 220,340 Z', x: 380, y: 390 },
  { slug: 'ionia-shon-xan', path: 'M 520,280 L 620,240 L 680,320 L 660,420 L 580,460 L 460,460 L 540,380 Z', x: 590, y: 360 },
  { slug: 'ionia-ewige-stille', path: 'M 260,200 L 300,280 L 220,340 L 160,300 L 140,220 L 180,150 Z', x: 215, y: 260 },
  { slug: 'ionia-qaelin', path: 'M 140,220 L 160,300 L 220,340 L 240,420 L 160,480 L 80,440 L 60,340 L 80,260 Z', x: 145, y: 370 },
]);

const anchors = new Map(SUB_TERRITORY_SHAPES.map((s) => [s.slug, s]));

export function shapeFor(slug: string): Shape | undefined {
  return anchors.get(slug);
}

/** "#rrggbb" with an alpha as rgba(); anything else falls back to violet. */
export function colorWithAlpha(color: unknown, alpha: number): string {
  if (typeof color === 'string' && color.startsWith('#')) {
    const r = parseInt(color.slice(1, 3), 16);
    const g = parseInt(color.slice(3, 5), 16);
    const b = parseInt(color.slice(5, 7), 16);
    if ([r, g, b].every(Number.isFinite)) return `rgba(${r},${g},${b},${alpha})`;
  }
  return `rgba(139,92,246,${alpha})`;
}

/** Only well-formed records reach the page; anything else in the list is dropped. */
export function readRegionDetail(body: unknown): RegionDetail | null {
  if (!body || typeof body !== 'object') return null;
  const list = (body as { territories?: unknown }).territories;
  if (!Array.isArray(list)) return null;
  return {
    territories: list.filter((t): t is SubTerritory => !!t && typeof t === 'object' && typeof (t as SubTerritory).slug === 'string'),
  };
}

export function battleStartText(days: unknown): string {
  const known = typeof days === 'number' && Number.isFinite(days);
  return `Kampfbeginn in ${known ? days : '?'} ${known && days === 1 ? 'Tag' : 'Tagen'}`;
}

// Which region lies under a map point: first by shape (the region masks), then, where no mask
// claims the point, by the regions' pick radius around their table centre.

import type { Region } from '$lib/core/regions';
import { mapToUv } from './geometry';

/** A mask claims a point when its alpha there is above this (of 255). */
export const SHAPE_ALPHA = 50;

export type AlphaLookup = (slug: string, u: number, v: number) => number;

/**
 * The region under map point (x, y), or null. Among the regions whose mask covers the point the one
 * with the nearest centre wins; without any, the nearest region whose pick radius reaches the point.
 * On equal distance the earlier region of the table wins in both passes.
 */
export function pickRegion(regions: readonly Region[], x: number, y: number, alphaAt: AlphaLookup): Region | null {
  const { u, v } = mapToUv(x, y);
  if (u < 0 || u > 1 || v < 0 || v > 1) return null;

  let best: Region | null = null;
  let bestDistance = Infinity;
  for (const region of regions) {
    if (alphaAt(region.slug, u, v) <= SHAPE_ALPHA) continue;
    const d = Math.hypot(x - region.x, y - region.y);
    if (d < bestDistance) {
      best = region;
      bestDistance = d;
    }
  }
  if (best) return best;

  for (const region of regions) {
    const d = Math.hypot(x - region.x, y - region.y);
    if (d < region.pickRadius && d < bestDistance) {
      best = region;
      bestDistance = d;
    }
  }
  return best;
}

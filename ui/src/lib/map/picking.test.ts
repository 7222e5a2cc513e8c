import { describe, expect, it } from 'vitest';
import type { Region } from '$lib/core/regions';
import { pickRegion } from './picking';

const region = (slug: string, x: number, y: number, pickRadius: number): Region => ({
  slug,
  name: slug,
  x,
  y,
  pickRadius,
  crest: slug,
  lore: '',
  labelOffset: { x: 0, y: 0 },
});

const A = region('a', -100, 0, 150);
const B = region('b', 100, 0, 150);
const C = region('c', 0, 400, 50);
const table = [A, B, C];

/** Masks as functions of the map point: which slugs cover (x, y) with which alpha. */
function masks(cover: (slug: string, x: number, y: number) => number) {
  return (slug: string, u: number, v: number) => cover(slug, (u - 0.5) * 2048, (v - 0.5) * 2048);
}

describe('picking', () => {
  it('takes the region whose mask covers the point, even far outside its pick radius', () => {
    const alpha = masks((slug, x) => (slug === 'c' && x > 500 ? 255 : 0));
    expect(pickRegion(table, 800, 0, alpha)?.slug).toBe('c');
  });

  it('prefers the nearest centre where masks overlap, the earlier region on a tie', () => {
    const both = masks((slug) => (slug === 'a' || slug === 'b' ? 200 : 0));
    expect(pickRegion(table, 30, 10, both)?.slug).toBe('b');
    expect(pickRegion(table, -30, 10, both)?.slug).toBe('a');
    expect(pickRegion(table, 0, 10, both)?.slug).toBe('a');
    expect(pickRegion([B, A, C], 0, 10, both)?.slug).toBe('b');
  });

  it('counts only alpha above 50', () => {
    expect(
      pickRegion(
        table,
        0,
        900,
        masks((slug) => (slug === 'a' ? 50 : 0)),
      ),
    ).toBeNull();
    expect(
      pickRegion(
        table,
        0,
        900,
        masks((slug) => (slug === 'a' ? 51 : 0)),
      )?.slug,
    ).toBe('a');
  });

  it('falls back to the pick radius where no mask claims the point, or before masks have loaded', () => {
    const none = () => 0;
    expect(pickRegion(table, -160, 0, none)?.slug).toBe('a');
    expect(pickRegion(table, 0, 0, none)?.slug).toBe('a'); // equal distance: the earlier region
    expect(pickRegion(table, 0, 449, none)?.slug).toBe('c');
    expect(pickRegion(table, 0, 450, none)).toBeNull(); // exactly on the radius is outside
    expect(pickRegion(table, 600, 600, none)).toBeNull();
  });

  it('finds nothing off the map', () => {
    const everywhere = () => 255;
    expect(pickRegion(table, 1025, 0, everywhere)).toBeNull();
    expect(pickRegion(table, 0, -1030, everywhere)).toBeNull();
    expect(pickRegion(table, 1024, -1024, everywhere)?.slug).toBe('b');
  });
});

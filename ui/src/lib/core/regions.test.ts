import { describe, expect, it } from 'vitest';
import { crestUrl, DEFAULT_LOCKED, displayNameFromSlug, isLocked, REGIONS, regionBySlug, regionName } from './regions';

describe('region table', () => {
  it('names every slug the same way the display-name rule does', () => {
    expect(REGIONS).toHaveLength(14);
    for (const region of REGIONS) expect(displayNameFromSlug(region.slug)).toBe(region.name);
  });

  it('falls back to the display name for unknown slugs', () => {
    expect(regionName('icathia')).toBe('Icathia');
    expect(regionName('the-void')).toBe('The Void');
    expect(regionName('a--b')).toBe('A  B');
    expect(regionBySlug(undefined)).toBeUndefined();
  });

  it('gives Piltover and Zaun one crest and opposite label offsets', () => {
    const piltover = regionBySlug('piltover')!;
    const zaun = regionBySlug('zaun')!;
    expect(crestUrl(piltover)).toBe(crestUrl(zaun));
    expect(piltover.labelOffset).toEqual({ x: 0, y: 60 });
    expect(zaun.labelOffset).toEqual({ x: 0, y: -60 });
  });
});

describe('locked-region test', () => {
  it('locks four regions of the table by default', () => {
    expect([...DEFAULT_LOCKED].sort()).toEqual(['bilgewater', 'piltover', 'shadow-isles', 'shurima']);
    for (const slug of DEFAULT_LOCKED) expect(regionBySlug(slug)).toBeDefined();
  });

  it.each([
    [{ slug: 'shurima', locked: false }, false],
    [{ slug: 'ionia', locked: true }, true],
    [{ slug: 'bilgewater' }, true],
    [{ slug: 'ionia' }, false],
    [{ slug: 'piltover', locked: 'yes' }, true],
    [{ locked: null }, false],
    [null, false],
    [undefined, false],
  ])('%j is locked: %s', (record, expected) => {
    expect(isLocked(record as never)).toBe(expected);
  });
});

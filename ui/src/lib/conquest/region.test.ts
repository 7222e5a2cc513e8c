import { describe, expect, it } from 'vitest';
import { battleStartText, colorWithAlpha, readRegionDetail, shapeFor } from './region';

describe('region drawing', () => {
  it.each([
    ['#ef4444', 0.55, 'rgba(239,68,68,0.55)'],
    ['#0A0b0C', 1, 'rgba(10,11,12,1)'],
    ['red', 0.55, 'rgba(139,92,246,0.55)'],
    [null, 0.3, 'rgba(139,92,246,0.3)'],
    ['#zz', 0.5, 'rgba(139,92,246,0.5)'],
  ])('%s at %s → %s', (color, alpha, out) => {
    expect(colorWithAlpha(color, alpha)).toBe(out);
  });

  it('only the Ionia sub-territories have shapes', () => {
    expect(shapeFor('ionia-navori')).toMatchObject({ x: 380, y: 390 });
    expect(shapeFor('noxus-basilich')).toBeUndefined();
  });

  it.each([
    [1, 'Kampfbeginn in 1 Tag'],
    [2, 'Kampfbeginn in 2 Tagen'],
    [0, 'Kampfbeginn in 0 Tagen'],
    [undefined, 'Kampfbeginn in ? Tagen'],
  ])('battle start for %s days', (days, text) => {
    expect(battleStartText(days)).toBe(text);
  });

  it('drops records without a slug and refuses bodies without a list', () => {
    expect(readRegionDetail({ territories: [{ slug: 'a' }, null, { name: 'x' }, 3] })).toEqual({ territories: [{ slug: 'a' }] });
    expect(readRegionDetail({ error: 'nope' })).toBeNull();
    expect(readRegionDetail('text')).toBeNull();
  });
});

import { afterEach, describe, expect, it } from 'vitest';
import { boxScale, effectiveZoom, windowToBox } from './zoom';

// A 1800 px wide scale root in a page zoomed to 0.5, as each engine measures it.
const CHROMIUM = { box: { width: 900, height: 450 }, layout: { width: 1800, height: 900 } };
const WEBKIT = { box: { width: 1800, height: 900 }, layout: { width: 1800, height: 900 } };

describe('zoom correction', () => {
  afterEach(() => document.body.replaceChildren());

  it.each([
    ['Chromium, zoomed', CHROMIUM, 0.5, 0.5, 1],
    ['WebKit, zoomed', WEBKIT, 0.5, 1, 2],
    ['either engine, unzoomed', WEBKIT, 1, 1, 1],
    ['Chromium, zoomed in', { box: { width: 2700, height: 1350 }, layout: WEBKIT.layout }, 1.5, 1.5, 1],
    ['WebKit, zoomed in', WEBKIT, 1.5, 1, 1 / 1.5],
    ['no width, measured by height', { box: { width: 0, height: 450 }, layout: { width: 0, height: 900 } }, 0.5, 0.5, 1],
  ])('%s', (_name, m, zoom, scale, toBox) => {
    expect(boxScale(m.box, m.layout, zoom)).toBeCloseTo(scale, 9);
    expect(windowToBox(boxScale(m.box, m.layout, zoom), zoom)).toBeCloseTo(toBox, 9);
  });

  it('gives the caller’s fallback for an element without a size', () => {
    const none = { width: 0, height: 0 };
    expect(boxScale(none, none, 0.75)).toBe(0.75);
    expect(boxScale({ width: 10, height: 10 }, none, 1)).toBe(1);
  });

  it('multiplies the zoom of the element and its ancestors', () => {
    const outer = document.createElement('div');
    const inner = document.createElement('div');
    outer.style.setProperty('zoom', '0.5');
    inner.style.setProperty('zoom', '1.5');
    outer.append(inner);
    document.body.append(outer);
    expect(effectiveZoom(inner)).toBeCloseTo(0.75, 9);
    expect(effectiveZoom(null)).toBe(1);
  });
});

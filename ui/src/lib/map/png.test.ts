import { describe, expect, it } from 'vitest';
import { PngError } from './png';
import { decodePng, encodePng, noiseImage } from './fixtures/png';

describe('PNG reader', () => {
  it('reads RGBA images with every scanline filter exactly, unpremultiplied', async () => {
    const px = noiseImage(37, 23);
    // Fully transparent pixels keep their colour: the map relies on it at the mask edges.
    px.set([200, 100, 50, 0], 0);
    const out = await decodePng(await encodePng(37, 23, px, { splitIdat: true }));
    expect(out.width).toBe(37);
    expect(out.height).toBe(23);
    expect(out.rgba).toEqual(px);
  });

  it.each([
    [2, 'RGB'],
    [0, 'grey'],
    [4, 'grey with alpha'],
  ])('expands colour type %i (%s) to RGBA', async (type) => {
    const px = noiseImage(9, 6, type + 1);
    const out = await decodePng(await encodePng(9, 6, px, { type }));
    for (let i = 0; i < 9 * 6; i++) {
      const o = out.rgba.subarray(i * 4, i * 4 + 4);
      const p = px.subarray(i * 4, i * 4 + 4);
      if (type === 2) expect([...o]).toEqual([p[0], p[1], p[2], 255]);
      if (type === 0) expect([...o]).toEqual([p[0], p[0], p[0], 255]);
      if (type === 4) expect([...o]).toEqual([p[0], p[0], p[0], p[3]]);
    }
  });

  it('rejects damaged files with a clear error', async () => {
    const good = await encodePng(8, 8, noiseImage(8, 8));
    const cases: Uint8Array[] = [
      new Uint8Array([1, 2, 3]),
      good.subarray(0, 40), // cut inside the image data
      (() => {
        const bad = good.slice();
        bad[8 + 8 + 12] = 1; // interlaced
        return bad;
      })(),
      (() => {
        const bad = good.slice();
        bad[8 + 8 + 8 + 4 + 8 + 2] ^= 0xff; // scrambled compressed data
        return bad;
      })(),
    ];
    for (const bytes of cases) await expect(decodePng(bytes)).rejects.toBeInstanceOf(PngError);
  });
});

import { describe, expect, it } from 'vitest';
import {
  CROP_ALIGN,
  cropTransform,
  cutMask,
  DRAW_CELL,
  gpuCropRect,
  maskAlpha,
  maskCentroid,
  MaskRows,
  wholeImage,
  type MaskCopy,
  type MaskParts,
} from './masks';
import { pickRegion } from './picking';
import { REGIONS } from '$lib/core/regions';
import { encodePng } from './fixtures/png';
import { cutPngMask } from './mask-read';

const W = 512;

/** A mask with two soft-edged blobs of alpha, the rest transparent in the region's tint. */
function syntheticMask(cx: number, cy: number, r: number, tint = [40, 200, 180]): Uint8Array {
  const px = new Uint8Array(W * W * 4);
  for (let y = 0; y < W; y++)
    for (let x = 0; x < W; x++) {
      const i = (y * W + x) * 4;
      const d1 = Math.hypot(x - cx, y - cy);
      const d2 = Math.hypot(x - (cx + r * 1.2), y - (cy - r * 0.4));
      const a = Math.max(0, Math.min(255, Math.round((r - Math.min(d1, d2 * 1.8)) * 40)));
      px.set([tint[0], tint[1], tint[2], a], i);
    }
  return px;
}

/** The whole image kept as the map once did: the reference for the cut copies. */
function fullCopy(px: Uint8Array): MaskCopy {
  const alpha = new Uint8Array(W * W);
  for (let i = 0; i < alpha.length; i++) alpha[i] = px[i * 4 + 3];
  return { width: W, height: W, left: 0, top: 0, cols: W, rows: W, alpha };
}

describe('cut region masks', () => {
  const blobs = [syntheticMask(140, 300, 40), syntheticMask(170, 280, 55), syntheticMask(400, 90, 20), syntheticMask(7, 505, 9)];

  it('answer exactly what the whole masks answer, for alpha, picking and centroids', () => {
    const cut = blobs.map((px) => cutMask(wholeImage(px, W, W)).copy);
    const full = blobs.map(fullCopy);
    const regions = REGIONS.slice(0, blobs.length);
    const index = new Map(regions.map((r, i) => [r.slug, i]));
    const lookup = (copies: MaskCopy[]) => (slug: string, u: number, v: number) => maskAlpha(copies[index.get(slug)!], u, v);
    const fromCut = lookup(cut);
    const fromFull = lookup(full);
    let points = 0;
    let covered = 0;
    const differences: string[] = [];
    // Finer than the image's pixels and slightly off the pixel grid, reaching past every edge.
    for (let i = 0; i <= 700; i++)
      for (let j = 0; j <= 700; j++) {
        const u = i / 690 - 0.004;
        const v = j / 690 - 0.003;
        points++;
        for (let k = 0; k < blobs.length; k++) {
          const a = maskAlpha(cut[k], u, v);
          if (a > 0) covered++;
          if (a !== maskAlpha(full[k], u, v)) differences.push(`alpha ${k} at ${u},${v}`);
        }
        const x = (u - 0.5) * 2048;
        const y = (v - 0.5) * 2048;
        if (pickRegion(regions, x, y, fromCut) !== pickRegion(regions, x, y, fromFull)) differences.push(`pick at ${x},${y}`);
      }
    expect(points).toBe(701 * 701);
    expect(covered).toBeGreaterThan(10000);
    expect(differences).toEqual([]);
    for (let k = 0; k < blobs.length; k++) expect(maskCentroid(cut[k])).toEqual(maskCentroid(full[k]));
  }, 60_000);

  it('align the GPU crop to whole mip blocks with a transparent margin, inside the image', () => {
    for (const px of blobs) {
      const { copy, crop } = cutMask(wholeImage(px, W, W));
      expect(crop!.x % CROP_ALIGN).toBe(0);
      expect(crop!.y % CROP_ALIGN).toBe(0);
      expect(crop!.width % CROP_ALIGN).toBe(0);
      expect(crop!.height % CROP_ALIGN).toBe(0);
      expect(crop!.x + crop!.width).toBeLessThanOrEqual(W);
      expect(crop!.y + crop!.height).toBeLessThanOrEqual(W);
      if (crop!.x > 0) expect(copy.left - crop!.x).toBeGreaterThanOrEqual(CROP_ALIGN);
      if (crop!.x + crop!.width < W) expect(crop!.x + crop!.width - (copy.left + copy.cols)).toBeGreaterThanOrEqual(CROP_ALIGN);
    }
  });

  it('store the crop bottom-up with its colours untouched, and map texture coordinates onto it', () => {
    // One mask in a single colour (kept as that tint and its alpha) and one whose colour varies
    // inside the crop (kept as RGBA).
    const varied = blobs[0].slice();
    for (let i = 0; i < varied.length; i += 4) varied[i] = (i / 4) % 251;
    for (const px of [blobs[0], varied]) {
      const { crop, rgba, alpha, tint } = cutMask(wholeImage(px, W, W));
      expect(tint === null).toBe(px === varied);
      if (tint) expect(tint).toEqual([40, 200, 180]);
      const [sx, sy, ox, oy] = cropTransform(crop!, W, W);
      // The centre of every full-image texel lands on the centre of the same texel in the crop.
      for (const [col, row] of [
        [crop!.x, crop!.y],
        [crop!.x + 17, crop!.y + 40],
        [crop!.x + crop!.width - 1, crop!.y + crop!.height - 1],
        [140, 300],
      ]) {
        const u = (col + 0.5) / W;
        const v = 1 - (row + 0.5) / W; // images are uploaded with row 0 at v = 1
        const cu = u * sx + ox;
        const cv = v * sy + oy;
        const tc = Math.floor(cu * crop!.width);
        const tr = Math.floor(cv * crop!.height); // texture row 0 at v = 0
        expect(tc).toBe(col - crop!.x);
        const source = Array.from(px.subarray((row * W + col) * 4, (row * W + col) * 4 + 4));
        const texel = tr * crop!.width + tc;
        if (tint) expect([...tint, alpha![texel]]).toEqual(source);
        else expect(Array.from(rgba!.subarray(texel * 4, texel * 4 + 4))).toEqual(source);
      }
    }
  });

  it('give an empty mask no copy, no crop and no centroid', () => {
    const parts = cutMask(wholeImage(new Uint8Array(W * W * 4), W, W));
    expect(parts.copy.alpha).toBeNull();
    expect(parts.crop).toBeNull();
    expect(parts.alpha).toBeNull();
    expect(maskAlpha(parts.copy, 0.5, 0.5)).toBe(0);
    expect(maskCentroid(parts.copy)).toBeNull();
    expect(maskAlpha(null, 0.5, 0.5)).toBe(0);
  });

  it('place the centroid at the mean of the pixels above alpha 25', () => {
    const px = new Uint8Array(W * W * 4);
    const set = (x: number, y: number, a: number) => (px[(y * W + x) * 4 + 3] = a);
    set(100, 200, 255);
    set(300, 200, 26);
    set(500, 500, 25); // not counted
    const c = maskCentroid(cutMask(wholeImage(px, W, W)).copy)!;
    expect(c.x).toBeCloseTo((200 / W - 0.5) * 2048);
    expect(c.y).toBeCloseTo((1 - 200 / W - 0.5) * 2048);
  });

  it('clamp the crop at the image edges', () => {
    expect(gpuCropRect({ left: 3, top: 500, cols: 10, rows: 12 }, W, W)).toEqual({ x: 0, y: 384, width: 128, height: 128 });
  });

  it('draw every cell within a cell of a visible pixel, and leave out cells far from all of them', () => {
    for (const px of blobs) {
      const { crop, cells } = cutMask(wholeImage(px, W, W));
      const alphaAt = (x: number, y: number) => (x < 0 || y < 0 || x >= W || y >= W ? 0 : px[(y * W + x) * 4 + 3]);
      let dropped = 0;
      for (let row = 0; row < cells!.rows; row++)
        for (let col = 0; col < cells!.cols; col++) {
          const x0 = crop!.x + col * DRAW_CELL;
          const y0 = crop!.y + row * DRAW_CELL;
          // Alpha anywhere in the cell and its ring of neighbours.
          let near = false;
          for (let y = y0 - DRAW_CELL; y < y0 + 2 * DRAW_CELL && !near; y++)
            for (let x = x0 - DRAW_CELL; x < x0 + 2 * DRAW_CELL && !near; x++) near = alphaAt(x, y) > 0;
          expect(cells!.keep[row * cells!.cols + col], `cell ${col},${row}`).toBe(near ? 1 : 0);
          if (!near) dropped++;
        }
      expect(dropped).toBeGreaterThan(0);
    }
    expect(cutMask(wholeImage(new Uint8Array(W * W * 4), W, W)).cells).toBeNull();
  });
});

describe('masks read row by row', () => {
  // Typed arrays as text: comparing megabytes element by element would take the matcher seconds.
  const flat = (parts: MaskParts) => JSON.stringify(parts, (_, v) => (v instanceof Uint8Array ? Array.from(v).join() : v));
  const firstDifference = (a: Uint8Array, b: Uint8Array) => {
    for (let i = 0; i < Math.max(a.length, b.length); i++) if (a[i] !== b[i]) return i;
    return -1;
  };
  const blob = syntheticMask(140, 300, 40);
  // The first pixel is opaque and the image is noise: every row differs from it somewhere else.
  const noise = new Uint8Array(W * W * 4).map((_, i) => (i * 2654435761) >>> 27);
  // Transparent pixels in many colours, and a visible pixel in the image's first row and last column.
  const edges = syntheticMask(300, 200, 30);
  for (let i = 0; i < edges.length; i += 4 * 97) edges[i] = 9;
  edges.set([1, 2, 3, 200], (W - 1) * 4);

  it('give back every decoded row exactly and cut the same parts as the whole image', () => {
    for (const px of [blob, noise, edges]) {
      const rows = new MaskRows(W, W);
      const scratch = new Uint8Array(W * 4);
      for (let y = 0; y < W; y++) {
        scratch.set(px.subarray(y * W * 4, (y + 1) * W * 4));
        rows.add(y, scratch);
        scratch.fill(77); // the decoder reuses its row buffer
      }
      for (let y = 0; y < W; y++) expect(firstDifference(rows.row(y), px.subarray(y * W * 4, (y + 1) * W * 4)), `row ${y}`).toBe(-1);
      expect(flat(cutMask(rows))).toBe(flat(cutMask(wholeImage(px, W, W))));
    }
  });

  it('keep a mask in a small fraction of the whole picture', () => {
    const rows = new MaskRows(W, W);
    for (let y = 0; y < W; y++) rows.add(y, blob.subarray(y * W * 4, (y + 1) * W * 4));
    expect(rows.keptBytes).toBeLessThan(blob.length / 20);
  });

  it('come out of a PNG file as the same parts', async () => {
    expect(flat(await cutPngMask(await encodePng(W, W, edges)))).toBe(flat(cutMask(wholeImage(edges, W, W))));
  });
});

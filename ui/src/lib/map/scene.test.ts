import { describe, expect, it } from 'vitest';
import { HEIGHT_SCALE, MAP_SIZE, sampleHeight } from './geometry';
import { cutMask, DRAW_CELL, wholeImage } from './masks';
import { cropPlane, liftPlane } from './scene';

describe('cropPlane', () => {
  // A map-sized mask with one small square: most cells of its crop lie far from it.
  const px = new Uint8Array(MAP_SIZE * MAP_SIZE * 4);
  for (let y = 700; y < 720; y++) for (let x = 1300; x < 1330; x++) px[(y * MAP_SIZE + x) * 4 + 3] = 255;
  const { crop, cells } = cutMask(wholeImage(px, MAP_SIZE, MAP_SIZE));

  it('keeps the triangles of exactly the cells that can show the mask, where they lie on the map', () => {
    const whole = cropPlane(crop!, DRAW_CELL);
    const cut = cropPlane(crop!, DRAW_CELL, cells);
    expect(cut.attributes.position.count).toBe(whole.attributes.position.count);
    const pos = cut.attributes.position;
    const index = cut.index!.array;
    const shown = new Set<number>();
    for (let t = 0; t < index.length; t += 3) {
      // The triangle's centre in image pixels (row 0 north) names its cell.
      let x = 0;
      let y = 0;
      for (let k = 0; k < 3; k++) {
        x += pos.getX(index[t + k]) / 3;
        y += pos.getY(index[t + k]) / 3;
      }
      const col = Math.floor((x + MAP_SIZE / 2 - crop!.x) / DRAW_CELL);
      const row = Math.floor((MAP_SIZE / 2 - y - crop!.y) / DRAW_CELL);
      shown.add(row * cells!.cols + col);
    }
    const kept = [...cells!.keep.keys()].filter((i) => cells!.keep[i]);
    expect([...shown].sort((a, b) => a - b)).toEqual(kept);
    expect(index.length).toBe(kept.length * 6);
    expect(kept.length).toBeLessThan(cells!.keep.length);
  });

  it('keeps the whole plane without a cell list or with one of another grid', () => {
    const whole = cropPlane(crop!, DRAW_CELL);
    expect(whole.index!.count).toBe(cells!.keep.length * 6);
    expect(cropPlane(crop!, DRAW_CELL * 2, cells).index!.count).toBe((cells!.keep.length / 4) * 6);
  });
});

describe('liftPlane', () => {
  // A height map that rises from west to east and is highest in the north-west quarter.
  const size = 64;
  const data = new Uint8Array(size * size);
  for (let row = 0; row < size; row++) for (let col = 0; col < size; col++) data[row * size + col] = col * 2 + (row < size / 2 && col < size / 2 ? 100 : 0);
  const field = { width: size, height: size, data };
  const rect = { x: 256, y: 128, width: 512, height: 384 };

  it('puts every vertex at the terrain height under it plus the lift, and flat at the lift without a height map', () => {
    const plane = cropPlane(rect, 64);
    liftPlane(plane, field, 2);
    const pos = plane.attributes.position;
    const uv = plane.attributes.uv;
    const heights = new Set<number>();
    for (let i = 0; i < pos.count; i++) {
      expect(pos.getZ(i)).toBeCloseTo(sampleHeight(field, uv.getX(i), uv.getY(i)) + 2, 4);
      heights.add(Math.round(pos.getZ(i)));
    }
    expect(heights.size).toBeGreaterThan(4);
    // The north-west corner of this crop lies in the raised quarter.
    const north = pos.getY(0);
    expect(north).toBe(MAP_SIZE / 2 - rect.y);
    expect(pos.getZ(0)).toBeGreaterThan((100 / 255) * HEIGHT_SCALE);
    expect(plane.boundingSphere!.center.z).toBeGreaterThan(2);

    liftPlane(plane, null, 2);
    for (let i = 0; i < pos.count; i++) expect(pos.getZ(i)).toBe(2);
  });
});

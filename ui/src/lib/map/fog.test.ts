import { describe, expect, it } from 'vitest';
import { FOG_SPARE, FOG_THRESHOLD, fogCells } from './fog';

/** An image of `w` × `h` pixels, clear but for the given pixels. */
function image(w: number, h: number, pixels: [number, number, number][]): Uint8Array {
  const v = new Uint8Array(w * h);
  for (const [x, y, g] of pixels) v[y * w + x] = g;
  return v;
}

const rowsOf = (keep: Uint8Array, cols: number) =>
  Array.from({ length: keep.length / cols }, (_, r) => Array.from(keep.subarray(r * cols, (r + 1) * cols)).join(''));

describe('fogCells', () => {
  it.each([
    { name: 'a clear image keeps nothing', pixels: [], rows: ['0000', '0000', '0000'] },
    { name: 'values within the spare below the threshold keep nothing', pixels: [[10, 10, FOG_THRESHOLD - FOG_SPARE]], rows: ['0000', '0000', '0000'] },
    {
      name: 'a value just within the spare keeps its cell and the ring around it',
      pixels: [[10, 10, FOG_THRESHOLD - FOG_SPARE + 1]],
      rows: ['1110', '1110', '1110'],
    },
    { name: 'a pixel in a corner keeps the cells across the edges, where the texture repeats', pixels: [[0, 0, 255]], rows: ['1101', '1101', '1101'] },
    { name: 'the last pixel row and column fall into the last cells', pixels: [[31, 23, 200]], rows: ['1011', '1011', '1011'] },
  ] as { name: string; pixels: [number, number, number][]; rows: string[] }[])('$name', ({ pixels, rows }) => {
    // 32 × 24 pixels in 4 × 3 cells of 8 × 8.
    expect(rowsOf(fogCells(image(32, 24, pixels), 32, 24, 4, 3), 4)).toEqual(rows);
  });
});

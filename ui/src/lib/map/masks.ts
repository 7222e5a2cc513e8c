// Region masks are 2048 × 2048 RGBA images in which only a small patch is not transparent. Keeping
// fourteen of them whole costs 224 MiB on the CPU and as much again on the GPU, so the map keeps
// only what can differ from transparent black:
//  - for picking and label anchors, the alpha bytes of the tight box around every pixel with
//    alpha > 0 (everything outside reads 0, exactly what the whole image would give);
//  - for drawing, the RGBA pixels of a box padded and aligned to CROP_ALIGN, so that every mip level
//    the GPU samples holds the same texels as the whole image's mip level would, and clamping at
//    the crop's edge reproduces the transparent surroundings.

import { MAP_SIZE, uvToPixel } from './geometry';
import type { RowSink } from './png';

/** Alpha of the tight box around a mask's visible pixels; `alpha` is null for an empty mask. */
export type MaskCopy = {
  width: number;
  height: number;
  left: number;
  top: number;
  cols: number;
  rows: number;
  alpha: Uint8Array | null;
};

/** Alpha (0…255) of a mask at a texture coordinate; a missing mask reads 0. */
export function maskAlpha(copy: MaskCopy | null | undefined, u: number, v: number): number {
  if (!copy || !copy.alpha) return 0;
  const { col, row } = uvToPixel(u, v, copy.width, copy.height);
  const c = col - copy.left;
  const r = row - copy.top;
  if (c < 0 || r < 0 || c >= copy.cols || r >= copy.rows) return 0;
  return copy.alpha[r * copy.cols + c];
}

/** Pixels with more alpha than this count towards a label's anchor. */
export const CENTROID_ALPHA = 25;

/** Mean position of the mask's clearly visible pixels in map units, or null when it has none. */
export function maskCentroid(copy: MaskCopy | null | undefined): { x: number; y: number } | null {
  if (!copy || !copy.alpha) return null;
  let n = 0;
  let sumCol = 0;
  let sumRow = 0;
  for (let r = 0; r < copy.rows; r++) {
    const base = r * copy.cols;
    for (let c = 0; c < copy.cols; c++) {
      if (copy.alpha[base + c] > CENTROID_ALPHA) {
        n++;
        sumCol += copy.left + c;
        sumRow += copy.top + r;
      }
    }
  }
  if (n === 0) return null;
  return {
    x: (sumCol / n / copy.width - 0.5) * MAP_SIZE,
    y: (1 - sumRow / n / copy.height - 0.5) * MAP_SIZE,
  };
}

/** Crops are aligned to this many pixels and padded by as much: mip levels 0…6 stay exact. */
export const CROP_ALIGN = 64;

export type CropRect = { x: number; y: number; width: number; height: number };

/** The GPU crop for a visible box (image pixels, row 0 north), clamped to the image. */
export function gpuCropRect(box: { left: number; top: number; cols: number; rows: number }, width: number, height: number): CropRect {
  const a = CROP_ALIGN;
  const x0 = Math.max(0, Math.floor((box.left - a) / a) * a);
  const y0 = Math.max(0, Math.floor((box.top - a) / a) * a);
  const x1 = Math.min(width, Math.ceil((box.left + box.cols + a) / a) * a);
  const y1 = Math.min(height, Math.ceil((box.top + box.rows + a) / a) * a);
  return { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
}

/**
 * The affine map from the whole image's texture coordinate to the crop's (for a texture uploaded
 * with rows flipped, as images are): crop = uv × (sx, sy) + (ox, oy).
 */
export function cropTransform(rect: CropRect, width: number, height: number): [number, number, number, number] {
  const sx = width / rect.width;
  const sy = height / rect.height;
  const ox = -rect.x / rect.width;
  const oy = (rect.height - height + rect.y) / rect.height;
  return [sx, sy, ox, oy];
}

/** Side of the square cells (image pixels) in which the map draws a mask's crop. */
export const DRAW_CELL = 32;

/** The crop's cells, row 0 north: `keep` is 1 for a cell the overlay has to draw. */
export type CropCells = { cols: number; rows: number; keep: Uint8Array };

/**
 * The cells of a crop that can show anything: those holding a pixel with alpha > 0 or touching one
 * that does. The shaders discard every fragment whose filtered alpha is (near) zero, and a sampled
 * texel is never a whole cell away from where it is drawn at the mip levels the map can reach, so
 * leaving the other cells out changes no pixel and spares the GPU the lookups it would discard.
 */
export function cropCells(copy: MaskCopy, crop: CropRect, cell = DRAW_CELL): CropCells {
  const cols = Math.ceil(crop.width / cell);
  const rows = Math.ceil(crop.height / cell);
  const hit = new Uint8Array(cols * rows);
  if (copy.alpha) {
    for (let r = 0; r < copy.rows; r++) {
      const row = Math.floor((copy.top + r - crop.y) / cell);
      if (row < 0 || row >= rows) continue;
      const base = r * copy.cols;
      for (let c = 0; c < copy.cols; c++) {
        if (copy.alpha[base + c] === 0) continue;
        const col = Math.floor((copy.left + c - crop.x) / cell);
        if (col >= 0 && col < cols) hit[row * cols + col] = 1;
      }
    }
  }
  const keep = new Uint8Array(cols * rows);
  for (let row = 0; row < rows; row++)
    for (let col = 0; col < cols; col++) {
      if (!hit[row * cols + col]) continue;
      for (let dr = -1; dr <= 1; dr++)
        for (let dc = -1; dc <= 1; dc++) {
          const r = row + dr;
          const c = col + dc;
          if (r >= 0 && r < rows && c >= 0 && c < cols) keep[r * cols + c] = 1;
        }
    }
  return { cols, rows, keep };
}

/**
 * What the map keeps of one mask, the crop's rows bottom-up and ready for upload: a mask drawn in a
 * single colour (the usual case) as that `tint` and one alpha byte per pixel in `alpha`, any other
 * as RGBA pixels in `rgba`.
 */
export type MaskParts = {
  copy: MaskCopy;
  crop: CropRect | null;
  rgba: Uint8Array | null;
  alpha: Uint8Array | null;
  tint: [number, number, number] | null;
  cells: CropCells | null;
};

/** A decoded image read row by row (RGBA, row 0 north); a returned row is valid until the next call. */
export type MaskImage = { width: number; height: number; row(y: number): Uint8Array };

/** A whole decoded image in memory as a `MaskImage`. */
export function wholeImage(rgba: Uint8Array, width: number, height: number): MaskImage {
  return { width, height, row: (y) => rgba.subarray(y * width * 4, (y + 1) * width * 4) };
}

/**
 * Collects a mask's rows as the decoder hands them over and keeps of each only the run of pixels
 * that differ from the image's first pixel (a mask is that one transparent pixel almost
 * everywhere). Reading a row back gives exactly the decoded row, for any image; a mask costs a few
 * hundred KiB instead of a whole 16 MiB picture.
 */
export class MaskRows implements MaskImage, RowSink {
  private readonly background = new Uint8Array(4);
  private readonly starts: Int32Array;
  private readonly runs: (Uint8Array | null)[];
  private readonly scratch: Uint8Array;
  /** The scratch row holds the background except for pixels [dirtyFrom, dirtyTo). */
  private dirtyFrom = 0;
  private dirtyTo = 0;

  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.starts = new Int32Array(height);
    this.runs = new Array(height).fill(null);
    this.scratch = new Uint8Array(width * 4);
  }

  /** Bytes of pixels kept. */
  get keptBytes(): number {
    return this.runs.reduce((n, run) => n + (run ? run.length : 0), 0);
  }

  /** Takes row `y` (the caller may reuse `rgba` afterwards). Rows come in order, row 0 first. */
  add(y: number, rgba: Uint8Array): void {
    if (y === 0) {
      this.background.set(rgba.subarray(0, 4));
      this.dirtyTo = this.width;
    }
    // Whole pixels compared as 32-bit words.
    const aligned = rgba.byteOffset % 4 === 0 ? rgba : rgba.slice(0, this.width * 4);
    const px = new Uint32Array(aligned.buffer, aligned.byteOffset, this.width);
    const bg = new Uint32Array(this.background.buffer)[0];
    let first = 0;
    while (first < this.width && px[first] === bg) first++;
    if (first === this.width) return;
    let last = this.width - 1;
    while (px[last] === bg) last--;
    this.starts[y] = first;
    this.runs[y] = rgba.slice(first * 4, (last + 1) * 4);
  }

  row(y: number): Uint8Array {
    const out = this.scratch;
    if (this.dirtyTo > this.dirtyFrom) {
      new Uint32Array(out.buffer).fill(new Uint32Array(this.background.buffer)[0], this.dirtyFrom, this.dirtyTo);
      this.dirtyFrom = this.dirtyTo = 0;
    }
    const run = this.runs[y];
    if (run) {
      out.set(run, this.starts[y] * 4);
      this.dirtyFrom = this.starts[y];
      this.dirtyTo = this.starts[y] + run.length / 4;
    }
    return out;
  }
}

/** The one colour of every pixel of the crop, or null when it holds more than one. */
function cropTint(image: MaskImage, crop: CropRect): [number, number, number] | null {
  const first = image.row(crop.y);
  const r = first[crop.x * 4];
  const g = first[crop.x * 4 + 1];
  const b = first[crop.x * 4 + 2];
  for (let y = crop.y; y < crop.y + crop.height; y++) {
    const row = image.row(y);
    for (let i = crop.x * 4, end = i + crop.width * 4; i < end; i += 4) if (row[i] !== r || row[i + 1] !== g || row[i + 2] !== b) return null;
  }
  return [r, g, b];
}

/** Cuts the alpha copy and the GPU crop out of a decoded mask. */
export function cutMask(image: MaskImage): MaskParts {
  const { width, height } = image;
  let left = width;
  let right = -1;
  let top = height;
  let bottom = -1;
  for (let y = 0; y < height; y++) {
    const row = image.row(y);
    let first = -1;
    let last = -1;
    for (let x = 0; x < width; x++) {
      if (row[x * 4 + 3] !== 0) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    if (y < top) top = y;
    bottom = y;
    if (first < left) left = first;
    if (last > right) right = last;
  }
  if (right < 0)
    return { copy: { width, height, left: 0, top: 0, cols: 0, rows: 0, alpha: null }, crop: null, rgba: null, alpha: null, tint: null, cells: null };

  const box = { left, top, cols: right - left + 1, rows: bottom - top + 1 };
  const alpha = new Uint8Array(box.cols * box.rows);
  for (let r = 0; r < box.rows; r++) {
    const row = image.row(top + r);
    for (let c = 0, src = left * 4 + 3; c < box.cols; c++, src += 4) alpha[r * box.cols + c] = row[src];
  }
  const crop = gpuCropRect(box, width, height);
  const copy = { width, height, ...box, alpha };
  const cells = cropCells(copy, crop);
  // Bottom-up: texture row 0 is the southern edge, as for an image uploaded with its rows flipped.
  const tint = cropTint(image, crop);
  if (tint) {
    const out = new Uint8Array(crop.width * crop.height);
    for (let r = 0; r < crop.height; r++) {
      const row = image.row(crop.y + r);
      const dst = (crop.height - 1 - r) * crop.width;
      for (let c = 0, src = crop.x * 4 + 3; c < crop.width; c++, src += 4) out[dst + c] = row[src];
    }
    return { copy, crop, rgba: null, alpha: out, tint, cells };
  }
  const out = new Uint8Array(crop.width * crop.height * 4);
  for (let r = 0; r < crop.height; r++) out.set(image.row(crop.y + r).subarray(crop.x * 4, (crop.x + crop.width) * 4), (crop.height - 1 - r) * crop.width * 4);
  return { copy, crop, rgba: out, alpha: null, tint: null, cells };
}

// Region masks are 2048 × 2048 RGBA images in which only a small patch is not transparent. Keeping
// fourteen of them whole costs 224 MiB on the CPU and as much again on the GPU, so the map keeps
// only what can differ from transparent black:
//  - for picking and label anchors, the alpha bytes of the tight box around every pixel with
//    alpha > 0 (everything outside reads 0, exactly what the whole image would give);
//  - for drawing, the RGBA pixels of a box padded and aligned to CROP_ALIGN, so that every mip level
//    the GPU samples holds the same texels as the whole image's mip level would, and clamping at
//    the crop's edge reproduces the transparent surroundings.

import { MAP_SIZE, uvToPixel } from './geometry';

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

/** The one colour of every pixel of the crop, or null when it holds more than one. */
function cropTint(rgba: Uint8Array, width: number, crop: CropRect): [number, number, number] | null {
  const first = (crop.y * width + crop.x) * 4;
  const r = rgba[first];
  const g = rgba[first + 1];
  const b = rgba[first + 2];
  for (let y = crop.y; y < crop.y + crop.height; y++)
    for (let i = (y * width + crop.x) * 4, end = i + crop.width * 4; i < end; i += 4)
      if (rgba[i] !== r || rgba[i + 1] !== g || rgba[i + 2] !== b) return null;
  return [r, g, b];
}

/** Cuts the alpha copy and the GPU crop out of a whole decoded mask (RGBA, row 0 north). */
export function cutMask(rgba: Uint8Array, width: number, height: number): MaskParts {
  let left = width;
  let right = -1;
  let top = height;
  let bottom = -1;
  for (let y = 0; y < height; y++) {
    const row = y * width * 4;
    let first = -1;
    let last = -1;
    for (let x = 0; x < width; x++) {
      if (rgba[row + x * 4 + 3] !== 0) {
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
    const src = ((top + r) * width + left) * 4 + 3;
    for (let c = 0; c < box.cols; c++) alpha[r * box.cols + c] = rgba[src + c * 4];
  }
  const crop = gpuCropRect(box, width, height);
  const copy = { width, height, ...box, alpha };
  const cells = cropCells(copy, crop);
  // Bottom-up: texture row 0 is the southern edge, as for an image uploaded with its rows flipped.
  const tint = cropTint(rgba, width, crop);
  if (tint) {
    const out = new Uint8Array(crop.width * crop.height);
    for (let r = 0; r < crop.height; r++) {
      const src = ((crop.y + r) * width + crop.x) * 4 + 3;
      const dst = (crop.height - 1 - r) * crop.width;
      for (let c = 0; c < crop.width; c++) out[dst + c] = rgba[src + c * 4];
    }
    return { copy, crop, rgba: null, alpha: out, tint, cells };
  }
  const out = new Uint8Array(crop.width * crop.height * 4);
  for (let r = 0; r < crop.height; r++) {
    const src = ((crop.y + r) * width + crop.x) * 4;
    out.set(rgba.subarray(src, src + crop.width * 4), (crop.height - 1 - r) * crop.width * 4);
  }
  return { copy, crop, rgba: out, alpha: null, tint: null, cells };
}

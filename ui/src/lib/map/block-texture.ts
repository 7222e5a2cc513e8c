// Block-compressed copies of the map's textures, as the art generator writes them: BC1 (colour
// only, 8 bytes per 4 × 4 block) next to a JPEG, BC3 (colour with alpha, 16 bytes per block) next
// to a PNG. A software-rendered WebGL keeps textures in ordinary memory, where these hold half a
// byte (BC1) or one byte (BC3) per pixel and the decoded image four.
//
// Layout: "KBC1" or "KBC3", width, height and level count (little-endian u32), then every mipmap
// level's blocks, largest level first, block rows from the image's bottom up (the upload order).

export type BlockFormat = 'bc1' | 'bc3';
export type BlockLevel = { data: Uint8Array; width: number; height: number };
export type BlockImage = { format: BlockFormat; width: number; height: number; mipmaps: BlockLevel[] };

const HEADER = 16;
/** Larger sides than this are no texture of ours (and would overflow the size arithmetic). */
const MAX_SIDE = 16384;
const BLOCK_BYTES: Record<BlockFormat, number> = { bc1: 8, bc3: 16 };

/** Bytes of one level: one block per 4 × 4 pixels, partial blocks included. */
export function blockLevelBytes(format: BlockFormat, width: number, height: number): number {
  return Math.ceil(width / 4) * Math.ceil(height / 4) * BLOCK_BYTES[format];
}

/** The compressed copy's name next to its image: `a.jpg` → `a.bc1.bin`, `a.png` → `a.bc3.bin`. */
export function blockFile(image: string): string {
  return image.replace(/\.jpg$/, '.bc1.bin').replace(/\.png$/, '.bc3.bin');
}

/**
 * The levels of a block-compressed file as views into its buffer, or null when the file is not
 * one: wrong magic, a side that is not a positive multiple of 4, a mipmap chain that does not run
 * down to 1 × 1, or a length that does not match the levels exactly (truncated, trailing bytes).
 */
export function readBlockTexture(buffer: ArrayBuffer): BlockImage | null {
  if (buffer.byteLength < HEADER) return null;
  const bytes = new Uint8Array(buffer);
  const magic = String.fromCharCode(...bytes.subarray(0, 4));
  const format: BlockFormat | null = magic === 'KBC1' ? 'bc1' : magic === 'KBC3' ? 'bc3' : null;
  if (!format) return null;
  const view = new DataView(buffer);
  const width = view.getUint32(4, true);
  const height = view.getUint32(8, true);
  const levels = view.getUint32(12, true);
  if (!width || !height || width % 4 || height % 4 || width > MAX_SIDE || height > MAX_SIDE) return null;
  if (levels !== Math.floor(Math.log2(Math.max(width, height))) + 1) return null;
  const mipmaps: BlockLevel[] = [];
  let at = HEADER;
  for (let l = 0, w = width, h = height; l < levels; l++, w = Math.max(1, w >> 1), h = Math.max(1, h >> 1)) {
    const size = blockLevelBytes(format, w, h);
    if (at + size > buffer.byteLength) return null;
    mipmaps.push({ data: bytes.subarray(at, at + size), width: w, height: h });
    at += size;
  }
  return at === buffer.byteLength ? { format, width, height, mipmaps } : null;
}

/**
 * The first of `loaders` that delivers: a compressed copy that is missing or malformed gives way
 * to the image file. Rejects with the last failure when none delivers.
 */
export async function firstLoaded<T>(loaders: readonly (() => Promise<T>)[]): Promise<T> {
  let failure: unknown = new Error('nothing to load');
  for (const load of loaders) {
    try {
      return await load();
    } catch (e) {
      failure = e;
    }
  }
  throw failure;
}

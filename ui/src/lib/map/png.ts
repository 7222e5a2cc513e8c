// A small PNG reader for the region masks. The browser's own decoders hand images over with
// premultiplied alpha (a 2D canvas) or only to the GPU (an image element), but the map needs the
// exact unpremultiplied pixels of a mask to cut its visible part out without changing a single
// texel. Inflating is left to the platform's DecompressionStream; this file parses the chunks,
// undoes the scanline filters and hands the image over a row at a time. Non-interlaced images of 8
// or 16 bits per sample in every colour type, and 8-bit palettes, are read; anything else is
// rejected.

export class PngError extends Error {}

const SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
const CHANNELS: Record<number, number> = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
/** Anything larger than this is not one of our masks and would only exhaust memory. */
const MAX_PIXELS = 4096 * 4096;

type Header = { width: number; height: number; depth: number; type: number };

function u32(b: Uint8Array, at: number): number {
  return ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0;
}

function paeth(a: number, b: number, c: number): number {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/** Undoes one scanline's filter in place (`line` without its filter byte). */
export function unfilter(filter: number, line: Uint8Array, prev: Uint8Array, bpp: number): void {
  const n = line.length;
  switch (filter) {
    case 0:
      return;
    case 1:
      for (let i = bpp; i < n; i++) line[i] = (line[i] + line[i - bpp]) & 255;
      return;
    case 2:
      for (let i = 0; i < n; i++) line[i] = (line[i] + prev[i]) & 255;
      return;
    case 3:
      for (let i = 0; i < n; i++) line[i] = (line[i] + (((i >= bpp ? line[i - bpp] : 0) + prev[i]) >> 1)) & 255;
      return;
    case 4:
      for (let i = 0; i < n; i++) {
        const a = i >= bpp ? line[i - bpp] : 0;
        const c = i >= bpp ? prev[i - bpp] : 0;
        line[i] = (line[i] + paeth(a, prev[i], c)) & 255;
      }
      return;
    default:
      throw new PngError(`unknown filter ${filter}`);
  }
}

function parse(bytes: Uint8Array): { header: Header; idat: Uint8Array[]; palette: Uint8Array | null; trns: Uint8Array | null } {
  for (let i = 0; i < 8; i++) if (bytes[i] !== SIGNATURE[i]) throw new PngError('not a PNG');
  let at = 8;
  let header: Header | null = null;
  const idat: Uint8Array[] = [];
  let palette: Uint8Array | null = null;
  let trns: Uint8Array | null = null;
  for (;;) {
    if (at + 8 > bytes.length) throw new PngError('truncated');
    const len = u32(bytes, at);
    const type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
    const data = bytes.subarray(at + 8, at + 8 + len);
    if (data.length !== len) throw new PngError('truncated');
    at += 12 + len;
    if (type === 'IHDR') {
      if (len < 13) throw new PngError('bad header');
      header = { width: u32(data, 0), height: u32(data, 4), depth: data[8], type: data[9] };
      if (data[10] !== 0 || data[11] !== 0) throw new PngError('unknown method');
      if (data[12] !== 0) throw new PngError('interlaced images are not read');
      const ch = CHANNELS[header.type];
      const okDepth = header.type === 3 ? header.depth === 8 : header.depth === 8 || header.depth === 16;
      if (!ch || !okDepth) throw new PngError('unsupported pixel format');
      if (!header.width || !header.height || header.width * header.height > MAX_PIXELS) throw new PngError('bad size');
    } else if (type === 'PLTE') palette = data;
    else if (type === 'tRNS') trns = data;
    else if (type === 'IDAT') idat.push(data);
    else if (type === 'IEND') break;
  }
  if (!header) throw new PngError('no header');
  if (!idat.length) throw new PngError('no image data');
  if (header.type === 3 && !palette) throw new PngError('no palette');
  return { header, idat, palette, trns };
}

/** Expands one unfiltered scanline to RGBA (8 bits per channel, the high byte of 16-bit samples). */
function toRgba(h: Header, line: Uint8Array, out: Uint8Array, palette: Uint8Array | null, trns: Uint8Array | null): void {
  if (h.type === 6 && h.depth === 8) {
    out.set(line);
    return;
  }
  const step = h.depth / 8;
  const ch = CHANNELS[h.type];
  for (let x = 0; x < h.width; x++) {
    const s = x * ch * step;
    const o = x * 4;
    switch (h.type) {
      case 0: {
        const g = line[s];
        out[o] = out[o + 1] = out[o + 2] = g;
        out[o + 3] = trns && trns.length >= 2 && ((trns[0] << 8) | trns[1]) === (step === 2 ? (line[s] << 8) | line[s + 1] : line[s]) ? 0 : 255;
        break;
      }
      case 2:
        out[o] = line[s];
        out[o + 1] = line[s + step];
        out[o + 2] = line[s + 2 * step];
        out[o + 3] = 255;
        if (trns && trns.length >= 6) {
          const same =
            step === 2
              ? ((trns[0] << 8) | trns[1]) === ((line[s] << 8) | line[s + 1]) &&
                ((trns[2] << 8) | trns[3]) === ((line[s + 2] << 8) | line[s + 3]) &&
                ((trns[4] << 8) | trns[5]) === ((line[s + 4] << 8) | line[s + 5])
              : trns[1] === line[s] && trns[3] === line[s + 1] && trns[5] === line[s + 2];
          if (same) out[o + 3] = 0;
        }
        break;
      case 3: {
        const i = line[s];
        const p = palette as Uint8Array;
        if (i * 3 + 2 >= p.length) throw new PngError('palette index out of range');
        out[o] = p[i * 3];
        out[o + 1] = p[i * 3 + 1];
        out[o + 2] = p[i * 3 + 2];
        out[o + 3] = trns && i < trns.length ? trns[i] : 255;
        break;
      }
      case 4:
        out[o] = out[o + 1] = out[o + 2] = line[s];
        out[o + 3] = line[s + step];
        break;
      case 6:
        out[o] = line[s];
        out[o + 1] = line[s + step];
        out[o + 2] = line[s + 2 * step];
        out[o + 3] = line[s + 3 * step];
        break;
    }
  }
}

/** Receives a decoded image row by row: `rgba` holds row `y` (RGBA, row 0 at the top) only during the call. */
export type RowSink = { add(y: number, rgba: Uint8Array): void };

/**
 * Decodes a PNG file one row at a time into the sink `start` makes once the size is known, and
 * returns that sink. Only a few rows are ever in memory, so a sink that keeps a part of the image
 * never holds all of it.
 */
export async function readPngRows<S extends RowSink>(bytes: Uint8Array, start: (width: number, height: number) => S): Promise<S> {
  const { header, idat, palette, trns } = parse(bytes);
  const { width, height } = header;
  const bpp = Math.max(1, (CHANNELS[header.type] * header.depth) / 8);
  const stride = width * bpp;
  const sink = start(width, height);
  const rgba = new Uint8Array(width * 4);

  let line = new Uint8Array(stride + 1);
  let prev = new Uint8Array(stride + 1);
  let fill = 0;
  let y = 0;

  const source = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const part of idat) controller.enqueue(part);
      controller.close();
    },
  });
  const reader = source.pipeThrough(new DecompressionStream('deflate') as unknown as TransformStream<Uint8Array, Uint8Array>).getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      let at = 0;
      while (at < value.length && y < height) {
        const take = Math.min(stride + 1 - fill, value.length - at);
        line.set(value.subarray(at, at + take), fill);
        fill += take;
        at += take;
        if (fill === stride + 1) {
          const body = line.subarray(1);
          unfilter(line[0], body, prev.subarray(1), bpp);
          toRgba(header, body, rgba, palette, trns);
          sink.add(y, rgba);
          [line, prev] = [prev, line];
          fill = 0;
          y++;
        }
      }
    }
  } catch (e) {
    if (e instanceof PngError) throw e;
    throw new PngError('damaged image data');
  } finally {
    reader.releaseLock();
  }
  if (y < height) throw new PngError('truncated image data');
  return sink;
}

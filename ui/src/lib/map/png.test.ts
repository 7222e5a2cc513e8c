import { describe, expect, it } from 'vitest';
import { decodePng, PngError } from './png';

function crc32(bytes: Uint8Array): number {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
  }
  return ~c >>> 0;
}

function chunk(type: string, data: Uint8Array): Uint8Array {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  out.set(new TextEncoder().encode(type), 4);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

function paeth(a: number, b: number, c: number) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/** A PNG whose rows use every filter type in turn, as encoders mix them. */
async function deflate(raw: Uint8Array): Promise<Uint8Array> {
  const source = new ReadableStream<Uint8Array>({
    start(controller) {
      controller.enqueue(raw);
      controller.close();
    },
  });
  const reader = source.pipeThrough(new CompressionStream('deflate') as unknown as TransformStream<Uint8Array, Uint8Array>).getReader();
  const parts: Uint8Array[] = [];
  for (let r = await reader.read(); !r.done; r = await reader.read()) parts.push(r.value);
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export async function encodePng(width: number, height: number, rgba: Uint8Array, opts: { type?: number; splitIdat?: boolean } = {}): Promise<Uint8Array> {
  const type = opts.type ?? 6;
  const ch = type === 6 ? 4 : type === 2 ? 3 : type === 4 ? 2 : 1;
  const stride = width * ch;
  const raw = new Uint8Array((stride + 1) * height);
  let prev = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    const line = new Uint8Array(stride);
    for (let x = 0; x < width; x++) {
      const p = rgba.subarray((y * width + x) * 4, (y * width + x) * 4 + 4);
      const px = type === 6 ? p : type === 2 ? p.subarray(0, 3) : type === 4 ? Uint8Array.of(p[0], p[3]) : p.subarray(0, 1);
      line.set(px, x * ch);
    }
    const filter = y % 5;
    raw[y * (stride + 1)] = filter;
    for (let i = 0; i < stride; i++) {
      const a = i >= ch ? line[i - ch] : 0;
      const b = prev[i];
      const c = i >= ch ? prev[i - ch] : 0;
      const pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
      raw[y * (stride + 1) + 1 + i] = (line[i] - pred) & 255;
    }
    prev = line;
  }
  const ihdr = new Uint8Array(13);
  const v = new DataView(ihdr.buffer);
  v.setUint32(0, width);
  v.setUint32(4, height);
  ihdr.set([8, type, 0, 0, 0], 8);
  const z = await deflate(raw);
  const idats = opts.splitIdat ? [z.subarray(0, z.length >> 1), z.subarray(z.length >> 1)] : [z];
  const parts = [Uint8Array.of(137, 80, 78, 71, 13, 10, 26, 10), chunk('IHDR', ihdr), ...idats.map((d) => chunk('IDAT', d)), chunk('IEND', new Uint8Array())];
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

function noiseImage(width: number, height: number, seed = 7): Uint8Array {
  const px = new Uint8Array(width * height * 4);
  let s = seed;
  for (let i = 0; i < px.length; i++) {
    s = (s * 1103515245 + 12345) >>> 0;
    px[i] = s >>> 24;
  }
  return px;
}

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

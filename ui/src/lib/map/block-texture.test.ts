import { describe, expect, it } from 'vitest';
import { blockFile, blockLevelBytes, firstLoaded, readBlockTexture, type BlockFormat } from './block-texture';

/** A file as the art generator writes it, with every byte of level l set to l + 1. */
function file(width: number, height: number, opts: { levels?: number; extra?: number; magic?: string; format?: BlockFormat } = {}): ArrayBuffer {
  const format = opts.format ?? 'bc1';
  const sizes: number[] = [];
  for (let w = width, h = height; ; w = Math.max(1, w >> 1), h = Math.max(1, h >> 1)) {
    sizes.push(blockLevelBytes(format, w, h));
    if (w === 1 && h === 1) break;
  }
  const levels = opts.levels ?? sizes.length;
  const body = sizes.slice(0, levels).reduce((a, b) => a + b, 0) + (opts.extra ?? 0);
  const buffer = new ArrayBuffer(16 + Math.max(0, body));
  const bytes = new Uint8Array(buffer);
  bytes.set([...(opts.magic ?? (format === 'bc1' ? 'KBC1' : 'KBC3'))].map((c) => c.charCodeAt(0)));
  const view = new DataView(buffer);
  view.setUint32(4, width, true);
  view.setUint32(8, height, true);
  view.setUint32(12, levels, true);
  let at = 16;
  sizes.slice(0, levels).forEach((size, l) => {
    bytes.fill(l + 1, at, Math.min(at + size, bytes.length));
    at += size;
  });
  return buffer;
}

describe('readBlockTexture', () => {
  it.each([
    ['bc1', 8],
    ['bc3', 16],
  ] as const)('reads every %s level down to 1 × 1 as a view of its own bytes', (format, block) => {
    const image = readBlockTexture(file(16, 8, { format }));
    expect(image).toMatchObject({ format, width: 16, height: 8 });
    expect(image!.mipmaps.map((m) => [m.width, m.height, m.data.length])).toEqual([
      [16, 8, 8 * block],
      [8, 4, 2 * block],
      [4, 2, block],
      [2, 1, block],
      [1, 1, block],
    ]);
    image!.mipmaps.forEach((m, l) => expect([...new Set(m.data)]).toEqual([l + 1]));
  });

  it.each([
    ['too short for a header', new ArrayBuffer(12)],
    ['another magic', file(8, 8, { magic: 'KBC2' })],
    ['BC1 levels under a BC3 magic', file(16, 16, { magic: 'KBC3' })],
    ['a side that is no multiple of 4', file(10, 8)],
    ['a zero side', file(0, 8)],
    ['a mipmap chain that stops early', file(16, 16, { levels: 3 })],
    ['a level count beyond 1 × 1', file(16, 16, { levels: 6, extra: 8 })],
    ['a truncated last level', file(16, 16, { extra: -1 })],
    ['trailing bytes', file(16, 16, { extra: 8 })],
  ])('rejects %s', (_name, buffer) => {
    expect(readBlockTexture(buffer)).toBeNull();
  });
});

describe('firstLoaded', () => {
  it('falls back to the next loader when one fails and stops at the first that delivers', async () => {
    const tried: string[] = [];
    const loader = (name: string, ok: boolean) => async () => {
      tried.push(name);
      if (!ok) throw new Error(name);
      return name;
    };
    expect(await firstLoaded([loader('bc1', false), loader('jpeg', true), loader('never', true)])).toBe('jpeg');
    expect(tried).toEqual(['bc1', 'jpeg']);
  });

  it('rejects with the last failure when nothing delivers', async () => {
    const fail = (m: string) => () => Promise.reject(new Error(m));
    await expect(firstLoaded([fail('bc1'), fail('jpeg')])).rejects.toThrow('jpeg');
    await expect(firstLoaded([])).rejects.toThrow();
  });
});

it('names the compressed copy by whether its image has alpha', () => {
  expect(['terrain_z1.jpg', 'landmarks/ixaocan.png'].map(blockFile)).toEqual(['terrain_z1.bc1.bin', 'landmarks/ixaocan.bc3.bin']);
});

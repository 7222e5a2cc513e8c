// One channel of an image file as bytes, row 0 north: the image is decoded, drawn into an
// off-screen 2D canvas and read back in bands. The map keeps the height map's blue channel and the
// fog mask's green channel this way. Shared by the channel worker and the page's fallback.

/** A channel of an image, `width` × `height` bytes, row by row from the top. */
export type ImageChannel = { width: number; height: number; data: Uint8Array };

export const GREEN = 1;
export const BLUE = 2;

/** Rows read from the canvas at once. */
const BAND = 128;

type Canvas2D = { width: number; height: number; getContext(id: '2d', options?: object): unknown };

function offscreenCanvas(width: number, height: number): Canvas2D {
  if (typeof OffscreenCanvas === 'function') return new OffscreenCanvas(width, height);
  return Object.assign(document.createElement('canvas'), { width, height });
}

export async function readImageChannel(url: string, channel: number, signal?: AbortSignal): Promise<ImageChannel> {
  const res = await fetch(url, { signal });
  if (!res.ok) throw new Error(`${url}: ${res.status}`);
  const bitmap = await createImageBitmap(await res.blob());
  const { width, height } = bitmap;
  const canvas = offscreenCanvas(width, height);
  const ctx = canvas.getContext('2d', { willReadFrequently: true }) as CanvasRenderingContext2D | null;
  if (!ctx) {
    bitmap.close();
    throw new Error('no 2D canvas');
  }
  ctx.drawImage(bitmap, 0, 0);
  bitmap.close();
  // Read in bands: a whole 2048 × 2048 read would hold 16 MiB of pixels at once, of which one
  // channel's quarter is kept.
  const data = new Uint8Array(width * height);
  for (let top = 0; top < height; top += BAND) {
    const rows = Math.min(BAND, height - top);
    const rgba = ctx.getImageData(0, top, width, rows).data;
    for (let i = top * width, j = channel, end = (top + rows) * width; i < end; i++, j += 4) data[i] = rgba[j];
  }
  canvas.width = canvas.height = 0;
  return { width, height, data };
}

// Reading one region mask: fetched, decoded row by row and cut down to the parts the map keeps
// (masks.ts), so that no whole 2048 × 2048 picture is ever held. Shared by the mask worker and the
// page's fallback.

import { cutMask, MaskRows, type MaskParts } from './masks';
import { readPngRows } from './png';

/** The kept parts of a mask from its PNG file. */
export async function cutPngMask(bytes: Uint8Array): Promise<MaskParts> {
  return cutMask(await readPngRows(bytes, (width, height) => new MaskRows(width, height)));
}

export async function readMask(url: string, signal?: AbortSignal): Promise<MaskParts> {
  const res = await fetch(url, { signal });
  if (!res.ok) throw new Error(`${res.status}`);
  return cutPngMask(new Uint8Array(await res.arrayBuffer()));
}

export type MaskRequest = { slug: string; url: string };
export type MaskReply = { slug: string; parts: MaskParts | null };

/** Transferable buffers of a reply, so that nothing is copied between the threads. */
export function transfers(parts: MaskParts | null): ArrayBuffer[] {
  const out: ArrayBuffer[] = [];
  if (parts?.copy.alpha) out.push(parts.copy.alpha.buffer as ArrayBuffer);
  if (parts?.rgba) out.push(parts.rgba.buffer as ArrayBuffer);
  if (parts?.alpha) out.push(parts.alpha.buffer as ArrayBuffer);
  if (parts?.cells) out.push(parts.cells.keep.buffer as ArrayBuffer);
  return out;
}

// Reading one region mask: fetched, decoded whole and cut down to the parts the map keeps
// (masks.ts). Shared by the mask worker and the page's fallback.

import { cutMask, type MaskParts } from './masks';
import { decodePng } from './png';

export async function readMask(url: string, signal?: AbortSignal): Promise<MaskParts> {
  const res = await fetch(url, { signal });
  if (!res.ok) throw new Error(`${res.status}`);
  const image = await decodePng(new Uint8Array(await res.arrayBuffer()));
  return cutMask(image.rgba, image.width, image.height);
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

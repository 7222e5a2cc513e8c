// The taskbar badge: a red disc with the unread count, drawn on a canvas, encoded as PNG and handed
// to the host as the window's overlay icon, followed by an informational attention request.

import { currentWindow } from '$lib/host/bridge';

export const BADGE_SIZE = 32;
const BADGE_COLOUR = '#e53e3e';
const TEXT_MIDDLE_Y = 17;

export type BadgeFace = { text: string; fontPx: number };

/** What the badge shows for a count; null when there is nothing to show. */
export function badgeFace(count: number): BadgeFace | null {
  if (!(count > 0)) return null;
  const text = count > 9 ? '9+' : String(Math.floor(count));
  // Two characters need the smaller size to stay inside the disc.
  return { text, fontPx: text.length > 1 ? 12 : 16 };
}

/** The badge image as PNG bytes. */
export async function drawBadge(face: BadgeFace): Promise<Uint8Array> {
  const canvas = document.createElement('canvas');
  canvas.width = BADGE_SIZE;
  canvas.height = BADGE_SIZE;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('no 2d canvas');
  const r = BADGE_SIZE / 2;
  ctx.fillStyle = BADGE_COLOUR;
  ctx.beginPath();
  ctx.arc(r, r, r, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = '#ffffff';
  ctx.font = `bold ${face.fontPx}px sans-serif`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(face.text, r, TEXT_MIDDLE_Y);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error('the badge did not encode');
  return new Uint8Array(await blob.arrayBuffer());
}

export type BadgeHost = {
  setOverlayIcon(png: Uint8Array | null): Promise<void>;
  requestUserAttention(kind: 'Informational' | null): Promise<void>;
};

const realHost: BadgeHost = {
  setOverlayIcon: (png) => currentWindow.setOverlayIcon(png),
  requestUserAttention: (kind) => currentWindow.requestUserAttention(kind),
};

/**
 * Shows the count on the window's icon, or clears the badge and the attention request for 0.
 * Failures end the attempt silently.
 */
export async function paintBadge(count: number, host: BadgeHost = realHost, draw = drawBadge): Promise<void> {
  const face = badgeFace(count);
  try {
    if (!face) {
      await host.setOverlayIcon(null);
      // Nothing is unread any more, so the taskbar need not keep asking for attention either.
      await host.requestUserAttention(null);
      return;
    }
    await host.setOverlayIcon(await draw(face));
    await host.requestUserAttention('Informational');
  } catch {
    // A badge that cannot be shown is not worth an error anywhere.
  }
}

let queue: Promise<void> = Promise.resolve();

/**
 * Paints the badges one after another, so a quick 3 → 0 never ends with the 3 drawn last. Only the
 * newest waiting count is painted: the ones in between would be replaced at once anyway.
 */
let waiting: number | null = null;
export function queueBadge(count: number, paint: (n: number) => Promise<void> = paintBadge): Promise<void> {
  const idle = waiting === null;
  waiting = count;
  if (idle) {
    queue = queue.then(async () => {
      const n = waiting as number;
      waiting = null;
      await paint(n);
    });
  }
  return queue;
}

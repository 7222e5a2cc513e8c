// Reads the region masks off the main thread: each 2048 × 2048 file is decoded in a worker, cut down
// to the parts the map keeps (masks.ts) and handed back. Without workers the same code runs on the
// page, one mask at a time.

import type { MaskParts } from './masks';
import { readMask, type MaskReply, type MaskRequest } from './mask-read';
import { workerReader } from './worker-reader';

export type { MaskReply, MaskRequest };

/**
 * Loads the masks in order and reports each (parts null when it failed). Returns the cancel, after
 * which nothing more is reported.
 */
export function loadMasks(requests: MaskRequest[], onMask: (reply: MaskReply) => void): () => void {
  let cancelled = false;
  const reader = workerReader<string, MaskParts>(
    () => new Worker(new URL('./mask-worker.ts', import.meta.url), { type: 'module' }),
    (url, signal) => readMask(url, signal),
  );
  // All asked for at once, so that the worker goes from one mask to the next without waiting for
  // the page; they still come one at a time and in order.
  const reads = requests.map((r) => reader.read(new URL(r.url, location.href).href).catch(() => null));
  void (async () => {
    for (const [i, r] of requests.entries()) {
      const parts = await reads[i];
      if (cancelled) return;
      onMask({ slug: r.slug, parts });
    }
    reader.close();
  })();
  return () => {
    cancelled = true;
    reader.close();
  };
}

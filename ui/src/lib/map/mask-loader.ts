// Reads the region masks off the main thread: each 2048 × 2048 file is decoded in a worker, cut down
// to the parts the map keeps (masks.ts) and handed back. Without workers the same code runs on the
// page, one mask at a time.

import type { MaskParts } from './masks';
import { readMask, type MaskReply, type MaskRequest } from './mask-read';

export type { MaskReply, MaskRequest };

/**
 * Loads the masks in order and reports each (parts null when it failed). Returns the cancel, after
 * which nothing more is reported.
 */
export function loadMasks(requests: MaskRequest[], onMask: (reply: MaskReply) => void): () => void {
  let cancelled = false;
  const controller = new AbortController();
  const absolute = requests.map((r) => ({ slug: r.slug, url: new URL(r.url, location.href).href }));

  const onPage = async (list: MaskRequest[]) => {
    for (const r of list) {
      if (cancelled) return;
      let parts: MaskParts | null = null;
      try {
        parts = await readMask(r.url, controller.signal);
      } catch {
        parts = null;
      }
      if (!cancelled) onMask({ slug: r.slug, parts });
    }
  };

  let worker: Worker | null = null;
  try {
    worker = new Worker(new URL('./mask-worker.ts', import.meta.url), { type: 'module' });
  } catch {
    worker = null;
  }
  if (!worker) {
    void onPage(absolute);
  } else {
    const pending = new Set(absolute.map((r) => r.slug));
    const w = worker;
    w.onmessage = (event: MessageEvent<MaskReply>) => {
      if (cancelled) return;
      pending.delete(event.data.slug);
      onMask(event.data);
      if (!pending.size) w.terminate();
    };
    // A worker that cannot start (or dies) leaves the rest to the page.
    w.onerror = (event) => {
      event.preventDefault?.();
      w.terminate();
      if (!cancelled) void onPage(absolute.filter((r) => pending.has(r.slug)));
    };
    w.postMessage(absolute);
  }

  return () => {
    cancelled = true;
    controller.abort();
    worker?.terminate();
  };
}

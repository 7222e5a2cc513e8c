// Landmark models read in a worker (three.js's OBJ loader runs there); without workers, on the page.

import { readModel, type ModelData } from './obj-read';

export type ModelReader = { read(url: string): Promise<ModelData>; close(): void };

export function modelReader(): ModelReader {
  let worker: Worker | null = null;
  try {
    worker = new Worker(new URL('./model-worker.ts', import.meta.url), { type: 'module' });
  } catch {
    worker = null;
  }
  let next = 0;
  const pending = new Map<number, { url: string; resolve: (d: ModelData) => void; reject: (e: Error) => void }>();
  const controller = new AbortController();

  const onPage = (url: string) => readModel(url, controller.signal);

  if (worker) {
    worker.onmessage = (event: MessageEvent<{ id: number; data: ModelData; failed: boolean }>) => {
      const p = pending.get(event.data.id);
      if (!p) return;
      pending.delete(event.data.id);
      if (event.data.failed) p.reject(new Error('model not read'));
      else p.resolve(event.data.data);
    };
    // A worker that cannot start (or dies) hands what is left to the page.
    worker.onerror = (event) => {
      event.preventDefault?.();
      worker?.terminate();
      worker = null;
      for (const [id, p] of pending) {
        pending.delete(id);
        onPage(p.url).then(p.resolve, p.reject);
      }
    };
  }

  return {
    read(url: string): Promise<ModelData> {
      const absolute = new URL(url, location.href).href;
      if (!worker) return onPage(absolute);
      const id = ++next;
      return new Promise((resolve, reject) => {
        pending.set(id, { url: absolute, resolve, reject });
        worker!.postMessage({ id, url: absolute });
      });
    },
    close() {
      controller.abort();
      worker?.terminate();
      worker = null;
      pending.clear();
    },
  };
}

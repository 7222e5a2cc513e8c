import { Worker } from 'node:worker_threads';

/** Answers computed aside: large reads whose time the server's thread cannot spare. */
export type AsideTask = 'users:directory';

/** An answer's JSON text, and the same gzipped for the clients that accept it (browsers all do). */
export interface AsideAnswer {
  json: string;
  gzip: Buffer;
}

/**
 * A worker thread with a read-only connection of its own that computes large answers (the player
 * directory reads and encodes every member: about 45 ms for 5,000), so that no request and no
 * realtime event waits for them. Each answer also comes gzipped (1.5 MB of directory are about a
 * tenth of that on the wire). Started on the first task.
 */
export class AsideReader {
  private worker: Worker | null = null;
  private nextId = 1;
  private waiting = new Map<number, { ok: (answer: AsideAnswer) => void; fail: (e: Error) => void }>();

  constructor(private dataDir: string) {}

  run(task: AsideTask): Promise<AsideAnswer> {
    const worker = (this.worker ??= this.start());
    const id = this.nextId++;
    return new Promise((ok, fail) => {
      this.waiting.set(id, { ok, fail });
      worker.postMessage({ id, task });
    });
  }

  private start(): Worker {
    const worker = new Worker(new URL('./aside-worker.mjs', import.meta.url), { workerData: { dataDir: this.dataDir } });
    worker.unref();
    worker.on('message', ({ id, json, gzip, error }: { id: number; json?: string; gzip?: Uint8Array; error?: string }) => {
      const w = this.waiting.get(id);
      this.waiting.delete(id);
      if (error !== undefined) w?.fail(new Error(error));
      // The bytes arrive as a plain Uint8Array: seen as a Buffer without a copy.
      else w?.ok({ json: json!, gzip: Buffer.from(gzip!.buffer, gzip!.byteOffset, gzip!.byteLength) });
    });
    // A worker that fails is replaced by the next task; what waited on it fails now.
    const lost = (e: Error) => {
      if (this.worker === worker) this.worker = null;
      for (const w of this.waiting.values()) w.fail(e);
      this.waiting.clear();
    };
    worker.on('error', lost);
    worker.on('exit', (code) => lost(new Error(`Hintergrund-Leser beendet (${code})`)));
    return worker;
  }

  async close(): Promise<void> {
    const worker = this.worker;
    this.worker = null;
    if (worker) await worker.terminate();
  }
}

// Reading files off the page's thread, for everything the map reads (the height map's channel, the
// region masks, the landmark models): one request and answer format, and one fall-back to the
// page where a worker cannot start or dies. Reads run one at a time in the order they were asked
// for, in the worker and on the page alike, so that at most one large file is decoded at once.

/** A read the page asks of a worker. */
export type ReadRequest<A> = { id: number; arg: A };
/** The worker's answer: the value, or that the read failed. */
export type ReadReply<R> = { id: number; ok: true; value: R } | { id: number; ok: false };

type WorkerScope<A, R> = {
  onmessage: ((event: MessageEvent<ReadRequest<A>>) => void) | null;
  postMessage(message: ReadReply<R>, transfer: ArrayBuffer[]): void;
};

/**
 * The worker's side: answers every request with `read`, moving the buffers that `transfers`
 * names instead of copying them.
 */
export function serveReads<A, R>(read: (arg: A) => Promise<R>, transfers: (value: R) => ArrayBuffer[]): void {
  const scope = self as unknown as WorkerScope<A, R>;
  let queue = Promise.resolve();
  scope.onmessage = (event) => {
    const { id, arg } = event.data;
    queue = queue.then(async () => {
      let value: R;
      try {
        value = await read(arg);
      } catch {
        scope.postMessage({ id, ok: false }, []);
        return;
      }
      scope.postMessage({ id, ok: true, value }, transfers(value));
    });
  };
}

export type Reader<A, R> = {
  read(arg: A): Promise<R>;
  /** Ends the worker; reads still open reject with an AbortError. */
  close(): void;
};

export type ReaderOptions = {
  /**
   * A read the worker failed is tried again on the page (for reads that need what a worker may
   * lack, such as an off-screen 2D canvas).
   */
  retryOnPage?: boolean;
};

type Pending<A, R> = { arg: A; resolve: (value: R) => void; reject: (error: unknown) => void };

function aborted(): DOMException {
  return new DOMException('aborted', 'AbortError');
}

/**
 * The page's side. `start` makes the worker (each caller names its worker file itself, so that
 * the bundler finds it); `onPage` is the same read on the page.
 */
export function workerReader<A, R>(start: () => Worker, onPage: (arg: A, signal: AbortSignal) => Promise<R>, options: ReaderOptions = {}): Reader<A, R> {
  const controller = new AbortController();
  const pending = new Map<number, Pending<A, R>>();
  let next = 0;
  let closed = false;
  let pageQueue: Promise<unknown> = Promise.resolve();

  const readOnPage = (p: Pending<A, R>) => {
    pageQueue = pageQueue.then(() => {
      if (closed) return p.reject(aborted());
      return onPage(p.arg, controller.signal).then(p.resolve, p.reject);
    });
  };

  let worker: Worker | null = null;
  try {
    worker = start();
  } catch {
    worker = null;
  }
  if (worker) {
    worker.onmessage = (event: MessageEvent<ReadReply<R>>) => {
      const p = pending.get(event.data.id);
      if (!p) return;
      pending.delete(event.data.id);
      if (event.data.ok) p.resolve(event.data.value);
      else if (options.retryOnPage) readOnPage(p);
      else p.reject(new Error('not read'));
    };
    // A worker that cannot start (or dies) leaves what is open, and every later read, to the page.
    worker.onerror = (event) => {
      event.preventDefault?.();
      worker?.terminate();
      worker = null;
      const open = [...pending.values()];
      pending.clear();
      for (const p of open) readOnPage(p);
    };
  }

  return {
    read(arg: A): Promise<R> {
      if (closed) return Promise.reject(aborted());
      return new Promise<R>((resolve, reject) => {
        const p = { arg, resolve, reject };
        if (!worker) return readOnPage(p);
        const id = ++next;
        pending.set(id, p);
        worker.postMessage({ id, arg } satisfies ReadRequest<A>);
      });
    },
    close() {
      if (closed) return;
      closed = true;
      controller.abort();
      worker?.terminate();
      worker = null;
      for (const p of pending.values()) p.reject(aborted());
      pending.clear();
    },
  };
}

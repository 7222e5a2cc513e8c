// Timers, polls and listeners bound to a component's life. Everything started through a lifetime
// stops when it ends, and anything a late mount step tries to start after the end never starts:
// an async mount that resumes after the component is gone must not leave a poll behind.

import { onDestroy } from 'svelte';
import { pacedTimer, type AwayPace } from './attention';

export type Poll = {
  /** Runs the task now unless a run is still going (then the running one counts). */
  runNow(): Promise<void>;
  stop(): void;
};

export type Lifetime = {
  readonly alive: boolean;
  /**
   * Runs `task` every `ms` milliseconds. A run that is still going when the next one is due is not
   * overlapped: that turn is skipped. Errors of the task are swallowed (background work). With
   * `away`, the task runs at that pace while nobody looks at the window and catches up as soon as
   * somebody does (see `pacedTimer`).
   */
  every(ms: number, task: () => unknown, options?: { immediate?: boolean; away?: AwayPace }): Poll;
  /** Runs `task` once after `ms` milliseconds; returns the cancel. */
  after(ms: number, task: () => unknown): () => void;
  /** Registers a clean-up; after the end it runs at once. */
  add(cleanup: () => void): void;
  /** Ends the lifetime: stops every timer and runs every clean-up once. */
  end(): void;
};

const noopPoll: Poll = { runNow: async () => {}, stop: () => {} };

function plainInterval(ms: number, tick: () => void): { stop(): void } {
  const id = setInterval(tick, ms);
  return { stop: () => clearInterval(id) };
}

export function createLifetime(): Lifetime {
  let alive = true;
  const cleanups = new Set<() => void>();

  function add(cleanup: () => void) {
    if (!alive) {
      cleanup();
      return;
    }
    cleanups.add(cleanup);
  }

  function every(ms: number, task: () => unknown, options: { immediate?: boolean; away?: AwayPace } = {}): Poll {
    if (!alive) return noopPoll;
    let running: Promise<void> | null = null;
    let stopped = false;
    const run = (): Promise<void> => {
      if (stopped) return Promise.resolve();
      if (running) return running;
      running = (async () => {
        try {
          await task();
        } catch {
          // Background work keeps its last data; the next turn tries again.
        } finally {
          running = null;
        }
      })();
      return running;
    };
    const timer = options.away ? pacedTimer(ms, options.away, () => void run()) : plainInterval(ms, () => void run());
    const stop = () => {
      stopped = true;
      timer.stop();
      cleanups.delete(stop);
    };
    cleanups.add(stop);
    if (options.immediate) void run();
    return { runNow: run, stop };
  }

  function after(ms: number, task: () => unknown): () => void {
    if (!alive) return () => {};
    const cancel = () => {
      clearTimeout(id);
      cleanups.delete(cancel);
    };
    const id = setTimeout(() => {
      cleanups.delete(cancel);
      try {
        const result = task();
        if (result instanceof Promise) result.catch(() => {});
      } catch {
        // Same as a poll: a failed one-off task changes nothing.
      }
    }, ms);
    cleanups.add(cancel);
    return cancel;
  }

  function end() {
    if (!alive) return;
    alive = false;
    for (const cleanup of [...cleanups]) {
      try {
        cleanup();
      } catch {
        // One failing clean-up must not keep the others from running.
      }
    }
    cleanups.clear();
  }

  return {
    get alive() {
      return alive;
    },
    every,
    after,
    add,
    end,
  };
}

/** A lifetime that ends when the calling component is destroyed (call during component set-up). */
export function useLifetime(): Lifetime {
  const lifetime = createLifetime();
  onDestroy(() => lifetime.end());
  return lifetime;
}

// Whether the community server answers: a health check at start and every 15 s.

import { writable } from 'svelte/store';
import { apiFetch } from './api';

const INTERVAL_MS = 15_000;
const TIMEOUT_MS = 5_000;

function createConnection() {
  const state = writable(true);
  let timer: ReturnType<typeof setInterval> | null = null;

  async function check(): Promise<boolean> {
    let ok = false;
    try {
      const res = await apiFetch('/health', { timeoutMs: TIMEOUT_MS, anonymous: true });
      ok = res.ok;
    } catch {
      ok = false;
    }
    state.set(ok);
    return ok;
  }

  function start(): void {
    stop();
    void check();
    timer = setInterval(() => void check(), INTERVAL_MS);
  }

  function stop(): void {
    if (timer !== null) clearInterval(timer);
    timer = null;
  }

  return { subscribe: state.subscribe, start, stop, check };
}

export const connection = createConnection();

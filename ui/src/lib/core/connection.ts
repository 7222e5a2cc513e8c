// Whether the community server answers: a health check at start and every 15 s while the window
// is looked at.

import { writable } from 'svelte/store';
import { apiFetch } from './api';
import { pacedTimer, type AwayPace, type PacedTimer } from './attention';

const INTERVAL_MS = 15_000;
const TIMEOUT_MS = 5_000;
// The offline banner is all it feeds: behind the game's window a minute is soon enough, and a
// window that is not shown needs no check until it is shown again (then one runs at once).
const AWAY: AwayPace = { unfocused: 60_000, hidden: null };

function createConnection() {
  const state = writable(true);
  let timer: PacedTimer | null = null;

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
    timer = pacedTimer(INTERVAL_MS, AWAY, () => void check());
  }

  function stop(): void {
    timer?.stop();
    timer = null;
  }

  return { subscribe: state.subscribe, start, stop, check };
}

export const connection = createConnection();

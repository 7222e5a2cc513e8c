// Who is in a game right now, keyed by discord_id, with the static-data version for champion
// images. Loaded when the realtime channel connects and kept current by its "game:update" events.

import { writable } from 'svelte/store';
import { apiFetch } from './api';
import { buildConfig } from './build-config';

export const DEFAULT_DD_VERSION = '14.24.1';

export type LiveGame = {
  champion_id: number | string | null;
  champion_name: string;
  queue_id: number | string | null;
  queue_name: string;
  /** Start time in epoch milliseconds. */
  game_start: number;
  game_id: number | string | null;
  dd_version: string;
};

export type GameUpdate = { discord_id: string; in_game: boolean } & Partial<LiveGame>;

export type LiveGameState = { games: ReadonlyMap<string, LiveGame>; dd_version: string };

const isText = (v: unknown): v is string => typeof v === 'string';
const idOrNull = (v: unknown): number | string | null => (typeof v === 'number' || typeof v === 'string' ? v : null);

/** A server record as a LiveGame, or null when it lacks what a row needs (a champion and a start). */
export function toLiveGame(raw: unknown, fallbackVersion: string): LiveGame | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  const start = typeof r.game_start === 'number' ? r.game_start : typeof r.game_start === 'string' ? Number(r.game_start) : NaN;
  if (!isText(r.champion_name) || !Number.isFinite(start)) return null;
  return {
    champion_id: idOrNull(r.champion_id),
    champion_name: r.champion_name,
    queue_id: idOrNull(r.queue_id),
    queue_name: isText(r.queue_name) ? r.queue_name : '',
    game_start: start,
    game_id: idOrNull(r.game_id),
    dd_version: isText(r.dd_version) && r.dd_version ? r.dd_version : fallbackVersion,
  };
}

/** The store after one "game:update": add or replace while in game, remove otherwise. */
export function withGameUpdate(state: LiveGameState, update: GameUpdate): LiveGameState {
  if (update.in_game) {
    const game = toLiveGame(update, state.dd_version);
    if (!game) return state;
    const games = new Map(state.games);
    games.set(update.discord_id, game);
    return { ...state, games };
  }
  if (!state.games.has(update.discord_id)) return state;
  const games = new Map(state.games);
  games.delete(update.discord_id);
  return { ...state, games };
}

/** GET /live-games as a store value, or null when the answer is unusable. */
export function liveGamesFromBody(body: unknown): LiveGameState | null {
  if (!body || typeof body !== 'object' || Array.isArray(body)) return null;
  const b = body as Record<string, unknown>;
  const version = isText(b.dd_version) && b.dd_version ? b.dd_version : DEFAULT_DD_VERSION;
  const games = new Map<string, LiveGame>();
  if (b.games && typeof b.games === 'object' && !Array.isArray(b.games)) {
    for (const [id, raw] of Object.entries(b.games as Record<string, unknown>)) {
      const game = toLiveGame(raw, version);
      if (game) games.set(id, game);
    }
  } else if (b.games !== undefined) {
    return null;
  }
  return { games, dd_version: version };
}

function createLiveGameStore() {
  let current: LiveGameState = { games: new Map(), dd_version: DEFAULT_DD_VERSION };
  const store = writable<LiveGameState>(current);
  const publish = (next: LiveGameState) => {
    if (next === current) return;
    current = next;
    store.set(next);
  };
  return {
    subscribe: store.subscribe,
    /** Replaces the store with the server's list; any failure leaves it as it was. */
    async init(): Promise<void> {
      try {
        const res = await apiFetch('/live-games', { anonymous: true });
        if (!res.ok) return;
        const next = liveGamesFromBody(await res.json());
        if (next) publish(next);
      } catch {
        // The next connect tries again.
      }
    },
    handleUpdate(update: GameUpdate) {
      publish(withGameUpdate(current, update));
    },
    reset() {
      publish({ games: new Map(), dd_version: DEFAULT_DD_VERSION });
    },
  };
}

export const liveGameStore = createLiveGameStore();

/** Champion image of the static-data service. */
export function championImageUrl(championName: string, ddVersion: string = DEFAULT_DD_VERSION): string {
  return `${buildConfig.ddragonOrigin}/cdn/${encodeURIComponent(ddVersion)}/img/champion/${encodeURIComponent(championName)}.png`;
}

/** onerror of champion images: a failed image is hidden, never shown broken. */
export function hideBrokenImage(event: Event): void {
  const img = event.currentTarget as HTMLImageElement | null;
  if (img) img.style.visibility = 'hidden';
}

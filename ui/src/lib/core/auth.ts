// The signed-in user. `loading` stays true until the first session check has ended.

import { writable, type Readable } from 'svelte/store';
import { apiFetch } from './api';
import { clearToken } from './token';

export type SessionUser = {
  discord_id: string;
  username: string;
  avatar: string | null;
  faction_slug: string | null;
  riot_summoner_name: string | null;
};

export type AuthState = { user: SessionUser | null; loading: boolean };

const ME_TIMEOUT_MS = 10_000;

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/**
 * The user fields the shell reads, or null when the answer is not a user record. A proxy's `{}` or
 * an array must never reach the title bar as a signed-in user.
 */
export function sessionUserFrom(body: unknown): SessionUser | null {
  if (!body || typeof body !== 'object' || Array.isArray(body)) return null;
  const record = body as Record<string, unknown>;
  if (typeof record.discord_id !== 'string' || !record.discord_id) return null;
  if (typeof record.username !== 'string') return null;
  return {
    ...record,
    discord_id: record.discord_id,
    username: record.username,
    avatar: textOrNull(record.avatar),
    faction_slug: textOrNull(record.faction_slug),
    riot_summoner_name: textOrNull(record.riot_summoner_name),
  };
}

async function readSession(): Promise<SessionUser | null> {
  try {
    const res = await apiFetch('/auth/me', { timeoutMs: ME_TIMEOUT_MS });
    if (!res.ok) return null;
    return sessionUserFrom(await res.json());
  } catch {
    return null;
  }
}

function createAuth() {
  const state = writable<AuthState>({ user: null, loading: true });
  // Session checks and sign-outs overlap (a slow start-up check, a deep link, a logout): only the
  // newest one may decide the state. Older ones hand over to it when they finish.
  let newest = 0;
  let newestDone: Promise<SessionUser | null> = Promise.resolve(null);

  function settleInOrder(work: (isNewest: () => boolean) => Promise<SessionUser | null>): Promise<SessionUser | null> {
    const ticket = ++newest;
    const isNewest = () => ticket === newest;
    const done: Promise<SessionUser | null> = work(isNewest).then((user) => {
      if (ticket !== newest) return newestDone;
      state.set({ user, loading: false });
      return user;
    });
    newestDone = done;
    return done;
  }

  /** Reads the session; resolves with the user that the newest check or sign-out settled on. */
  function init(): Promise<SessionUser | null> {
    return settleInOrder(readSession);
  }

  function logout(): Promise<void> {
    return settleInOrder(async (isNewest) => {
      try {
        await apiFetch('/auth/logout', { method: 'POST' });
      } catch {
        // Signing out locally works without the server.
      }
      // A sign-in that arrived meanwhile (a deep link) has stored a token of its own: keep that one.
      if (isNewest()) clearToken();
      return null;
    }).then(() => undefined);
  }

  return { subscribe: state.subscribe, init, logout } satisfies Readable<AuthState> & Record<string, unknown>;
}

export const auth = createAuth();

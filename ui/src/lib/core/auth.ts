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

function createAuth() {
  const state = writable<AuthState>({ user: null, loading: true });
  // Counts session checks and sign-outs: only the newest decides the state. A check that started
  // before a token arrived (a deep link at start-up) must not sign the user out when its answer
  // comes last.
  let generation = 0;

  async function init(): Promise<SessionUser | null> {
    const mine = ++generation;
    let user: SessionUser | null = null;
    try {
      const res = await apiFetch('/auth/me', { timeoutMs: ME_TIMEOUT_MS });
      if (res.ok) {
        const body = await res.json();
        if (body && typeof body === 'object') user = body as SessionUser;
      }
    } catch {
      user = null;
    }
    if (mine === generation) state.set({ user, loading: false });
    return user;
  }

  async function logout(): Promise<void> {
    generation++;
    try {
      await apiFetch('/auth/logout', { method: 'POST' });
    } catch {
      // Signing out locally works without the server.
    }
    clearToken();
    state.set({ user: null, loading: false });
  }

  return { subscribe: state.subscribe, init, logout } satisfies Readable<AuthState> & Record<string, unknown>;
}

export const auth = createAuth();

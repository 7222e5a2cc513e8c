// The social endpoints: friends, incoming requests, player search and the request actions. The
// panel, the chat overlay and the community pages all use these; failures are silent (null/false)
// and the caller keeps what it shows.

import { apiFetch, apiLoad } from './api';
import { mapRecords, text } from './json';

export type FriendEntry = {
  discord_id: string;
  discord_username: string;
  discord_avatar: string | null;
  last_seen: string | null;
  last_message: string | null;
  unread: number;
};

export type FriendRequest = { discord_id: string; discord_username: string; discord_avatar: string | null };

export type PlayerSearchResult = FriendRequest & { faction_slug: string | null };

function player(raw: Record<string, unknown>): FriendRequest | null {
  if (typeof raw.discord_id !== 'string' || !raw.discord_id) return null;
  return {
    discord_id: raw.discord_id,
    discord_username: text(raw.discord_username, raw.discord_id),
    discord_avatar: text(raw.discord_avatar, null),
  };
}

export function toFriends(body: unknown): FriendEntry[] | null {
  return mapRecords(
    body,
    (raw) => {
      const base = player(raw);
      if (!base) return null;
      const unread = typeof raw.unread === 'number' && Number.isFinite(raw.unread) && raw.unread > 0 ? Math.floor(raw.unread) : 0;
      return { ...base, last_seen: text(raw.last_seen, null), last_message: text(raw.last_message, null), unread };
    },
    null,
  );
}

export function toRequests(body: unknown): FriendRequest[] | null {
  return mapRecords(body, player, null);
}

export function toSearchResults(body: unknown): PlayerSearchResult[] | null {
  return mapRecords(
    body,
    (raw) => {
      const base = player(raw);
      return base ? { ...base, faction_slug: text(raw.faction_slug, null) } : null;
    },
    null,
  );
}

export async function loadFriends(): Promise<FriendEntry[] | null> {
  return toFriends(await apiLoad<unknown>('/social/friends'));
}

export async function loadRequests(): Promise<FriendRequest[] | null> {
  return toRequests(await apiLoad<unknown>('/social/requests'));
}

export async function searchPlayers(query: string): Promise<PlayerSearchResult[] | null> {
  return toSearchResults(await apiLoad<unknown>(`/social/search?q=${encodeURIComponent(query)}`));
}

async function ok(path: string, method: string): Promise<boolean> {
  try {
    return (await apiFetch(path, { method })).ok;
  } catch {
    return false;
  }
}

/** True when the server took the request. */
export function sendFriendRequest(discordId: string): Promise<boolean> {
  return ok(`/social/add/${encodeURIComponent(discordId)}`, 'POST');
}

export function acceptFriendRequest(discordId: string): Promise<boolean> {
  return ok(`/social/accept/${encodeURIComponent(discordId)}`, 'POST');
}

/**
 * Declines a request or ends a friendship. True once the server answered, whatever the status;
 * false when no answer came, so that the row stays.
 */
export async function removeFriend(discordId: string): Promise<boolean> {
  try {
    await apiFetch(`/social/remove/${encodeURIComponent(discordId)}`, { method: 'DELETE' });
    return true;
  } catch {
    return false;
  }
}

/** Sum of unread messages over the friends list. */
export function unreadTotal(friends: readonly Pick<FriendEntry, 'unread'>[]): number {
  return friends.reduce((sum, f) => sum + (f.unread || 0), 0);
}

// The friends section's rules: the order of the list, the line under each name, and the unread
// counts of direct messages, which also come from players who are not friends.

import { formatAgo, parseTime } from '$lib/core/format';
import { isAway, isOnline, type PresenceMap } from '$lib/core/presence';
import { unreadTotal, type FriendEntry } from '$lib/core/social';
import { presenceTone, type PresenceTone } from './members';

const LAST_MESSAGE_LENGTH = 24;

function rank(presence: PresenceMap, id: string): number {
  if (!isOnline(presence, id)) return 2;
  return isAway(presence, id) ? 1 : 0;
}

/**
 * Online (not away) first, then away, then offline; offline friends by the latest `last_seen`,
 * never seen last. Otherwise the server's order stays.
 */
export function orderFriends(friends: readonly FriendEntry[], presence: PresenceMap): FriendEntry[] {
  const seen = (f: FriendEntry) => parseTime(f.last_seen) ?? -Infinity;
  return [...friends].sort((a, b) => {
    const ra = rank(presence, a.discord_id);
    const rb = rank(presence, b.discord_id);
    if (ra !== rb) return ra - rb;
    if (ra !== 2) return 0;
    const sa = seen(a);
    const sb = seen(b);
    return sa === sb ? 0 : sb > sa ? 1 : -1;
  });
}

/** The first characters of a text (whole characters, never half an emoji), "…" when cut. */
export function preview(textValue: string, length: number): string {
  const chars = Array.from(textValue);
  return chars.length > length ? chars.slice(0, length).join('') + '…' : textValue;
}

export type StatusLine = { text: string; tone: 'away' | 'online' | 'dim' };

/** The line under a friend's name; the first rule that matches wins. */
export function friendStatusLine(friend: FriendEntry, presence: PresenceMap, nowMs: number): StatusLine {
  if (isAway(presence, friend.discord_id)) return { text: 'Abwesend', tone: 'away' };
  if (isOnline(presence, friend.discord_id)) return { text: 'Online', tone: 'online' };
  if (friend.last_message) return { text: preview(friend.last_message, LAST_MESSAGE_LENGTH), tone: 'dim' };
  const ago = friend.last_seen ? formatAgo(friend.last_seen, nowMs) : null;
  return { text: ago ?? 'Noch nie online', tone: 'dim' };
}

export type FriendRow = { friend: FriendEntry; tone: PresenceTone; line: StatusLine };

/** The friend rows in the friend order; unchanged rows keep their identity (see memberRows). */
export function friendRows(friends: readonly FriendEntry[], presence: PresenceMap, nowMs: number, cache: Map<string, FriendRow>): FriendRow[] {
  const rows = orderFriends(friends, presence).map((friend) => {
    const tone = presenceTone(presence, friend.discord_id);
    const line = friendStatusLine(friend, presence, nowMs);
    const cached = cache.get(friend.discord_id);
    if (cached && cached.friend === friend && cached.tone === tone && cached.line.text === line.text && cached.line.tone === line.tone) return cached;
    const row = { friend, tone, line };
    cache.set(friend.discord_id, row);
    return row;
  });
  // Players who left the list do not stay in the cache forever.
  if (cache.size > rows.length * 2) {
    const ids = new Set(friends.map((p) => p.discord_id));
    for (const id of [...cache.keys()]) if (!ids.has(id)) cache.delete(id);
  }
  return rows;
}

/**
 * Unread direct messages: friends carry theirs in the list; senders who are not friends are kept
 * beside it, so that their messages count in the total too.
 */
export type Unread = { friends: FriendEntry[]; others: ReadonlyMap<string, number> };

/** "dm:new": the sender's count becomes the one the server sent. */
export function withDmNotice(state: Unread, from: string, unread: number): Unread {
  if (state.friends.some((f) => f.discord_id === from)) {
    return { ...state, friends: state.friends.map((f) => (f.discord_id === from ? { ...f, unread } : f)) };
  }
  const others = new Map(state.others);
  if (unread > 0) others.set(from, unread);
  else others.delete(from);
  return { ...state, others };
}

/** Opening the direct conversation reads it. */
export function withConversationRead(state: Unread, id: string): Unread {
  const friends = state.friends.some((f) => f.discord_id === id && f.unread)
    ? state.friends.map((f) => (f.discord_id === id ? { ...f, unread: 0 } : f))
    : state.friends;
  if (!state.others.has(id)) return friends === state.friends ? state : { ...state, friends };
  const others = new Map(state.others);
  others.delete(id);
  return { friends, others };
}

/** A reloaded friends list brings the server's counts; a new friend's count now lives in the list. */
export function withFriends(state: Unread, friends: FriendEntry[]): Unread {
  const ids = new Set(friends.map((f) => f.discord_id));
  const others = [...state.others.keys()].some((id) => ids.has(id)) ? new Map([...state.others].filter(([id]) => !ids.has(id))) : state.others;
  return { friends, others };
}

export function totalUnread(state: Unread): number {
  let total = unreadTotal(state.friends);
  for (const n of state.others.values()) total += n;
  return total;
}

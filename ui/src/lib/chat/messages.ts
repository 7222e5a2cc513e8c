// Chat and direct messages as the server sends them, checked and brought into one shape, and the
// rules for merging fetched messages into what is shown.

import { parseTime } from '$lib/core/format';
import { isObject, isText } from '$lib/core/json';

/** A faction chat message; direct messages are converted into this shape so one renderer serves both. */
export type ChatMessage = {
  _id: string;
  /** Sender id; "system" marks a system message. */
  discord_id: string;
  discord_username: string;
  discord_avatar: string | null;
  content: string;
  /** Kept exactly as the server sent it: it goes back as the `since` mark. */
  created_at: string;
  /** Frame colour of a system message. */
  faction_color?: string;
};

/** A direct message as the server sends it. */
export type DirectMessage = {
  _id: string;
  sender_id: string;
  sender_username: string;
  sender_avatar: string | null;
  content: string;
  created_at: string;
};

export type MessageKind = 'faction' | 'dm';

/** How many messages a conversation keeps; older ones fall off the top. */
export const MESSAGE_CAP = 150;
export const SYSTEM_SENDER = 'system';
export const SYSTEM_COLOR = '#ef4444';

function id(v: unknown): string | null {
  if (isText(v) && v) return v;
  if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  return null;
}

/** Only plain hex colours reach a style; anything else gets the fallback. */
export function safeColor(value: unknown, fallback: string): string {
  return isText(value) && /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(value) ? value : fallback;
}

/** A faction chat message, or null when a field is missing or its time does not parse. */
export function toChatMessage(raw: unknown): ChatMessage | null {
  if (!isObject(raw)) return null;
  const _id = id(raw._id);
  const sender = id(raw.discord_id);
  const { discord_username, content, created_at } = raw;
  if (!_id || !sender || !isText(discord_username) || !isText(content) || !isText(created_at)) return null;
  if (parseTime(created_at) === null) return null;
  const message: ChatMessage = {
    _id,
    discord_id: sender,
    discord_username,
    discord_avatar: isText(raw.discord_avatar) ? raw.discord_avatar : null,
    content,
    created_at,
  };
  if (sender === SYSTEM_SENDER) message.faction_color = safeColor(raw.faction_color, SYSTEM_COLOR);
  return message;
}

/** A direct message turned into the chat shape (sender fields copied over). */
export function fromDirectMessage(raw: unknown): ChatMessage | null {
  if (!isObject(raw)) return null;
  return toChatMessage({
    _id: raw._id,
    discord_id: raw.sender_id,
    discord_username: raw.sender_username,
    discord_avatar: raw.sender_avatar ?? null,
    content: raw.content,
    created_at: raw.created_at,
  });
}

/** One message of either kind, or null. */
export function toMessage(raw: unknown, kind: MessageKind): ChatMessage | null {
  return kind === 'dm' ? fromDirectMessage(raw) : toChatMessage(raw);
}

/**
 * A server answer as a list of messages in the server's order; null when the answer is not a list.
 * Entries that are not complete messages are left out.
 */
export function toMessages(body: unknown, kind: MessageKind): ChatMessage[] | null {
  if (!Array.isArray(body)) return null;
  const out: ChatMessage[] = [];
  for (const raw of body) {
    const message = toMessage(raw, kind);
    if (message) out.push(message);
  }
  return out;
}

const timeOf = (m: ChatMessage) => parseTime(m.created_at) ?? 0;

/**
 * Appends fetched messages to the shown list: messages already shown (same `_id`) are dropped, the
 * result stays in time order and keeps only the newest `cap`. Returns the same list when nothing new
 * arrived, so that nothing re-renders.
 */
export function mergeMessages(shown: readonly ChatMessage[], incoming: readonly ChatMessage[], cap = MESSAGE_CAP): readonly ChatMessage[] {
  const seen = new Set(shown.map((m) => m._id));
  const fresh: ChatMessage[] = [];
  for (const m of incoming) {
    if (seen.has(m._id)) continue;
    seen.add(m._id);
    fresh.push(m);
  }
  if (fresh.length === 0 && shown.length <= cap) return shown;
  let next = shown.concat(fresh);
  // A poll that crosses an own send can bring older messages after the own one; keep time order
  // (the sort is stable, so equal times keep the server's order).
  for (let i = 1; i < next.length; i++) {
    if (timeOf(next[i]) < timeOf(next[i - 1])) {
      next = next.slice().sort((a, b) => timeOf(a) - timeOf(b));
      break;
    }
  }
  return next.length > cap ? next.slice(next.length - cap) : next;
}

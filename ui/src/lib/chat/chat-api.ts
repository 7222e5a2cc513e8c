// The chat's server calls: conversations, sending, and the faction record the overlay shows.

import { apiAction, apiLoad } from '$lib/core/api';
import type { MessageKind } from './messages';
import { safeColor } from './messages';
import type { ChatTransport } from './session.svelte';
import { DEFAULT_FACTION_COLOR } from '$lib/core/faction-color';

export const SEND_FALLBACK = 'Die Nachricht konnte nicht gesendet werden.';

function conversationPath(kind: MessageKind, id: string): string {
  return `${kind === 'dm' ? '/dm' : '/chat'}/${encodeURIComponent(id)}`;
}

export const chatTransport: ChatTransport = {
  load(kind, id, since) {
    const query = since ? `?since=${encodeURIComponent(since)}` : '';
    return apiLoad<unknown>(conversationPath(kind, id) + query);
  },
  send(kind, id, content) {
    return apiAction<unknown>(conversationPath(kind, id), { method: 'POST', body: { content } }, SEND_FALLBACK);
  },
};

/** What the overlay shows of the user's faction. */
export type ChatFaction = { slug: string; name: string; color: string; emoji: string };

export function toChatFaction(body: unknown, slug: string): ChatFaction | null {
  if (!body || typeof body !== 'object' || Array.isArray(body)) return null;
  const raw = body as Record<string, unknown>;
  if (typeof raw.name !== 'string' || !raw.name) return null;
  return {
    slug: typeof raw.slug === 'string' && raw.slug ? raw.slug : slug,
    name: raw.name,
    color: safeColor(raw.color, DEFAULT_FACTION_COLOR),
    emoji: typeof raw.emoji === 'string' ? raw.emoji : '',
  };
}

export async function loadChatFaction(slug: string): Promise<ChatFaction | null> {
  return toChatFaction(await apiLoad<unknown>(`/factions/${encodeURIComponent(slug)}`), slug);
}

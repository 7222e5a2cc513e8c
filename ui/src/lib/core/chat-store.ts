// Which conversation the chat overlay shows and whether it is open. Any place may open a
// conversation (panel rows, menus, pages); the overlay reads it.

import { writable } from 'svelte/store';

/** "faction:{slug}" or "dm:{discord_id}" */
export type ConversationId = `faction:${string}` | `dm:${string}`;
export type DmMeta = { username: string; avatar: string | null };

export type ChatState = {
  overlayOpen: boolean;
  activeConv: ConversationId | null;
  /** Names and avatars remembered from where a direct conversation was opened. */
  dmMeta: ReadonlyMap<string, DmMeta>;
};

export function parseConversation(conv: string | null): { kind: 'faction' | 'dm'; id: string } | null {
  if (!conv) return null;
  const colon = conv.indexOf(':');
  const kind = conv.slice(0, colon);
  const id = conv.slice(colon + 1);
  if ((kind !== 'faction' && kind !== 'dm') || !id) return null;
  return { kind, id };
}

function createChatStore() {
  let current: ChatState = { overlayOpen: false, activeConv: null, dmMeta: new Map() };
  const store = writable<ChatState>(current);
  const publish = (next: ChatState) => {
    current = next;
    store.set(next);
  };
  return {
    subscribe: store.subscribe,
    openFaction(slug: string) {
      publish({ ...current, overlayOpen: true, activeConv: `faction:${slug}` });
    },
    openDM(discordId: string, username?: string | null, avatar?: string | null) {
      let dmMeta = current.dmMeta;
      if (username) {
        const next = new Map(dmMeta);
        next.set(discordId, { username, avatar: avatar ?? null });
        dmMeta = next;
      }
      publish({ ...current, overlayOpen: true, activeConv: `dm:${discordId}`, dmMeta });
    },
    /** Hides the overlay; the conversation stays and keeps polling. */
    close() {
      publish({ ...current, overlayOpen: false });
    },
    setActive(conv: ConversationId | null) {
      publish({ ...current, activeConv: conv });
    },
    reset() {
      publish({ overlayOpen: false, activeConv: null, dmMeta: new Map() });
    },
  };
}

export const chatStore = createChatStore();

// One open conversation of the chat overlay: its first load, the 3-second poll, the input and
// sending. The overlay keeps one session for its whole life, so a hidden overlay goes on polling.

import { parseConversation, type ConversationId } from '$lib/core/chat-store';
import type { ActionResult } from '$lib/core/api';
import type { Lifetime, Poll } from '$lib/core/lifetime';
import { mergeMessages, toMessage, toMessages, type ChatMessage, type MessageKind } from './messages';

export const POLL_MS = 3000;
export const INPUT_MAX = 500;

export type ChatTransport = {
  /** The conversation's messages (after `since` when given); null when the request failed. */
  load(kind: MessageKind, id: string, since: string | null): Promise<unknown>;
  send(kind: MessageKind, id: string, content: string): Promise<ActionResult<unknown>>;
};

/** Asks the view to scroll to the end: always (`force`), or only when it was near the end. */
export type ScrollRequest = { seq: number; force: boolean };

export class ChatSession {
  conv = $state<ConversationId | null>(null);
  messages = $state.raw<readonly ChatMessage[]>([]);
  input = $state('');
  sending = $state(false);
  /** The line under the input after a failed send. */
  error = $state<string | null>(null);
  scroll = $state.raw<ScrollRequest>({ seq: 0, force: true });

  #lifetime: Lifetime;
  #transport: ChatTransport;
  #mark: string | null = null;
  #poll: Poll | null = null;
  /** Bumped on every switch; answers for an older conversation are dropped. */
  #generation = 0;
  /** Text of a send that failed after the user had already switched away. */
  #unsent = new Map<ConversationId, string>();

  constructor(lifetime: Lifetime, transport: ChatTransport) {
    this.#lifetime = lifetime;
    this.#transport = transport;
    lifetime.add(() => {
      this.#generation++;
      this.#poll?.stop();
    });
  }

  /** The `since` mark of the next poll. */
  get mark(): string | null {
    return this.#mark;
  }

  /** Switches to a conversation: first load, then the poll. The same conversation again does nothing. */
  async open(conv: ConversationId | null): Promise<void> {
    if (conv === this.conv) return;
    this.#poll?.stop();
    this.#poll = null;
    const generation = ++this.#generation;
    this.conv = conv;
    this.messages = [];
    this.#mark = null;
    this.error = null;
    this.input = (conv && this.#unsent.get(conv)) || '';
    if (conv) this.#unsent.delete(conv);

    const target = parseConversation(conv);
    if (!target || !this.#lifetime.alive) return;
    const list = toMessages(await this.#load(target.kind, target.id, null), target.kind);
    if (generation !== this.#generation) return;
    if (list) {
      this.messages = mergeMessages([], list);
      this.#mark = list.length ? list[list.length - 1].created_at : null;
      this.#requestScroll(true);
    }
    // Whatever the first answer was, the conversation is polled from now on.
    this.#poll = this.#lifetime.every(POLL_MS, () => this.#pollOnce(generation, target.kind, target.id));
  }

  /** One poll now (the timer does this every three seconds). */
  pollNow(): Promise<void> {
    return this.#poll?.runNow() ?? Promise.resolve();
  }

  async #pollOnce(generation: number, kind: MessageKind, id: string): Promise<void> {
    const list = toMessages(await this.#load(kind, id, this.#mark), kind);
    if (generation !== this.#generation || !list || list.length === 0) return;
    // The answer holds everything after the old mark up to its last message, shown or not.
    this.#mark = list[list.length - 1].created_at;
    const next = mergeMessages(this.messages, list);
    if (next !== this.messages) {
      this.messages = next;
      this.#requestScroll(false);
    }
  }

  async #load(kind: MessageKind, id: string, since: string | null): Promise<unknown> {
    try {
      return await this.#transport.load(kind, id, since);
    } catch {
      return null;
    }
  }

  /** Called whenever the user edits the input: an old error line no longer applies. */
  edited(): void {
    this.error = null;
  }

  /**
   * Sends the trimmed input once. On success the stored message is shown at once; the poll mark stays
   * where it was, so messages that others wrote meanwhile still arrive with the next poll (the own
   * one is then recognised by its id). On failure the text goes back into the input unless the user
   * has typed something new, and the error line says why.
   */
  async send(): Promise<void> {
    const text = this.input.trim();
    const conv = this.conv;
    const target = parseConversation(conv);
    if (!text || this.sending || !target || !conv) return;
    const generation = this.#generation;
    this.input = '';
    this.error = null;
    this.sending = true;
    let result: ActionResult<unknown>;
    try {
      result = await this.#transport.send(target.kind, target.id, text);
    } catch {
      result = { ok: false, error: 'Verbindungsfehler.' };
    } finally {
      this.sending = false;
    }
    if (!this.#lifetime.alive) return;
    if (generation !== this.#generation) {
      if (!result.ok) this.#unsent.set(conv, text);
      return;
    }
    if (result.ok) {
      const message = toMessage(result.data, target.kind);
      if (message) {
        this.messages = mergeMessages(this.messages, [message]);
        this.#requestScroll(true);
      }
      return;
    }
    if (this.input === '') this.input = text;
    this.error = `Nicht gesendet: ${result.error}`;
  }

  #requestScroll(force: boolean) {
    this.scroll = { seq: this.scroll.seq + 1, force };
  }
}

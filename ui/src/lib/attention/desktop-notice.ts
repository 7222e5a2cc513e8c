// The rules of the desktop notifications: when one may be shown, what it says, which notification
// it replaces, and where a click on it leads. Plain functions; desktop-notifier.ts does the calls.

import type { OwnStatus } from '$lib/core/presence';

/** At most this many characters of a message reach the notification. */
export const PREVIEW_LIMIT = 120;
export const HIDDEN_PREVIEW = 'Neue Nachricht';

export type NoticeGate = {
  /** The "Desktop-Benachrichtigungen" switch. */
  enabled: boolean;
  ownStatus: OwnStatus;
  /** The window has the focus and is not minimised: the user sees the signals of the window itself. */
  windowAttended: boolean;
};

/** Like the sound: nothing while away or invisible; and nothing the window already shows. */
export function mayNotify(gate: NoticeGate): boolean {
  if (!gate.enabled || gate.windowAttended) return false;
  return gate.ownStatus !== 'away' && gate.ownStatus !== 'invisible';
}

/**
 * The start of a message on one line: runs of white space become one space. A longer text is cut
 * after the last whole word that fits and ends with "…", which counts towards the limit; a first
 * word longer than the limit is cut inside it (whole characters, never half an emoji).
 */
export function previewOf(text: string, limit = PREVIEW_LIMIT): string {
  const chars = Array.from(text.replace(/\s+/gu, ' ').trim());
  if (chars.length <= limit) return chars.join('');
  const room = chars.slice(0, limit - 1);
  const endsAtWord = chars[limit - 1] === ' ';
  const lastSpace = room.lastIndexOf(' ');
  const head = endsAtWord || lastSpace <= 0 ? room : room.slice(0, lastSpace);
  return `${head.join('').trimEnd()}…`;
}

export type NoticeText = { title: string; body: string };

/**
 * A direct message's notification. One message shows its start (or "Neue Nachricht" without the
 * preview, or when the text is not known); more unread ones from the same sender show the count.
 */
export function dmNoticeText(senderName: string, unread: number, text: string | null, showPreview: boolean): NoticeText {
  if (unread > 1) return { title: senderName, body: `${unread} neue Nachrichten` };
  const body = showPreview && text && text.trim() ? previewOf(text) : HIDDEN_PREVIEW;
  return { title: senderName, body };
}

export function friendRequestNoticeText(name: string): NoticeText {
  return { title: name, body: `${name} möchte mit dir befreundet sein` };
}

/** One notification per conversation and one per requester: a new one with the same id replaces it. */
export type NoticeTarget = { kind: 'dm'; id: string } | { kind: 'request'; id: string };

export function noticeId(target: NoticeTarget): string {
  return target.kind === 'dm' ? `dm:${target.id}` : `friend-request:${target.id}`;
}

/** What a clicked notification's id leads to; null for anything this client did not make. */
export function parseNoticeId(id: unknown): NoticeTarget | null {
  if (typeof id !== 'string') return null;
  const match = /^(dm|friend-request):([0-9A-Za-z_-]{1,64})$/.exec(id);
  if (!match) return null;
  return { kind: match[1] === 'dm' ? 'dm' : 'request', id: match[2] };
}

const UNKNOWN_SENDER = 'Direktnachricht';

/** The sender's name as the client shows it elsewhere: the friends list, then the chat's remembered names, then the message's. */
export function senderNameOf(
  from: string,
  friends: readonly { discord_id: string; discord_username: string }[],
  dmMeta: ReadonlyMap<string, { username: string }>,
  fromMessage?: string,
): string {
  return friends.find((f) => f.discord_id === from)?.discord_username || dmMeta.get(from)?.username || fromMessage || UNKNOWN_SENDER;
}

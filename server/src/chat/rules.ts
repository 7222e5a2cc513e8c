import { badRequest } from '../lib/errors.ts';
import { refuseControlInText } from '../lib/text.ts';

/** At most this many messages per answer: the newest ones. */
export const CHAT_PAGE = 150;
/** Messages per player, faction chat and direct messages together: a burst of 5, then one a second. */
export const MESSAGE_BURST = 5;
/** A chat message earns Discord activity points at most once per this interval. */
export const ACTIVITY_INTERVAL_MS = 60_000;

/** Parses a `since` mark (a time stamp that the server handed out) into the canonical ISO form. */
export function parseSince(since: string | undefined): string | null {
  if (since === undefined || since === '') return null;
  const t = Date.parse(since);
  if (Number.isNaN(t)) throw badRequest('Ungültiger Zeitstempel in "since".');
  return new Date(t).toISOString();
}

/** The text of a new message as it is stored; throws the German reason when it cannot be sent. */
export function messageText(raw: string): string {
  const content = raw.trim();
  if (!content) throw badRequest('Die Nachricht ist leer.');
  refuseControlInText(content, 'Die Nachricht');
  return content;
}

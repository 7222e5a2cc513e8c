// Small display rules of the chat overlay: system-message emphasis, list previews, presence lines
// and when the message view follows new messages.

import { parseConversation, type DmMeta } from '$lib/core/chat-store';
import { isAway, isOnline, type PresenceMap } from '$lib/core/presence';
import type { FriendEntry } from '$lib/core/social';

export type TextSegment = { text: string; bold: boolean };

/**
 * A system text split into plain and bold parts: every span between a pair of double asterisks is
 * bold. An unpaired "**" stays as written. The parts are shown as text, never as markup.
 */
export function systemSegments(text: string): TextSegment[] {
  const segments: TextSegment[] = [];
  let rest = text;
  while (rest) {
    const open = rest.indexOf('**');
    const close = open < 0 ? -1 : rest.indexOf('**', open + 2);
    if (open < 0 || close < 0) {
      segments.push({ text: rest, bold: false });
      break;
    }
    if (open > 0) segments.push({ text: rest.slice(0, open), bold: false });
    if (close > open + 2) segments.push({ text: rest.slice(open + 2, close), bold: true });
    rest = rest.slice(close + 2);
  }
  return segments;
}

/** The first `limit` characters of a last message, with "…" when it goes on. */
export function messagePreview(text: string, limit = 20): string {
  // By code points, so an emoji is never cut in half.
  const chars = [...text];
  return chars.length > limit ? `${chars.slice(0, limit).join('')}…` : text;
}

export type Presence = 'away' | 'online' | 'offline';

export function presenceOf(map: PresenceMap, id: string | null | undefined): Presence {
  if (isAway(map, id)) return 'away';
  return isOnline(map, id) ? 'online' : 'offline';
}

/** What the pane's header shows; without one the pane asks to pick a conversation. */
export type PaneHeader =
  { kind: 'faction'; name: string; emoji: string; color: string } | { kind: 'dm'; id: string; name: string; avatar: string | null; presence: Presence };

/**
 * The header of a conversation. A faction channel has one only while the faction record is loaded;
 * a direct conversation always has one, named from the friends list, else from what was passed
 * when it was opened, else by the bare id.
 */
export function paneHeader(
  conv: string | null,
  faction: { slug: string; name: string; emoji: string; color: string } | null,
  friends: readonly FriendEntry[],
  dmMeta: ReadonlyMap<string, DmMeta>,
  presence: PresenceMap,
): PaneHeader | null {
  const target = parseConversation(conv);
  if (!target) return null;
  if (target.kind === 'faction') {
    if (!faction || faction.slug !== target.id) return null;
    return { kind: 'faction', name: faction.name, emoji: faction.emoji, color: faction.color };
  }
  const friend = friends.find((f) => f.discord_id === target.id);
  const meta = dmMeta.get(target.id);
  return {
    kind: 'dm',
    id: target.id,
    name: friend?.discord_username ?? meta?.username ?? target.id,
    avatar: friend ? friend.discord_avatar : (meta?.avatar ?? null),
    presence: presenceOf(presence, target.id),
  };
}

export const PRESENCE_TEXT: Record<Presence, string> = { away: 'Abwesend', online: 'Online', offline: 'Offline' };

/** The view follows new messages only while its visible bottom is this close to the end. */
export const NEAR_BOTTOM_PX = 80;

export function isNearBottom(view: { scrollHeight: number; scrollTop: number; clientHeight: number }): boolean {
  return view.scrollHeight - view.scrollTop - view.clientHeight < NEAR_BOTTOM_PX;
}

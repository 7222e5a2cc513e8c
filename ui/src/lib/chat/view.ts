// Small display rules of the chat overlay: system-message emphasis, list previews, presence lines
// and when the message view follows new messages.

import { isAway, isOnline, type PresenceMap } from '$lib/core/presence';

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

export const PRESENCE_TEXT: Record<Presence, string> = { away: 'Abwesend', online: 'Online', offline: 'Offline' };

/** The view follows new messages only while its visible bottom is this close to the end. */
export const NEAR_BOTTOM_PX = 80;

export function isNearBottom(view: { scrollHeight: number; scrollTop: number; clientHeight: number }): boolean {
  return view.scrollHeight - view.scrollTop - view.clientHeight < NEAR_BOTTOM_PX;
}

// The attention signals: the notification sound played by the host, the document title, and the
// count for the taskbar badge. The social panel calls these when its realtime events arrive.

import { get, writable, type Readable } from 'svelte/store';
import { soundEnabled, volume } from '$lib/core/preferences';
import type { OwnStatus } from '$lib/core/presence';
import { hostAvailable, playNotificationSound } from '$lib/host/bridge';
import { queueBadge } from './badge';

const BRAND = 'Korvane';

/**
 * The sound for a new event: not when sounds are off, not while the user is away or invisible,
 * not at a volume of 0. Host failures are ignored.
 */
export function notifyWithSound(ownStatus: OwnStatus): void {
  if (!get(soundEnabled)) return;
  if (ownStatus === 'away' || ownStatus === 'invisible') return;
  const level = get(volume);
  if (!(level > 0)) return;
  playNotificationSound(level).catch(() => {});
}

/** "(3) Korvane" while direct messages are unread. */
export function showUnreadInTitle(count: number): void {
  if (count > 0) document.title = `(${count}) ${BRAND}`;
}

/** A system notice of the user's own faction. */
export function showFactionNoticeInTitle(): void {
  document.title = `⚔ ${BRAND}`;
}

/** The window gained focus: whatever was marked has been seen. */
export function resetTitle(): void {
  document.title = BRAND;
}

/** The session has ended: nothing the title or the taskbar announced for its account stays. */
export function clearAttention(): void {
  resetTitle();
  showTaskbarBadge(0);
}

const badgeCount = writable(0);

/** The count the taskbar badge shows (0 = no badge). */
export const taskbarBadgeCount: Readable<number> = { subscribe: badgeCount.subscribe };

/**
 * Puts a count on the taskbar badge over the program's icon and asks for attention; 0 or less
 * clears both. A plain browser has no taskbar: there only the count is kept.
 */
export function showTaskbarBadge(count: number): void {
  const n = Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
  badgeCount.set(n);
  if (hostAvailable) void queueBadge(n);
}

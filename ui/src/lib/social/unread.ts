// The unread direct-message total of the social panel, for anything else that shows it.

import { writable, type Readable } from 'svelte/store';

const total = writable(0);

/** Unread direct messages: friends' counts plus those of senders who are not friends. */
export const unreadTotalStore: Readable<number> = { subscribe: total.subscribe };

/** Only the social panel publishes. */
export function publishUnreadTotal(count: number): void {
  total.set(count);
}

// What the social panel does with each realtime event: presence and games go to their stores,
// friend and game events reload the panel's lists, and new messages and faction notices raise the
// attention signals, desktop notifications included. The panel passes its own state in; everything here is plain calls.

import type { GameUpdate } from '$lib/core/live-games';
import type { OwnStatus, PresenceEntry, PresenceUpdate } from '$lib/core/presence';
import type { DmNotice, FriendRequestNotice, RealtimeHandlers } from '$lib/core/realtime';

export type PanelContext = {
  ownId(): string | null;
  ownFaction(): string | null;
  ownStatus(): OwnStatus;
  setOwnStatus(status: OwnStatus): void;
  presence: {
    init(entries: readonly PresenceEntry[]): void;
    update(update: PresenceUpdate): void;
    ack(ownId: string, status: OwnStatus): void;
  };
  games: { init(): Promise<void> | void; handleUpdate(update: GameUpdate): void };
  /** Reloads the requests and announces the new one on the desktop. */
  requestArrived(notice: FriendRequestNotice): void;
  reloadFriends(): void;
  reloadFaction(): void;
  /** Records the sender's unread count; returns the new total. */
  recordDm(notice: DmNotice): number;
  signals: {
    sound(ownStatus: OwnStatus): void;
    unreadTitle(count: number): void;
    factionTitle(): void;
    badge(count: number): void;
    /** The desktop notification of a direct message. */
    dmNotice(notice: DmNotice): void;
  };
};

export function createPanelHandlers(ctx: PanelContext): RealtimeHandlers {
  return {
    // Every (re)connection: the games may have changed while the channel was down.
    connect: () => void ctx.games.init(),
    presenceInit: (entries) => ctx.presence.init(entries),
    presenceUpdate: (update) => ctx.presence.update(update),
    statusAck: (status) => {
      ctx.setOwnStatus(status);
      const id = ctx.ownId();
      if (id) ctx.presence.ack(id, status);
    },
    friendRequest: (notice) => {
      ctx.requestArrived(notice);
      ctx.signals.sound(ctx.ownStatus());
    },
    friendAccepted: () => {
      ctx.reloadFriends();
      ctx.signals.sound(ctx.ownStatus());
    },
    dmNew: (notice) => {
      ctx.signals.sound(ctx.ownStatus());
      const total = ctx.recordDm(notice);
      if (total > 0) {
        ctx.signals.unreadTitle(total);
        ctx.signals.badge(total);
      }
      ctx.signals.dmNotice(notice);
    },
    gameUpdate: (update) => ctx.games.handleUpdate(update),
    gameResult: () => ctx.reloadFaction(),
    factionSystem: (notice) => {
      const own = ctx.ownFaction();
      if (!own || notice.faction_slug !== own) return;
      ctx.signals.sound(ctx.ownStatus());
      ctx.signals.factionTitle();
      ctx.signals.badge(1);
    },
  };
}

/**
 * Wraps a load so that only the newest call's answer is applied: a slow poll that started before
 * a reload triggered by an event must not put older data back.
 */
export function newestOnly<T>(load: () => Promise<T | null>, apply: (value: T) => void): () => Promise<void> {
  let latest = 0;
  return async () => {
    const mine = ++latest;
    const value = await load();
    if (mine === latest && value !== null) apply(value);
  };
}

// Desktop notifications through the host: one per conversation and one per friend request, shown
// only while the window is not in front, taken away again once what they announce has been seen.
// A host without a notification service rejects; then the window's own signals are all there is,
// and nothing is said about it.

import { get, type Readable } from 'svelte/store';
import { auth } from '$lib/core/auth';
import { desktopNotifications, messagePreview } from '$lib/core/preferences';
import type { OwnStatus } from '$lib/core/presence';
import { showNotification, withdrawNotification } from '$lib/host/bridge';
import { dmNoticeText, friendRequestNoticeText, mayNotify, noticeId, type NoticeTarget, type NoticeText } from './desktop-notice';

export type NoticeHost = {
  show(id: string, title: string, body: string): Promise<void>;
  withdraw(id: string): Promise<void>;
};

export type NotifierOptions = {
  host?: NoticeHost;
  enabled?: Readable<boolean>;
  preview?: Readable<boolean>;
  windowAttended?: () => boolean;
};

/** Focused and not minimised: what arrives is seen in the window itself. */
export function windowAttended(): boolean {
  return document.hasFocus() && document.visibilityState === 'visible';
}

const realHost: NoticeHost = { show: showNotification, withdraw: withdrawNotification };

export function createDesktopNotifier(options: NotifierOptions = {}) {
  const host = options.host ?? realHost;
  const enabled = options.enabled ?? desktopNotifications;
  const preview = options.preview ?? messagePreview;
  const attended = options.windowAttended ?? windowAttended;
  // The notifications this page has shown and not yet withdrawn, with the name in their title (a
  // click opens that conversation under it); withdrawing anything else would only cost a host call.
  const shown = new Map<string, string>();

  function show(target: NoticeTarget, text: NoticeText) {
    const id = noticeId(target);
    shown.set(id, text.title);
    host.show(id, text.title, text.body).catch(() => shown.delete(id));
  }

  function withdraw(target: NoticeTarget) {
    const id = noticeId(target);
    if (!shown.delete(id)) return;
    host.withdraw(id).catch(() => {});
  }

  function withdrawAll() {
    for (const id of shown.keys()) host.withdraw(id).catch(() => {});
    shown.clear();
  }

  const gate = (ownStatus: OwnStatus) => mayNotify({ enabled: get(enabled), ownStatus, windowAttended: attended() });

  // Switching the notifications off also clears the ones still on the desktop.
  const stopWatching = enabled.subscribe((on) => {
    if (!on) withdrawAll();
  });

  return {
    /** "dm:new" with the sender's unread count; `text` is the message when the server sent it along. */
    directMessage(ownStatus: OwnStatus, sender: { id: string; name: string }, unread: number, text: string | null) {
      if (!gate(ownStatus) || unread < 1) return;
      show({ kind: 'dm', id: sender.id }, dmNoticeText(sender.name, unread, text, get(preview)));
    },
    friendRequest(ownStatus: OwnStatus, requester: { id: string; name: string }) {
      if (!gate(ownStatus)) return;
      show({ kind: 'request', id: requester.id }, friendRequestNoticeText(requester.name));
    },
    /** The conversation was read, or the request was answered. */
    withdraw,
    /** Only these players still have open requests; the others' notifications go. */
    keepRequests(ids: ReadonlySet<string>) {
      for (const id of [...shown.keys()]) {
        const match = /^friend-request:(.+)$/.exec(id);
        if (match && !ids.has(match[1])) withdraw({ kind: 'request', id: match[1] });
      }
    },
    withdrawAll,
    /** The name a shown notification carries; null when it is not shown. */
    shownName: (target: NoticeTarget) => shown.get(noticeId(target)) ?? null,
    dispose() {
      stopWatching();
      withdrawAll();
    },
  };
}

export type DesktopNotifier = ReturnType<typeof createDesktopNotifier>;

/** The page's one notifier: its notifications outlive the social panel, which is re-created between routes. */
export const desktopNotifier = createDesktopNotifier();

// Signing out takes the signed-out user's notifications off the desktop.
auth.subscribe((state) => {
  if (!state.user && !state.loading) desktopNotifier.withdrawAll();
});

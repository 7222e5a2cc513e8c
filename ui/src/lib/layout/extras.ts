// The parts of the signed-in shell that the first frame does without: the social panel, the chat
// window, the settings dialog and the update strip. They live in chunks of their own, so that the
// boot code stays small, and are fetched only once the title bar and the page have been drawn.

import type { Component } from 'svelte';
import { afterNextPaint } from './shell';

export type ShellExtras = {
  SocialPanel: Component<any>;
  ChatOverlay: Component<any>;
  SettingsDialog: Component<any>;
  UpdateStrip: Component<any>;
};

let loading: Promise<ShellExtras> | null = null;

/** Loads the extras once; a failed load is tried again on the next call. */
export function loadShellExtras(): Promise<ShellExtras> {
  loading ??= Promise.all([
    import('$lib/social/SocialPanel.svelte'),
    import('$lib/chat/ChatOverlay.svelte'),
    import('$lib/settings-dialog/SettingsDialog.svelte'),
    import('$lib/update/UpdateStrip.svelte'),
  ]).then(
    ([social, chat, settings, update]) => ({
      SocialPanel: social.default,
      ChatOverlay: chat.default,
      SettingsDialog: settings.default,
      UpdateStrip: update.default,
    }),
    (error) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

/**
 * Loads the extras once the next frame has been painted and hands them over. The returned
 * function cancels: a load not yet started never starts, an answer still on its way is dropped.
 */
export function loadShellExtrasAfterPaint(onLoaded: (extras: ShellExtras) => void): () => void {
  let current = true;
  const cancel = afterNextPaint(() => {
    loadShellExtras().then(
      (loaded) => {
        if (current) onLoaded(loaded);
      },
      () => {},
    );
  });
  return () => {
    current = false;
    cancel();
  };
}

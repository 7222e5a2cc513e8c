// What the root layout starts when it mounts, in this order, and stops when it goes.

import { auth, type AuthState } from '$lib/core/auth';
import { connection } from '$lib/core/connection';
import { currentWindow, currentWindowLabel } from '$lib/host/bridge';
import { startSession } from './boot';
import { markResting, suppressWebViewMenu } from './document-state';
import { listenForSignIns } from './sign-in-listeners';
import { restoreWindowSize, trackWindowFit, type WindowFit } from './window-fit';

export type ShellHooks = {
  /** The zoom or the window height changed. */
  onFit: (change: Partial<WindowFit>) => void;
  /** The session changed. */
  onAuth: (state: AuthState) => void;
  /** The address without the token it carried, for the router once its first navigation ends. */
  onCleanAddress: (address: string | null) => void;
};

/** Starts the shell's work; returns the stop. */
export function startShell(hooks: ShellHooks): () => void {
  // 1. The stored window size, in the background.
  void restoreWindowSize().catch(() => {});

  // 2. Zoom and height now and on every resize.
  const stopFit = trackWindowFit(hooks.onFit);

  // 3. A token in the page's own address, taken (and the session check started) when the boot
  // code ran. The address is cleaned through the router once its first navigation has ended, so
  // that the token leaves the router's address too.
  hooks.onCleanAddress(startSession().cleanAddress);

  // 4. The secondary sign-in window only hands the token over and closes itself.
  if (currentWindowLabel() === 'discord-auth') {
    void currentWindow.close().catch(() => {});
    stopFit();
    return () => {};
  }

  // 5. The session.
  const unsubscribeAuth = auth.subscribe(hooks.onAuth);

  // 6. Tokens arriving from another window or from a deep link.
  const stopSignIns = listenForSignIns();

  // 7. No web-view context menu anywhere.
  const stopMenu = suppressWebViewMenu();

  // 8. The session is being restored since the boot code ran; watch the server.
  connection.start();

  // Decorations rest while nobody looks.
  const stopResting = markResting();

  return () => {
    stopFit();
    unsubscribeAuth();
    stopSignIns();
    stopMenu();
    connection.stop();
    stopResting();
  };
}

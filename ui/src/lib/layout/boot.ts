// The session check starts as soon as the boot code runs, before the router has loaded the layout
// and the page: the server's answer then travels while that code loads instead of after it.

import { installTokenHeaderHook } from '$lib/core/api';
import { auth } from '$lib/core/auth';
import { takeTokenFromAddress } from '$lib/core/token';
import { currentWindowLabel } from '$lib/host/bridge';

type Boot = { cleanAddress: string | null; uninstallHook: (() => void) | null };

let boot: Boot | null = null;

/**
 * Takes a token out of the page's address, then (in the main window only) wraps fetch so that
 * server requests carry the token, and reads the session. Runs once; later calls return the first
 * call's result.
 */
export function startSession(href: string = window.location.href): Boot {
  if (boot) return boot;
  const started: Boot = { cleanAddress: null, uninstallHook: null };
  boot = started;
  // A token in the address is stored first, so that the session check already carries it.
  takeTokenFromAddress(href, (address) => (started.cleanAddress = address));
  // The secondary sign-in window only hands the token over; it never reads a session.
  if (currentWindowLabel() === 'discord-auth') return started;
  started.uninstallHook = installTokenHeaderHook();
  void auth.init();
  return started;
}

/** Forgets the started session, so that a test can start another. */
export function resetBoot(): void {
  boot?.uninstallHook?.();
  boot = null;
}

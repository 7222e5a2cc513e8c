// Sign-ins that reach the main window from outside it: a token stored by the secondary sign-in
// window (the storage event) and a sign-in link of the program's URL scheme (a deep link).

import { auth } from '$lib/core/auth';
import { setToken, TOKEN_KEY } from '$lib/core/token';
import { closeWindowByLabel, listen } from '$lib/host/bridge';
import { receiveSignInLink } from '$lib/login/sign-in-link';

const AUTH_WINDOW = 'discord-auth';

function signInWith(token: string) {
  setToken(token);
  void closeWindowByLabel(AUTH_WINDOW).catch(() => {});
  void auth.init();
}

/** Starts listening; returns the stop, which also drops a deep-link listener that arrives later. */
export function listenForSignIns(): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === TOKEN_KEY && event.newValue) {
      void closeWindowByLabel(AUTH_WINDOW).catch(() => {});
      void auth.init();
    }
  };
  window.addEventListener('storage', onStorage);
  let unlistenDeepLink: (() => void) | null = null;
  let stopped = false;
  listen<string>('deep-link-received', (event) => {
    void receiveSignInLink(event.payload, { signIn: signInWith });
  })
    .then((unlisten) => {
      if (stopped) unlisten();
      else unlistenDeepLink = unlisten;
    })
    .catch(() => {});
  return () => {
    stopped = true;
    window.removeEventListener('storage', onStorage);
    unlistenDeepLink?.();
  };
}

// The desktop sign-in: the system browser opens the server's sign-in page for a fresh session id,
// and the page polls until the server hands out the token (at most 150 polls, 2 s apart).

import { browserSignInEnded, browserSignInStarted } from './sign-in-link';

export const POLL_INTERVAL_MS = 2000;
export const MAX_POLLS = 150;

export type SignInDeps = {
  open(sessionId: string): Promise<unknown>;
  poll(sessionId: string): Promise<Response>;
  isWaiting(): boolean;
  setWaiting(value: boolean): void;
  onToken(token: string): Promise<unknown>;
  sleep?: (ms: number) => Promise<void>;
  uuid?: () => string;
};

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * The sign-in button's action. Only one sign-in runs at a time: the guard is taken before the
 * browser is asked to open, so a fast double click cannot open two sign-ins while the first one
 * is still waiting for the host.
 */
export function desktopSignIn(deps: SignInDeps): () => Promise<string | null> {
  let running = false;
  return async () => {
    if (running) return null;
    running = true;
    try {
      return await runDesktopSignIn(deps);
    } finally {
      running = false;
    }
  };
}

/** Runs one sign-in; resolves with the token, or null when it gave up or was left. */
export async function runDesktopSignIn(deps: SignInDeps): Promise<string | null> {
  if (deps.isWaiting()) return null;
  const sleep = deps.sleep ?? defaultSleep;
  const sessionId = (deps.uuid ?? (() => crypto.randomUUID()))();
  try {
    await deps.open(sessionId);
  } catch {
    // The host refused to open the browser: the page stays as it was.
    return null;
  }
  deps.setWaiting(true);
  // A sign-in link that the server sends to finish this sign-in is taken without asking.
  browserSignInStarted();
  try {
    for (let attempt = 0; attempt < MAX_POLLS; attempt++) {
      await sleep(POLL_INTERVAL_MS);
      if (!deps.isWaiting()) return null;
      let token: string | null = null;
      try {
        const res = await deps.poll(sessionId);
        if (res.status === 200) {
          const body = await res.json();
          if (body && typeof body.token === 'string' && body.token) token = body.token;
        }
      } catch {
        // Any error is just a failed attempt.
      }
      if (token) {
        browserSignInEnded();
        deps.setWaiting(false);
        await deps.onToken(token);
        return token;
      }
    }
    return null;
  } finally {
    deps.setWaiting(false);
  }
}

// Sign-in links of the program's scheme ("korvane-fraktionen://auth?app_token=…") can be opened
// by any web page. Taken silently, one would let a page sign the user into an account of the
// page's choosing (login cross-site request forgery). So a link's token signs in without asking
// only while this client's own browser sign-in runs or began shortly before; at any other time
// the user is asked, by the name of the account the token belongs to, and a cancel changes
// nothing.

import { writable, type Readable } from 'svelte/store';
import { apiFetch } from '$lib/core/api';
import { getToken, tokenFromLink } from '$lib/core/token';

/** How long after this client opened its browser sign-in a link is taken without asking. */
export const SILENT_SIGN_IN_MS = 15 * 60 * 1000;

let startedAt: number | null = null;

/** This client opened the browser sign-in just now. */
export function browserSignInStarted(now = Date.now()): void {
  startedAt = now;
}

/** The sign-in this client started has its token: later links are asked about again. */
export function browserSignInEnded(): void {
  startedAt = null;
}

export function takesLinkSilently(now = Date.now()): boolean {
  return startedAt !== null && now >= startedAt && now - startedAt < SILENT_SIGN_IN_MS;
}

export type SignInQuestion = { token: string; name: string };

const question = writable<SignInQuestion | null>(null);
/** The account a link would sign in to, while the user is being asked. */
export const signInQuestion: Readable<SignInQuestion | null> = { subscribe: question.subscribe };

let asking = false;

/** The name of the account `token` belongs to, asked of the server with that token alone. */
export async function accountName(token: string): Promise<string | null> {
  try {
    const res = await apiFetch('/auth/me', { token, timeoutMs: 10_000 });
    if (!res.ok) return null;
    const user = await res.json();
    return user && typeof user.username === 'string' ? user.username : null;
  } catch {
    return null;
  }
}

export type LinkDeps = {
  signIn(token: string): void;
  accountName?: (token: string) => Promise<string | null>;
  now?: () => number;
};

let pendingSignIn: ((token: string) => void) | null = null;

/**
 * A link arrived from outside ("deep-link-received"). Signs in at once, asks, or does nothing: a
 * link without a token, the token already in use, a token the server does not know, and any link
 * while a question is open (a page cannot swap the account under the user's click).
 */
export async function receiveSignInLink(link: unknown, deps: LinkDeps): Promise<void> {
  const token = tokenFromLink(link);
  if (!token || token === getToken() || asking) return;
  if (takesLinkSilently(deps.now?.() ?? Date.now())) {
    browserSignInEnded();
    deps.signIn(token);
    return;
  }
  asking = true;
  const name = await (deps.accountName ?? accountName)(token);
  if (name === null) {
    asking = false;
    return;
  }
  pendingSignIn = deps.signIn;
  question.set({ token, name });
}

function settle(accept: boolean): void {
  let current: SignInQuestion | null = null;
  question.update((q) => ((current = q), null));
  const signIn = pendingSignIn;
  pendingSignIn = null;
  asking = false;
  if (accept && current && signIn) signIn((current as SignInQuestion).token);
}

/** "Anmelden". */
export function acceptSignInLink(): void {
  settle(true);
}

/** "Abbrechen", Escape or the backdrop: nothing changes. */
export function declineSignInLink(): void {
  settle(false);
}

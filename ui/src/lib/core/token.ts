// The app token: the desktop session, kept in local storage so it survives restarts.

export const TOKEN_KEY = 'korvane_app_token';

export function getToken(): string | null {
  try {
    const token = localStorage.getItem(TOKEN_KEY);
    return token ? token : null;
  } catch {
    return null;
  }
}

export function setToken(token: string): void {
  try {
    localStorage.setItem(TOKEN_KEY, token);
  } catch {
    // Storage can be unavailable; the session then lasts only as long as the page.
  }
}

export function clearToken(): void {
  try {
    localStorage.removeItem(TOKEN_KEY);
  } catch {
    /* nothing stored, nothing to remove */
  }
}

/** The `app_token` query parameter of a link such as a deep link; null when absent or unparsable. */
export function tokenFromLink(link: unknown): string | null {
  if (typeof link !== 'string') return null;
  try {
    const token = new URL(link).searchParams.get('app_token');
    return token ? token : null;
  } catch {
    return null;
  }
}

/**
 * Takes a token from the page's own address: stores it and hands the address without the parameter
 * to `replaceAddress`, which must replace it through the router (a plain history call would leave
 * the token in the router's idea of the current address). Returns whether one was taken.
 */
export function takeTokenFromAddress(href: string, replaceAddress: (address: string) => unknown): boolean {
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return false;
  }
  if (!url.searchParams.has('app_token')) return false;
  const token = url.searchParams.get('app_token');
  if (token) setToken(token);
  url.searchParams.delete('app_token');
  replaceAddress(url.pathname + url.search + url.hash);
  return Boolean(token);
}

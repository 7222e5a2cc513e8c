// How the web UI talks to the community server: the API base, the request conventions and the
// header hook that adds the app token to requests for the server origin (and nowhere else).

import { API_BASE, buildConfig } from './build-config';
import { getToken } from './token';

export const CONNECTION_ERROR = 'Verbindungsfehler.';

export function apiUrl(path: string): string {
  return API_BASE + (path.startsWith('/') ? path : `/${path}`);
}

function requestUrl(input: RequestInfo | URL): string {
  if (typeof input === 'string') return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

function isServerRequest(input: RequestInfo | URL): boolean {
  try {
    return new URL(requestUrl(input), window.location.href).origin === new URL(buildConfig.serverOrigin).origin;
  } catch {
    return false;
  }
}

/**
 * Wraps the page's fetch once so that requests to the server origin carry `X-App-Token`.
 * Returns the undo, which puts the plain function back.
 */
export function installTokenHeaderHook(target: { fetch: typeof fetch } = window): () => void {
  const plain = target.fetch;
  const wrapped: typeof fetch = (input, init) => {
    const token = getToken();
    if (!token || !isServerRequest(input)) return plain.call(target, input, init);
    const headers = new Headers(init?.headers ?? (input instanceof Request ? input.headers : undefined));
    // A caller that names a token of its own (asking whose a token is) keeps it.
    if (!headers.has('X-App-Token')) headers.set('X-App-Token', token);
    return plain.call(target, input, { ...init, headers });
  };
  target.fetch = wrapped;
  return () => {
    if (target.fetch === wrapped) target.fetch = plain;
  };
}

export type ApiOptions = {
  method?: string;
  body?: unknown;
  /** Abort after this many milliseconds (only /auth/me and /health use one). */
  timeoutMs?: number;
  /** Send without cookies (the sign-in poll, health and live games). */
  anonymous?: boolean;
  /** Send with this app token instead of the stored one, and without cookies. */
  token?: string;
};

// Statuses whose answers cannot carry a body (the Response constructor refuses one).
const NULL_BODY_STATUSES = new Set([101, 204, 205, 304]);

/** One request to the server: JSON body when given, cookies included unless anonymous. */
export async function apiFetch(path: string, options: ApiOptions = {}): Promise<Response> {
  const init: RequestInit = {
    method: options.method ?? (options.body === undefined ? 'GET' : 'POST'),
    credentials: options.anonymous || options.token !== undefined ? 'omit' : 'include',
  };
  const headers: Record<string, string> = {};
  if (options.token !== undefined) headers['X-App-Token'] = options.token;
  if (options.body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(options.body);
  }
  if (Object.keys(headers).length) init.headers = headers;
  if (options.timeoutMs === undefined) return fetch(apiUrl(path), init);
  // The time limit covers the whole answer: a server that sends its headers and then stalls on the
  // body must not hold the caller past it. The body is read here, inside the limit.
  const controller = new AbortController();
  init.signal = controller.signal;
  const timer = setTimeout(() => controller.abort(), options.timeoutMs);
  try {
    const res = await fetch(apiUrl(path), init);
    const body = NULL_BODY_STATUSES.has(res.status) ? null : await res.arrayBuffer();
    return new Response(body, { status: res.status, statusText: res.statusText, headers: res.headers });
  } finally {
    clearTimeout(timer);
  }
}

/** The body as JSON, or an empty object when it is not JSON. */
export async function jsonOrEmpty(res: Response): Promise<Record<string, unknown>> {
  try {
    const value = await res.json();
    return value && typeof value === 'object' ? value : {};
  } catch {
    return {};
  }
}

export type ActionResult<T = Record<string, unknown>> = { ok: true; data: T } | { ok: false; error: string };

/** Texts of an action whose own wording differs from the shared one. */
export type ActionTexts = {
  /** Shown when no answer came (default "Verbindungsfehler."). */
  noAnswer?: string;
  /** Shown when a refusal's body is not JSON (by default the fallback). */
  notJson?: string;
};

/**
 * A user action: the server's `error` text unchanged on failure, else the action's own fallback,
 * and "Verbindungsfehler." when no answer came.
 */
export async function apiAction<T = Record<string, unknown>>(
  path: string,
  options: ApiOptions,
  fallback: string,
  texts: ActionTexts = {},
): Promise<ActionResult<T>> {
  let res: Response;
  try {
    res = await apiFetch(path, options);
  } catch {
    return { ok: false, error: texts.noAnswer ?? CONNECTION_ERROR };
  }
  if (res.ok) return { ok: true, data: (await jsonOrEmpty(res)) as T };
  let body: unknown;
  try {
    body = await res.json();
  } catch {
    return { ok: false, error: texts.notJson ?? fallback };
  }
  const error = body && typeof body === 'object' && typeof (body as { error?: unknown }).error === 'string' ? (body as { error: string }).error : '';
  return { ok: false, error: error || fallback };
}

/** A background load: the parsed body on success, null on any failure (the caller keeps its data). */
export async function apiLoad<T>(path: string, options: ApiOptions = {}): Promise<T | null> {
  try {
    const res = await apiFetch(path, options);
    if (!res.ok) return null;
    return (await res.json()) as T;
  } catch {
    return null;
  }
}

/** A page's list load: the array on success; null when no answer came, the status was not 2xx or the body is not an array. */
export async function apiLoadArray<T>(path: string, options: ApiOptions = {}): Promise<T[] | null> {
  const body = await apiLoad<unknown>(path, options);
  return Array.isArray(body) ? (body as T[]) : null;
}

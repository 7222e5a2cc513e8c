// What the settings dialog asks of the server and of the host. Each function answers with what the
// dialog shows; none of them throws.

import { apiAction, apiFetch, apiLoad, CONNECTION_ERROR, jsonOrEmpty } from '$lib/core/api';
import { WINDOW_SIZE_KEY, type WindowSizePreset } from '$lib/core/preferences';
import { appVersion, currentWindow } from '$lib/host/bridge';
import { logicalSize, type FeedbackCategory } from './rules';

export type Outcome = { ok: true; text: string } | { ok: false; text: string };

/** Stores the preset for the next start and resizes the window now; host failures are ignored. */
export async function applyWindowSize(preset: WindowSizePreset): Promise<void> {
  try {
    localStorage.setItem(WINDOW_SIZE_KEY, JSON.stringify({ label: preset.label, w: preset.w, h: preset.h }));
  } catch {
    // The size then lasts only for this run.
  }
  try {
    const { width, height } = logicalSize(preset, await currentWindow.scaleFactor());
    await currentWindow.setSize(width, height);
    await currentWindow.center();
  } catch {
    // Without a host (or with one that refuses) the dialog goes on as if nothing happened.
  }
}

export const FEEDBACK_THANKS = '✓ Danke! Dein Feedback ist angekommen.';

export async function sendFeedback(category: FeedbackCategory, text: string): Promise<Outcome> {
  let version: string | null = null;
  try {
    const v = await appVersion();
    version = typeof v === 'string' ? v : null;
  } catch {
    version = null;
  }
  const res = await apiAction('/feedback', { method: 'POST', body: { category, message: text.trim(), app_version: version } }, 'Senden fehlgeschlagen.');
  return res.ok ? { ok: true, text: FEEDBACK_THANKS } : { ok: false, text: res.error };
}

// ---- Account ----

export type ProofRequest = { icon_url: string; summoner_name: string };

function asProof(value: unknown): ProofRequest | null {
  if (!value || typeof value !== 'object') return null;
  const { icon_url, summoner_name } = value as Record<string, unknown>;
  if (typeof icon_url !== 'string' || typeof summoner_name !== 'string') return null;
  return { icon_url, summoner_name };
}

/** What the section shows the first time: a proof still open and the stored display name. */
export async function loadAccount(): Promise<{ proof: ProofRequest | null; displayName: string | null }> {
  const [verify, me] = await Promise.all([apiLoad<{ verify?: unknown }>('/users/me/riot/verify'), apiLoad<{ display_name?: unknown }>('/users/me')]);
  return {
    proof: asProof(verify?.verify),
    displayName: typeof me?.display_name === 'string' ? me.display_name : null,
  };
}

export type NameOutcome = { ok: true; displayName: string; text: string } | { ok: false; text: string };

/** Sets the display name; the empty string goes back to the Discord name. */
export async function saveDisplayName(name: string): Promise<NameOutcome> {
  const reset = name === '';
  const res = await apiAction<{ display_name?: unknown }>(
    '/users/me/display-name',
    { method: 'POST', body: { display_name: name } },
    reset ? 'Zurücksetzen fehlgeschlagen.' : 'Speichern fehlgeschlagen.',
  );
  if (!res.ok) return { ok: false, text: res.error };
  if (reset) return { ok: true, displayName: '', text: '✓ Zurückgesetzt — dein Discord-Name wird angezeigt' };
  const stored = typeof res.data.display_name === 'string' ? res.data.display_name : '';
  return { ok: true, displayName: stored, text: '✓ Anzeigename gespeichert' };
}

export type LinkOutcome = { kind: 'proof'; proof: ProofRequest } | { kind: 'linked'; text: string } | { kind: 'error'; text: string };

export async function linkGameAccount(summonerName: string, tagLine: string): Promise<LinkOutcome> {
  const fallback = 'Fehler beim Verknüpfen.';
  const res = await apiAction<{ verify?: unknown; summoner_name?: unknown }>(
    '/users/me/riot',
    { method: 'POST', body: { summoner_name: summonerName, tag_line: tagLine } },
    fallback,
  );
  if (!res.ok) return { kind: 'error', text: res.error };
  const proof = asProof(res.data.verify);
  if (proof) return { kind: 'proof', proof };
  if (typeof res.data.summoner_name === 'string' && res.data.summoner_name) return { kind: 'linked', text: `✓ ${res.data.summoner_name} verknüpft!` };
  return { kind: 'error', text: fallback };
}

/** The check of the icon proof; `dropProof` when the server no longer holds it (410). */
export async function checkProof(): Promise<{ ok: boolean; text: string; dropProof: boolean }> {
  let res: Response;
  try {
    res = await apiFetch('/users/me/riot/verify', { method: 'POST' });
  } catch {
    return { ok: false, text: CONNECTION_ERROR, dropProof: false };
  }
  const body = await jsonOrEmpty(res);
  if (res.ok) {
    const name = typeof body.summoner_name === 'string' ? body.summoner_name : '';
    return { ok: true, text: `✓ ${name} verifiziert & verknüpft!`, dropProof: true };
  }
  const error = typeof body.error === 'string' && body.error ? body.error : 'Prüfung fehlgeschlagen.';
  return { ok: false, text: error, dropProof: res.status === 410 };
}

/** Abandons the proof; what the server says is of no interest. */
export function cancelProof(): void {
  apiFetch('/users/me/riot/cancel', { method: 'POST' }).catch(() => {});
}

/** The manual game sync: its result line, always shown in the success style. */
export async function syncGames(): Promise<string> {
  let res: Response;
  let body: unknown;
  try {
    res = await apiFetch('/users/me/sync', { method: 'POST' });
    body = await res.json();
  } catch {
    return '✗ Verbindungsfehler';
  }
  const fields = body && typeof body === 'object' ? (body as Record<string, unknown>) : {};
  if (res.ok) return `✓ ${typeof fields.message === 'string' ? fields.message : 'Synchronisiert.'}`;
  return `✗ ${typeof fields.error === 'string' && fields.error ? fields.error : 'Sync fehlgeschlagen.'}`;
}

// The user's preferences in local storage: word filter, sound, volume, desktop notifications and
// their message preview, and the window size preset.

import { writable, type Readable } from 'svelte/store';

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // The preference then lasts only for this run.
  }
}

/** "false" and "0" are off; any other stored text is on; absent means the default. */
export function parseBoolean(text: string | null, fallback: boolean): boolean {
  if (text === null) return fallback;
  return !(text === 'false' || text === '0');
}

/** The longest leading decimal number of the text; the default when there is none or it is not finite. */
export function parseNumber(text: string | null, fallback: number): number {
  if (text === null) return fallback;
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : fallback;
}

export type BooleanStore = Readable<boolean> & { toggle(): void; set(value: boolean): void };
export type NumberStore = Readable<number> & { set(value: number): void };

export function booleanSetting(key: string, fallback: boolean): BooleanStore {
  let current = parseBoolean(read(key), fallback);
  const store = writable(current);
  const set = (value: boolean) => {
    current = value;
    write(key, value ? 'true' : 'false');
    store.set(value);
  };
  return { subscribe: store.subscribe, set, toggle: () => set(!current) };
}

export function numberSetting(key: string, fallback: number): NumberStore {
  const store = writable(parseNumber(read(key), fallback));
  return {
    subscribe: store.subscribe,
    set(value: number) {
      // String(n) is the shortest text that reads back as the same number ("0.35", "1").
      write(key, String(value));
      store.set(value);
    },
  };
}

export const chatFilter = booleanSetting('korvane_chat_filter', true);
export const soundEnabled = booleanSetting('korvane_sound', true);
export const volume = numberSetting('korvane_volume', 1);
export const desktopNotifications = booleanSetting('korvane_desktop_notifications', true);
export const messagePreview = booleanSetting('korvane_message_preview', true);

export const WINDOW_SIZE_KEY = 'app_window_size';
export type WindowSizePreset = { label: string; w: number; h: number };

/** The stored window size preset, or null when absent or unreadable. */
export function readWindowSize(): WindowSizePreset | null {
  const text = read(WINDOW_SIZE_KEY);
  if (!text) return null;
  try {
    const value = JSON.parse(text);
    if (value && typeof value === 'object' && typeof value.w === 'number' && typeof value.h === 'number')
      return { label: String(value.label ?? ''), w: value.w, h: value.h };
  } catch {
    /* not JSON */
  }
  return null;
}

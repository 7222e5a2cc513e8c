// The web UI's one way to the desktop host: host commands, host events and the current window.
// The host's bridge lives in a script world of its own and talks to this module through DOM events
// that carry JSON text:
//   "korvane:hello" → "korvane:ready" {label}           (synchronously, only inside the host)
//   "korvane:call" {id, cmd, args} → "korvane:reply" {id, ok, result | error}
//   "korvane:channel" {channel, message}                 (host → a Channel of this page)
// Nothing else in the UI touches these events.

type Reply = { id: number; ok: boolean; result?: unknown; error?: string };
type Pending = { resolve: (value: unknown) => void; reject: (reason: Error) => void };

const pending = new Map<number, Pending>();
const channels = new Map<number, (message: unknown) => void>();
let nextCallId = 1;
let nextChannelId = 1;

function parse(detail: unknown): unknown {
  if (typeof detail !== 'string') return undefined;
  try {
    return JSON.parse(detail);
  } catch {
    return undefined;
  }
}

/** Asks the host's bridge for the window label; "" when there is no host. */
function handshake(): string {
  if (typeof document === 'undefined') return '';
  let label = '';
  const onReady = (event: Event) => {
    const info = parse((event as CustomEvent).detail) as { label?: unknown } | undefined;
    if (info && typeof info.label === 'string') label = info.label;
  };
  document.addEventListener('korvane:ready', onReady);
  document.dispatchEvent(new CustomEvent('korvane:hello'));
  document.removeEventListener('korvane:ready', onReady);
  return label;
}

const windowLabel = handshake();

/** False in a plain browser (Vite dev, Playwright): every call then rejects. */
export const hostAvailable: boolean = windowLabel !== '';

if (hostAvailable) {
  document.addEventListener('korvane:reply', (event) => {
    const reply = parse((event as CustomEvent).detail) as Reply | undefined;
    if (!reply || typeof reply.id !== 'number') return;
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.ok) call.resolve(reply.result ?? null);
    else call.reject(new Error(reply.error ?? 'unknown host error'));
  });
  document.addEventListener('korvane:channel', (event) => {
    const data = parse((event as CustomEvent).detail) as { channel?: unknown; message?: unknown } | undefined;
    if (!data || typeof data.channel !== 'number') return;
    channels.get(data.channel)?.(data.message);
  });
}

/** A callback the host can send any number of messages to; pass it as a command argument. */
export class Channel<T> {
  readonly id: number;
  onmessage: (msg: T) => void = () => {};

  constructor(onmessage?: (msg: T) => void) {
    this.id = nextChannelId++;
    if (onmessage) this.onmessage = onmessage;
    channels.set(this.id, (message) => this.onmessage(message as T));
  }

  /** Stops delivery; later messages are dropped. */
  close(): void {
    channels.delete(this.id);
  }

  toJSON(): { __channel: number } {
    return { __channel: this.id };
  }
}

/** Turns argument values into what the host's JSON reads: byte arrays become arrays of numbers. */
export function encodeArgs(args: Record<string, unknown>): string {
  return JSON.stringify(args, (_key, value) => {
    if (value instanceof Uint8Array || value instanceof Uint8ClampedArray) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    return value;
  });
}

/** Calls a host command; resolves with its JSON result, rejects with the host's text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!hostAvailable) return Promise.reject(new Error('no desktop host'));
  return new Promise<T>((resolve, reject) => {
    const id = nextCallId++;
    let detail: string;
    try {
      detail = `{"id":${id},"cmd":${JSON.stringify(cmd)},"args":${encodeArgs(args)}}`;
    } catch (e) {
      reject(e instanceof Error ? e : new Error(String(e)));
      return;
    }
    pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
    document.dispatchEvent(new CustomEvent('korvane:call', { detail }));
  });
}

export type HostEvent<T> = { event: string; id: number; payload: T };

/** Listens to a host event; resolves to the function that stops listening. */
export async function listen<T = unknown>(event: string, handler: (e: HostEvent<T>) => void): Promise<() => void> {
  const channel = new Channel<HostEvent<T>>(handler);
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', { event, target: { kind: 'Any' }, handler: channel });
  } catch (e) {
    channel.close();
    throw e;
  }
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    channel.close();
    invoke('plugin:event|unlisten', { event, eventId }).catch(() => {});
  };
}

/** Sends an event to every listener (of every window). */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload: payload ?? null });
}

/** "main" in the main window; "" without a host. */
export function currentWindowLabel(): string {
  return windowLabel;
}

const windowCommand = <T = void>(command: string, extra: Record<string, unknown> = {}) =>
  invoke<T>(`plugin:window|${command}`, { label: windowLabel, ...extra });

export const currentWindow = {
  label: windowLabel,
  scaleFactor: () => windowCommand<number>('scale_factor'),
  /** Physical pixels. */
  innerSize: () => windowCommand<{ width: number; height: number }>('inner_size'),
  /** Logical pixels; the host keeps the window's minimum. */
  setSize: (width: number, height: number) => windowCommand<void>('set_size', { value: { Logical: { width, height } } }).then(() => undefined),
  center: () => windowCommand('center').then(() => undefined),
  minimize: () => windowCommand('minimize').then(() => undefined),
  toggleMaximize: () => windowCommand('toggle_maximize').then(() => undefined),
  close: () => windowCommand('close').then(() => undefined),
  startDragging: () => windowCommand('start_dragging').then(() => undefined),
  /** A PNG shown as a badge over the program's icon; null removes it. */
  async setOverlayIcon(pngBytes: Uint8Array | null): Promise<void> {
    if (!pngBytes) {
      await windowCommand('set_overlay_icon');
      return;
    }
    const rid = await invoke<number>('plugin:image|from_bytes', { bytes: pngBytes });
    try {
      await windowCommand('set_overlay_icon', { value: rid });
    } finally {
      invoke('plugin:resources|close', { rid }).catch(() => {});
    }
  },
  requestUserAttention: (kind: 'Informational' | 'Critical' | null) =>
    windowCommand('request_user_attention', { value: kind ? { type: kind } : null }).then(() => undefined),
};

/** Labels of the open windows. */
export function getAllWindows(): Promise<string[]> {
  return invoke<string[]>('plugin:window|get_all_windows');
}

/** Closes the window with this label; does nothing when there is none. */
export async function closeWindowByLabel(label: string): Promise<void> {
  const labels = await getAllWindows();
  if (labels.includes(label)) await invoke('plugin:window|close', { label });
}

/** Opens an http, https, mailto or tel address outside the program. */
export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url });
}

export function appVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

/** Plays the notification sound at `volume` (0 to 1); returns at once. */
export async function playNotificationSound(volume: number): Promise<void> {
  await invoke('play_notification_sound', { volume });
}

/** The host's event when the user clicks one of the program's desktop notifications; the payload is its id. */
export const NOTIFICATION_CLICKED = 'notification-clicked';

/**
 * Shows a desktop notification through the desktop's own service; one with the same id replaces
 * it. Title and body are plain text. Rejects when the session has no notification service.
 */
export async function showNotification(id: string, title: string, body: string): Promise<void> {
  await invoke('plugin:notification|show', { id, title, body });
}

/** Takes a desktop notification of this program away again; an unknown id is no error. */
export async function withdrawNotification(id: string): Promise<void> {
  await invoke('plugin:notification|withdraw', { id });
}

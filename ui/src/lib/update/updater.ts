// The web UI's side of the self-update: checking the signed feed through the host, installing with
// a progress handler, and restarting into the new version.

import { writable, type Readable } from 'svelte/store';
import { Channel, invoke } from '$lib/host/bridge';

export type UpdateRecord = {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
  /** False when a package manager owns this installation: the program must not replace itself. */
  selfInstall?: boolean;
};

export type Update = UpdateRecord & { available: true };

export type DownloadEvent =
  { event: 'Started'; data: { contentLength: number | null } } | { event: 'Progress'; data: { chunkLength: number } } | { event: 'Finished' };

/** Null when there is no newer version. */
export async function checkForUpdate(): Promise<Update | null> {
  const record = await invoke<UpdateRecord | null>('plugin:updater|check', {});
  return record ? { ...record, available: true } : null;
}

/** Whether the program can install this update itself (a system package cannot). */
export function installsItself(update: UpdateRecord): boolean {
  return update.selfInstall !== false;
}

/** What to tell the user when the package manager brings the update. */
export const PACKAGE_MANAGER_HINT = 'Diese Installation wird über die Paketverwaltung aktualisiert.';

export function packageManagerNotice(version: string): string {
  return `Version ${version} bitte über die Paketverwaltung installieren (z. B. „sudo apt upgrade“).`;
}

/** Turns download events into a percentage; without an announced length it stays where it was. */
export function progressHandler(onPercent: (percent: number) => void) {
  let total = 0;
  let received = 0;
  return (event: DownloadEvent) => {
    if (event.event === 'Started') {
      if (event.data.contentLength && event.data.contentLength > 0) total = event.data.contentLength;
    } else if (event.event === 'Progress') {
      received += event.data.chunkLength;
      if (total > 0) onPercent(Math.round((received / total) * 100));
    }
  };
}

export async function downloadAndInstall(update: Update, onPercent: (percent: number) => void): Promise<void> {
  const channel = new Channel<DownloadEvent>(progressHandler(onPercent));
  try {
    await invoke('plugin:updater|download_and_install', { rid: update.rid, onEvent: channel });
  } finally {
    channel.close();
  }
}

export async function restart(): Promise<void> {
  await invoke('plugin:process|restart');
}

/** What the update components need from the host; tests hand in their own. */
export type UpdateHost = {
  check(): Promise<Update | null>;
  download(update: Update, onPercent: (percent: number) => void): Promise<void>;
  restart(): Promise<void>;
};

export const hostUpdater: UpdateHost = { check: checkForUpdate, download: downloadAndInstall, restart };

export type InstallState = { running: boolean; version: string; percent: number };

// One install at a time for the whole web UI: the login notice and the update strip share it, so
// neither can start a second download while the other's runs.
const installState = writable<InstallState>({ running: false, version: '', percent: 0 });
let running = false;

export const install: Readable<InstallState> = { subscribe: installState.subscribe };

export type InstallOutcome = 'restarting' | 'busy' | 'no-update' | 'managed' | 'gone' | 'failed';

export type InstallOptions = {
  /** Ask the feed again first and install what it offers now (the strip does, the notice does not). */
  recheck: boolean;
  /** False once the component that asked is gone: from then on nothing new is started. */
  isAlive?: () => boolean;
  host?: UpdateHost;
};

/** Downloads, verifies and installs `update`, then restarts into it. */
export async function installUpdate(update: Update, options: InstallOptions): Promise<InstallOutcome> {
  if (running) return 'busy';
  // The package manager owns this installation: replacing the program would fail half-way.
  if (!installsItself(update)) return 'managed';
  const host = options.host ?? hostUpdater;
  const isAlive = options.isAlive ?? (() => true);
  running = true;
  installState.set({ running: true, version: update.version, percent: 0 });
  const stop = (outcome: InstallOutcome) => {
    running = false;
    installState.set({ running: false, version: '', percent: 0 });
    return outcome;
  };
  try {
    let target = update;
    if (options.recheck) {
      const fresh = await host.check();
      if (!fresh) return stop('no-update');
      if (!installsItself(fresh)) return stop('managed');
      target = fresh;
      installState.update((s) => ({ ...s, version: fresh.version }));
    }
    if (!isAlive()) return stop('gone');
    await host.download(target, (percent) => installState.update((s) => ({ ...s, percent })));
    await host.restart();
    // The program ends now; the overlay stays up until it does.
    return 'restarting';
  } catch (error) {
    console.error('Update fehlgeschlagen:', error);
    return stop('failed');
  }
}

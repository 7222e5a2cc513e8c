// The web UI's side of the self-update: checking the signed feed through the host, installing with
// a progress handler, and restarting into the new version.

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
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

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

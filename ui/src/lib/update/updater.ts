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

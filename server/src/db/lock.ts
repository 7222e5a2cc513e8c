import { linkSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { StartupError } from '../startup-error.ts';

/**
 * One data directory, one server: the lock file holds the pid of the process that owns the
 * directory. It is claimed before the database is opened, so a second start (or a reset) changes
 * nothing of a running server's data.
 */
export const LOCK_FILE = 'korvane-server.lock';

/** Whether a process with this pid runs and could be a server (a pid reused by another program is not). */
function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code !== 'EPERM') return false;
  }
  try {
    // After a reboot the pid may belong to some other program: only a Node process can hold the lock.
    const argv0 = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[0];
    return /node|tsx/i.test(argv0.split('/').pop() ?? '');
  } catch {
    return true; // no /proc: the pid alone has to do
  }
}

function holder(file: string): number | null {
  let text: string;
  try {
    text = readFileSync(file, 'utf8').trim();
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code === 'ENOENT') return null;
    throw e;
  }
  const pid = Number(text);
  return Number.isInteger(pid) && pid > 0 ? pid : null;
}

/**
 * Claims the data directory for this process, or throws a StartupError naming the process that
 * holds it. The lock appears at once with its content (a hard link of a finished file), so nobody
 * ever reads a half-written one; a lock left by a process that died is taken over. Returns the
 * release, which removes the lock only while it is still ours.
 */
export function claimDataDir(dataDir: string, what = 'Der Entwicklungs-Server'): () => void {
  const file = join(dataDir, LOCK_FILE);
  const draft = `${file}.${process.pid}.new`;
  try {
    mkdirSync(dataDir, { recursive: true, mode: 0o700 });
    writeFileSync(draft, String(process.pid), { mode: 0o600 });
  } catch (e) {
    const code = (e as NodeJS.ErrnoException).code ?? '';
    if (['EACCES', 'EPERM', 'EROFS', 'ENOSPC', 'ENOTDIR', 'EEXIST'].includes(code)) {
      throw new StartupError(
        `${what} kann nicht starten: das Datenverzeichnis ${dataDir} lässt sich nicht anlegen oder beschreiben (${code}). KORVANE_DATA_DIR wählt ein anderes.`,
      );
    }
    throw e;
  }
  try {
    for (let attempt = 0; attempt < 5; attempt++) {
      try {
        linkSync(draft, file);
        return () => {
          if (holder(file) === process.pid) rmSync(file, { force: true });
        };
      } catch (e) {
        if ((e as NodeJS.ErrnoException).code !== 'EEXIST') throw e;
      }
      const pid = holder(file);
      if (pid !== null && alive(pid)) {
        throw new StartupError(
          `${what} kann nicht starten: auf ${dataDir} läuft noch ein Entwicklungs-Server (PID ${pid}). Beende ihn zuerst oder wähle mit KORVANE_DATA_DIR ein anderes Datenverzeichnis.`,
        );
      }
      // A stale lock: move it aside under a name of our own, so that of two starters only one takes
      // it; put it back when it turns out to be a live lock that another starter made meanwhile.
      const aside = `${file}.${process.pid}.stale`;
      try {
        renameSync(file, aside);
      } catch (e) {
        if ((e as NodeJS.ErrnoException).code === 'ENOENT') continue;
        throw e;
      }
      const moved = holder(aside);
      if (moved !== pid && moved !== null && alive(moved)) {
        try {
          linkSync(aside, file);
        } catch {
          /* a third starter holds it now */
        }
      }
      rmSync(aside, { force: true });
    }
    throw new StartupError(`${what} kann nicht starten: die Sperrdatei ${file} lässt sich nicht übernehmen.`);
  } finally {
    rmSync(draft, { force: true });
  }
}

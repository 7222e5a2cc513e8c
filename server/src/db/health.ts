import Database from 'better-sqlite3';
import type { DB } from './index.ts';
import { setMeta } from './index.ts';

/**
 * Errors that say the database cannot be written or read (full disk, read-only file or file
 * system, I/O errors, a damaged file, another process holding the lock), as opposed to a fault in
 * the server's own statements.
 */
const STORAGE_CODES = /^SQLITE_(READONLY|FULL|IOERR|CORRUPT|NOTADB|CANTOPEN|PERM|BUSY|LOCKED|NOMEM|PROTOCOL)/;

export function isStorageFailure(e: unknown): e is Error & { code: string } {
  return e instanceof Database.SqliteError && STORAGE_CODES.test(e.code);
}

export interface StorageState {
  ok: boolean;
  /** Failed database operations since storage last worked. */
  failures: number;
  /** When the first of them happened, and what the last one said. */
  since: string | null;
  error: string | null;
}

/**
 * What the server knows about its database: whether the last attempt to write it failed. Work that
 * runs outside a request (realtime events, timers) reports its failures here instead of letting
 * them end the process; `/health` shows the state, the log names each failed operation.
 */
export class StorageHealth {
  private failures = 0;
  private since: number | null = null;
  private lastError: string | null = null;
  /** Operations already named in the log during this failure: a timer that fails every few seconds is named once. */
  private named = new Set<string>();

  constructor(
    private readonly db: DB,
    private readonly log: (line: string) => void = (line) => console.error(line),
  ) {}

  state(): StorageState {
    return { ok: this.failures === 0, failures: this.failures, since: this.since === null ? null : new Date(this.since).toISOString(), error: this.lastError };
  }

  /** Records a failed database operation of `what` (a storage failure, or any other error as a fault). */
  report(what: string, e: unknown): void {
    if (!isStorageFailure(e)) {
      this.log(`Fehler (${what}): ${e instanceof Error ? (e.stack ?? e.message) : String(e)}`);
      return;
    }
    if (this.failures === 0) this.since = Date.now();
    this.failures++;
    this.lastError = `${e.message} (${e.code})`;
    if (this.named.has(what)) return;
    this.named.add(what);
    const first =
      this.failures === 1
        ? ' – der Server läuft weiter; was nicht gespeichert werden kann, geht verloren. Weitere Fehler derselben Stelle werden nur gezählt (/api/health).'
        : '';
    this.log(`Speicherfehler (${what}): ${this.lastError}${first}`);
  }

  /** Runs `fn`; a failure is reported instead of thrown. Returns whether it went through. */
  guard(what: string, fn: () => void): boolean {
    try {
      fn();
      return true;
    } catch (e) {
      this.report(what, e);
      return false;
    }
  }

  /** While storage is failing, tries a small write to notice when it works again. */
  probe(): void {
    if (this.failures === 0) return;
    try {
      setMeta(this.db, 'storage_checked_at', new Date().toISOString());
    } catch (e) {
      if (isStorageFailure(e)) this.lastError = `${e.message} (${e.code})`;
      return;
    }
    this.log(`Speicher wieder beschreibbar (${this.failures} fehlgeschlagene Schreibvorgänge seit ${new Date(this.since!).toLocaleString('de-DE')}).`);
    this.failures = 0;
    this.since = null;
    this.lastError = null;
    this.named.clear();
  }
}

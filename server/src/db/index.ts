import Database from 'better-sqlite3';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { migrations } from './migrations.ts';
import { isStorageFailure } from './health.ts';
import { StartupError } from '../startup-error.ts';
import { normalisedName } from '../lib/text.ts';

export type DB = Database.Database;

export const DATABASE_FILE = 'korvane.sqlite3';

/**
 * Opens (and creates) the server database in `dataDir`: WAL, foreign keys on, checked, schema
 * migrated. A file that cannot be opened or read, or is damaged, is a StartupError that names it.
 */
export function openDatabase(dataDir: string): DB {
  mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const file = join(dataDir, DATABASE_FILE);
  let db: DB | null = null;
  try {
    db = new Database(file);
    reuseStatements(db);
    db.pragma('journal_mode = WAL');
    db.pragma('foreign_keys = ON');
    db.pragma('busy_timeout = 5000');
    db.pragma('synchronous = NORMAL');
    // Uniqueness of names is decided on their normalised form, also inside statements.
    db.function('normalised_name', { deterministic: true }, (v: unknown) => (typeof v === 'string' ? normalisedName(v) : null));
    // A quick look at every page (about 2 ms for the demo world) finds damage now rather than in a request.
    const check = db.pragma('quick_check(1)', { simple: true });
    if (check !== 'ok') throw new StartupError(unusable(file, String(check)));
    migrate(db);
    return db;
  } catch (e) {
    db?.close();
    if (e instanceof StartupError) throw e;
    if (isStorageFailure(e)) throw new StartupError(unusable(file, e.message));
    throw e;
  }
}

/** Distinct statement texts kept compiled (the server has a few hundred; lists of `?` vary in length). */
const MAX_STATEMENTS = 1000;

/**
 * Compiling a statement costs more than running most of ours (a fifth of the server's time under
 * load went into it): `prepare` hands out the statement compiled the first time for the same text.
 * Safe because no caller changes a statement's mode (pluck, raw, expand) or iterates one.
 */
function reuseStatements(db: DB): void {
  const compile = db.prepare.bind(db);
  const kept = new Map<string, Database.Statement>();
  db.prepare = ((source: string) => {
    let statement = kept.get(source);
    if (!statement) {
      statement = compile(source);
      if (kept.size >= MAX_STATEMENTS) kept.delete(kept.keys().next().value!);
      kept.set(source, statement);
    }
    return statement;
  }) as DB['prepare'];
}

/** A database that cannot be used at start: one line with the file and the way out. */
export function unusable(file: string, reason: string): string {
  return `Die Datenbank ${file} ist beschädigt oder nicht lesbar (${reason}). \`npm --prefix server run reset\` baut die Demo-Welt neu auf (Konten und Nachrichten gehen dabei verloren).`;
}

export function migrate(db: DB): void {
  const current = db.pragma('user_version', { simple: true }) as number;
  for (const m of migrations) {
    if (m.version <= current) continue;
    db.transaction(() => {
      db.exec(m.sql);
      db.pragma(`user_version = ${m.version}`);
    })();
  }
}

export function getMeta(db: DB, key: string): string | undefined {
  const row = db.prepare('SELECT value FROM meta WHERE key = ?').get(key) as { value: string } | undefined;
  return row?.value;
}

export function setMeta(db: DB, key: string, value: string): void {
  db.prepare('INSERT INTO meta (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value').run(key, value);
}

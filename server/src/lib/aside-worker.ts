import Database from 'better-sqlite3';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { parentPort, workerData } from 'node:worker_threads';
import { DATABASE_FILE, type DB } from '../db/index.ts';
import { userDirectory } from '../users/service.ts';
import type { AsideTask } from './aside.ts';

/** What the reader aside computes: each task's answer as the JSON text to send (and gzipped, once, below). */
const tasks: Record<AsideTask, (db: DB) => string> = {
  'users:directory': (db) => JSON.stringify(userDirectory(db)),
};

// Read-only on the server's file: WAL lets it read committed data while the server writes.
const db = new Database(join((workerData as { dataDir: string }).dataDir, DATABASE_FILE), { readonly: true, fileMustExist: true });
db.pragma('busy_timeout = 5000');

parentPort!.on('message', ({ id, task }: { id: number; task: AsideTask }) => {
  try {
    const json = tasks[task](db);
    parentPort!.postMessage({ id, json, gzip: gzipSync(json) });
  } catch (e) {
    parentPort!.postMessage({ id, error: e instanceof Error ? e.message : String(e) });
  }
});

import { parentPort, workerData } from 'node:worker_threads';
import { openDatabase } from '../db/index.ts';
import { anchorWorld } from './anchor.ts';

// Runs anchorWorld for anchorWorldAside: the data directory and the moment come as workerData.
const { dataDir, now } = workerData as { dataDir: string; now: number };
const db = openDatabase(dataDir);
try {
  parentPort!.postMessage(anchorWorld(db, now));
} finally {
  db.close();
}

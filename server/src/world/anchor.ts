import { rmSync } from 'node:fs';
import { join } from 'node:path';
import type { DB } from '../db/index.ts';
import { getMeta, openDatabase, setMeta } from '../db/index.ts';
import { Worker } from 'node:worker_threads';
import { dayStart, iso, MINUTE, weekStart } from '../lib/time.ts';
import { recountFactionDays } from '../points/service.ts';

/**
 * The demo world lives relative to a moment, its anchor: the seed wrote every time of the running
 * world (deadlines, windows, periods, recent gains) around it. On each start the seeded rows are
 * moved so that the anchor lies one minute before now, and the world looks as it did a minute after
 * seeding. Rows made later (by players or the simulator) keep their times: they are history; so
 * does a seeded row whose times a player or the running world set anew (it leaves the seed).
 */

/** Time columns of the running world, per table (moved on rows with seed = 1). */
export const SHIFTED: { table: string; cols: string[] }[] = [
  { table: 'seasons', cols: ['start_date', 'end_date'] },
  { table: 'points_events', cols: ['created_at'] },
  { table: 'territories', cols: ['protection_until'] },
  { table: 'races', cols: ['start_date', 'end_date', 'claim_expires_at'] },
  { table: 'invasions', cols: ['battle_start_date', 'battle_end_date', 'created_at'] },
  { table: 'invasion_proposals', cols: ['created_at', 'expires_at'] },
  { table: 'proposal_votes', cols: ['created_at'] },
  { table: 'perk_votes', cols: ['vote_expires_at'] },
  { table: 'buffs', cols: ['expires_at', 'activation_deadline'] },
  { table: 'sub_territories', cols: ['invasion_battle_at'] },
  { table: 'teams', cols: ['created_at'] },
  { table: 'team_members', cols: ['joined_at'] },
  { table: 'team_matches', cols: ['played_at'] },
  { table: 'team_invites', cols: ['created_at'] },
  { table: 'quest_progress', cols: ['completed_at'] },
  { table: 'news', cols: ['published_at'] },
  { table: 'tournaments', cols: ['date'] },
];
export const SEEDED_TABLES = [...SHIFTED.map((s) => s.table), 'war_chests', 'live_games'];

/** Marks every row the seed wrote and remembers the anchor (inside the seeding transaction). */
export function recordSeedRows(db: DB, anchor: number): void {
  for (const t of SEEDED_TABLES) db.prepare(`UPDATE ${t} SET seed = 1 WHERE seed = 0`).run();
  setMeta(db, 'world_anchor', iso(anchor));
}

/** SQL that moves an ISO time stamp by @mod ("+N seconds"); what is not a time stays as it is. */
const shifted = (col: string) => `COALESCE(strftime('%Y-%m-%dT%H:%M:%fZ', ${col}, @mod), ${col})`;

/**
 * Moves the seeded world to `now` (see above). Returns the shift in ms, 0 when nothing moved: a
 * world seeded by an older version has no marked rows and no anchor and is left as it is.
 */
export function anchorWorld(db: DB, now = Date.now()): number {
  const stored = getMeta(db, 'world_anchor');
  if (!stored) return 0;
  const anchor = Date.parse(stored);
  const shift = now - MINUTE - anchor;
  if (!(shift > 0)) return 0;
  const mod = `+${shift / 1000} seconds`;
  db.transaction(() => {
    // While this key exists, moving a seeded row's times keeps it seeded (see migration 3).
    setMeta(db, 'anchoring', '1');
    for (const { table, cols } of SHIFTED) {
      // A large world moves a million rows: rebuilding the indexes of the moved times afterwards is
      // several times faster than keeping them up to date row by row.
      const indexes = db
        .prepare("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL")
        .all(table)
        .filter((i) => cols.some((c) => (i as { sql: string }).sql.includes(c))) as { name: string; sql: string }[];
      for (const i of indexes) db.exec(`DROP INDEX ${i.name}`);
      db.prepare(`UPDATE ${table} SET ${cols.map((c) => `${c} = ${shifted(c)}`).join(', ')} WHERE seed = 1`).run({ mod });
      for (const i of indexes) db.exec(i.sql);
    }
    db.prepare('UPDATE live_games SET game_start = game_start + @ms, ends_at = ends_at + @ms WHERE seed = 1').run({ ms: shift });
    // Values that the running world has since replaced are real times and stay.
    db.prepare(`UPDATE war_chests SET last_dividend_at = ${shifted('last_dividend_at')} WHERE seed = 1 AND last_dividend_at <= @anchor`).run({
      mod,
      anchor: stored,
    });
    for (const col of ['last_seen', 'faction_joined_at']) {
      db.prepare(`UPDATE users SET ${col} = ${shifted(col)} WHERE is_demo = 1 AND ${col} <= @anchor`).run({ mod, anchor: stored });
    }
    recountFactionDays(db);
    // Daily and weekly progress of the seed belongs to the current day and week.
    const day = iso(dayStart(now)).slice(0, 10);
    const week = 'w' + iso(weekStart(now)).slice(0, 10);
    db.prepare(
      `UPDATE OR IGNORE quest_progress SET period = CASE (SELECT type FROM quests q WHERE q.id = quest_id) WHEN 'daily' THEN @day WHEN 'weekly' THEN @week ELSE period END
       WHERE seed = 1`,
    ).run({ day, week });
    setMeta(db, 'world_anchor', iso(now - MINUTE));
    db.prepare("DELETE FROM meta WHERE key = 'anchoring'").run();
  })();
  return shift;
}

/**
 * The same in a worker thread with a connection of its own, so that the server's thread stays free
 * while a large world moves (the caller must not write meanwhile).
 */
export function anchorWorldAside(dataDir: string, now = Date.now()): Promise<number> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./anchor-worker.mjs', import.meta.url), { workerData: { dataDir, now } });
    worker.once('message', (shift: number) => resolve(shift));
    worker.once('error', reject);
    worker.once('exit', (code) => code !== 0 && reject(new Error(`anchor worker exited with ${code}`)));
  });
}

// ---- The reset ----

/**
 * Throws the database away and seeds the world anew. Everything goes: accounts, sessions,
 * messages. The releases folder and the certificates are not touched. The caller holds the data
 * directory (see claimDataDir), so no running server loses its database.
 */
export function resetWorld(dataDir: string, seed: string, seedWorld: (db: DB, seed: string, now: number) => void, now = Date.now()): void {
  for (const f of ['korvane.sqlite3', 'korvane.sqlite3-wal', 'korvane.sqlite3-shm']) rmSync(join(dataDir, f), { force: true });
  const db = openDatabase(dataDir);
  try {
    seedWorld(db, seed, now);
  } finally {
    db.close();
  }
}

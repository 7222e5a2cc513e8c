import type { FastifyReply } from 'fastify';
import type { DB } from '../db/index.ts';

/** An answer is computed again at the latest after this long, even when nothing was written. */
const MAX_AGE_MS = 5000;
/** Kept answers at most (one per faction, season view, ladder …: a few dozen in practice). */
const MAX_KEYS = 200;

/**
 * Answers that are the same for every member (leaderboards, standings, faction records, the ladder,
 * the season arc) are serialised once and handed to everybody until the database changes: SQLite
 * counts every row this connection changes, triggers included, so any write makes them stale.
 * Thousands of members loading the same pages then cost one computation per change, not one each.
 */
export class SharedAnswers {
  private kept = new Map<string, { version: number; at: number; json: string }>();
  private readonly changes;

  constructor(db: DB) {
    this.changes = db.prepare('SELECT total_changes() AS n');
  }

  private version(): number {
    return (this.changes.get() as { n: number }).n;
  }

  /** Sends the kept answer for `key`, computing and keeping it first when it is stale. */
  send(reply: FastifyReply, key: string, compute: () => unknown): FastifyReply {
    const version = this.version();
    const now = Date.now();
    let hit = this.kept.get(key);
    if (!hit || hit.version !== version || now - hit.at > MAX_AGE_MS) {
      // Computing may write (a session's last use): the answer belongs to the version after it.
      const json = JSON.stringify(compute());
      hit = { version: this.version(), at: now, json };
      if (!this.kept.has(key) && this.kept.size >= MAX_KEYS) this.kept.delete(this.kept.keys().next().value!);
      this.kept.set(key, hit);
    }
    return reply.type('application/json; charset=utf-8').send(hit.json);
  }
}

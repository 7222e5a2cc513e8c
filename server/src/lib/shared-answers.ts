import type { FastifyReply } from 'fastify';
import type { DB } from '../db/index.ts';

/** An answer is computed again at the latest after this long, even when nothing was written. */
const MAX_AGE_MS = 5000;
/** Kept answers at most (one per faction, season view, ladder …: a few dozen in practice). */
const MAX_KEYS = 200;

interface Kept {
  version: number;
  at: number;
  json: string;
}

/**
 * Answers that are the same for every member (leaderboards, standings, faction records, the ladder,
 * the season arc) are serialised once and handed to everybody until the database changes: SQLite
 * counts every row this connection changes, triggers included, so any write makes them stale.
 * Thousands of members loading the same pages then cost one computation per change, not one each.
 */
export class SharedAnswers {
  private kept = new Map<string, Kept>();
  /** Answers being computed aside, by key: requests in the meantime share the one computation. */
  private computing = new Map<string, Promise<string>>();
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
      this.keep(key, hit);
    }
    return reply.type('application/json; charset=utf-8').send(hit.json);
  }

  /**
   * The same for an answer computed aside (`compute` gives its JSON text, off the server's thread).
   * While a newer one is computed, the kept answer goes out as long as it is at most MAX_AGE_MS
   * old, so that no request waits for the computation; an older one is waited for.
   */
  async sendAside(reply: FastifyReply, key: string, compute: () => Promise<string>): Promise<FastifyReply> {
    const version = this.version();
    const now = Date.now();
    const hit = this.kept.get(key);
    const young = !!hit && now - hit.at <= MAX_AGE_MS;
    let json = hit?.json;
    if (!young || hit!.version !== version) {
      let fresh = this.computing.get(key);
      if (!fresh) {
        // The answer belongs to the version before the computation (a write meanwhile makes it stale).
        fresh = compute()
          .then((text) => (this.keep(key, { version, at: now, json: text }), text))
          .finally(() => this.computing.delete(key));
        this.computing.set(key, fresh);
        fresh.catch(() => {}); // a failure reaches the request that waits, if one does
      }
      if (!young) json = await fresh;
    }
    return reply.type('application/json; charset=utf-8').send(json);
  }

  private keep(key: string, answer: Kept): void {
    if (!this.kept.has(key) && this.kept.size >= MAX_KEYS) this.kept.delete(this.kept.keys().next().value!);
    this.kept.set(key, answer);
  }
}

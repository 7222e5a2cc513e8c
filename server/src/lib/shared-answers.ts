import type { FastifyReply } from 'fastify';
import type { AsideAnswer } from './aside.ts';
import type { DB } from '../db/index.ts';
import { changeCount } from '../db/changes.ts';

/** An answer is computed again at the latest after this long, even when nothing was written. */
const MAX_AGE_MS = 5000;
/**
 * An answer computed aside is renewed in the background once it is this old, while it still goes
 * out: as long as members keep asking, none of them waits for the computation.
 */
const RENEW_ASIDE_AFTER_MS = MAX_AGE_MS / 2;
/** Kept answers at most (one per faction, season view, ladder …: a few dozen in practice). */
const MAX_KEYS = 200;

interface Kept {
  version: number;
  at: number;
  json: string;
  gzip?: Buffer;
}

/** Whether a request's Accept-Encoding takes gzip (and does not refuse it with q=0). */
export function acceptsGzip(header: string | string[] | undefined): boolean {
  const value = Array.isArray(header) ? header.join(',') : (header ?? '');
  return value.split(',').some((part) => {
    const [coding, ...params] = part.trim().toLowerCase().split(';');
    if (coding.trim() !== 'gzip') return false;
    const q = params.map((p) => /^\s*q\s*=\s*([\d.]+)\s*$/.exec(p)?.[1]).find((v) => v !== undefined);
    return q === undefined || Number(q) > 0;
  });
}

/**
 * Answers that are the same for every member (leaderboards, standings, faction records, the ladder,
 * the season arc) are serialised once and handed to everybody until the database changes
 * (`changeCount`: any write but a session's last use makes them stale).
 * Thousands of members loading the same pages then cost one computation per change, not one each.
 */
export class SharedAnswers {
  private kept = new Map<string, Kept>();
  /** Answers being computed aside, by key: requests in the meantime share the one computation. */
  private computing = new Map<string, Promise<AsideAnswer>>();
  constructor(
    private db: DB,
    private now: () => number = Date.now,
  ) {}

  private version(): number {
    return changeCount(this.db);
  }

  /** Sends the kept answer for `key`, computing and keeping it first when it is stale. */
  send(reply: FastifyReply, key: string, compute: () => unknown): FastifyReply {
    const version = this.version();
    const now = this.now();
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
   * The same for an answer computed aside (`compute` gives its JSON text and the same gzipped, off
   * the server's thread). While a newer one is computed, the kept answer goes out as long as it is
   * at most MAX_AGE_MS old, so that no request waits for the computation; an older one is waited for.
   * A newer one is computed when the database changed or the kept one is RENEW_ASIDE_AFTER_MS old.
   */
  async sendAside(reply: FastifyReply, key: string, compute: () => Promise<AsideAnswer>): Promise<FastifyReply> {
    const version = this.version();
    const now = this.now();
    const hit = this.kept.get(key);
    const young = !!hit && now - hit.at <= MAX_AGE_MS;
    let answer: AsideAnswer | Kept | undefined = hit;
    if (!young || hit!.version !== version || now - hit!.at > RENEW_ASIDE_AFTER_MS) {
      const fresh = this.computeAside(key, version, now, compute);
      if (!young) answer = await fresh;
    }
    reply.type('application/json; charset=utf-8').header('vary', 'Accept-Encoding');
    if (answer!.gzip && acceptsGzip(reply.request.headers['accept-encoding'])) return reply.header('content-encoding', 'gzip').send(answer!.gzip);
    return reply.send(answer!.json);
  }

  /** Has an answer computed aside before the first request asks for it. */
  warmAside(key: string, compute: () => Promise<AsideAnswer>): void {
    if (!this.kept.has(key)) void this.computeAside(key, this.version(), this.now(), compute);
  }

  /** The running computation of `key`, or a new one; requests in the meantime share it. */
  private computeAside(key: string, version: number, now: number, compute: () => Promise<AsideAnswer>): Promise<AsideAnswer> {
    let fresh = this.computing.get(key);
    if (!fresh) {
      // The answer belongs to the version before the computation (a write meanwhile makes it stale).
      fresh = compute()
        .then((a) => (this.keep(key, { version, at: now, ...a }), a))
        .finally(() => this.computing.delete(key));
      this.computing.set(key, fresh);
      fresh.catch(() => {}); // a failure reaches the request that waits, if one does
    }
    return fresh;
  }

  private keep(key: string, answer: Kept): void {
    if (!this.kept.has(key) && this.kept.size >= MAX_KEYS) this.kept.delete(this.kept.keys().next().value!);
    this.kept.set(key, answer);
  }
}

import * as crypto from 'node:crypto';
import { randomBytes } from 'node:crypto';
import type { FastifyRequest } from 'fastify';
import type { DB } from '../db/index.ts';
import { changeCount, countAsBookkeeping } from '../db/changes.ts';
import { unauthorized } from './errors.ts';
import { isStorageError } from './storage.ts';

export const SESSION_COOKIE = 'korvane_session';

export interface UserRow {
  discord_id: string;
  discord_name: string;
  avatar: string | null;
  display_name: string;
  faction_slug: string | null;
  faction_joined_at: string | null;
  riot_name: string | null;
  riot_tag: string | null;
  riot_region: string;
  bio: string;
  verified: number;
  is_demo: number;
  ranked_wins: number;
  ranked_losses: number;
  aram_wins: number;
  discord_active: number;
  events: number;
  last_seen: string | null;
  last_sync_at: string | null;
  created_at: string;
}

/** The name shown for a user everywhere: the chosen display name, else the Discord name. */
export const shownName = (u: { display_name: string; discord_name: string }) => u.display_name || u.discord_name;

/**
 * The one-shot digest where Node has it (20.12+): a `createHash` object is a native object that the
 * garbage collector tracks through a weak handle, one per signed-in request, and clearing those
 * handles was a visible share of the server's longest collection pauses.
 */
export const hashToken: (token: string) => string =
  typeof crypto.hash === 'function'
    ? (token) => crypto.hash('sha256', token, 'hex')
    : (token) => crypto.createHash('sha256').update(token, 'utf8').digest('hex');

/** Issues a new session token (256 random bits); only its SHA-256 is stored. */
export function issueToken(db: DB, discordId: string): string {
  const token = randomBytes(32).toString('base64url');
  const now = new Date().toISOString();
  db.prepare('INSERT INTO sessions (token_hash, discord_id, created_at, last_used_at) VALUES (?, ?, ?, ?)').run(hashToken(token), discordId, now, now);
  return token;
}

export function parseCookies(header: string | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  if (!header) return out;
  for (const part of header.split(';')) {
    const i = part.indexOf('=');
    if (i < 0) continue;
    const k = part.slice(0, i).trim();
    const v = part.slice(i + 1).trim();
    try {
      out[k] = decodeURIComponent(v);
    } catch {
      out[k] = v;
    }
  }
  return out;
}

/** Token of a request: the X-App-Token header, else the session cookie. */
export function tokenOf(headers: Record<string, string | string[] | undefined>): string | null {
  const h = headers['x-app-token'];
  const header = Array.isArray(h) ? h[0] : h;
  if (header && header.trim()) return header.trim();
  const cookie = parseCookies(typeof headers.cookie === 'string' ? headers.cookie : undefined)[SESSION_COOKIE];
  return cookie || null;
}

/** A token not used for this long no longer signs in. */
export const TOKEN_IDLE_MS = 30 * 24 * 3600_000;
/** Last use is written at most this often per token (every request would be a write otherwise). */
const TOUCH_MS = 60_000;

type SessionRow = UserRow & { session_used_at: string };

/** Sessions kept at most between two writes (more distinct tokens than this start the cache anew). */
const MAX_CACHED_SESSIONS = 10_000;

/**
 * The sign-in of each request, answered from memory while the database is unchanged. Any write
 * from this connection (`changeCount`) or a commit from another process (`data_version`) empties
 * it, so a revoked or renamed session or user is never answered from it; the idle limit is checked
 * against the clock on every use. A session's own last use, written here, updates its kept copy.
 */
class SessionCache {
  private rows = new Map<string, SessionRow>();
  private version = '';
  constructor(private db: DB) {}

  /** Empties the cache when the database changed since it was filled. */
  private fresh(): void {
    const key = `${changeCount(this.db)}:${(this.db.prepare('PRAGMA data_version').get() as { data_version: number }).data_version}`;
    if (key !== this.version) {
      this.rows.clear();
      this.version = key;
    }
  }

  get(hash: string): SessionRow | undefined {
    this.fresh();
    return this.rows.get(hash);
  }

  set(hash: string, row: SessionRow): void {
    if (this.rows.size >= MAX_CACHED_SESSIONS) this.rows.clear();
    this.rows.set(hash, row);
  }
}

const sessionCaches = new WeakMap<DB, SessionCache>();

function sessionCache(db: DB): SessionCache {
  let cache = sessionCaches.get(db);
  if (!cache) sessionCaches.set(db, (cache = new SessionCache(db)));
  return cache;
}

function readSession(db: DB, hash: string, now: number): SessionRow | null {
  const cache = sessionCache(db);
  let row = cache.get(hash);
  if (!row) {
    row = db
      .prepare(
        `SELECT u.*, s.last_used_at AS session_used_at FROM sessions s JOIN users u ON u.discord_id = s.discord_id
         WHERE s.token_hash = ? AND s.revoked_at IS NULL`,
      )
      .get(hash) as SessionRow | undefined;
    if (!row) return null;
    cache.set(hash, row);
  }
  // ISO timestamps of the same form compare as text, as the query used to.
  return row.session_used_at > new Date(now - TOKEN_IDLE_MS).toISOString() ? row : null;
}

export function userForToken(db: DB, token: string | null, now = Date.now()): UserRow | null {
  if (!token || token.length > 512) return null;
  const hash = hashToken(token);
  const row = readSession(db, hash, now);
  if (!row) return null;
  if (Date.parse(row.session_used_at) + TOUCH_MS <= now) {
    // Bookkeeping only: when storage fails, the session still answers from what was read.
    try {
      const used = new Date(now).toISOString();
      const r = db.prepare('UPDATE sessions SET last_used_at = ? WHERE token_hash = ?').run(used, hash);
      countAsBookkeeping(db, r.changes);
      sessionCache(db).set(hash, { ...row, session_used_at: used });
    } catch (e) {
      if (!isStorageError(e)) throw e;
      touchFailed(e, now);
    }
  }
  // A copy: callers may change what they get, the cached row stays as read.
  const { session_used_at: _, ...user } = row;
  return user;
}

let lastTouchReport = 0;
/** Reports a failed "last used" write, at most once per minute (every request would repeat it). */
function touchFailed(e: Error, now: number): void {
  if (now - lastTouchReport < TOUCH_MS) return;
  lastTouchReport = now;
  console.error(`Letzte Nutzung einer Sitzung nicht gespeichert: ${e.message}`);
}

/** Players with a session that still signs in: the simulator never acts in their name. */
export function signedInUsers(db: DB, now = Date.now()): Set<string> {
  const rows = db
    .prepare('SELECT DISTINCT discord_id FROM sessions WHERE revoked_at IS NULL AND last_used_at > ?')
    .all(new Date(now - TOKEN_IDLE_MS).toISOString()) as { discord_id: string }[];
  return new Set(rows.map((r) => r.discord_id));
}

/** The signed-in user of a request, or a 401. */
export function requireUser(db: DB, req: FastifyRequest): UserRow {
  const u = userForToken(db, tokenOf(req.headers));
  if (!u) throw unauthorized();
  return u;
}

/** Revokes a token; returns its hash when it was live (so its realtime connections can be closed). */
export function revokeToken(db: DB, token: string): string | null {
  const hash = hashToken(token);
  const r = db.prepare('UPDATE sessions SET revoked_at = ? WHERE token_hash = ? AND revoked_at IS NULL').run(new Date().toISOString(), hash);
  return r.changes > 0 ? hash : null;
}

import { createHash, randomBytes } from 'node:crypto';
import type { FastifyRequest } from 'fastify';
import type { DB } from '../db/index.ts';
import { unauthorized } from './errors.ts';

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

export const hashToken = (token: string) => createHash('sha256').update(token, 'utf8').digest('hex');

/** Issues a new session token (256 random bits); only its SHA-256 is stored. */
export function issueToken(db: DB, discordId: string): string {
  const token = randomBytes(32).toString('base64url');
  const now = new Date().toISOString();
  db.prepare('INSERT INTO sessions (token_hash, discord_id, created_at, last_used_at) VALUES (?, ?, ?, ?)').run(
    hashToken(token),
    discordId,
    now,
    now,
  );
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

export function userForToken(db: DB, token: string | null): UserRow | null {
  if (!token || token.length > 512) return null;
  const row = db
    .prepare(
      `SELECT u.* FROM sessions s JOIN users u ON u.discord_id = s.discord_id
       WHERE s.token_hash = ? AND s.revoked_at IS NULL`,
    )
    .get(hashToken(token)) as UserRow | undefined;
  return row ?? null;
}

/** The signed-in user of a request, or a 401. */
export function requireUser(db: DB, req: FastifyRequest): UserRow {
  const u = userForToken(db, tokenOf(req.headers));
  if (!u) throw unauthorized();
  return u;
}

export function optionalUser(db: DB, req: FastifyRequest): UserRow | null {
  return userForToken(db, tokenOf(req.headers));
}

export function revokeToken(db: DB, token: string): void {
  db.prepare('UPDATE sessions SET revoked_at = ? WHERE token_hash = ? AND revoked_at IS NULL').run(new Date().toISOString(), hashToken(token));
}

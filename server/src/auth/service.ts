import { randomBytes } from 'node:crypto';
import type { Ctx } from '../context.ts';
import { issueToken, shownName, TOKEN_IDLE_MS, userForToken, type UserRow } from '../lib/auth.ts';
import { ApiError } from '../lib/errors.ts';
import { MINUTE } from '../lib/time.ts';
import { faction } from '../factions/service.ts';
import { LOGIN_LIST_SIZE } from '../world/seed.ts';
import type { LoginChoice } from './pages.ts';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
/** A desktop sign-in must be completed within this time. */
export const LOGIN_TTL = 15 * MINUTE;
/** Sign-ins started or completed per client address: a burst, then one every 15 seconds. */
export const SIGN_INS_BURST = 20;
export const SIGN_INS_EVERY_MS = 15_000;
/** New accounts per client address: a few at once, then one every 10 minutes. */
export const ACCOUNTS_BURST = 10;
export const ACCOUNTS_EVERY_MS = 10 * MINUTE;
/** The German page text when a client address asks too often. */
export const SIGN_IN_TOO_FAST = 'Zu viele Anmeldungen von dieser Adresse. Bitte warte einen Moment und versuche es erneut.';

/** The session id of a desktop sign-in in its canonical form, or null when it is none. */
export const sessionIdOf = (raw: string | undefined) => (raw && UUID.test(raw) ? raw.toLowerCase() : null);

/** The signed-in user as GET /auth/me answers it. */
export function sessionUser(u: UserRow) {
  return {
    discord_id: u.discord_id,
    username: shownName(u),
    avatar: u.avatar,
    faction_slug: u.faction_slug,
    riot_summoner_name: u.riot_name && u.riot_tag ? `${u.riot_name}#${u.riot_tag}` : null,
    discord_username: u.discord_name,
    display_name: u.display_name,
  };
}

/**
 * A new player signed in without Discord: a fresh numeric id in Discord's id form. Like everybody,
 * the player counts as verified only once a game account is linked.
 */
export function createUser(ctx: Ctx, name: string): UserRow {
  const { db } = ctx;
  let id: string;
  do {
    id =
      '9' +
      BigInt('0x' + randomBytes(7).toString('hex'))
        .toString()
        .padStart(17, '0')
        .slice(0, 17);
  } while (db.prepare('SELECT 1 FROM users WHERE discord_id = ?').get(id));
  db.prepare('INSERT INTO users (discord_id, discord_name, avatar, created_at, verified) VALUES (?, ?, NULL, ?, 0)').run(id, name, new Date().toISOString());
  return db.prepare('SELECT * FROM users WHERE discord_id = ?').get(id) as UserRow;
}

/** The demo players the sign-in page offers; choosing any other id is refused. */
export function loginPlayers(ctx: Ctx): UserRow[] {
  return ctx.db.prepare('SELECT * FROM users WHERE is_demo = 1 ORDER BY discord_id LIMIT ?').all(LOGIN_LIST_SIZE) as UserRow[];
}

/** The demo players as the page shows them. */
export function loginChoices(ctx: Ctx): LoginChoice[] {
  return loginPlayers(ctx).map((p) => ({
    discord_id: p.discord_id,
    name: shownName(p),
    role: roleLine(ctx, p),
    color: faction(ctx.db, p.faction_slug)?.color ?? '#6b7280',
  }));
}

/** What a demo account is good for showing: faction, team role and open invitations. */
function roleLine(ctx: Ctx, p: UserRow): string {
  const f = faction(ctx.db, p.faction_slug);
  const parts = [f ? `${f.emoji} ${f.name}` : 'Keine Fraktion'];
  const team = ctx.db
    .prepare('SELECT t.tag, t.owner_id, t.locked FROM team_members m JOIN teams t ON t.id = m.team_id WHERE m.discord_id = ?')
    .get(p.discord_id) as { tag: string; owner_id: string; locked: number } | undefined;
  if (team) parts.push(`${team.owner_id === p.discord_id ? 'Captain' : 'Mitglied'} [${team.tag}]${team.locked ? '' : ' · offen'}`);
  const sent =
    team && team.owner_id === p.discord_id
      ? (ctx.db.prepare('SELECT COUNT(*) AS n FROM team_invites i JOIN teams t ON t.id = i.team_id WHERE t.owner_id = ?').get(p.discord_id) as { n: number }).n
      : 0;
  if (sent) parts.push(`${sent} ${sent === 1 ? 'Einladung' : 'Einladungen'} offen`);
  const got = (ctx.db.prepare('SELECT COUNT(*) AS n FROM team_invites WHERE discord_id = ?').get(p.discord_id) as { n: number }).n;
  if (got) parts.push(got === 1 ? 'eingeladen' : `${got}× eingeladen`);
  if (!p.riot_name) parts.push('ohne LoL-Account');
  return parts.join(' · ');
}

/**
 * Desktop sign-ins: the app opens the page with a session id, the page completes it with the chosen
 * player, and the app's poll picks the token up once. Tokens waiting for the poll stay in memory only.
 */
export class DesktopSignIn {
  private handoff = new Map<string, { token: string; expires: number }>();

  constructor(private readonly ctx: Ctx) {}

  /** Notes a sign-in the app has started (the page was opened with its session id). */
  open(sid: string): void {
    this.ctx.db.prepare('INSERT OR IGNORE INTO login_requests (session_id, created_at) VALUES (?, ?)').run(sid, new Date().toISOString());
  }

  /**
   * Signs a player in: checks the waiting desktop sign-in (when there is one), and only then lets
   * `choose` name the player (creating a new one), so an expired or completed sign-in creates nobody.
   */
  complete(sid: string | null, choose: () => UserRow): { user: UserRow; token: string } {
    const { db } = this.ctx;
    const done = db.transaction(() => {
      if (sid) {
        const lr = db.prepare('SELECT * FROM login_requests WHERE session_id = ?').get(sid) as { created_at: string; chosen_at: string | null } | undefined;
        if (!lr || Date.parse(lr.created_at) + LOGIN_TTL < Date.now()) throw new ApiError(410, 'Diese Anmeldung ist abgelaufen. Starte sie in der App neu.');
        if (lr.chosen_at) throw new ApiError(409, 'Diese Anmeldung wurde bereits abgeschlossen.');
      }
      const user = choose();
      if (sid) db.prepare('UPDATE login_requests SET discord_id = ?, chosen_at = ? WHERE session_id = ?').run(user.discord_id, new Date().toISOString(), sid);
      return { user, token: issueToken(db, user.discord_id) };
    })();
    if (sid) this.handoff.set(sid, { token: done.token, expires: Date.now() + LOGIN_TTL });
    return done;
  }

  /** The app's poll: null while the player has not been chosen, then the token once; 404 otherwise. */
  poll(raw: string): string | null {
    const { db } = this.ctx;
    const id = raw.toLowerCase();
    if (!UUID.test(id)) throw new ApiError(404, 'Unbekannte Anmeldung.');
    const lr = db.prepare('SELECT * FROM login_requests WHERE session_id = ?').get(id) as
      { created_at: string; discord_id: string | null; chosen_at: string | null; consumed_at: string | null } | undefined;
    if (!lr || lr.consumed_at || Date.parse(lr.created_at) + LOGIN_TTL < Date.now()) throw new ApiError(404, 'Unbekannte Anmeldung.');
    if (!lr.chosen_at || !lr.discord_id) return null;
    const consumed = db.prepare('UPDATE login_requests SET consumed_at = ? WHERE session_id = ? AND consumed_at IS NULL').run(new Date().toISOString(), id);
    if (consumed.changes !== 1) throw new ApiError(404, 'Unbekannte Anmeldung.');
    const waiting = this.handoff.get(id);
    this.handoff.delete(id);
    // After a restart the in-memory token is gone: issue a new one for the chosen player.
    return waiting && waiting.expires > Date.now() && userForToken(db, waiting.token) ? waiting.token : issueToken(db, lr.discord_id);
  }

  /** Forgets what has lapsed: waiting tokens, day-old sign-ins and sessions idle or revoked for 30 days. */
  sweep(now = Date.now()): void {
    const { db } = this.ctx;
    for (const [k, v] of this.handoff) if (v.expires < now) this.handoff.delete(k);
    db.prepare('DELETE FROM login_requests WHERE created_at < ?').run(new Date(now - 24 * 60 * MINUTE).toISOString());
    db.prepare('DELETE FROM sessions WHERE last_used_at < ? OR revoked_at < ?').run(
      new Date(now - TOKEN_IDLE_MS).toISOString(),
      new Date(now - TOKEN_IDLE_MS).toISOString(),
    );
  }
}

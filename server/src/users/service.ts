import { randomInt } from 'node:crypto';
import type { Ctx } from '../context.ts';
import type { DB } from '../db/index.ts';
import { shownName, type UserRow } from '../lib/auth.ts';
import { ApiError, badRequest } from '../lib/errors.ts';
import { normalisedName, refuseControl, refuseControlInText } from '../lib/text.ts';
import { faction } from '../factions/service.ts';
import { currentSeasonId, seasonPoints } from '../points/service.ts';
import { DD_VERSION, PROOF_ICONS } from '../world/data.ts';
import { PROOF_TTL_MS, validateDisplayName, validateRiotId } from './rules.ts';

export function getUser(db: DB, id: string): UserRow | undefined {
  return db.prepare('SELECT * FROM users WHERE discord_id = ?').get(id) as UserRow | undefined;
}

export function profileRecord(ctx: Ctx, u: UserRow, historyLimit = 30) {
  const { db } = ctx;
  const f = faction(db, u.faction_slug);
  const sid = currentSeasonId(db);
  const team = db.prepare('SELECT t.id, t.tag, t.name FROM team_members m JOIN teams t ON t.id = m.team_id WHERE m.discord_id = ?').get(u.discord_id) as
    { id: number; tag: string; name: string } | undefined;
  const badges = db
    .prepare(
      `SELECT b.type, s.name AS season, f.name AS faction_name, f.color AS faction_color
       FROM badges b JOIN seasons s ON s.id = b.season_id LEFT JOIN factions f ON f.slug = b.faction_slug
       WHERE b.discord_id = ? ORDER BY b.season_id DESC, b.id`,
    )
    .all(u.discord_id) as { type: string; season: string; faction_name: string | null; faction_color: string | null }[];
  const total = db.prepare('SELECT COALESCE(SUM(entries), 0) AS n FROM player_season_points WHERE discord_id = ?').get(u.discord_id) as { n: number };
  const history = db
    .prepare('SELECT source, amount, description, created_at FROM points_events WHERE discord_id = ? ORDER BY created_at DESC, id DESC LIMIT ?')
    .all(u.discord_id, historyLimit) as { source: string; amount: number; description: string; created_at: string }[];
  const rec: Record<string, unknown> = {
    discord_id: u.discord_id,
    discord_username: shownName(u),
    discord_avatar: u.avatar ?? '',
    faction_slug: u.faction_slug ?? '',
    faction_name: f?.name,
    faction_emoji: f?.emoji,
    faction_color: f?.color ?? '#8b5cf6',
    season_points: sid ? seasonPoints(db, u.discord_id) : 0,
    team: team ? { id: String(team.id), tag: team.tag, name: team.name } : null,
    badges: badges.map((b) => ({
      type: b.type,
      season: b.season,
      ...(b.faction_name ? { faction_name: b.faction_name, faction_color: b.faction_color } : {}),
    })),
    riot_region: u.riot_region || 'euw',
    bio: u.bio,
    display_name: u.display_name,
    stats: {
      ranked_wins: u.ranked_wins,
      ranked_losses: u.ranked_losses,
      aram_wins: u.aram_wins,
      discord_active: u.discord_active,
      events: u.events,
    },
    history_total: total.n,
    points_history: history.map((h) => ({ source: h.source, amount: h.amount, description: h.description || undefined, created_at: h.created_at })),
    verified: !!u.verified,
  };
  if (u.riot_name && u.riot_tag) rec.riot_summoner_name = `${u.riot_name}#${u.riot_tag}`;
  return rec;
}

/** The player directory: everybody with faction and season points, best first. */
export function userDirectory(db: DB) {
  const sid = currentSeasonId(db);
  const rows = db
    .prepare(
      `SELECT u.*, f.name AS f_name, f.emoji AS f_emoji, f.color AS f_color,
              COALESCE(p.points, 0) AS sp
       FROM users u LEFT JOIN player_season_points p ON p.season_id = ? AND p.discord_id = u.discord_id LEFT JOIN factions f ON f.slug = u.faction_slug
       ORDER BY sp DESC, lower(COALESCE(NULLIF(u.display_name, ''), u.discord_name))`,
    )
    .all(sid) as (UserRow & { f_name: string | null; f_emoji: string | null; f_color: string | null; sp: number })[];
  return rows.map((r) => ({
    discord_id: r.discord_id,
    discord_username: shownName(r),
    discord_avatar: r.avatar ?? '',
    verified: !!r.verified,
    faction_slug: r.faction_slug,
    faction_name: r.f_name,
    faction_emoji: r.f_emoji,
    faction_color: r.f_color,
    riot_linked: !!(r.riot_name && r.riot_tag),
    ...(r.riot_name && r.riot_tag ? { riot_summoner_name: `${r.riot_name}#${r.riot_tag}` } : {}),
    season_points: r.sp,
  }));
}

/** Stores a bio as one line; returns what was stored. */
export function setBio(db: DB, u: UserRow, raw: string): string {
  refuseControlInText(raw, 'Die Bio');
  const bio = raw.replace(/[\r\n\t]+/g, ' ').trim();
  db.prepare('UPDATE users SET bio = ? WHERE discord_id = ?').run(bio, u.discord_id);
  return bio;
}

/** Whether another player is shown under a twin of `name` (see normalisedName). */
function nameTaken(db: DB, self: string, name: string): boolean {
  const wanted = normalisedName(name);
  const others = db.prepare('SELECT display_name, discord_name FROM users WHERE discord_id <> ?').all(self) as { display_name: string; discord_name: string }[];
  return others.some((o) => normalisedName(shownName(o)) === wanted);
}

/**
 * Changes the display name (empty = show the Discord name again). `allowChange` is asked only when
 * the name really changes and is free, so refused and unchanged names cost the member nothing.
 */
export function changeDisplayName(db: DB, u: UserRow, raw: string, allowChange: () => boolean): string {
  refuseControl(raw, 'Der Anzeigename');
  // Canonical composition: a letter typed as base and combining mark is the same letter.
  const name = raw.trim().normalize('NFC');
  if (name === u.display_name) return name;
  if (name !== '') {
    const problem = validateDisplayName(name);
    if (problem) throw badRequest(problem);
    if (nameTaken(db, u.discord_id, name)) throw new ApiError(409, 'Dieser Anzeigename ist bereits vergeben.');
  }
  if (!allowChange()) throw new ApiError(429, 'Du hast deinen Anzeigenamen gerade erst geändert. Versuche es in ein paar Minuten erneut.');
  db.prepare('UPDATE users SET display_name = ? WHERE discord_id = ?').run(name, u.discord_id);
  return name;
}

// ---- Game account link with the ownership proof ----

interface RiotProof {
  riot_name: string;
  riot_tag: string;
  icon_id: number;
  created_at: string;
  expires_at: string;
}

const pendingProof = (db: DB, id: string) => db.prepare('SELECT * FROM riot_verifications WHERE discord_id = ?').get(id) as RiotProof | undefined;
const dropProof = (db: DB, id: string) => db.prepare('DELETE FROM riot_verifications WHERE discord_id = ?').run(id);

const proofView = (ctx: Ctx, v: { riot_name: string; riot_tag: string; icon_id: number }) => ({
  icon_url: `${ctx.ddragonOrigin}/cdn/${DD_VERSION}/img/profileicon/${v.icon_id}.png`,
  summoner_name: `${v.riot_name}#${v.riot_tag}`,
});

const linkedElsewhere = (db: DB, id: string, name: string, tag: string) =>
  db.prepare('SELECT 1 FROM users WHERE discord_id <> ? AND lower(riot_name) = lower(?) AND lower(riot_tag) = lower(?)').get(id, name, tag);

/** Starts (or restarts) linking a game account: the member must set the drawn profile icon. */
export function startRiotLink(ctx: Ctx, u: UserRow, rawName: string, rawTag: string) {
  const { db } = ctx;
  const name = rawName.trim();
  const tag = rawTag.trim();
  const problem = validateRiotId(name, tag);
  if (problem) throw badRequest(problem);
  if (u.riot_name && u.riot_name.toLowerCase() === name.toLowerCase() && u.riot_tag!.toLowerCase() === tag.toLowerCase()) {
    throw new ApiError(409, 'Dieser Account ist bereits mit dir verknüpft.');
  }
  if (linkedElsewhere(db, u.discord_id, name, tag)) throw new ApiError(409, 'Dieser LoL-Account ist bereits mit einem anderen Spieler verknüpft.');
  const now = Date.now();
  const icon = PROOF_ICONS[randomInt(PROOF_ICONS.length)];
  db.prepare(
    `INSERT INTO riot_verifications (discord_id, riot_name, riot_tag, icon_id, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?)
     ON CONFLICT(discord_id) DO UPDATE SET riot_name = excluded.riot_name, riot_tag = excluded.riot_tag, icon_id = excluded.icon_id,
       created_at = excluded.created_at, expires_at = excluded.expires_at`,
  ).run(u.discord_id, name, tag, icon, new Date(now).toISOString(), new Date(now + PROOF_TTL_MS).toISOString());
  return { verify: proofView(ctx, { riot_name: name, riot_tag: tag, icon_id: icon }) };
}

export function openRiotProof(ctx: Ctx, u: UserRow) {
  const v = pendingProof(ctx.db, u.discord_id);
  if (!v || Date.parse(v.expires_at) < Date.now()) return { verify: null };
  return { verify: proofView(ctx, v) };
}

/** Checks the icon proof and links the account; returns the linked Riot ID. */
export function confirmRiotLink(ctx: Ctx, u: UserRow): string {
  const { db } = ctx;
  const v = pendingProof(db, u.discord_id);
  if (!v) throw new ApiError(410, 'Kein offener Nachweis – starte die Verknüpfung neu.');
  if (Date.parse(v.expires_at) < Date.now()) {
    dropProof(db, u.discord_id);
    throw new ApiError(410, 'Der Nachweis ist abgelaufen – starte die Verknüpfung neu.');
  }
  if (Date.parse(v.created_at) + ctx.config.proofDelayMs > Date.now()) {
    throw badRequest('Das Icon ist noch nicht erkannt. Setze es im LoL-Client und prüfe in ein paar Sekunden erneut.');
  }
  if (linkedElsewhere(db, u.discord_id, v.riot_name, v.riot_tag)) {
    dropProof(db, u.discord_id);
    throw new ApiError(410, 'Dieser LoL-Account wurde inzwischen mit einem anderen Spieler verknüpft.');
  }
  db.transaction(() => {
    db.prepare('UPDATE users SET riot_name = ?, riot_tag = ?, verified = 1 WHERE discord_id = ?').run(v.riot_name, v.riot_tag, u.discord_id);
    dropProof(db, u.discord_id);
  })();
  return `${v.riot_name}#${v.riot_tag}`;
}

export function cancelRiotLink(db: DB, u: UserRow): void {
  dropProof(db, u.discord_id);
}

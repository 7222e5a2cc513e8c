import type { Ctx } from '../context.ts';
import type { DB } from '../db/index.ts';
import { shownName, type UserRow } from './auth.ts';
import { stamp } from './time.ts';

export interface FactionRow {
  slug: string;
  name: string;
  color: string;
  emoji: string;
  locked: number;
  sort: number;
}

export function currentSeason(db: DB): { id: number; name: string; start_date: string; end_date: string | null } | undefined {
  return db.prepare("SELECT id, name, start_date, end_date FROM seasons WHERE status = 'active' ORDER BY id DESC LIMIT 1").get() as
    | { id: number; name: string; start_date: string; end_date: string | null }
    | undefined;
}

export function currentSeasonId(db: DB): number {
  return currentSeason(db)?.id ?? 0;
}

export function factions(db: DB): FactionRow[] {
  return db.prepare('SELECT * FROM factions ORDER BY sort').all() as FactionRow[];
}

export function faction(db: DB, slug: string | null | undefined): FactionRow | undefined {
  if (!slug) return undefined;
  return db.prepare('SELECT * FROM factions WHERE slug = ?').get(slug) as FactionRow | undefined;
}

export function getUser(db: DB, id: string): UserRow | undefined {
  return db.prepare('SELECT * FROM users WHERE discord_id = ?').get(id) as UserRow | undefined;
}

export function seasonPoints(db: DB, discordId: string): number {
  const sid = currentSeasonId(db);
  const r = db.prepare('SELECT COALESCE(SUM(amount), 0) AS p FROM points_events WHERE discord_id = ? AND season_id = ?').get(discordId, sid) as { p: number };
  return r.p;
}

/** Active buff multiplier of a faction's point gains (the highest running "sp_multiplier"). */
export function pointsMultiplier(db: DB, factionSlug: string | null): number {
  if (!factionSlug) return 1;
  const r = db
    .prepare("SELECT MAX(multiplier) AS m FROM buffs WHERE faction_slug = ? AND type = 'sp_multiplier' AND expires_at > ?")
    .get(factionSlug, new Date().toISOString()) as { m: number | null };
  return r.m && r.m > 1 ? r.m : 1;
}

/**
 * Records a points event for a user in the running season, credited to the user's current
 * faction. Positive gains are multiplied by the faction's active SP buff. Returns the amount booked.
 */
export function awardPoints(db: DB, discordId: string, source: string, amount: number, description: string, at?: string): number {
  const sid = currentSeasonId(db);
  if (!sid) return 0;
  const u = getUser(db, discordId);
  if (!u) return 0;
  const booked = amount > 0 ? Math.round(amount * pointsMultiplier(db, u.faction_slug)) : amount;
  db.prepare(
    'INSERT INTO points_events (discord_id, faction_slug, season_id, source, amount, description, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
  ).run(discordId, u.faction_slug, sid, source, booked, description, at ?? stamp());
  return booked;
}

/** Writes a system message into a faction's chat and tells the faction's connected members. */
export function postSystemMessage(ctx: Ctx, factionSlug: string, content: string): void {
  const f = faction(ctx.db, factionSlug);
  if (!f) return;
  ctx.db
    .prepare("INSERT INTO chat_messages (faction_slug, discord_id, content, faction_color, created_at) VALUES (?, 'system', ?, ?, ?)")
    .run(factionSlug, content, f.color, stamp());
  const members = ctx.db.prepare('SELECT discord_id FROM users WHERE faction_slug = ?').all(factionSlug) as { discord_id: string }[];
  ctx.hub.toUsers(
    members.map((m) => m.discord_id),
    'faction:system',
    { faction_slug: factionSlug },
  );
}

export function factionMembers(db: DB, slug: string): string[] {
  return (db.prepare('SELECT discord_id FROM users WHERE faction_slug = ?').all(slug) as { discord_id: string }[]).map((r) => r.discord_id);
}

export function teamTagOf(db: DB, discordId: string): string | undefined {
  const r = db.prepare('SELECT t.tag FROM team_members m JOIN teams t ON t.id = m.team_id WHERE m.discord_id = ?').get(discordId) as
    | { tag: string }
    | undefined;
  return r?.tag;
}

export { shownName };

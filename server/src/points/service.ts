import type { DB } from '../db/index.ts';
import { stamp } from '../lib/time.ts';

/** The season points ledger: every gain and loss of a player is one event of the running season. */

export interface SeasonRef {
  id: number;
  name: string;
  start_date: string;
  end_date: string | null;
}

export function currentSeason(db: DB): SeasonRef | undefined {
  return db.prepare("SELECT id, name, start_date, end_date FROM seasons WHERE status = 'active' ORDER BY id DESC LIMIT 1").get() as SeasonRef | undefined;
}

export function currentSeasonId(db: DB): number {
  return currentSeason(db)?.id ?? 0;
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
  const u = db.prepare('SELECT faction_slug FROM users WHERE discord_id = ?').get(discordId) as { faction_slug: string | null } | undefined;
  if (!u) return 0;
  const booked = amount > 0 ? Math.round(amount * pointsMultiplier(db, u.faction_slug)) : amount;
  db.prepare(
    'INSERT INTO points_events (discord_id, faction_slug, season_id, source, amount, description, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
  ).run(discordId, u.faction_slug, sid, source, booked, description, at ?? stamp());
  return booked;
}

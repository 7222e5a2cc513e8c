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

/** A player's total of the running season (kept by the database as events are written). */
export function seasonPoints(db: DB, discordId: string): number {
  const r = db.prepare('SELECT points FROM player_season_points WHERE season_id = ? AND discord_id = ?').get(currentSeasonId(db), discordId) as
    { points: number } | undefined;
  return r?.points ?? 0;
}

/** Every faction's total of a season, and its gains since `fromDay` (a "YYYY-MM-DD" day, UTC). */
export function factionTotals(db: DB, seasonId: number, fromDay: string): { season: Map<string, number>; since: Map<string, number> } {
  const season = db.prepare('SELECT faction_slug AS s, points AS p FROM faction_season_points WHERE season_id = ?').all(seasonId) as { s: string; p: number }[];
  const since = db
    .prepare('SELECT faction_slug AS s, SUM(total) AS p FROM faction_day_points WHERE season_id = ? AND day >= ? GROUP BY faction_slug')
    .all(seasonId, fromDay) as { s: string; p: number }[];
  return { season: new Map(season.map((r) => [r.s, r.p])), since: new Map(since.map((r) => [r.s, r.p])) };
}

/** A faction's gains per day and source since `fromDay`, newest day first, largest source first. */
export function factionDays(db: DB, seasonId: number, slug: string, fromDay: string) {
  return db
    .prepare(
      `SELECT day, source, entries, total FROM faction_day_points WHERE season_id = ? AND faction_slug = ? AND day >= ? AND entries > 0
       ORDER BY day DESC, total DESC`,
    )
    .all(seasonId, slug, fromDay) as { day: string; source: string; entries: number; total: number }[];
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
  db.prepare('INSERT INTO points_events (discord_id, faction_slug, season_id, source, amount, description, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)').run(
    discordId,
    u.faction_slug,
    sid,
    source,
    booked,
    description,
    at ?? stamp(),
  );
  return booked;
}

/**
 * The same gain for every member of a faction but one (a quest's faction bonus), in one statement:
 * a faction of hundreds would otherwise hold the server for as many single writes.
 */
export function awardFaction(db: DB, slug: string, exceptId: string, source: string, amount: number, description: string): number {
  const sid = currentSeasonId(db);
  if (!sid) return 0;
  const booked = amount > 0 ? Math.round(amount * pointsMultiplier(db, slug)) : amount;
  return db
    .prepare(
      `INSERT INTO points_events (discord_id, faction_slug, season_id, source, amount, description, created_at)
       SELECT discord_id, faction_slug, ?, ?, ?, ?, ? FROM users WHERE faction_slug = ? AND discord_id <> ?`,
    )
    .run(sid, source, booked, description, stamp(), slug, exceptId).changes;
}

/** Counts the day totals anew from the events (after the world's anchor moved their times). */
export function recountFactionDays(db: DB): void {
  db.exec(`
    DELETE FROM faction_day_points;
    INSERT INTO faction_day_points (season_id, faction_slug, day, source, entries, total)
      SELECT season_id, faction_slug, substr(created_at, 1, 10), source, COUNT(*), SUM(amount) FROM points_events
      WHERE faction_slug IS NOT NULL GROUP BY season_id, faction_slug, substr(created_at, 1, 10), source;`);
}

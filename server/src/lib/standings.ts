import type { DB } from '../db/index.ts';
import { DEFAULT_LOCKED } from '../world/data.ts';
import { currentSeasonId, factions } from './services.ts';
import { weekStart } from './time.ts';

export interface FactionStanding {
  slug: string;
  name: string;
  color: string;
  emoji: string;
  locked: boolean;
  member_count: number;
  season_points: number;
  weekly_points: number;
  sort: number;
}

/** Every faction with its members and points of the running season, best first (locked factions last on ties). */
export function factionStandings(db: DB): FactionStanding[] {
  const sid = currentSeasonId(db);
  const members = new Map(
    (db.prepare('SELECT faction_slug AS s, COUNT(*) AS n FROM users WHERE faction_slug IS NOT NULL GROUP BY faction_slug').all() as { s: string; n: number }[]).map((r) => [r.s, r.n]),
  );
  const pts = new Map(
    (db.prepare('SELECT faction_slug AS s, SUM(amount) AS p FROM points_events WHERE season_id = ? AND faction_slug IS NOT NULL GROUP BY faction_slug').all(sid) as { s: string; p: number }[]).map(
      (r) => [r.s, r.p],
    ),
  );
  const week = new Map(
    (
      db
        .prepare('SELECT faction_slug AS s, SUM(amount) AS p FROM points_events WHERE season_id = ? AND faction_slug IS NOT NULL AND created_at >= ? GROUP BY faction_slug')
        .all(sid, new Date(weekStart()).toISOString()) as { s: string; p: number }[]
    ).map((r) => [r.s, r.p]),
  );
  return factions(db)
    .map((f) => ({
      slug: f.slug,
      name: f.name,
      color: f.color,
      emoji: f.emoji,
      locked: !!f.locked,
      member_count: members.get(f.slug) ?? 0,
      season_points: pts.get(f.slug) ?? 0,
      weekly_points: week.get(f.slug) ?? 0,
      sort: f.sort,
    }))
    .sort((a, b) => b.season_points - a.season_points || Number(a.locked) - Number(b.locked) || a.sort - b.sort);
}

export const isLockedSlug = (slug: string, locked?: boolean) => (typeof locked === 'boolean' ? locked : DEFAULT_LOCKED.has(slug));

import type { Ctx } from '../context.ts';
import { shownName } from '../lib/auth.ts';
import { DAY } from '../lib/time.ts';
import { factionStandings } from '../factions/service.ts';
import { currentSeason } from '../points/service.ts';

export function seasonArc(ctx: Ctx) {
  const { db } = ctx;
  const s = currentSeason(db);
  const standings = factionStandings(db).map((f) => ({
    slug: f.slug,
    name: f.name,
    color: f.color,
    total_points: f.season_points,
    season_points: f.season_points,
    weekly_points: f.weekly_points,
    member_count: f.member_count,
    locked: f.locked,
  }));
  let season = null;
  if (s) {
    const start = Date.parse(s.start_date);
    const end = s.end_date ? Date.parse(s.end_date) : null;
    const now = Date.now();
    season = {
      name: s.name,
      start_date: s.start_date,
      end_date: s.end_date,
      daysLeft: end === null ? null : Math.max(0, Math.ceil((end - now) / DAY)),
      ...(end !== null ? { progress: Math.round(Math.min(100, Math.max(0, ((now - start) / (end - start)) * 100)) * 10) / 10 } : {}),
    };
  }
  const open = standings.filter((x) => !x.locked);
  const rivalry = s && open.length >= 2 ? { a: open[0], b: open[1], gap: Math.abs(open[0].total_points - open[1].total_points) } : null;
  const activity = s
    ? (db
        .prepare(
          `SELECT p.discord_id, u.discord_name, u.display_name, u.avatar, p.description, p.source, p.amount, f.color AS faction_color, p.created_at
           FROM points_events p JOIN users u ON u.discord_id = p.discord_id LEFT JOIN factions f ON f.slug = p.faction_slug
           WHERE p.season_id = ? AND p.amount > 0 ORDER BY p.created_at DESC, p.id DESC LIMIT 40`,
        )
        .all(s.id) as {
        discord_id: string;
        discord_name: string;
        display_name: string;
        avatar: string | null;
        description: string;
        source: string;
        amount: number;
        faction_color: string | null;
        created_at: string;
      }[])
    : [];
  return {
    season,
    standings,
    rivalry,
    recentActivity: activity.map((a) => ({
      discord_id: a.discord_id,
      discord_username: shownName(a),
      discord_avatar: a.avatar,
      description: a.description || a.source,
      amount: a.amount,
      ...(a.faction_color ? { faction_color: a.faction_color } : {}),
      created_at: a.created_at,
    })),
  };
}

interface SeasonRow {
  id: number;
  name: string;
  start_date: string;
  end_date: string | null;
  winner_slug: string | null;
  mvp_id: string | null;
  trophy_bonus_slug: string | null;
  final_standings: string;
  final_top_players: string;
}

export function finishedSeasons(ctx: Ctx): SeasonRow[] {
  return ctx.db.prepare("SELECT * FROM seasons WHERE status = 'finished' ORDER BY end_date DESC, id DESC").all() as SeasonRow[];
}

/** Finished seasons with their winner, MVP and final tables, newest first. */
export function seasonHistory(ctx: Ctx) {
  const { db } = ctx;
  return finishedSeasons(ctx).map((s) => {
    const w = s.winner_slug
      ? (db.prepare('SELECT slug, name, color FROM factions WHERE slug = ?').get(s.winner_slug) as { slug: string; name: string; color: string })
      : null;
    const m = s.mvp_id
      ? (db.prepare('SELECT discord_id, avatar, discord_name, display_name FROM users WHERE discord_id = ?').get(s.mvp_id) as
          { discord_id: string; avatar: string | null; discord_name: string; display_name: string } | undefined)
      : undefined;
    return {
      id: s.id,
      name: s.name,
      start_date: s.start_date,
      end_date: s.end_date,
      winner: w,
      mvp: m ? { discord_id: m.discord_id, avatar: m.avatar, name: shownName(m) } : null,
      final_standings: JSON.parse(s.final_standings),
      final_top_players: JSON.parse(s.final_top_players),
    };
  });
}

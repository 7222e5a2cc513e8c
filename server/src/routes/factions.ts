import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser, shownName } from '../lib/auth.ts';
import { ApiError, conflict, forbidden, notFound } from '../lib/errors.ts';
import { isFull } from '../lib/rules.ts';
import { currentSeasonId, faction, postSystemMessage } from '../lib/services.ts';
import { factionStandings } from '../lib/standings.ts';
import { DAY, HOUR } from '../lib/time.ts';

/** A member may switch faction again only after this time. */
export const SWITCH_COOLDOWN_MS = 24 * HOUR;

export function factionDetail(ctx: Ctx, slug: string) {
  const { db } = ctx;
  const f = faction(db, slug);
  if (!f) throw notFound('Diese Fraktion');
  const sid = currentSeasonId(db);
  const members = db
    .prepare(
      `SELECT u.discord_id, u.discord_name, u.display_name, u.avatar, t.tag AS team_tag,
              COALESCE((SELECT SUM(amount) FROM points_events p WHERE p.discord_id = u.discord_id AND p.season_id = ?), 0) AS sp
       FROM users u LEFT JOIN team_members m ON m.discord_id = u.discord_id LEFT JOIN teams t ON t.id = m.team_id
       WHERE u.faction_slug = ? ORDER BY sp DESC, lower(COALESCE(NULLIF(u.display_name, ''), u.discord_name))`,
    )
    .all(sid, slug) as { discord_id: string; discord_name: string; display_name: string; avatar: string | null; team_tag: string | null; sp: number }[];
  const since = new Date(Date.now() - 13 * DAY);
  since.setUTCHours(0, 0, 0, 0);
  const feed = db
    .prepare(
      `SELECT substr(created_at, 1, 10) AS day, source, COUNT(*) AS entries, SUM(amount) AS total
       FROM points_events WHERE faction_slug = ? AND season_id = ? AND created_at >= ?
       GROUP BY day, source ORDER BY day DESC, total DESC`,
    )
    .all(slug, sid, since.toISOString()) as { day: string; source: string; entries: number; total: number }[];
  return {
    slug: f.slug,
    name: f.name,
    color: f.color,
    emoji: f.emoji,
    locked: !!f.locked,
    members: members.map((m) => ({
      discord_id: m.discord_id,
      discord_username: shownName(m),
      discord_avatar: m.avatar,
      season_points: m.sp,
      ...(m.team_tag ? { team_tag: m.team_tag } : {}),
    })),
    faction_feed: feed,
  };
}

export default async function factionRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;

  app.get('/factions', async (req) => {
    requireUser(db, req);
    return factionStandings(db).map((f) => ({
      slug: f.slug,
      name: f.name,
      color: f.color,
      emoji: f.emoji,
      member_count: f.member_count,
      season_points: f.season_points,
      locked: f.locked,
    }));
  });

  app.get('/factions/:slug', async (req) => {
    requireUser(db, req);
    return factionDetail(ctx, (req.params as { slug: string }).slug);
  });

  app.post('/factions/join/:slug', async (req) => {
    const me = requireUser(db, req);
    const slug = (req.params as { slug: string }).slug;
    const f = faction(db, slug);
    if (!f) throw notFound('Diese Fraktion');
    if (f.locked) throw forbidden(`${f.name} ist noch nicht verfügbar (Early Access).`);
    db.transaction(() => {
      const cur = db.prepare('SELECT faction_slug, faction_joined_at FROM users WHERE discord_id = ?').get(me.discord_id) as {
        faction_slug: string | null;
        faction_joined_at: string | null;
      };
      if (cur.faction_slug === slug) throw conflict(`Du bist bereits Mitglied von ${f.name}.`);
      if (cur.faction_slug && cur.faction_joined_at) {
        const next = Date.parse(cur.faction_joined_at) + SWITCH_COOLDOWN_MS;
        if (next > Date.now()) {
          const when = new Date(next).toLocaleString('de-DE', { dateStyle: 'short', timeStyle: 'short', timeZone: 'Europe/Berlin' });
          throw new ApiError(429, `Du kannst die Fraktion erst ab ${when} Uhr wieder wechseln.`);
        }
      }
      const all = factionStandings(db).map((x) => ({ slug: x.slug, member_count: x.member_count, locked: x.locked }));
      const target = all.find((x) => x.slug === slug)!;
      if (isFull(target, all)) {
        throw conflict(`Gleichgewicht der Mächte — ${f.name} hat aktuell zu viele Mitglieder. Wähle eine der kleineren Zuriduradi.`);
      }
      db.prepare("UPDATE territory_tasks SET status = 'cancelled', finished_at = ? WHERE discord_id = ? AND status = 'running'").run(new Date().toISOString(), me.discord_id);
      db.prepare('UPDATE users SET faction_slug = ?, faction_joined_at = ? WHERE discord_id = ?').run(slug, new Date().toISOString(), me.discord_id);
      postSystemMessage(ctx, slug, `**${shownName(me)}** ist ${f.name} beigetreten. Willkommen!`);
    })();
    return { message: 'Erfolgreich beigetreten!', faction_slug: slug };
  });

  app.get('/leaderboard/factions', async (req) => {
    requireUser(db, req);
    return factionStandings(db).map((f) => ({
      slug: f.slug,
      name: f.name,
      color: f.color,
      total_points: f.season_points,
      member_count: f.member_count,
      locked: f.locked,
    }));
  });

  app.get('/leaderboard/players', async (req) => {
    requireUser(db, req);
    const sid = currentSeasonId(db);
    const rows = db
      .prepare(
        `SELECT u.discord_id, u.discord_name, u.display_name, u.avatar, u.faction_slug, f.name AS faction_name, f.color AS faction_color, t.tag AS team_tag,
                COALESCE(SUM(p.amount), 0) AS total
         FROM users u LEFT JOIN points_events p ON p.discord_id = u.discord_id AND p.season_id = ?
         LEFT JOIN factions f ON f.slug = u.faction_slug
         LEFT JOIN team_members m ON m.discord_id = u.discord_id LEFT JOIN teams t ON t.id = m.team_id
         GROUP BY u.discord_id ORDER BY total DESC, lower(COALESCE(NULLIF(u.display_name, ''), u.discord_name)) LIMIT 100`,
      )
      .all(sid) as {
      discord_id: string;
      discord_name: string;
      display_name: string;
      avatar: string | null;
      faction_slug: string | null;
      faction_name: string | null;
      faction_color: string | null;
      team_tag: string | null;
      total: number;
    }[];
    return rows.map((r) => ({
      discord_id: r.discord_id,
      discord_username: shownName(r),
      discord_avatar: r.avatar ?? '',
      total_points: r.total,
      ...(r.team_tag ? { team_tag: r.team_tag } : {}),
      ...(r.faction_slug ? { faction_slug: r.faction_slug, faction_name: r.faction_name, faction_color: r.faction_color } : {}),
    }));
  });
}

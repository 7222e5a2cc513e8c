import type { Ctx } from '../context.ts';
import type { DB } from '../db/index.ts';
import { shownName, type UserRow } from '../lib/auth.ts';
import { ApiError, conflict, forbidden, notFound } from '../lib/errors.ts';
import { DAY, stamp, weekStart } from '../lib/time.ts';
import { currentSeasonId, factionDays, factionTotals } from '../points/service.ts';
import { isFull, SWITCH_COOLDOWN_MS } from './rules.ts';

export interface FactionRow {
  slug: string;
  name: string;
  color: string;
  emoji: string;
  locked: number;
  sort: number;
}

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

export function factions(db: DB): FactionRow[] {
  return db.prepare('SELECT * FROM factions ORDER BY sort').all() as FactionRow[];
}

export function faction(db: DB, slug: string | null | undefined): FactionRow | undefined {
  if (!slug) return undefined;
  return db.prepare('SELECT * FROM factions WHERE slug = ?').get(slug) as FactionRow | undefined;
}

export function factionMembers(db: DB, slug: string): string[] {
  return (db.prepare('SELECT discord_id FROM users WHERE faction_slug = ?').all(slug) as { discord_id: string }[]).map((r) => r.discord_id);
}

/** Writes a system notice into a faction's chat and tells the faction's connected members. */
export function postSystemMessage(ctx: Ctx, factionSlug: string, content: string): void {
  const f = faction(ctx.db, factionSlug);
  if (!f) return;
  ctx.db
    .prepare("INSERT INTO chat_messages (faction_slug, discord_id, content, faction_color, created_at) VALUES (?, 'system', ?, ?, ?)")
    .run(factionSlug, content, f.color, stamp());
  ctx.hub.toUsers(factionMembers(ctx.db, factionSlug), 'faction:system', { faction_slug: factionSlug });
}

/** Every faction with its members and points of the running season, best first (locked factions last on ties). */
export function factionStandings(db: DB): FactionStanding[] {
  const sid = currentSeasonId(db);
  const members = new Map(
    (
      db.prepare('SELECT faction_slug AS s, COUNT(*) AS n FROM users WHERE faction_slug IS NOT NULL GROUP BY faction_slug').all() as { s: string; n: number }[]
    ).map((r) => [r.s, r.n]),
  );
  const totals = factionTotals(db, sid, new Date(weekStart()).toISOString().slice(0, 10));
  return factions(db)
    .map((f) => ({
      slug: f.slug,
      name: f.name,
      color: f.color,
      emoji: f.emoji,
      locked: !!f.locked,
      member_count: members.get(f.slug) ?? 0,
      season_points: totals.season.get(f.slug) ?? 0,
      weekly_points: totals.since.get(f.slug) ?? 0,
      sort: f.sort,
    }))
    .sort((a, b) => b.season_points - a.season_points || Number(a.locked) - Number(b.locked) || a.sort - b.sort);
}

export function factionList(db: DB) {
  return factionStandings(db).map((f) => ({
    slug: f.slug,
    name: f.name,
    color: f.color,
    emoji: f.emoji,
    member_count: f.member_count,
    season_points: f.season_points,
    locked: f.locked,
  }));
}

export function factionDetail(ctx: Ctx, slug: string) {
  const { db } = ctx;
  const f = faction(db, slug);
  if (!f) throw notFound('Diese Fraktion');
  const sid = currentSeasonId(db);
  const members = db
    .prepare(
      `SELECT u.discord_id, u.discord_name, u.display_name, u.avatar, t.tag AS team_tag,
              COALESCE(p.points, 0) AS sp
       FROM users u LEFT JOIN player_season_points p ON p.season_id = ? AND p.discord_id = u.discord_id
       LEFT JOIN team_members m ON m.discord_id = u.discord_id LEFT JOIN teams t ON t.id = m.team_id
       WHERE u.faction_slug = ? ORDER BY sp DESC, lower(COALESCE(NULLIF(u.display_name, ''), u.discord_name))`,
    )
    .all(sid, slug) as { discord_id: string; discord_name: string; display_name: string; avatar: string | null; team_tag: string | null; sp: number }[];
  // The last two weeks, today included, by day and source.
  const feed = factionDays(db, sid, slug, new Date(Date.now() - 13 * DAY).toISOString().slice(0, 10));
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

/** Joins (or switches to) a faction under the balance rule and the switch cooldown. */
export function joinFaction(ctx: Ctx, me: UserRow, slug: string): void {
  const { db } = ctx;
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
    db.prepare("UPDATE territory_tasks SET status = 'cancelled', finished_at = ? WHERE discord_id = ? AND status = 'running'").run(
      new Date().toISOString(),
      me.discord_id,
    );
    db.prepare('UPDATE users SET faction_slug = ?, faction_joined_at = ? WHERE discord_id = ?').run(slug, new Date().toISOString(), me.discord_id);
    postSystemMessage(ctx, slug, `**${shownName(me)}** ist ${f.name} beigetreten. Willkommen!`);
  })();
  ctx.hub.moveFaction(me.discord_id);
}

export function factionLeaderboard(db: DB) {
  return factionStandings(db).map((f) => ({
    slug: f.slug,
    name: f.name,
    color: f.color,
    total_points: f.season_points,
    member_count: f.member_count,
    locked: f.locked,
  }));
}

const LEADERBOARD_SIZE = 100;

interface LeaderRow {
  discord_id: string;
  discord_name: string;
  display_name: string;
  avatar: string | null;
  faction_slug: string | null;
  faction_name: string | null;
  faction_color: string | null;
  team_tag: string | null;
  total: number;
}

const LEADER_COLUMNS = `u.discord_id, u.discord_name, u.display_name, u.avatar, u.faction_slug, f.name AS faction_name, f.color AS faction_color, t.tag AS team_tag`;
const LEADER_JOINS = `LEFT JOIN factions f ON f.slug = u.faction_slug LEFT JOIN team_members m ON m.discord_id = u.discord_id LEFT JOIN teams t ON t.id = m.team_id`;
const LEADER_ORDER = `ORDER BY total DESC, lower(COALESCE(NULLIF(u.display_name, ''), u.discord_name)) LIMIT ${LEADERBOARD_SIZE}`;

/** The best players of the running season, read from the kept totals. */
export function playerLeaderboard(db: DB) {
  const sid = currentSeasonId(db);
  // The ranking index answers a season with a hundred players in the plus; a season with fewer
  // also ranks everybody at zero and below, which means reading every player (a small world).
  let rows = db
    .prepare(
      `SELECT ${LEADER_COLUMNS}, p.points AS total FROM player_season_points p JOIN users u ON u.discord_id = p.discord_id ${LEADER_JOINS}
       WHERE p.season_id = ? AND p.points > 0 ${LEADER_ORDER}`,
    )
    .all(sid) as LeaderRow[];
  if (rows.length < LEADERBOARD_SIZE) {
    rows = db
      .prepare(
        `SELECT ${LEADER_COLUMNS}, COALESCE(p.points, 0) AS total FROM users u LEFT JOIN player_season_points p ON p.season_id = ? AND p.discord_id = u.discord_id ${LEADER_JOINS}
         ${LEADER_ORDER}`,
      )
      .all(sid) as LeaderRow[];
  }
  return rows.map((r) => ({
    discord_id: r.discord_id,
    discord_username: shownName(r),
    discord_avatar: r.avatar ?? '',
    total_points: r.total,
    ...(r.team_tag ? { team_tag: r.team_tag } : {}),
    ...(r.faction_slug ? { faction_slug: r.faction_slug, faction_name: r.faction_name, faction_color: r.faction_color } : {}),
  }));
}

import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser, shownName, type UserRow } from '../lib/auth.ts';
import { ApiError, badRequest, notFound } from '../lib/errors.ts';
import { RateLimiter, TOO_FAST } from '../lib/limits.ts';
import { refuseControl, refuseControlInText } from '../lib/text.ts';
import { validateDisplayName } from '../lib/rules.ts';
import { currentSeasonId, faction, getUser, seasonPoints } from '../lib/services.ts';
import { DD_VERSION, PROOF_ICONS } from '../world/data.ts';
import { syncUserGames } from './games.ts';
import { randomInt } from 'node:crypto';

const PROOF_TTL_MS = 10 * 60_000;
const SYNC_INTERVAL_MS = 20_000;

export function profileRecord(ctx: Ctx, u: UserRow, historyLimit = 30) {
  const { db } = ctx;
  const f = faction(db, u.faction_slug);
  const sid = currentSeasonId(db);
  const team = db
    .prepare('SELECT t.id, t.tag, t.name FROM team_members m JOIN teams t ON t.id = m.team_id WHERE m.discord_id = ?')
    .get(u.discord_id) as { id: number; tag: string; name: string } | undefined;
  const badges = db
    .prepare(
      `SELECT b.type, s.name AS season, f.name AS faction_name, f.color AS faction_color
       FROM badges b JOIN seasons s ON s.id = b.season_id LEFT JOIN factions f ON f.slug = b.faction_slug
       WHERE b.discord_id = ? ORDER BY b.season_id DESC, b.id`,
    )
    .all(u.discord_id) as { type: string; season: string; faction_name: string | null; faction_color: string | null }[];
  const total = db.prepare('SELECT COUNT(*) AS n FROM points_events WHERE discord_id = ?').get(u.discord_id) as { n: number };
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

/** Display-name changes per player: a few at once, then one every two minutes. */
const RENAME_BURST = 5;
const RENAME_EVERY_MS = 2 * 60_000;

export default async function usersRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
  const renames = new RateLimiter(RENAME_BURST, RENAME_EVERY_MS);
  const historyQuery = {
    type: 'object',
    properties: { history_limit: { type: 'integer', minimum: 1, maximum: 300 } },
  } as const;

  app.get('/users/me', { schema: { querystring: historyQuery } }, async (req) => {
    const u = requireUser(db, req);
    return profileRecord(ctx, u, (req.query as { history_limit?: number }).history_limit ?? 30);
  });

  app.get('/users', async (req) => {
    requireUser(db, req);
    const sid = currentSeasonId(db);
    const rows = db
      .prepare(
        `SELECT u.*, f.name AS f_name, f.emoji AS f_emoji, f.color AS f_color,
                COALESCE((SELECT SUM(amount) FROM points_events p WHERE p.discord_id = u.discord_id AND p.season_id = ?), 0) AS sp
         FROM users u LEFT JOIN factions f ON f.slug = u.faction_slug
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
  });

  app.get('/users/:id', { schema: { querystring: historyQuery } }, async (req) => {
    requireUser(db, req);
    const id = (req.params as { id: string }).id;
    const u = getUser(db, id);
    if (!u) throw notFound('Dieser Spieler');
    return profileRecord(ctx, u, (req.query as { history_limit?: number }).history_limit ?? 30);
  });

  app.post('/users/me/heartbeat', async (req) => {
    const u = requireUser(db, req);
    ctx.hub.seen(u.discord_id, 'Heartbeat');
    return { ok: true };
  });

  app.patch(
    '/users/me/bio',
    { schema: { body: { type: 'object', required: ['bio'], properties: { bio: { type: 'string', maxLength: 200 } } } } },
    async (req) => {
      const u = requireUser(db, req);
      const raw = (req.body as { bio: string }).bio;
      refuseControlInText(raw, 'Die Bio');
      const bio = raw.replace(/[\r\n\t]+/g, ' ').trim();
      db.prepare('UPDATE users SET bio = ? WHERE discord_id = ?').run(bio, u.discord_id);
      return { bio };
    },
  );

  app.post(
    '/users/me/display-name',
    { schema: { body: { type: 'object', required: ['display_name'], properties: { display_name: { type: 'string', maxLength: 64 } } } } },
    async (req) => {
      const u = requireUser(db, req);
      const raw = (req.body as { display_name: string }).display_name;
      refuseControl(raw, 'Der Anzeigename');
      const name = raw.trim();
      if (name === u.display_name) return { display_name: name };
      if (name !== '') {
        const problem = validateDisplayName(name);
        if (problem) throw badRequest(problem);
        const taken = db
          .prepare("SELECT 1 FROM users WHERE discord_id <> ? AND (lower(display_name) = lower(?) OR (display_name = '' AND lower(discord_name) = lower(?)))")
          .get(u.discord_id, name, name);
        if (taken) throw new ApiError(409, 'Dieser Anzeigename ist bereits vergeben.');
      }
      if (!renames.take(u.discord_id)) throw new ApiError(429, 'Du hast deinen Anzeigenamen gerade erst geändert. Versuche es in ein paar Minuten erneut.');
      db.prepare('UPDATE users SET display_name = ? WHERE discord_id = ?').run(name, u.discord_id);
      return { display_name: name };
    },
  );

  // ---- Game account link with the ownership proof ----

  const pending = (id: string) =>
    db.prepare('SELECT * FROM riot_verifications WHERE discord_id = ?').get(id) as
      | { riot_name: string; riot_tag: string; icon_id: number; created_at: string; expires_at: string }
      | undefined;
  const verifyView = (v: { riot_name: string; riot_tag: string; icon_id: number }) => ({
    icon_url: `${ctx.ddragonOrigin}/cdn/${DD_VERSION}/img/profileicon/${v.icon_id}.png`,
    summoner_name: `${v.riot_name}#${v.riot_tag}`,
  });
  const linkedElsewhere = (id: string, name: string, tag: string) =>
    db.prepare('SELECT 1 FROM users WHERE discord_id <> ? AND lower(riot_name) = lower(?) AND lower(riot_tag) = lower(?)').get(id, name, tag);

  app.post(
    '/users/me/riot',
    {
      schema: {
        body: {
          type: 'object',
          required: ['summoner_name', 'tag_line'],
          properties: { summoner_name: { type: 'string', maxLength: 64 }, tag_line: { type: 'string', maxLength: 16 } },
        },
      },
    },
    async (req) => {
      const u = requireUser(db, req);
      const b = req.body as { summoner_name: string; tag_line: string };
      const name = b.summoner_name.trim();
      const tag = b.tag_line.trim();
      if (name.length < 3 || name.length > 16 || !/^[\p{L}\p{N} _.]+$/u.test(name)) {
        throw badRequest('Der Riot-Name muss 3 bis 16 Zeichen lang sein.');
      }
      if (!/^[\p{L}\p{N}]{2,5}$/u.test(tag)) throw badRequest('Der Tag muss 2 bis 5 Buchstaben oder Ziffern lang sein (z.B. EUW).');
      if (u.riot_name && u.riot_name.toLowerCase() === name.toLowerCase() && u.riot_tag!.toLowerCase() === tag.toLowerCase()) {
        throw new ApiError(409, 'Dieser Account ist bereits mit dir verknüpft.');
      }
      if (linkedElsewhere(u.discord_id, name, tag)) throw new ApiError(409, 'Dieser LoL-Account ist bereits mit einem anderen Spieler verknüpft.');
      const now = Date.now();
      const icon = PROOF_ICONS[randomInt(PROOF_ICONS.length)];
      db.prepare(
        `INSERT INTO riot_verifications (discord_id, riot_name, riot_tag, icon_id, created_at, expires_at) VALUES (?, ?, ?, ?, ?, ?)
         ON CONFLICT(discord_id) DO UPDATE SET riot_name = excluded.riot_name, riot_tag = excluded.riot_tag, icon_id = excluded.icon_id,
           created_at = excluded.created_at, expires_at = excluded.expires_at`,
      ).run(u.discord_id, name, tag, icon, new Date(now).toISOString(), new Date(now + PROOF_TTL_MS).toISOString());
      return { verify: verifyView({ riot_name: name, riot_tag: tag, icon_id: icon }) };
    },
  );

  app.get('/users/me/riot/verify', async (req) => {
    const u = requireUser(db, req);
    const v = pending(u.discord_id);
    if (!v || Date.parse(v.expires_at) < Date.now()) return { verify: null };
    return { verify: verifyView(v) };
  });

  app.post('/users/me/riot/verify', async (req, reply) => {
    const u = requireUser(db, req);
    const v = pending(u.discord_id);
    if (!v) {
      reply.code(410);
      return { error: 'Kein offener Nachweis – starte die Verknüpfung neu.' };
    }
    if (Date.parse(v.expires_at) < Date.now()) {
      db.prepare('DELETE FROM riot_verifications WHERE discord_id = ?').run(u.discord_id);
      reply.code(410);
      return { error: 'Der Nachweis ist abgelaufen – starte die Verknüpfung neu.' };
    }
    if (Date.parse(v.created_at) + ctx.config.proofDelayMs > Date.now()) {
      throw badRequest('Das Icon ist noch nicht erkannt. Setze es im LoL-Client und prüfe in ein paar Sekunden erneut.');
    }
    if (linkedElsewhere(u.discord_id, v.riot_name, v.riot_tag)) {
      db.prepare('DELETE FROM riot_verifications WHERE discord_id = ?').run(u.discord_id);
      reply.code(410);
      return { error: 'Dieser LoL-Account wurde inzwischen mit einem anderen Spieler verknüpft.' };
    }
    db.transaction(() => {
      db.prepare('UPDATE users SET riot_name = ?, riot_tag = ?, verified = 1 WHERE discord_id = ?').run(v.riot_name, v.riot_tag, u.discord_id);
      db.prepare('DELETE FROM riot_verifications WHERE discord_id = ?').run(u.discord_id);
    })();
    return { summoner_name: `${v.riot_name}#${v.riot_tag}` };
  });

  app.post('/users/me/riot/cancel', async (req) => {
    const u = requireUser(db, req);
    db.prepare('DELETE FROM riot_verifications WHERE discord_id = ?').run(u.discord_id);
    return { message: 'Nachweis abgebrochen.' };
  });

  app.post('/users/me/sync', async (req, reply) => {
    const u = requireUser(db, req);
    if (!u.riot_name) throw badRequest('Verknüpfe zuerst deinen LoL-Account.');
    if (u.last_sync_at && Date.parse(u.last_sync_at) + SYNC_INTERVAL_MS > Date.now()) {
      reply.code(429);
      return { error: 'Gerade erst synchronisiert – bitte warte ein paar Sekunden.' };
    }
    const n = syncUserGames(ctx, u.discord_id);
    return {
      new_matches: n,
      message: n === 0 ? 'Alles aktuell – keine neuen Spiele.' : n === 1 ? '1 neues Spiel erfasst.' : `${n} neue Spiele erfasst.`,
    };
  });
}

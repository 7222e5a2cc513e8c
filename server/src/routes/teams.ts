import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser, shownName, type UserRow } from '../lib/auth.ts';
import { badRequest, conflict, forbidden, notFound } from '../lib/errors.ts';
import { rankFromLp, TEAM_MAX_MEMBERS, TEAM_MIN_COUNTED } from '../lib/rules.ts';
import { getUser } from '../lib/services.ts';
import { refuseControl } from '../lib/text.ts';
import { DAY, weekStart } from '../lib/time.ts';
import { TEAM_LOGO_IDS } from '../world/data.ts';

interface TeamRow {
  id: number;
  tag: string;
  name: string;
  owner_id: string;
  motto: string;
  logo_id: number | null;
  logo_variant: number;
  lp_total: number;
  peak_lp: number;
  wins: number;
  losses: number;
  streak: number;
  locked: number;
  created_at: string;
}

const memberCount = (ctx: Ctx, id: number) => (ctx.db.prepare('SELECT COUNT(*) AS n FROM team_members WHERE team_id = ?').get(id) as { n: number }).n;

/** The ladder order: LP, then wins, then the older team. */
function ladder(ctx: Ctx): TeamRow[] {
  return ctx.db.prepare('SELECT * FROM teams ORDER BY lp_total DESC, wins DESC, created_at, id').all() as TeamRow[];
}

function summary(ctx: Ctx, t: TeamRow, position: number) {
  const n = memberCount(ctx, t.id);
  return {
    id: String(t.id),
    position,
    tag: t.tag,
    name: t.name,
    rank: rankFromLp(t.lp_total),
    wins: t.wins,
    losses: t.losses,
    streak: t.streak,
    complete: n >= TEAM_MIN_COUNTED,
    member_count: n,
    ...(t.motto ? { motto: t.motto } : {}),
    logo_id: t.logo_id,
    logo_variant: t.logo_variant,
    locked: !!t.locked,
  };
}

function positionOf(ctx: Ctx, id: number): number {
  return ladder(ctx).findIndex((t) => t.id === id) + 1;
}

function teamOf(ctx: Ctx, discordId: string): TeamRow | undefined {
  return ctx.db.prepare('SELECT t.* FROM team_members m JOIN teams t ON t.id = m.team_id WHERE m.discord_id = ?').get(discordId) as TeamRow | undefined;
}

function loadTeam(ctx: Ctx, raw: string): TeamRow {
  const t = /^\d{1,12}$/.test(raw) ? (ctx.db.prepare('SELECT * FROM teams WHERE id = ?').get(Number(raw)) as TeamRow | undefined) : undefined;
  if (!t) throw notFound('Dieses Team');
  return t;
}

function requireCaptain(t: TeamRow, me: UserRow): void {
  if (t.owner_id !== me.discord_id) throw forbidden('Nur der Captain kann das Team verwalten.');
}

function requireUnlocked(t: TeamRow): void {
  if (t.locked) throw conflict('Das Roster ist gesperrt — Wechsel nur auf Anfrage beim Korvane-Team.');
}

function detail(ctx: Ctx, t: TeamRow, me: UserRow) {
  const { db } = ctx;
  const members = db
    .prepare('SELECT u.*, m.joined_at FROM team_members m JOIN users u ON u.discord_id = m.discord_id WHERE m.team_id = ? ORDER BY (u.discord_id = ?) DESC, m.joined_at')
    .all(t.id, t.owner_id) as (UserRow & { joined_at: string })[];
  const matches = db.prepare('SELECT * FROM team_matches WHERE team_id = ? ORDER BY played_at DESC, id DESC').all(t.id) as {
    id: number;
    match_id: string;
    win: number;
    lp_delta: number;
    duration: number;
    played_at: string;
  }[];
  const parts = db.prepare('SELECT discord_id, champion, kills, deaths, assists FROM team_match_participants WHERE team_match_id = ? ORDER BY ord');
  const isMember = members.some((m) => m.discord_id === me.discord_id);
  const invites = isMember
    ? (db
        .prepare('SELECT i.id, i.discord_id, u.discord_name, u.display_name FROM team_invites i JOIN users u ON u.discord_id = i.discord_id WHERE i.team_id = ? ORDER BY i.created_at')
        .all(t.id) as { id: number; discord_id: string; discord_name: string; display_name: string }[])
    : [];
  return {
    ...summary(ctx, t, positionOf(ctx, t.id)),
    members: members.map((m) => ({
      discord_id: m.discord_id,
      discord_username: shownName(m),
      discord_avatar: m.avatar,
      is_owner: m.discord_id === t.owner_id,
      riot_linked: !!(m.riot_name && m.riot_tag),
    })),
    matches: matches.map((m) => ({
      match_id: m.match_id,
      win: !!m.win,
      lp_delta: m.lp_delta,
      played_at: m.played_at,
      duration: m.duration,
      participants: parts.all(m.id),
    })),
    trophies: db.prepare('SELECT tier, split_label, games FROM team_trophies WHERE team_id = ? ORDER BY id').all(t.id),
    pending_invites: invites.map((i) => ({ id: String(i.id), discord_id: i.discord_id, discord_username: shownName(i) })),
    is_owner: t.owner_id === me.discord_id,
    locked: !!t.locked,
  };
}

function records(ctx: Ctx) {
  const { db } = ctx;
  const teams = db.prepare('SELECT * FROM teams').all() as TeamRow[];
  const ref = (t: TeamRow) => ({ tag: t.tag, name: t.name });
  type Rec = { value: number; team: { tag: string; name: string }; date: string } | null;
  let longest: Rec = null as Rec;
  let fastest: Rec = null as Rec;
  let kills: Rec = null as Rec;
  const weekly: { tag: string; name: string; lp_delta: number }[] = [];
  const since = new Date(weekStart()).toISOString();
  for (const t of teams) {
    const ms = db
      .prepare('SELECT m.*, (SELECT SUM(kills) FROM team_match_participants p WHERE p.team_match_id = m.id) AS k FROM team_matches m WHERE team_id = ? ORDER BY played_at, id')
      .all(t.id) as { win: number; duration: number; played_at: string; lp_delta: number; k: number | null }[];
    let run = 0;
    let week = 0;
    let weekGames = 0;
    for (const m of ms) {
      run = m.win ? run + 1 : 0;
      if (run > 0 && (!longest || run > longest.value)) longest = { value: run, team: ref(t), date: m.played_at };
      if (m.win && (!fastest || m.duration < fastest.value)) fastest = { value: m.duration, team: ref(t), date: m.played_at };
      if ((m.k ?? 0) > 0 && (!kills || (m.k ?? 0) > kills.value)) kills = { value: m.k ?? 0, team: ref(t), date: m.played_at };
      if (m.played_at >= since) {
        week += m.lp_delta;
        weekGames++;
      }
    }
    if (weekGames > 0) weekly.push({ tag: t.tag, name: t.name, lp_delta: week });
  }
  const peakTeam = [...teams].sort((a, b) => b.peak_lp - a.peak_lp)[0];
  weekly.sort((a, b) => b.lp_delta - a.lp_delta);
  const fresh = teams
    .filter((t) => Date.parse(t.created_at) > Date.now() - 7 * DAY)
    .sort((a, b) => b.created_at.localeCompare(a.created_at))
    .map((t) => ({ tag: t.tag, name: t.name, member_count: memberCount(ctx, t.id), created_at: t.created_at }));
  return {
    longest_streak: longest,
    fastest_win: fastest,
    most_kills: kills,
    peak_lp: peakTeam && peakTeam.peak_lp > 0 ? { label: rankFromLp(peakTeam.peak_lp).label, team: ref(peakTeam) } : null,
    weekly,
    new_teams: fresh,
  };
}

export default async function teamRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
  const discordBody = { type: 'object', required: ['discord_id'], properties: { discord_id: { type: 'string', maxLength: 32 } } } as const;

  app.get('/teams', async (req) => {
    requireUser(db, req);
    return ladder(ctx).map((t, i) => summary(ctx, t, i + 1));
  });

  app.get('/teams/me', async (req) => {
    const me = requireUser(db, req);
    const t = teamOf(ctx, me.discord_id);
    const invites = db
      .prepare(
        `SELECT i.id, i.team_id, u.discord_name, u.display_name FROM team_invites i JOIN users u ON u.discord_id = i.invited_by
         WHERE i.discord_id = ? ORDER BY i.created_at`,
      )
      .all(me.discord_id) as { id: number; team_id: number; discord_name: string; display_name: string }[];
    return {
      team: t ? summary(ctx, t, positionOf(ctx, t.id)) : null,
      invites: invites.map((i) => {
        const team = db.prepare('SELECT * FROM teams WHERE id = ?').get(i.team_id) as TeamRow;
        return {
          id: String(i.id),
          team: { id: String(team.id), tag: team.tag, name: team.name, rank: rankFromLp(team.lp_total), member_count: memberCount(ctx, team.id) },
          invited_by: shownName(i),
        };
      }),
    };
  });

  app.get('/teams/records', async (req) => {
    requireUser(db, req);
    return records(ctx);
  });

  app.get('/teams/:id', async (req) => {
    const me = requireUser(db, req);
    return detail(ctx, loadTeam(ctx, (req.params as { id: string }).id), me);
  });

  app.post(
    '/teams',
    {
      schema: {
        body: {
          type: 'object',
          required: ['name', 'tag'],
          properties: { name: { type: 'string', maxLength: 64 }, tag: { type: 'string', maxLength: 16 } },
        },
      },
    },
    async (req, reply) => {
      const me = requireUser(db, req);
      const b = req.body as { name: string; tag: string };
      refuseControl(b.name, 'Der Teamname');
      refuseControl(b.tag, 'Das Tag');
      const name = b.name.trim().replace(/\s+/g, ' ');
      const tag = b.tag.trim().toUpperCase();
      if (name.length < 3 || name.length > 24) throw badRequest('Der Teamname muss 3 bis 24 Zeichen lang sein.');
      if (!/^[A-Z0-9ÄÖÜ]{2,4}$/u.test(tag)) throw badRequest('Das Tag muss 2 bis 4 Buchstaben oder Ziffern lang sein.');
      const id = db.transaction(() => {
        if (teamOf(ctx, me.discord_id)) throw conflict('Du bist bereits in einem Team.');
        if (db.prepare('SELECT 1 FROM teams WHERE upper(tag) = ?').get(tag)) throw conflict(`Das Tag [${tag}] ist bereits vergeben.`);
        if (db.prepare('SELECT 1 FROM teams WHERE lower(name) = lower(?)').get(name)) throw conflict('Dieser Teamname ist bereits vergeben.');
        const now = new Date().toISOString();
        const r = db.prepare('INSERT INTO teams (tag, name, owner_id, created_at) VALUES (?, ?, ?, ?)').run(tag, name, me.discord_id, now);
        db.prepare('INSERT INTO team_members (team_id, discord_id, joined_at) VALUES (?, ?, ?)').run(r.lastInsertRowid, me.discord_id, now);
        db.prepare('DELETE FROM team_invites WHERE discord_id = ?').run(me.discord_id);
        return Number(r.lastInsertRowid);
      })();
      reply.code(201);
      return { id: String(id), message: 'Team gegründet!' };
    },
  );

  const answerInvite = (accept: boolean) => async (req: Parameters<typeof requireUser>[1]) => {
    const me = requireUser(db, req);
    const raw = (req.params as { inviteId: string }).inviteId;
    db.transaction(() => {
      const inv = /^\d{1,12}$/.test(raw)
        ? (db.prepare('SELECT * FROM team_invites WHERE id = ? AND discord_id = ?').get(Number(raw), me.discord_id) as { id: number; team_id: number } | undefined)
        : undefined;
      if (!inv) throw notFound('Diese Einladung');
      if (!accept) {
        db.prepare('DELETE FROM team_invites WHERE id = ?').run(inv.id);
        return;
      }
      if (teamOf(ctx, me.discord_id)) throw conflict('Du bist bereits in einem Team.');
      const team = db.prepare('SELECT * FROM teams WHERE id = ?').get(inv.team_id) as TeamRow;
      requireUnlocked(team);
      if (memberCount(ctx, team.id) >= TEAM_MAX_MEMBERS) throw conflict('Das Team ist bereits voll (8 Spieler).');
      db.prepare('INSERT INTO team_members (team_id, discord_id, joined_at) VALUES (?, ?, ?)').run(team.id, me.discord_id, new Date().toISOString());
      db.prepare('DELETE FROM team_invites WHERE discord_id = ?').run(me.discord_id);
    })();
    return { message: accept ? 'Willkommen im Team!' : 'Einladung abgelehnt.' };
  };
  app.post('/teams/invites/:inviteId/accept', answerInvite(true));
  app.post('/teams/invites/:inviteId/decline', answerInvite(false));

  app.post('/teams/:id/invite', { schema: { body: discordBody } }, async (req) => {
    const me = requireUser(db, req);
    const target = (req.body as { discord_id: string }).discord_id;
    db.transaction(() => {
      const t = loadTeam(ctx, (req.params as { id: string }).id);
      requireCaptain(t, me);
      requireUnlocked(t);
      if (!getUser(db, target)) throw notFound('Dieser Spieler');
      if (teamOf(ctx, target)) throw conflict('Dieser Spieler ist bereits in einem Team.');
      const open = (db.prepare('SELECT COUNT(*) AS n FROM team_invites WHERE team_id = ?').get(t.id) as { n: number }).n;
      if (memberCount(ctx, t.id) + open >= TEAM_MAX_MEMBERS) throw conflict('Kein Platz mehr: höchstens 8 Spieler inklusive offener Einladungen.');
      if (db.prepare('SELECT 1 FROM team_invites WHERE team_id = ? AND discord_id = ?').get(t.id, target)) throw conflict('Dieser Spieler ist bereits eingeladen.');
      db.prepare('INSERT INTO team_invites (team_id, discord_id, invited_by, created_at) VALUES (?, ?, ?, ?)').run(t.id, target, me.discord_id, new Date().toISOString());
    })();
    return { message: 'Einladung gesendet.' };
  });

  app.delete('/teams/:id/invite/:discordId', async (req) => {
    const me = requireUser(db, req);
    const p = req.params as { id: string; discordId: string };
    const t = loadTeam(ctx, p.id);
    requireCaptain(t, me);
    const r = db.prepare('DELETE FROM team_invites WHERE team_id = ? AND discord_id = ?').run(t.id, p.discordId);
    if (r.changes === 0) throw notFound('Diese Einladung');
    return { message: 'Einladung zurückgezogen.' };
  });

  app.post('/teams/:id/kick', { schema: { body: discordBody } }, async (req) => {
    const me = requireUser(db, req);
    const target = (req.body as { discord_id: string }).discord_id;
    db.transaction(() => {
      const t = loadTeam(ctx, (req.params as { id: string }).id);
      requireCaptain(t, me);
      requireUnlocked(t);
      if (target === t.owner_id) throw badRequest('Der Captain kann sich nicht selbst entfernen.');
      const r = db.prepare('DELETE FROM team_members WHERE team_id = ? AND discord_id = ?').run(t.id, target);
      if (r.changes === 0) throw notFound('Dieses Teammitglied');
    })();
    return { message: 'Mitglied entfernt.' };
  });

  app.post('/teams/:id/leave', async (req) => {
    const me = requireUser(db, req);
    db.transaction(() => {
      const t = loadTeam(ctx, (req.params as { id: string }).id);
      if (t.owner_id === me.discord_id) throw badRequest('Als Captain kannst du das Team nur auflösen.');
      requireUnlocked(t);
      const r = db.prepare('DELETE FROM team_members WHERE team_id = ? AND discord_id = ?').run(t.id, me.discord_id);
      if (r.changes === 0) throw forbidden('Du bist nicht Mitglied dieses Teams.');
    })();
    return { message: 'Team verlassen.' };
  });

  app.delete('/teams/:id', async (req) => {
    const me = requireUser(db, req);
    const t = loadTeam(ctx, (req.params as { id: string }).id);
    requireCaptain(t, me);
    db.prepare('DELETE FROM teams WHERE id = ?').run(t.id);
    return { message: 'Team aufgelöst.' };
  });

  app.post(
    '/teams/:id/customize',
    {
      schema: {
        body: {
          type: 'object',
          properties: {
            logo_id: { type: ['integer', 'null'] },
            logo_variant: { type: 'integer', minimum: 1, maximum: 5 },
            motto: { type: 'string', maxLength: 80 },
          },
        },
      },
    },
    async (req) => {
      const me = requireUser(db, req);
      const t = loadTeam(ctx, (req.params as { id: string }).id);
      requireCaptain(t, me);
      const b = (req.body ?? {}) as { logo_id?: number | null; logo_variant?: number; motto?: string };
      if (b.logo_id !== undefined && b.logo_id !== null && !TEAM_LOGO_IDS.includes(b.logo_id)) throw badRequest('Dieses Logo gibt es nicht.');
      if (b.logo_id === undefined && b.logo_variant === undefined && b.motto === undefined) throw badRequest('Nichts zu ändern.');
      if (b.motto !== undefined) refuseControl(b.motto, 'Das Motto');
      db.transaction(() => {
        if (b.logo_id !== undefined) db.prepare('UPDATE teams SET logo_id = ?, logo_variant = ? WHERE id = ?').run(b.logo_id, b.logo_id === null ? 1 : (b.logo_variant ?? 1), t.id);
        else if (b.logo_variant !== undefined) db.prepare('UPDATE teams SET logo_variant = ? WHERE id = ?').run(b.logo_variant, t.id);
        if (b.motto !== undefined) db.prepare('UPDATE teams SET motto = ? WHERE id = ?').run(b.motto.replace(/\s+/g, ' ').trim(), t.id);
      })();
      return summary(ctx, db.prepare('SELECT * FROM teams WHERE id = ?').get(t.id) as TeamRow, positionOf(ctx, t.id));
    },
  );
}

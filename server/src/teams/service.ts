import type { Ctx } from '../context.ts';
import { shownName, type UserRow } from '../lib/auth.ts';
import { badRequest, conflict, forbidden, notFound } from '../lib/errors.ts';
import { normalisedName, refuseControl } from '../lib/text.ts';
import { DAY, weekStart } from '../lib/time.ts';
import { getUser } from '../users/service.ts';
import { TEAM_LOGO_IDS, TEAM_QUEUES } from '../world/data.ts';
import { applyGame, nextStreak, rankFromLp, TEAM_MAX_MEMBERS, TEAM_MIN_COUNTED, teamNameAndTag } from './rules.ts';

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

function summary(ctx: Ctx, t: TeamRow, position: number, n = memberCount(ctx, t.id)) {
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

/** A team's place on the ladder: the teams ahead of it in the ladder order, plus one. */
function positionOf(ctx: Ctx, id: number): number {
  const ahead = ctx.db
    .prepare(
      `SELECT COUNT(*) AS n FROM teams o, teams t WHERE t.id = ? AND (o.lp_total > t.lp_total OR (o.lp_total = t.lp_total AND (o.wins > t.wins
         OR (o.wins = t.wins AND (o.created_at < t.created_at OR (o.created_at = t.created_at AND o.id < t.id))))))`,
    )
    .get(id) as { n: number };
  return ahead.n + 1;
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

export function teamDetail(ctx: Ctx, raw: string, me: UserRow) {
  const { db } = ctx;
  const t = loadTeam(ctx, raw);
  const members = db
    .prepare(
      'SELECT u.*, m.joined_at FROM team_members m JOIN users u ON u.discord_id = m.discord_id WHERE m.team_id = ? ORDER BY (u.discord_id = ?) DESC, m.joined_at',
    )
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
        .prepare(
          'SELECT i.id, i.discord_id, u.discord_name, u.display_name FROM team_invites i JOIN users u ON u.discord_id = i.discord_id WHERE i.team_id = ? ORDER BY i.created_at',
        )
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

export function teamRecords(ctx: Ctx) {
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
      .prepare(
        'SELECT m.*, (SELECT SUM(kills) FROM team_match_participants p WHERE p.team_match_id = m.id) AS k FROM team_matches m WHERE team_id = ? ORDER BY played_at, id',
      )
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

/** The ladder, best first. */
export function teamLadder(ctx: Ctx) {
  const counts = new Map(
    (ctx.db.prepare('SELECT team_id, COUNT(*) AS n FROM team_members GROUP BY team_id').all() as { team_id: number; n: number }[]).map((r) => [r.team_id, r.n]),
  );
  return ladder(ctx).map((t, i) => summary(ctx, t, i + 1, counts.get(t.id) ?? 0));
}

/** The member's team and the invitations they hold. */
export function myTeam(ctx: Ctx, me: UserRow) {
  const { db } = ctx;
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
}

/** Founds a team with the member as captain; returns its id. */
export function foundTeam(ctx: Ctx, me: UserRow, rawName: string, rawTag: string): number {
  const { db } = ctx;
  const { name, tag } = teamNameAndTag(rawName, rawTag);
  return db.transaction(() => {
    if (teamOf(ctx, me.discord_id)) throw conflict('Du bist bereits in einem Team.');
    const others = db.prepare('SELECT name, tag FROM teams').all() as { name: string; tag: string }[];
    if (others.some((o) => normalisedName(o.tag) === normalisedName(tag))) throw conflict(`Das Tag [${tag}] ist bereits vergeben.`);
    if (others.some((o) => normalisedName(o.name) === normalisedName(name))) throw conflict('Dieser Teamname ist bereits vergeben.');
    const now = new Date().toISOString();
    const r = db.prepare('INSERT INTO teams (tag, name, owner_id, created_at) VALUES (?, ?, ?, ?)').run(tag, name, me.discord_id, now);
    db.prepare('INSERT INTO team_members (team_id, discord_id, joined_at) VALUES (?, ?, ?)').run(r.lastInsertRowid, me.discord_id, now);
    db.prepare('DELETE FROM team_invites WHERE discord_id = ?').run(me.discord_id);
    return Number(r.lastInsertRowid);
  })();
}

/** Accepts or declines one of the member's invitations. */
export function answerInvite(ctx: Ctx, me: UserRow, raw: string, accept: boolean): void {
  const { db } = ctx;
  db.transaction(() => {
    const inv = /^\d{1,12}$/.test(raw)
      ? (db.prepare('SELECT * FROM team_invites WHERE id = ? AND discord_id = ?').get(Number(raw), me.discord_id) as
          { id: number; team_id: number } | undefined)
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
}

export function invitePlayer(ctx: Ctx, me: UserRow, rawTeam: string, target: string): void {
  const { db } = ctx;
  db.transaction(() => {
    const t = loadTeam(ctx, rawTeam);
    requireCaptain(t, me);
    requireUnlocked(t);
    if (!getUser(db, target)) throw notFound('Dieser Spieler');
    if (teamOf(ctx, target)) throw conflict('Dieser Spieler ist bereits in einem Team.');
    const open = (db.prepare('SELECT COUNT(*) AS n FROM team_invites WHERE team_id = ?').get(t.id) as { n: number }).n;
    if (memberCount(ctx, t.id) + open >= TEAM_MAX_MEMBERS) throw conflict('Kein Platz mehr: höchstens 8 Spieler inklusive offener Einladungen.');
    if (db.prepare('SELECT 1 FROM team_invites WHERE team_id = ? AND discord_id = ?').get(t.id, target))
      throw conflict('Dieser Spieler ist bereits eingeladen.');
    db.prepare('INSERT INTO team_invites (team_id, discord_id, invited_by, created_at) VALUES (?, ?, ?, ?)').run(
      t.id,
      target,
      me.discord_id,
      new Date().toISOString(),
    );
  })();
}

export function withdrawInvite(ctx: Ctx, me: UserRow, rawTeam: string, target: string): void {
  const t = loadTeam(ctx, rawTeam);
  requireCaptain(t, me);
  const r = ctx.db.prepare('DELETE FROM team_invites WHERE team_id = ? AND discord_id = ?').run(t.id, target);
  if (r.changes === 0) throw notFound('Diese Einladung');
}

export function kickMember(ctx: Ctx, me: UserRow, rawTeam: string, target: string): void {
  const { db } = ctx;
  db.transaction(() => {
    const t = loadTeam(ctx, rawTeam);
    requireCaptain(t, me);
    requireUnlocked(t);
    if (target === t.owner_id) throw badRequest('Der Captain kann sich nicht selbst entfernen.');
    const r = db.prepare('DELETE FROM team_members WHERE team_id = ? AND discord_id = ?').run(t.id, target);
    if (r.changes === 0) throw notFound('Dieses Teammitglied');
  })();
}

export function leaveTeam(ctx: Ctx, me: UserRow, rawTeam: string): void {
  const { db } = ctx;
  db.transaction(() => {
    const t = loadTeam(ctx, rawTeam);
    if (t.owner_id === me.discord_id) throw badRequest('Als Captain kannst du das Team nur auflösen.');
    requireUnlocked(t);
    const r = db.prepare('DELETE FROM team_members WHERE team_id = ? AND discord_id = ?').run(t.id, me.discord_id);
    if (r.changes === 0) throw forbidden('Du bist nicht Mitglied dieses Teams.');
  })();
}

export function disbandTeam(ctx: Ctx, me: UserRow, rawTeam: string): void {
  const t = loadTeam(ctx, rawTeam);
  requireCaptain(t, me);
  ctx.db.prepare('DELETE FROM teams WHERE id = ?').run(t.id);
}

export interface TeamLook {
  logo_id?: number | null;
  logo_variant?: number;
  motto?: string;
}

/** Changes logo, logo variant and motto; returns the team's summary. */
export function customizeTeam(ctx: Ctx, me: UserRow, rawTeam: string, b: TeamLook) {
  const { db } = ctx;
  const t = loadTeam(ctx, rawTeam);
  requireCaptain(t, me);
  if (b.logo_id !== undefined && b.logo_id !== null && !TEAM_LOGO_IDS.includes(b.logo_id)) throw badRequest('Dieses Logo gibt es nicht.');
  if (b.logo_id === undefined && b.logo_variant === undefined && b.motto === undefined) throw badRequest('Nichts zu ändern.');
  if (b.motto !== undefined) refuseControl(b.motto, 'Das Motto');
  db.transaction(() => {
    if (b.logo_id !== undefined)
      db.prepare('UPDATE teams SET logo_id = ?, logo_variant = ? WHERE id = ?').run(b.logo_id, b.logo_id === null ? 1 : (b.logo_variant ?? 1), t.id);
    else if (b.logo_variant !== undefined) db.prepare('UPDATE teams SET logo_variant = ? WHERE id = ?').run(b.logo_variant, t.id);
    if (b.motto !== undefined) db.prepare('UPDATE teams SET motto = ? WHERE id = ?').run(b.motto.replace(/\s+/g, ' ').trim(), t.id);
  })();
  return summary(ctx, db.prepare('SELECT * FROM teams WHERE id = ?').get(t.id) as TeamRow, positionOf(ctx, t.id));
}

/**
 * Counts a game for Team Ranked when at least five players of one complete team with linked
 * game accounts played it together in a team queue. Locks the roster on the first counted game.
 */
export function recordTeamMatch(
  ctx: Ctx,
  matchId: string,
  players: { discord_id: string; champion: string; kills: number; deaths: number; assists: number }[],
  queueId: number,
  win: boolean,
  duration: number,
  playedAt: string,
): boolean {
  if (!TEAM_QUEUES.has(queueId)) return false;
  const { db } = ctx;
  const byTeam = new Map<number, typeof players>();
  for (const p of players) {
    const t = db
      .prepare('SELECT m.team_id FROM team_members m JOIN users u ON u.discord_id = m.discord_id WHERE m.discord_id = ? AND u.riot_name IS NOT NULL')
      .get(p.discord_id) as { team_id: number } | undefined;
    if (!t) continue;
    byTeam.set(t.team_id, [...(byTeam.get(t.team_id) ?? []), p]);
  }
  for (const [teamId, ps] of byTeam) {
    if (ps.length < TEAM_MIN_COUNTED) continue;
    const team = db.prepare('SELECT * FROM teams WHERE id = ?').get(teamId) as { lp_total: number; peak_lp: number; streak: number };
    const size = (db.prepare('SELECT COUNT(*) AS n FROM team_members WHERE team_id = ?').get(teamId) as { n: number }).n;
    if (size < TEAM_MIN_COUNTED) continue;
    const { total, delta } = applyGame(team.lp_total, win);
    const r = db
      .prepare('INSERT OR IGNORE INTO team_matches (team_id, match_id, win, lp_delta, lp_after, duration, played_at) VALUES (?, ?, ?, ?, ?, ?, ?)')
      .run(teamId, matchId, win ? 1 : 0, delta, total, duration, playedAt);
    if (r.changes === 0) continue;
    ps.slice(0, 5).forEach((p, i) =>
      db
        .prepare('INSERT INTO team_match_participants (team_match_id, ord, discord_id, champion, kills, deaths, assists) VALUES (?, ?, ?, ?, ?, ?, ?)')
        .run(r.lastInsertRowid, i, p.discord_id, p.champion, p.kills, p.deaths, p.assists),
    );
    db.prepare(`UPDATE teams SET lp_total = ?, peak_lp = MAX(peak_lp, ?), wins = wins + ?, losses = losses + ?, streak = ?, locked = 1 WHERE id = ?`).run(
      total,
      total,
      win ? 1 : 0,
      win ? 0 : 1,
      nextStreak(team.streak, win),
      teamId,
    );
    db.prepare('DELETE FROM team_invites WHERE team_id = ?').run(teamId);
  }
  return true;
}

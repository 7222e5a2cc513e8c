import { randomBytes, randomInt } from 'node:crypto';
import type { Ctx } from '../context.ts';
import type { UserRow } from '../lib/auth.ts';
import { ApiError, badRequest } from '../lib/errors.ts';
import { DAY, MINUTE } from '../lib/time.ts';
import { addWarPoints, advanceTasks } from '../conquest/world.ts';
import { factionMembers } from '../factions/service.ts';
import { awardPoints } from '../points/service.ts';
import { bumpQuest } from '../quests/service.ts';
import { recordTeamMatch } from '../teams/service.ts';
import { getUser } from '../users/service.ts';
import { CHAMPIONS, DD_VERSION, queueById, QUEUES } from '../world/data.ts';

/** A member may ask for a sync of their games at most this often. */
const SYNC_INTERVAL_MS = 20_000;
/** The sync makes up no games beyond this many of a player's games in the last 24 hours (a busy day). */
export const SYNC_GAMES_PER_DAY = 12;

interface LiveRow {
  discord_id: string;
  game_id: string;
  champion_id: number;
  champion_name: string;
  queue_id: number;
  queue_name: string;
  game_start: number;
  ends_at: number;
}

/** A live game as the client reads it. */
const liveGame = (r: LiveRow) => ({
  champion_id: r.champion_id,
  champion_name: r.champion_name,
  queue_id: r.queue_id,
  queue_name: r.queue_name,
  game_start: r.game_start,
  game_id: r.game_id,
  dd_version: DD_VERSION,
});

export interface MatchInput {
  matchId: string;
  discordId: string;
  queueId: number;
  champion: string;
  win: boolean;
  kills: number;
  deaths: number;
  assists: number;
  duration: number;
  playedAt: string;
}

const rnd = (min: number, max: number) => randomInt(min, max + 1);

export function randomStats(win: boolean) {
  return { kills: rnd(win ? 3 : 0, win ? 14 : 8), deaths: rnd(win ? 0 : 3, win ? 6 : 11), assists: rnd(2, 18), duration: rnd(1200, 2300) };
}

/** Books one finished game of a player: stats, points, war points, quest and task progress. */
export function recordMatch(ctx: Ctx, m: MatchInput): boolean {
  const { db } = ctx;
  const q = queueById.get(m.queueId) ?? QUEUES[0];
  const r = db
    .prepare(
      `INSERT OR IGNORE INTO matches (match_id, discord_id, queue_id, champion, win, kills, deaths, assists, duration, played_at)
       VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(m.matchId, m.discordId, m.queueId, m.champion, m.win ? 1 : 0, m.kills, m.deaths, m.assists, m.duration, m.playedAt);
  if (r.changes === 0) return false;
  if (q.ranked)
    db.prepare(`UPDATE users SET ${m.win ? 'ranked_wins = ranked_wins + 1' : 'ranked_losses = ranked_losses + 1'} WHERE discord_id = ?`).run(m.discordId);
  if (q.id === 450 && m.win) db.prepare('UPDATE users SET aram_wins = aram_wins + 1 WHERE discord_id = ?').run(m.discordId);
  if (m.win) awardPoints(db, m.discordId, q.winSource, q.winPoints, `${q.name}-Sieg mit ${m.champion}`, m.playedAt);
  else if (q.lossSource) awardPoints(db, m.discordId, q.lossSource, q.lossPoints, `${q.name}-Niederlage mit ${m.champion}`, m.playedAt);
  if (m.win) addWarPoints(ctx, m.discordId, q.warFactor);
  bumpQuest(ctx, m.discordId, 'games', 1);
  if (m.win) bumpQuest(ctx, m.discordId, 'wins', 1);
  if (m.win && q.ranked) bumpQuest(ctx, m.discordId, 'ranked_wins', 1);
  if (q.id === 450) bumpQuest(ctx, m.discordId, 'aram_games', 1);
  bumpQuest(ctx, m.discordId, 'kills', m.kills);
  advanceTasks(ctx, m.discordId, { win: m.win, kills: m.kills });
  return true;
}

/** Starts a live game for one or more players (a premade shares one game id). */
export function startGame(ctx: Ctx, ids: string[], queueId: number, durationMs: number): string {
  const { db } = ctx;
  const q = queueById.get(queueId) ?? QUEUES[0];
  const gameId = 'EUW1_' + (7_000_000_000 + randomInt(999_999_999)).toString();
  const start = Date.now();
  const taken = new Set<string>();
  const rows: LiveRow[] = [];
  db.transaction(() => {
    for (const id of ids) {
      let c = CHAMPIONS[randomInt(CHAMPIONS.length)];
      while (taken.has(c.key)) c = CHAMPIONS[randomInt(CHAMPIONS.length)];
      taken.add(c.key);
      const row: LiveRow = {
        discord_id: id,
        game_id: gameId,
        champion_id: c.id,
        champion_name: c.key,
        queue_id: q.id,
        queue_name: q.name,
        game_start: start,
        ends_at: start + durationMs,
      };
      db.prepare(
        `INSERT OR REPLACE INTO live_games (discord_id, game_id, champion_id, champion_name, queue_id, queue_name, game_start, ends_at)
         VALUES (@discord_id, @game_id, @champion_id, @champion_name, @queue_id, @queue_name, @game_start, @ends_at)`,
      ).run(row);
      rows.push(row);
    }
  })();
  for (const r of rows) ctx.hub.toAll('game:update', { discord_id: r.discord_id, in_game: true, ...liveGame(r) });
  return gameId;
}

/** Ends a live game (all players sharing its id): books the results and tells everyone. */
export function finishGame(ctx: Ctx, gameId: string, win: boolean = randomInt(100) < 52): void {
  const { db } = ctx;
  const players = db.prepare('SELECT * FROM live_games WHERE game_id = ?').all(gameId) as LiveRow[];
  if (players.length === 0) return;
  const playedAt = new Date(players[0].game_start).toISOString();
  const duration = Math.max(900, Math.round((Date.now() - players[0].game_start) / 1000) + 900);
  const stats = players.map(() => randomStats(win));
  db.transaction(() => {
    db.prepare('DELETE FROM live_games WHERE game_id = ?').run(gameId);
    players.forEach((p, i) =>
      recordMatch(ctx, { matchId: gameId, discordId: p.discord_id, queueId: p.queue_id, champion: p.champion_name, win, ...stats[i], duration, playedAt }),
    );
    recordTeamMatch(
      ctx,
      gameId,
      players.map((p, i) => ({ discord_id: p.discord_id, champion: p.champion_name, ...stats[i] })),
      players[0].queue_id,
      win,
      duration,
      playedAt,
    );
  })();
  const told = new Set<string>();
  for (const p of players) {
    ctx.hub.toAll('game:update', { discord_id: p.discord_id, in_game: false });
    const u = getUser(db, p.discord_id);
    const audience = u?.faction_slug ? factionMembers(db, u.faction_slug) : [p.discord_id];
    const fresh = audience.filter((a) => !told.has(a));
    fresh.forEach((a) => told.add(a));
    ctx.hub.toUsers(fresh, 'game:result', { discord_id: p.discord_id, win });
  }
}

/**
 * Fetches a member's new games on request, at most once per interval. The stand-in cannot see the
 * game, so it makes up a plausible few. Returns how many it booked.
 */
export function syncGames(ctx: Ctx, u: UserRow): number {
  if (!u.riot_name) throw badRequest('Verknüpfe zuerst deinen LoL-Account.');
  if (u.last_sync_at && Date.parse(u.last_sync_at) + SYNC_INTERVAL_MS > Date.now()) {
    throw new ApiError(429, 'Gerade erst synchronisiert – bitte warte ein paar Sekunden.');
  }
  return syncUserGames(ctx, u.discord_id);
}

/** Books a few made-up games since the player's last sync. */
function syncUserGames(ctx: Ctx, discordId: string): number {
  const { db } = ctx;
  const u = getUser(db, discordId)!;
  const since = u.last_sync_at ? Date.parse(u.last_sync_at) : Date.now() - 6 * 60 * MINUTE;
  const gap = Date.now() - since;
  const made = gap > 60 * MINUTE ? rnd(1, 3) : gap > 5 * MINUTE ? rnd(0, 2) : rnd(0, 1);
  let booked = 0;
  db.transaction(() => {
    // Made-up games are capped per day: calling the sync over and over must not farm points.
    const today = (
      db.prepare('SELECT COUNT(*) AS n FROM matches WHERE discord_id = ? AND played_at > ?').get(discordId, new Date(Date.now() - DAY).toISOString()) as {
        n: number;
      }
    ).n;
    const n = Math.min(made, Math.max(0, SYNC_GAMES_PER_DAY - today));
    for (let i = 0; i < n; i++) {
      const q = QUEUES[randomInt(4)];
      const win = randomInt(100) < 55;
      const c = CHAMPIONS[randomInt(CHAMPIONS.length)];
      const s = randomStats(win);
      const playedAt = new Date(since + ((i + 1) * gap) / (n + 1) - s.duration * 1000).toISOString();
      if (recordMatch(ctx, { matchId: 'EUW1_' + randomBytes(5).readUIntBE(0, 5), discordId, queueId: q.id, champion: c.key, win, ...s, playedAt })) booked++;
    }
    db.prepare('UPDATE users SET last_sync_at = ? WHERE discord_id = ?').run(new Date().toISOString(), discordId);
  })();
  return booked;
}

/** Ends live games whose time is up (`graceMs` later: the simulator books its own games first). */
export function gamesTick(ctx: Ctx, graceMs = 0): void {
  const ended = ctx.db.prepare('SELECT DISTINCT game_id FROM live_games WHERE ends_at <= ?').all(Date.now() - graceMs) as { game_id: string }[];
  for (const g of ended) finishGame(ctx, g.game_id);
}

/** Every live game by player, as the public live-game list shows it. */
export function liveGames(ctx: Ctx) {
  const rows = ctx.db.prepare('SELECT * FROM live_games ORDER BY game_start').all() as LiveRow[];
  return { games: Object.fromEntries(rows.map((r) => [r.discord_id, liveGame(r)])), dd_version: DD_VERSION };
}

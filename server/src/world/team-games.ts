import type { DB } from '../db/index.ts';
import type { Rng } from '../lib/random.ts';
import { applyGame, nextStreak } from '../teams/rules.ts';
import { HOUR, iso } from '../lib/time.ts';
import { CHAMPIONS } from './data.ts';

/**
 * The ladder games of a seeded team, the demo world's and the crowd's alike: its games spread over
 * its life, the last one ended minutes ago (so the weekly records show this week's games at any hour
 * of the week, Monday morning included; the anchor keeps them that recent), each with five of the
 * roster on five different champions, and the team's record after them.
 */
export interface TeamGames {
  team: number | bigint;
  roster: readonly string[];
  /** When the team was founded. */
  created: number;
  games: number;
  /** The chance to win a game. */
  skill: number;
  /** The ladder points the team ends near: the top three tiers need a steered record. */
  target?: number;
  /** How long before now the team's last game ended. */
  lastGameAgo: number;
  /** The game's match id, from its number. */
  matchId: (game: number) => string;
}

/** Writes a team's games and its record; the draws keep one order, which the seeded worlds rely on. */
export function teamGamesWriter(db: DB): (rng: Rng, now: number, plan: TeamGames) => void {
  const match = db.prepare('INSERT INTO team_matches (team_id, match_id, win, lp_delta, lp_after, duration, played_at) VALUES (?, ?, ?, ?, ?, ?, ?)');
  const participant = db.prepare(
    'INSERT INTO team_match_participants (team_match_id, ord, discord_id, champion, kills, deaths, assists) VALUES (?, ?, ?, ?, ?, ?, ?)',
  );
  const record = db.prepare('UPDATE teams SET lp_total = ?, peak_lp = ?, wins = ?, losses = ?, streak = ?, locked = ? WHERE id = ?');
  return (rng, now, plan) => {
    const { games, created } = plan;
    let lp = 0;
    let peak = 0;
    let streak = 0;
    let wins = 0;
    let losses = 0;
    for (let g = 0; g < games; g++) {
      const at = g === games - 1 ? now - plan.lastGameAgo : created + ((g + 1) / (games + 1)) * (now - created - 2 * HOUR);
      // A steered team wins more while it is behind its path to the target.
      const chance = plan.target === undefined ? plan.skill : lp < (plan.target * (g + 1)) / games ? 0.88 : 0.42;
      const win = rng.chance(chance);
      const r = applyGame(lp, win);
      lp = r.total;
      peak = Math.max(peak, lp);
      streak = nextStreak(streak, win);
      if (win) wins++;
      else losses++;
      const id = match.run(plan.team, plan.matchId(g), win ? 1 : 0, r.delta, lp, rng.int(1180, 2350), iso(at)).lastInsertRowid;
      const five = rng.shuffle([...plan.roster]).slice(0, 5);
      const champions = rng.shuffle([...CHAMPIONS]).slice(0, 5);
      five.forEach((player, i) =>
        participant.run(id, i, player, champions[i].key, rng.int(win ? 2 : 0, win ? 13 : 8), rng.int(win ? 0 : 2, win ? 6 : 10), rng.int(1, 16)),
      );
    }
    record.run(lp, peak, wins, losses, streak, games > 0 ? 1 : 0, plan.team);
  };
}

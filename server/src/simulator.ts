import type { Ctx } from './context.ts';
import type { UserRow } from './lib/auth.ts';
import { Rng } from './lib/random.ts';
import { awardPoints, getUser } from './lib/services.ts';
import { postChat, sendDirectMessage } from './routes/chat.ts';
import { startGame } from './routes/games.ts';
import { areFriends, sendFriendRequest } from './routes/social.ts';
import { QUEUES } from './world/data.ts';

const CHAT = ['Wer ist noch wach?', 'Gleich Flex, zwei Plätze frei!', 'Das Race läuft, nehmt Aufgaben an!', 'GG, war knapp.', 'Wer hat die Kasse im Blick?', 'Heute Abend Clash-Training?', 'Nice Pentakill 😮', 'Bin kurz AFK.', 'Schaut mal in den Conquest-Tab.'];
const DMS = ['Hey, Lust auf eine Runde?', 'Kommst du nachher in den Voice?', 'Danke fürs Carry vorhin!', 'Hast du gesehen, wer Targon angreift?', 'Wir brauchen noch einen Support.', 'Bin gleich on 🙂'];
const GAINS: [string, number, string][] = [
  ['discord_activity', 2, 'Aktiv im Discord'],
  ['discord_voice', 8, 'Voice-Aktivität'],
  ['discord_reaction', 1, 'Reaction im Discord'],
  ['champion_bonus', 10, 'Heimvorteil'],
];

/**
 * Makes the demo world move: demo players gain points, start and finish games, chat in their
 * faction, and write to or befriend the signed-in users. Only demo players act.
 */
export class Simulator {
  private timer: NodeJS.Timeout | null = null;
  private rng: Rng;
  constructor(
    private ctx: Ctx,
    private stepMs = 5000,
  ) {
    this.rng = new Rng(ctx.config.seed + ':sim');
  }

  start(): void {
    if (this.timer) return;
    this.timer = setInterval(() => {
      try {
        this.step();
      } catch (e) {
        console.error('simulator step failed', e);
      }
    }, this.stepMs);
    this.timer.unref();
  }

  stop(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }

  private demo(where = '1 = 1'): UserRow[] {
    return this.ctx.db.prepare(`SELECT * FROM users WHERE is_demo = 1 AND ${where}`).all() as UserRow[];
  }

  step(): void {
    const { db } = this.ctx;
    const rng = this.rng;
    const withFaction = this.demo('faction_slug IS NOT NULL');
    if (withFaction.length === 0) return;
    if (rng.chance(0.5)) {
      const p = rng.pick(withFaction);
      const [source, amount, text] = rng.pick(GAINS);
      awardPoints(db, p.discord_id, source, amount, text);
    }
    if (rng.chance(0.3)) {
      const p = rng.pick(withFaction);
      postChat(this.ctx, p, p.faction_slug!, rng.pick(CHAT));
    }
    const live = (db.prepare('SELECT COUNT(*) AS n FROM live_games').get() as { n: number }).n;
    if (live < 8 && rng.chance(0.3)) {
      const idle = this.demo("riot_name IS NOT NULL AND discord_id NOT IN (SELECT discord_id FROM live_games)");
      if (rng.chance(0.15)) this.teamGame();
      else if (idle.length) startGame(this.ctx, [rng.pick(idle).discord_id], rng.pick(QUEUES).id, rng.int(90, 240) * 1000);
    }
    for (const id of this.ctx.hub.connectedUsers()) {
      const u = getUser(db, id);
      if (!u || u.is_demo) continue;
      const friends = withFaction.filter((d) => areFriends(this.ctx, d.discord_id, id));
      if (friends.length && rng.chance(0.04)) sendDirectMessage(this.ctx, rng.pick(friends), id, rng.pick(DMS));
      else if (rng.chance(0.01)) {
        const pending = db.prepare('SELECT COUNT(*) AS n FROM friend_requests WHERE to_id = ?').get(id) as { n: number };
        const stranger = withFaction.find((d) => !areFriends(this.ctx, d.discord_id, id) && !db.prepare('SELECT 1 FROM friend_requests WHERE from_id = ? AND to_id = ?').get(d.discord_id, id));
        if (pending.n < 3 && stranger) sendFriendRequest(this.ctx, stranger.discord_id, id);
      }
    }
  }

  /** Five players of a complete team queue up together in Ranked Flex. */
  private teamGame(): void {
    const { db } = this.ctx;
    const teams = db
      .prepare(
        `SELECT m.team_id, GROUP_CONCAT(m.discord_id) AS ids FROM team_members m JOIN users u ON u.discord_id = m.discord_id
         WHERE u.is_demo = 1 AND u.riot_name IS NOT NULL AND m.discord_id NOT IN (SELECT discord_id FROM live_games) GROUP BY m.team_id HAVING COUNT(*) >= 5`,
      )
      .all() as { team_id: number; ids: string }[];
    if (!teams.length) return;
    const t = this.rng.pick(teams);
    const ids = this.rng.shuffle(t.ids.split(',')).slice(0, 5);
    startGame(this.ctx, ids, 440, this.rng.int(120, 300) * 1000);
  }
}

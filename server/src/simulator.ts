import type { Ctx } from './context.ts';
import { signedInUsers, shownName, type UserRow } from './lib/auth.ts';
import { ApiError } from './lib/errors.ts';
import { Rng } from './lib/random.ts';
import { postChat, sendDirectMessage } from './chat/service.ts';
import { COSTS, TASKS } from './conquest/rules.ts';
import { acceptTask, activateWarChest, attackKind, proposeInvasion, votePerk, voteProposal } from './conquest/service.ts';
import { finishGame, startGame } from './games/service.ts';
import { awardPoints, pointsMultiplier } from './points/service.ts';
import { befriend, friendIds, sendFriendRequest } from './social/service.ts';
import { DEFAULT_LOCKED, queueById, QUEUES, regionBySlug } from './world/data.ts';
import { LOGIN_LIST_SIZE } from './world/seed.ts';

const CHAT = [
  'Wer ist noch wach?',
  'Gleich Flex, zwei Plätze frei!',
  'Das Race läuft, nehmt Aufgaben an!',
  'GG, war knapp.',
  'Wer hat die Kasse im Blick?',
  'Heute Abend Clash-Training?',
  'Nice Pentakill 😮',
  'Bin kurz AFK.',
  'Schaut mal in den Conquest-Tab.',
  'Stimmt bitte über die Invasion ab!',
  'Noch eine Runde ARAM?',
];
const DMS = [
  'Hey, Lust auf eine Runde?',
  'Kommst du nachher in den Voice?',
  'Danke fürs Carry vorhin!',
  'Hast du gesehen, wer Targon angreift?',
  'Wir brauchen noch einen Support.',
  'Bin gleich on 🙂',
  'Spielst du heute noch Flex?',
];
const REPLIES = [
  'Klingt gut, bin dabei!',
  'Haha, stimmt 😄',
  'Gleich, bin noch in einem Game.',
  'Gerne! Schreib mir, wenn du startest.',
  'Danke dir!',
  'Ich schau später rein.',
];
const GAINS: [string, number, string][] = [
  ['discord_activity', 2, 'Aktiv im Discord'],
  ['discord_voice', 8, 'Voice-Aktivität'],
  ['discord_reaction', 1, 'Reaction im Discord'],
  ['champion_bonus', 10, 'Heimvorteil'],
];

const PERK_NAMES: Record<string, string> = { kriegskasse: 'Kriegskasse', festungswall: 'Festungswall', rekrutierung: 'Rekrutierung', trophae: 'Trophäe' };

/** Spacing per connected user: at most one unsolicited message and one friend request in this time. */
export const DM_GAP_MS = 4 * 60_000;
export const REQUEST_GAP_MS = 6 * 60_000;
/** Demo players of a faction vote at a human pace: one vote per open proposal or perk vote in this time. */
const VOTE_GAP_MS = 20 * 60_000;
/** A demo player answers a friend request or a message after this many steps (20 s at the default pace). */
const ANSWER_AFTER_STEPS = 4;
/** Share of the demo players shown online: kept between these bounds. */
const ONLINE_MIN = 0.22;
const ONLINE_MAX = 0.42;
/** Connected players the simulator writes to in one step (the others follow in the next steps). */
const SOCIAL_SLICE = 25;
const DEMO_REREAD_MS = 60_000;

export interface SimulatorOptions {
  /** Pause between two steps. */
  tickMs?: number;
  /** Receives one line per simulated action. */
  log?: (line: string) => void;
}

/**
 * Makes the demo world live: demo players come and go (presence), gain points, play games, chat
 * in their faction, write to and befriend the connected users, and move the conquest (tasks,
 * invasion votes, war perks). It never acts as a player who is connected or holds a live session.
 */
export class Simulator {
  private timer: NodeJS.Timeout | null = null;
  private rng: Rng;
  private readonly tickMs: number;
  private readonly log: (line: string) => void;
  private started = false;
  private nextDm = new Map<string, number>();
  private nextRequest = new Map<string, number>();
  private nextVote = new Map<string, number>();
  private loginAccounts: Set<string>;
  private socialTurn = 0;
  private demo: { at: number; rows: UserRow[] } | null = null;

  constructor(
    private ctx: Ctx,
    opts: SimulatorOptions = {},
  ) {
    this.rng = new Rng(ctx.config.seed + ':sim');
    this.loginAccounts = new Set(
      (ctx.db.prepare('SELECT discord_id FROM users WHERE is_demo = 1 ORDER BY discord_id LIMIT ?').all(LOGIN_LIST_SIZE) as { discord_id: string }[]).map(
        (r) => r.discord_id,
      ),
    );
    this.tickMs = opts.tickMs ?? 5000;
    const out = opts.log;
    this.log = out ? (line) => out(`Simulator ${new Date().toLocaleTimeString('de-DE', { hour12: false })} · ${line}`) : () => {};
  }

  start(): void {
    if (this.timer) return;
    this.timer = setInterval(() => {
      this.ctx.storage.guard('Simulator-Schritt', () => this.step());
    }, this.tickMs);
    this.timer.unref();
  }

  stop(): void {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }

  /** One round of the world. Each part acts with some chance, so the pace follows the tick. */
  step(now = Date.now()): void {
    const shielded = this.shielded(now);
    this.release(shielded);
    const actors = this.actors(shielded, now);
    if (actors.length === 0) return;
    if (!this.started) this.populate(actors);
    const rng = this.rng;
    if (rng.chance(0.5)) this.presence(actors);
    this.finishDueGames(now);
    if (rng.chance(0.4)) this.gain(actors);
    if (rng.chance(0.3)) this.chat(actors);
    if (rng.chance(0.3)) this.play(actors, shielded);
    if (rng.chance(0.3)) this.conquest(actors, now);
    this.social(actors, now);
  }

  // ---- Who acts ----

  /** Connected players and players with a live session: the simulator never acts in their name. */
  private shielded(now: number): Set<string> {
    const ids = signedInUsers(this.ctx.db, now);
    for (const id of this.ctx.hub.connectedUsers()) ids.add(id);
    return ids;
  }

  /**
   * The demo players, read again once a minute: reading thousands of rows every step would hold
   * the server for tens of milliseconds, and what the simulator decides by rarely changes.
   */
  private demoPlayers(now: number): UserRow[] {
    if (!this.demo || now - this.demo.at > DEMO_REREAD_MS)
      this.demo = { at: now, rows: this.ctx.db.prepare('SELECT * FROM users WHERE is_demo = 1').all() as UserRow[] };
    return this.demo.rows;
  }

  private actors(shielded: Set<string>, now = Date.now()): UserRow[] {
    return this.demoPlayers(now).filter((u) => !shielded.has(u.discord_id));
  }

  private online(actors: UserRow[], withFaction = true): UserRow[] {
    return actors.filter((u) => this.ctx.hub.simulatedStatus(u.discord_id) === 'online' && (!withFaction || u.faction_slug));
  }

  /** A player who signed in takes over: no simulated presence and no simulated game any more. */
  private release(shielded: Set<string>): void {
    const { db, hub } = this.ctx;
    for (const id of hub.simulatedUsers()) if (shielded.has(id)) hub.simulate(id, null);
    const live = db.prepare('SELECT discord_id FROM live_games').all() as { discord_id: string }[];
    for (const { discord_id } of live) {
      if (!shielded.has(discord_id)) continue;
      db.prepare('DELETE FROM live_games WHERE discord_id = ?').run(discord_id);
      hub.toAll('game:update', { discord_id, in_game: false });
    }
  }

  // ---- Presence ----

  private populate(actors: UserRow[]): void {
    this.started = true;
    const inGame = new Set((this.ctx.db.prepare('SELECT discord_id FROM live_games').all() as { discord_id: string }[]).map((r) => r.discord_id));
    const shown: [string, 'online' | 'away'][] = [];
    for (const u of actors) {
      const r = this.rng.next();
      if (inGame.has(u.discord_id) || r < 0.26) shown.push([u.discord_id, 'online']);
      else if (r < 0.32) shown.push([u.discord_id, 'away']);
    }
    this.ctx.hub.simulateMany(shown);
    const away = shown.filter(([, s]) => s === 'away').length;
    this.log(`Präsenz: ${shown.length - away} Demo-Spieler online, ${away} abwesend`);
  }

  private presence(actors: UserRow[]): void {
    const { hub, db } = this.ctx;
    const rng = this.rng;
    const on = actors.filter((u) => hub.simulatedStatus(u.discord_id));
    const off = actors.filter((u) => !hub.simulatedStatus(u.discord_id));
    const share = on.length / actors.length;
    const inGame = new Set((db.prepare('SELECT discord_id FROM live_games').all() as { discord_id: string }[]).map((r) => r.discord_id));
    const idle = on.filter((u) => !inGame.has(u.discord_id));
    const move = share < ONLINE_MIN ? 'come' : share > ONLINE_MAX ? 'leave' : rng.pick(['come', 'leave', 'away', 'away'] as const);
    if (move === 'come' && off.length) {
      const u = rng.pick(off);
      hub.simulate(u.discord_id, 'online');
      this.log(`Präsenz: ${shownName(u)} ist online`);
    } else if (move === 'leave' && idle.length) {
      const u = rng.pick(idle);
      hub.simulate(u.discord_id, null);
      this.log(`Präsenz: ${shownName(u)} ist offline`);
    } else if (move === 'away' && idle.length) {
      const u = rng.pick(idle);
      const next = hub.simulatedStatus(u.discord_id) === 'away' ? 'online' : 'away';
      hub.simulate(u.discord_id, next);
      this.log(`Präsenz: ${shownName(u)} ist ${next === 'away' ? 'abwesend' : 'wieder da'}`);
    }
  }

  // ---- Points, chat, games ----

  private gain(actors: UserRow[]): void {
    const online = this.online(actors);
    if (!online.length) return;
    const u = this.rng.pick(online);
    const [source, amount, text] = this.rng.pick(GAINS);
    const booked = awardPoints(this.ctx.db, u.discord_id, source, amount, text);
    this.log(`Punkte: ${shownName(u)} +${booked} SP (${text})`);
  }

  private chat(actors: UserRow[]): void {
    const online = this.online(actors);
    if (!online.length) return;
    const u = this.rng.pick(online);
    const line = this.rng.pick(CHAT);
    postChat(this.ctx, u, u.faction_slug!, line);
    this.log(`Chat [${regionBySlug.get(u.faction_slug!)?.name ?? u.faction_slug}] ${shownName(u)}: ${line}`);
  }

  private play(actors: UserRow[], shielded: Set<string>): void {
    const { db, hub } = this.ctx;
    const live = (db.prepare('SELECT COUNT(DISTINCT game_id) AS n FROM live_games').get() as { n: number }).n;
    if (live >= 8) return;
    if (this.rng.chance(0.15) && this.teamGame(shielded)) return;
    const inGame = new Set((db.prepare('SELECT discord_id FROM live_games').all() as { discord_id: string }[]).map((r) => r.discord_id));
    const idle = actors.filter((u) => u.riot_name && !inGame.has(u.discord_id));
    if (!idle.length) return;
    // Members with a running territory task play first: their games move the conquest.
    const busy = new Set(
      (db.prepare("SELECT discord_id FROM territory_tasks WHERE status = 'running'").all() as { discord_id: string }[]).map((r) => r.discord_id),
    );
    const tasked = idle.filter((u) => busy.has(u.discord_id));
    const u = tasked.length && this.rng.chance(0.6) ? this.rng.pick(tasked) : this.rng.pick(idle);
    const q = this.rng.pick(QUEUES);
    hub.simulate(u.discord_id, 'online');
    startGame(this.ctx, [u.discord_id], q.id, this.rng.int(45, 150) * 1000);
    this.log(`Spiel: ${shownName(u)} startet ${q.name}`);
  }

  /** Five players of a complete team queue up together in Ranked Flex. */
  private teamGame(shielded: Set<string>): boolean {
    const { db, hub } = this.ctx;
    const rows = db
      .prepare(
        `SELECT m.team_id, m.discord_id, t.tag FROM team_members m JOIN users u ON u.discord_id = m.discord_id JOIN teams t ON t.id = m.team_id
         WHERE u.is_demo = 1 AND u.riot_name IS NOT NULL AND m.discord_id NOT IN (SELECT discord_id FROM live_games)`,
      )
      .all() as { team_id: number; discord_id: string; tag: string }[];
    const byTeam = new Map<number, { tag: string; ids: string[] }>();
    for (const r of rows) {
      if (shielded.has(r.discord_id)) continue;
      const e = byTeam.get(r.team_id) ?? { tag: r.tag, ids: [] };
      e.ids.push(r.discord_id);
      byTeam.set(r.team_id, e);
    }
    const teams = [...byTeam.values()].filter((t) => t.ids.length >= 5);
    if (!teams.length) return false;
    const t = this.rng.pick(teams);
    const ids = this.rng.shuffle([...t.ids]).slice(0, 5);
    for (const id of ids) hub.simulate(id, 'online');
    startGame(this.ctx, ids, 440, this.rng.int(90, 200) * 1000);
    this.log(`Spiel: Team [${t.tag}] startet Ranked Flex zu fünft`);
    return true;
  }

  /** Books the simulated games whose time is up (before the server's own sweep gets to them). */
  private finishDueGames(now: number): void {
    const { db } = this.ctx;
    const due = db.prepare('SELECT game_id, MIN(queue_id) AS queue_id, COUNT(*) AS n FROM live_games WHERE ends_at <= ? GROUP BY game_id').all(now) as {
      game_id: string;
      queue_id: number;
      n: number;
    }[];
    for (const g of due) {
      const players = db.prepare('SELECT u.* FROM live_games l JOIN users u ON u.discord_id = l.discord_id WHERE l.game_id = ?').all(g.game_id) as UserRow[];
      const before = (db.prepare("SELECT COALESCE(MAX(id), 0) AS id FROM territory_tasks WHERE status = 'done'").get() as { id: number }).id;
      const win = this.rng.chance(0.52);
      finishGame(this.ctx, g.game_id, win);
      const q = queueById.get(g.queue_id) ?? QUEUES[0];
      const first = players[0];
      const who = players.length > 1 ? `${players.length} Spieler` : first ? shownName(first) : '?';
      const pts = first ? Math.round((win ? q.winPoints : q.lossPoints) * (win ? pointsMultiplier(db, first.faction_slug) : 1)) : 0;
      this.log(
        `Spiel: ${who} ${players.length > 1 ? (win ? 'gewinnen' : 'verlieren') : win ? 'gewinnt' : 'verliert'} ${q.name} (${pts >= 0 ? '+' : ''}${pts} SP)`,
      );
      const done = db
        .prepare(
          "SELECT t.*, u.discord_name, u.display_name FROM territory_tasks t JOIN users u ON u.discord_id = t.discord_id WHERE t.status = 'done' AND t.id > ? AND t.discord_id IN (SELECT value FROM json_each(?))",
        )
        .all(before, JSON.stringify(players.map((p) => p.discord_id))) as {
        territory_slug: string;
        influence: number;
        discord_name: string;
        display_name: string;
      }[];
      for (const d of done)
        this.log(
          `Conquest: ${shownName(d)} erfüllt eine Gebietsaufgabe in ${regionBySlug.get(d.territory_slug)?.name ?? d.territory_slug} (+${d.influence} Einfluss)`,
        );
    }
  }

  // ---- Conquest ----

  private conquest(all: UserRow[], now: number): void {
    // The login page's accounts keep their open votes and free task slot for whoever signs in as them.
    const actors = all.filter((u) => !this.loginAccounts.has(u.discord_id));
    const moves = [
      () => this.vote(actors, now),
      () => this.ballot(actors, now),
      () => this.propose(actors),
      () => this.useWarChest(actors, now),
      () => this.takeTask(actors),
    ];
    // Decisions first when there are any; otherwise now and then a new task keeps influence flowing.
    for (const move of this.rng.shuffle(moves.slice(0, 4))) if (move()) return;
    if (this.rng.chance(0.6)) moves[4]();
  }

  private tryAs(action: () => void): boolean {
    try {
      action();
      return true;
    } catch (e) {
      if (e instanceof ApiError) return false;
      throw e;
    }
  }

  private vote(actors: UserRow[], now: number): boolean {
    const { db } = this.ctx;
    const open = db
      .prepare("SELECT id, faction_slug, territory_slug FROM invasion_proposals WHERE status = 'open' AND expires_at > ?")
      .all(new Date(now).toISOString()) as {
      id: number;
      faction_slug: string;
      territory_slug: string;
    }[];
    for (const p of this.rng.shuffle(open)) {
      const key = `p${p.id}`;
      if ((this.nextVote.get(key) ?? 0) > now) continue;
      const voted = new Set(
        (db.prepare('SELECT discord_id FROM proposal_votes WHERE proposal_id = ?').all(p.id) as { discord_id: string }[]).map((r) => r.discord_id),
      );
      const voters = actors.filter((u) => u.faction_slug === p.faction_slug && !voted.has(u.discord_id));
      if (!voters.length) continue;
      const u = this.rng.pick(voters);
      const vote = this.rng.chance(0.75) ? 'yes' : 'no';
      if (!this.tryAs(() => voteProposal(this.ctx, u, p.id, vote))) continue;
      this.nextVote.set(key, now + VOTE_GAP_MS * (0.5 + this.rng.next()));
      const name = regionBySlug.get(p.territory_slug)?.name ?? p.territory_slug;
      this.log(`Conquest: ${shownName(u)} stimmt ${vote === 'yes' ? 'für' : 'gegen'} die Invasion von ${name}`);
      const after = db.prepare('SELECT status FROM invasion_proposals WHERE id = ?').get(p.id) as { status: string };
      if (after.status !== 'open')
        this.log(`Conquest: Invasion von ${name} ${after.status === 'approved' ? 'genehmigt — der Krieg wird vorbereitet' : 'abgelehnt'}`);
      return true;
    }
    return false;
  }

  private ballot(actors: UserRow[], now: number): boolean {
    const { db } = this.ctx;
    const open = db.prepare("SELECT * FROM perk_votes WHERE status = 'open' AND vote_expires_at > ?").all(new Date(now).toISOString()) as {
      id: number;
      faction_slug: string;
      option_a: string;
      option_b: string;
    }[];
    for (const v of this.rng.shuffle(open)) {
      const key = `k${v.id}`;
      if ((this.nextVote.get(key) ?? 0) > now) continue;
      const voted = new Set(
        (db.prepare('SELECT discord_id FROM perk_ballots WHERE perk_vote_id = ?').all(v.id) as { discord_id: string }[]).map((r) => r.discord_id),
      );
      const voters = actors.filter((u) => u.faction_slug === v.faction_slug && !voted.has(u.discord_id));
      if (!voters.length) continue;
      const u = this.rng.pick(voters);
      const option = this.rng.chance(0.5) ? 'a' : 'b';
      if (!this.tryAs(() => votePerk(this.ctx, u, v.id, option))) continue;
      this.nextVote.set(key, now + VOTE_GAP_MS * (0.5 + this.rng.next()));
      const perk = option === 'a' ? v.option_a : v.option_b;
      this.log(`Conquest: ${shownName(u)} wählt den Kriegsperk „${PERK_NAMES[perk] ?? perk}“`);
      return true;
    }
    return false;
  }

  /** A faction that won an attack right starts the invasion vote when its war chest allows. */
  private propose(actors: UserRow[]): boolean {
    const { db } = this.ctx;
    const claims = db
      .prepare(
        `SELECT r.territory_slug, r.winner_faction_slug AS f FROM races r WHERE r.status = 'finished' AND r.closed = 0 AND r.winner_faction_slug IS NOT NULL AND r.claim_expires_at > ?
         AND NOT EXISTS (SELECT 1 FROM invasion_proposals p WHERE p.faction_slug = r.winner_faction_slug AND p.status = 'open')`,
      )
      .all(new Date().toISOString()) as { territory_slug: string; f: string }[];
    for (const c of claims) {
      const t = db.prepare('SELECT * FROM territories WHERE slug = ?').get(c.territory_slug) as Parameters<typeof attackKind>[2];
      const kind = attackKind(this.ctx, c.f, t);
      if (kind !== 'conquest' && kind !== 'hq') continue;
      const chest = db.prepare('SELECT balance FROM war_chests WHERE faction_slug = ?').get(c.f) as { balance: number } | undefined;
      if ((chest?.balance ?? 0) < COSTS[kind]) continue;
      const members = actors.filter((u) => u.faction_slug === c.f);
      if (!members.length) continue;
      const u = this.rng.pick(members);
      if (!this.tryAs(() => proposeInvasion(this.ctx, u, c.territory_slug))) continue;
      this.log(`Conquest: ${shownName(u)} schlägt die Invasion von ${t.name} vor (${COSTS[kind]} SP)`);
      return true;
    }
    return false;
  }

  /** A won war chest is used before it lapses (a day before its deadline). */
  private useWarChest(actors: UserRow[], now: number): boolean {
    const { db } = this.ctx;
    const pending = db
      .prepare("SELECT faction_slug FROM buffs WHERE type = 'kriegskasse_pending' AND activation_deadline > ? AND activation_deadline <= ?")
      .all(new Date(now).toISOString(), new Date(now + 24 * 3600_000).toISOString()) as { faction_slug: string }[];
    for (const b of pending) {
      const members = actors.filter((u) => u.faction_slug === b.faction_slug);
      if (!members.length) continue;
      const u = this.rng.pick(members);
      if (!this.tryAs(() => activateWarChest(this.ctx, u))) continue;
      this.log(`Conquest: ${shownName(u)} aktiviert die Kriegskasse von ${regionBySlug.get(b.faction_slug)?.name ?? b.faction_slug}`);
      return true;
    }
    return false;
  }

  /** A member takes on a territory task where the faction can gain: races, its own contested land, neutral land. */
  private takeTask(actors: UserRow[]): boolean {
    const { db } = this.ctx;
    const busy = new Set(
      (db.prepare("SELECT discord_id FROM territory_tasks WHERE status = 'running'").all() as { discord_id: string }[]).map((r) => r.discord_id),
    );
    const free = actors.filter((u) => u.faction_slug && u.riot_name && !busy.has(u.discord_id));
    if (!free.length) return false;
    const u = this.rng.pick(free);
    const territories = (
      db.prepare('SELECT slug, name, controlling_slug FROM territories').all() as { slug: string; name: string; controlling_slug: string | null }[]
    ).filter((t) => !DEFAULT_LOCKED.has(t.slug));
    const racing = new Set(
      (db.prepare("SELECT territory_slug FROM races WHERE status = 'active'").all() as { territory_slug: string }[]).map((r) => r.territory_slug),
    );
    const weighted = territories.flatMap((t) => {
      const w = (racing.has(t.slug) ? 4 : 0) + (t.controlling_slug === u.faction_slug ? 2 : 0) + (!t.controlling_slug ? 2 : 0) + 1;
      return Array.from({ length: w }, () => t);
    });
    for (let i = 0; i < 3; i++) {
      const t = this.rng.pick(weighted);
      const task = this.rng.pick(TASKS);
      if (!this.tryAs(() => acceptTask(this.ctx, u, t.slug, task.key))) continue;
      this.log(`Conquest: ${shownName(u)} nimmt die Aufgabe „${task.label}“ in ${t.name} an`);
      return true;
    }
    return false;
  }

  // ---- The connected users ----

  private social(actors: UserRow[], now: number): void {
    const { db, hub } = this.ctx;
    const rng = this.rng;
    const actorIds = new Set(actors.map((a) => a.discord_id));
    const byId = new Map(actors.map((a) => [a.discord_id, a]));
    // A slice of the connected players per step, in turn: with thousands online a step stays short.
    const connected = hub.connectedUsers();
    const turn =
      connected.length <= SOCIAL_SLICE ? connected : Array.from({ length: SOCIAL_SLICE }, (_, i) => connected[(this.socialTurn + i) % connected.length]);
    this.socialTurn = connected.length ? (this.socialTurn + turn.length) % connected.length : 0;
    const requestsOf = db.prepare('SELECT to_id AS id FROM friend_requests WHERE from_id = ? UNION ALL SELECT from_id FROM friend_requests WHERE to_id = ?');
    for (const id of turn) {
      const user = db.prepare('SELECT * FROM users WHERE discord_id = ?').get(id) as UserRow | undefined;
      if (!user) continue;
      const friends = new Set(friendIds(db, id));
      if ((this.nextDm.get(id) ?? 0) <= now) {
        // An answer to the user's own message first, else now and then a new conversation.
        const asked = db
          .prepare(
            `SELECT d.sender_id AS user_id, d.recipient_id AS demo_id FROM direct_messages d WHERE d.sender_id = ? AND d.read_at IS NULL AND d.created_at <= ?
             ORDER BY d.id LIMIT 20`,
          )
          .all(id, new Date(now - ANSWER_AFTER_STEPS * this.tickMs).toISOString()) as { demo_id: string }[];
        const answerer = asked.map((a) => byId.get(a.demo_id)).find(Boolean);
        if (answerer) {
          db.prepare('UPDATE direct_messages SET read_at = ? WHERE sender_id = ? AND recipient_id = ? AND read_at IS NULL').run(
            new Date(now).toISOString(),
            id,
            answerer.discord_id,
          );
          const line = rng.pick(REPLIES);
          sendDirectMessage(this.ctx, answerer, id, line);
          this.nextDm.set(id, now + DM_GAP_MS);
          this.log(`Nachricht: ${shownName(answerer)} antwortet ${shownName(user)}: ${line}`);
        } else if (rng.chance(0.2)) {
          const mine = actors.filter((a) => friends.has(a.discord_id));
          const mates = actors.filter((a) => user.faction_slug && a.faction_slug === user.faction_slug);
          const pool = mine.length ? mine : mates.length ? mates : actors;
          const from = rng.pick(pool);
          const line = rng.pick(DMS);
          sendDirectMessage(this.ctx, from, id, line);
          this.nextDm.set(id, now + DM_GAP_MS);
          this.log(`Nachricht: ${shownName(from)} schreibt ${shownName(user)}: ${line}`);
        }
      }
      if ((this.nextRequest.get(id) ?? 0) <= now && rng.chance(0.15)) {
        const pending = (db.prepare('SELECT COUNT(*) AS n FROM friend_requests WHERE to_id = ?').get(id) as { n: number }).n;
        const asked = new Set((requestsOf.all(id, id) as { id: string }[]).map((r) => r.id));
        const strangers = actors.filter((a) => !friends.has(a.discord_id) && !asked.has(a.discord_id));
        if (pending < 3 && strangers.length) {
          const from = rng.pick(strangers);
          if (sendFriendRequest(this.ctx, from.discord_id, id) === 'requested') {
            this.nextRequest.set(id, now + REQUEST_GAP_MS);
            this.log(`Freunde: ${shownName(from)} sendet ${shownName(user)} eine Freundschaftsanfrage`);
          }
        }
      }
    }
    // Demo players answer friend requests that players sent them.
    if (rng.chance(0.5)) {
      const waiting = db
        .prepare(
          'SELECT r.from_id, r.to_id FROM friend_requests r JOIN users u ON u.discord_id = r.to_id WHERE u.is_demo = 1 AND r.created_at <= ? ORDER BY r.created_at LIMIT 20',
        )
        .all(new Date(now - ANSWER_AFTER_STEPS * this.tickMs).toISOString()) as { from_id: string; to_id: string }[];
      const r = waiting.find((w) => actorIds.has(w.to_id) && !actorIds.has(w.from_id));
      if (r) {
        db.transaction(() => befriend(this.ctx, r.to_id, r.from_id))();
        hub.toUser(r.from_id, 'friend:accepted', { discord_id: r.to_id });
        const a = actors.find((x) => x.discord_id === r.to_id)!;
        const from = db.prepare('SELECT * FROM users WHERE discord_id = ?').get(r.from_id) as UserRow;
        this.log(`Freunde: ${shownName(a)} nimmt die Anfrage von ${shownName(from)} an`);
      }
    }
  }
}

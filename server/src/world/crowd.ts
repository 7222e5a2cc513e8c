import type { DB } from '../db/index.ts';
import { Rng } from '../lib/random.ts';
import { DAY, HOUR, iso, MINUTE } from '../lib/time.ts';
import { CHAMPIONS, DEFAULT_LOCKED, QUEUES, REGIONS } from './data.ts';
import { teamGamesWriter } from './team-games.ts';

/**
 * How big a world the seed builds. The demo world is the hand-made one of the login page; larger
 * worlds add a crowd of players around it (the demo accounts stay exactly as they are), so the
 * server can be measured and its query plans checked at community scale.
 */
export interface WorldSize {
  name: WorldSizeName;
  /** All players, the demo world's included. */
  players: number;
  /** Point events per crowd player with a faction over the running season (uniform in the range). */
  eventsPerPlayer: [number, number];
  /** Crowd players per team (about one in this many plays in a team). */
  playersPerTeam: number;
  /** Friends per crowd player, on average. */
  friendsPerPlayer: number;
  /** Faction chat messages of the season, per faction. */
  chatPerFaction: number;
  /** Direct messages per friendship, on average. */
  messagesPerFriendship: number;
}

export type WorldSizeName = 'demo' | 'medium' | 'large';

export const WORLD_SIZES: Record<WorldSizeName, WorldSize> = {
  demo: { name: 'demo', players: 80, eventsPerPlayer: [0, 0], playersPerTeam: 0, friendsPerPlayer: 0, chatPerFaction: 0, messagesPerFriendship: 0 },
  // Big enough that a plan scanning a table shows, small enough to build in a test.
  medium: { name: 'medium', players: 2000, eventsPerPlayer: [10, 40], playersPerTeam: 12, friendsPerPlayer: 6, chatPerFaction: 400, messagesPerFriendship: 1 },
  // A community of thousands with a season of about a million point events.
  large: { name: 'large', players: 5000, eventsPerPlayer: [65, 385], playersPerTeam: 8, friendsPerPlayer: 10, chatPerFaction: 4000, messagesPerFriendship: 3 },
};

export function worldSize(name: string | undefined): WorldSize {
  if (!name) return WORLD_SIZES.demo;
  const size = WORLD_SIZES[name as WorldSizeName];
  if (!size) throw new Error(`KORVANE_WORLD must be one of ${Object.keys(WORLD_SIZES).join(', ')}, got "${name}"`);
  return size;
}

/** First id of the crowd: the demo world numbers its players from 100000000000000001 up. */
export const CROWD_FIRST_ID = 100000000000000081n;

const SYLLABLES = [
  'ka',
  'ri',
  'zu',
  'mo',
  'len',
  'dra',
  'vix',
  'tor',
  'shi',
  'na',
  'bel',
  'gor',
  'ash',
  'ly',
  'ren',
  'qui',
  'fen',
  'ox',
  'sar',
  'thi',
  'val',
  'eon',
  'kai',
  'mir',
  'bo',
  'cel',
  'dun',
  'elo',
  'fra',
  'hek',
];
const SUFFIXES = ['', '', 'x', '99', 'TV', '_lol', 'ow', '42', 'main', 'EUW', 'gg', '07', 'Pro', 'ttv'];
const BIOS = [
  'Jungle-Main, suche Flex-Team.',
  'Nur ARAM, nur Spaß.',
  'Support mit Herz ❤',
  'Climbing to Diamant.',
  'Shotcaller im Voice.',
  'Mid or feed.',
  'Abends online.',
];
const TEAM_A = ['Eis', 'Sturm', 'Schatten', 'Gold', 'Nebel', 'Glut', 'Stahl', 'Mond', 'Dorn', 'Funken', 'Asche', 'Kristall'];
const TEAM_B = ['wölfe', 'falken', 'klingen', 'garde', 'rudel', 'wacht', 'krähen', 'bande', 'legion', 'orden'];
const CHAT = [
  'Wer ist für Clash dabei?',
  'Gleich Ranked, wer kommt mit?',
  'Targon gehört uns!',
  'Denkt an die Gebietsaufgaben heute.',
  'GG an alle, starke Runde.',
  'Noch 2 Siege für die Quest.',
  'Kasse sieht gut aus 💰',
  'Voice ist offen.',
  'Jemand Lust auf ARAM?',
  'Wer spielt Support?',
  'Die Invasion läuft!',
];
const DMS = [
  'Bist du heute Abend dabei?',
  'GG vorhin!',
  'Lust auf Flex?',
  'Hast du die Patch Notes gelesen?',
  'Bin in 10 min online.',
  'Haha, der Baron-Steal war wild.',
  'Danke fürs Carry!',
  'Morgen wieder?',
];

interface CrowdPlayer {
  id: string;
  faction: string | null;
  riot: boolean;
}

/**
 * Adds the crowd of a larger world: players, their season of points, teams with ladder games,
 * friendships and requests, faction chat and direct messages. Deterministic from `rng`; runs in
 * the seed's transaction after the demo world is written.
 */
export function seedCrowd(db: DB, rng: Rng, now: number, size: WorldSize): void {
  const count = size.players - Number(CROWD_FIRST_ID - 100000000000000001n);
  if (count <= 0) return;
  const players = seedPlayers(db, rng, now, count);
  seedPoints(db, rng, now, size, players);
  seedTeams(db, rng, now, size, players);
  seedFriends(db, rng, now, size, players);
  seedMessages(db, rng, now, size, players);
}

function seedPlayers(db: DB, rng: Rng, now: number, count: number): CrowdPlayer[] {
  const taken = new Set((db.prepare('SELECT lower(discord_name) AS n FROM users').all() as { n: string }[]).map((r) => r.n));
  const open = REGIONS.filter((r) => !DEFAULT_LOCKED.has(r.slug)).map((r) => r.slug);
  const user = db.prepare(
    `INSERT INTO users (discord_id, discord_name, avatar, faction_slug, faction_joined_at, riot_name, riot_tag, riot_region, bio, verified, is_demo, last_seen, created_at, events)
     VALUES (?, ?, ?, ?, ?, ?, ?, 'euw', ?, ?, 1, ?, ?, ?)`,
  );
  const players: CrowdPlayer[] = [];
  for (let i = 0; i < count; i++) {
    let name = '';
    while (!name || taken.has(name.toLowerCase())) {
      const n = rng.int(2, 3);
      name = Array.from({ length: n }, () => rng.pick(SYLLABLES)).join('');
      name = (name[0].toUpperCase() + name.slice(1) + rng.pick(SUFFIXES)).slice(0, 14);
      if (taken.has(name.toLowerCase())) name += rng.int(1, 999);
    }
    taken.add(name.toLowerCase());
    // Round robin keeps the factions within the balance rule; a few players have not chosen yet.
    const faction = rng.chance(0.04) ? null : open[i % open.length];
    const riot = rng.chance(0.8);
    const p: CrowdPlayer = { id: String(CROWD_FIRST_ID + BigInt(i)), faction, riot };
    players.push(p);
    user.run(
      p.id,
      name,
      rng.chance(0.85) ? rng.hex(32) : null,
      faction,
      faction ? iso(now - rng.int(5, 39) * DAY) : null,
      riot ? name.replace(/[^\p{L}\p{N} ]/gu, '').slice(0, 16) || name.slice(0, 3) : null,
      riot ? rng.pick(['EUW', 'EUW', 'GER', '1337', 'KRV']) : null,
      rng.chance(0.3) ? rng.pick(BIOS) : '',
      riot ? 1 : 0,
      iso(now - rng.int(1, 600) * MINUTE * (rng.chance(0.3) ? 60 : 1)),
      iso(now - rng.int(40, 220) * DAY),
      rng.int(0, 6),
    );
  }
  return players;
}

function seedPoints(db: DB, rng: Rng, now: number, size: WorldSize, players: CrowdPlayer[]): void {
  const pe = db.prepare(
    'INSERT INTO points_events (discord_id, faction_slug, season_id, source, amount, description, created_at, seed) VALUES (?, ?, 3, ?, ?, ?, ?, 1)',
  );
  const stat = db.prepare('UPDATE users SET ranked_wins = ?, ranked_losses = ?, aram_wins = ?, discord_active = ? WHERE discord_id = ?');
  const [lo, hi] = size.eventsPerPlayer;
  for (const p of players) {
    if (!p.faction) continue;
    const n = rng.int(lo, hi);
    let rw = 0,
      rl = 0,
      aw = 0,
      da = 0;
    for (let i = 0; i < n; i++) {
      const at = iso(now - rng.next() * 38 * DAY - 5 * MINUTE);
      const roll = rng.next();
      if (roll < 0.5 && p.riot) {
        const q = QUEUES[Math.floor(rng.next() * QUEUES.length)];
        const champ = CHAMPIONS[Math.floor(rng.next() * CHAMPIONS.length)].key;
        const win = rng.chance(0.52);
        if (q.ranked) win ? rw++ : rl++;
        if (q.id === 450 && win) aw++;
        if (win) pe.run(p.id, p.faction, q.winSource, q.winPoints, `${q.name}-Sieg mit ${champ}`, at);
        else if (q.lossSource) pe.run(p.id, p.faction, q.lossSource, q.lossPoints, `${q.name}-Niederlage mit ${champ}`, at);
      } else if (roll < 0.8) {
        da++;
        pe.run(p.id, p.faction, 'discord_activity', rng.int(1, 3), 'Aktiv im Discord', at);
      } else if (roll < 0.88) pe.run(p.id, p.faction, 'discord_voice', rng.int(5, 15), 'Voice-Aktivität', at);
      else if (roll < 0.92) pe.run(p.id, p.faction, 'discord_reaction', 1, 'Reaction im Discord', at);
      else if (roll < 0.96) pe.run(p.id, p.faction, 'quest_reward', rng.pick([25, 50, 100]), 'Quest abgeschlossen', at);
      else if (roll < 0.98) pe.run(p.id, p.faction, 'champion_bonus', 10, 'Heimvorteil', at);
      else pe.run(p.id, p.faction, 'territory_dividend', 5, 'Territorium-Dividende', at);
    }
    stat.run(rw, rl, aw, da, p.id);
  }
}

function seedTeams(db: DB, rng: Rng, now: number, size: WorldSize, players: CrowdPlayer[]): void {
  if (!size.playersPerTeam) return;
  const pool = rng.shuffle(players.filter((p) => p.riot));
  const teamCount = Math.floor(players.length / size.playersPerTeam);
  const team = db.prepare('INSERT INTO teams (tag, name, owner_id, motto, logo_id, logo_variant, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)');
  const member = db.prepare('INSERT INTO team_members (team_id, discord_id, joined_at) VALUES (?, ?, ?)');
  const playGames = teamGamesWriter(db);
  let next = 0;
  for (let t = 0; t < teamCount && next + 5 <= pool.length; t++) {
    const roster = pool.slice(next, next + rng.int(5, 7)).map((p) => p.id);
    next += roster.length;
    const age = rng.int(4, 150);
    const created = now - age * DAY;
    // Only a share of the teams has played; those play up to a few per day of their life.
    const games = rng.chance(0.6) ? rng.int(1, Math.min(120, age * 2)) : 0;
    const skill = 0.35 + rng.next() * 0.4;
    const tag = 'C' + t.toString(36).toUpperCase().padStart(3, '0');
    const name = `${TEAM_A[t % TEAM_A.length]}${TEAM_B[Math.floor(t / TEAM_A.length) % TEAM_B.length]} ${Math.floor(t / (TEAM_A.length * TEAM_B.length)) + 1}`;
    const id = team.run(tag, name, roster[0], '', rng.chance(0.6) ? 52 + rng.int(0, 35) : null, rng.int(1, 5), iso(created)).lastInsertRowid;
    roster.forEach((m, i) => member.run(id, m, iso(created + i * HOUR)));
    playGames(rng, now, {
      team: id,
      roster,
      created,
      games,
      skill,
      // Like the demo teams, a team that plays has just finished a game (within the last hour).
      lastGameAgo: rng.int(3, 59) * MINUTE,
      matchId: (g) => `EUW1_8${String(t).padStart(5, '0')}${String(g).padStart(4, '0')}`,
    });
  }
}

function seedFriends(db: DB, rng: Rng, now: number, size: WorldSize, players: CrowdPlayer[]): void {
  const friendship = db.prepare('INSERT OR IGNORE INTO friendships (a_id, b_id, created_at) VALUES (?, ?, ?)');
  const request = db.prepare('INSERT OR IGNORE INTO friend_requests (from_id, to_id, created_at) VALUES (?, ?, ?)');
  const pairs = Math.round((players.length * size.friendsPerPlayer) / 2);
  for (let i = 0; i < pairs; i++) {
    // Friends are mostly found in the own faction: pick a neighbour in the round robin.
    const a = Math.floor(rng.next() * players.length);
    const b = rng.chance(0.7) ? (a + 10 * rng.int(1, 40)) % players.length : Math.floor(rng.next() * players.length);
    if (a === b) continue;
    const [x, y] = players[a].id < players[b].id ? [players[a].id, players[b].id] : [players[b].id, players[a].id];
    friendship.run(x, y, iso(now - rng.int(1, 60) * DAY));
  }
  for (let i = 0; i < players.length / 4; i++) {
    const a = players[Math.floor(rng.next() * players.length)].id;
    const b = players[Math.floor(rng.next() * players.length)].id;
    const [x, y] = a < b ? [a, b] : [b, a];
    if (a !== b && !db.prepare('SELECT 1 FROM friendships WHERE a_id = ? AND b_id = ?').get(x, y)) request.run(a, b, iso(now - rng.int(1, 72) * HOUR));
  }
}

function seedMessages(db: DB, rng: Rng, now: number, size: WorldSize, players: CrowdPlayer[]): void {
  const chat = db.prepare('INSERT INTO chat_messages (faction_slug, discord_id, content, faction_color, created_at) VALUES (?, ?, ?, NULL, ?)');
  const byFaction = new Map<string, string[]>();
  for (const p of players) if (p.faction) byFaction.set(p.faction, [...(byFaction.get(p.faction) ?? []), p.id]);
  for (const [slug, members] of byFaction) {
    // Spread over the season, older messages first, the newest a few minutes ago.
    const times = Array.from({ length: size.chatPerFaction }, () => now - 10 * MINUTE - rng.next() * 38 * DAY).sort((a, b) => a - b);
    for (const at of times) chat.run(slug, rng.pick(members), rng.pick(CHAT), iso(at));
  }
  const dm = db.prepare('INSERT INTO direct_messages (sender_id, recipient_id, content, created_at, read_at) VALUES (?, ?, ?, ?, ?)');
  const pairs = db.prepare('SELECT a_id, b_id FROM friendships WHERE a_id >= ? ORDER BY a_id, b_id').all(players[0].id) as { a_id: string; b_id: string }[];
  for (const f of pairs) {
    const n = rng.int(0, size.messagesPerFriendship * 2);
    let at = now - rng.next() * 30 * DAY;
    for (let k = 0; k < n; k++) {
      at += rng.int(1, 90) * MINUTE;
      const fromA = rng.chance(0.5);
      const read = at < now - HOUR || rng.chance(0.5) ? iso(at + MINUTE) : null;
      dm.run(fromA ? f.a_id : f.b_id, fromA ? f.b_id : f.a_id, rng.pick(DMS), iso(Math.min(at, now - MINUTE)), read);
    }
  }
}

import type { Statement } from 'better-sqlite3';
import type { DB } from '../db/index.ts';
import { getMeta, setMeta } from '../db/index.ts';
import { Rng } from '../lib/random.ts';
import { DAY, HOUR, iso, MINUTE } from '../lib/time.ts';
import { CHAMPIONS, DEFAULT_LOCKED, QUEUES, REGIONS, TEAM_LOGO_IDS } from './data.ts';
import { recordSeedRows } from './anchor.ts';
import { newsCoverPath } from './covers.ts';
import { seedCrowd, WORLD_SIZES, type WorldSize } from './crowd.ts';
import { teamGamesWriter } from './team-games.ts';

/** The demo player that `npm run token` and `make run` sign in as. */
export const DEMO_PLAYER_ID = '100000000000000001';
export const DEMO_PLAYER_NAME = 'Talmo';
/** Accounts of the login page with a fixed part in demonstrations of the team pages. */
export const ROLE_CAPTAIN = '100000000000000002';
export const ROLE_MEMBER = '100000000000000003';
export const ROLE_INVITED = '100000000000000004';
export const ROLE_NO_FACTION = '100000000000000005';
const ROLE_ACCOUNTS = new Set([ROLE_CAPTAIN, ROLE_MEMBER, ROLE_INVITED, ROLE_NO_FACTION]);
/** How many demo players the login page lists (the lowest ids). */
export const LOGIN_LIST_SIZE = 16;
const PLAYER_COUNT = 80;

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
];
const SUFFIXES = ['', '', '', 'x', '99', 'TV', '_lol', 'ow', '42', 'main', 'EUW', 'gg'];
const LORE: Record<string, string> = {
  'ionia-zhyun': 'Terrassen und Tempel im Herzen der Ersten Lande.',
  'ionia-navori': 'Die Provinz der Bruderschaft — Klingen, Schatten und Blüten.',
  'ionia-shon-xan': 'Zerklüftete Küsten, auf denen einst Noxus landete.',
  'ionia-ewige-stille': 'Ein Wald, in dem selbst der Wind verstummt.',
  'ionia-qaelin': 'Nebelverhangene Täler voller Geister und Fallen.',
  'noxus-bastion': 'Die Unsterbliche Bastion, Sitz der Kriegsherren.',
  'noxus-rokrund': 'Trutzburgen an der Grenze zu Demacia.',
  'noxus-grauwald': 'Holzfällerlager, in denen Legionen ausgebildet werden.',
  'freljord-rakelstake': 'Festung der Winterklaue hoch im Norden.',
  'freljord-eisherz': 'Ein Gletscher, unter dem Uraltes schläft.',
};

/** Prepares each statement once: the seed runs some of them thousands of times. */
function statements(db: DB) {
  const cache = new Map<string, Statement<unknown[]>>();
  return (sql: string) => {
    let st = cache.get(sql);
    if (!st) cache.set(sql, (st = db.prepare(sql)));
    return st;
  };
}

/**
 * Fills a fresh database with the demo world, and for a larger `size` the crowd around it.
 * Deterministic from `seed`; runs only once.
 */
export function seedWorld(db: DB, seed: string, now = Date.now(), size: WorldSize = WORLD_SIZES.demo): void {
  if (getMeta(db, 'seeded_at')) return;
  const rng = new Rng(seed);
  db.transaction(() => {
    seedAll(db, rng, now);
    // A stream of its own: the demo world stays the same whatever crowd surrounds it.
    seedCrowd(db, new Rng(`${seed}:crowd`), now, size);
    setMeta(db, 'seeded_at', iso(now));
    setMeta(db, 'seed', seed);
    setMeta(db, 'world', size.name);
    recordSeedRows(db, now);
  })();
}

function seedAll(db: DB, rng: Rng, now: number): void {
  const ins = statements(db);
  REGIONS.forEach((r, i) =>
    ins('INSERT INTO factions (slug, name, color, emoji, locked, sort) VALUES (?, ?, ?, ?, ?, ?)').run(
      r.slug,
      r.name,
      r.color,
      r.emoji,
      DEFAULT_LOCKED.has(r.slug) ? 1 : 0,
      i,
    ),
  );

  // Seasons: two finished, one running.
  ins("INSERT INTO seasons (id, name, start_date, end_date, status) VALUES (1, 'Beta-Season', ?, ?, 'finished')").run(
    iso(now - 200 * DAY),
    iso(now - 130 * DAY),
  );
  ins("INSERT INTO seasons (id, name, start_date, end_date, status) VALUES (2, 'Preseason', ?, ?, 'finished')").run(iso(now - 120 * DAY), iso(now - 45 * DAY));
  ins("INSERT INTO seasons (id, name, start_date, end_date, status) VALUES (3, 'Season 1 · Runeterra Erwacht', ?, ?, 'active')").run(
    iso(now - 40 * DAY),
    iso(now + 50 * DAY),
  );

  // Players: the demo player, the roles the login page offers for demonstrations, then the crowd.
  const open = REGIONS.filter((r) => !DEFAULT_LOCKED.has(r.slug)).map((r) => r.slug);
  const quota: Record<string, number> = {
    freljord: 10,
    demacia: 9,
    noxus: 11,
    ionia: 8,
    targon: 7,
    ixtal: 7,
    zaun: 6,
    'bandle-city': 6,
    camavor: 6,
    'the-void': 6,
  };
  const slots: (string | null)[] = [];
  for (const s of open) for (let i = 0; i < quota[s]; i++) slots.push(s);
  while (slots.length < PLAYER_COUNT) slots.push(null);
  slots.splice(slots.indexOf('freljord'), 1);
  rng.shuffle(slots);
  // Slot i belongs to player 100000000000000002 + i: fix the factions of the role accounts.
  const fix = (i: number, want: string | null) => {
    if (slots[i] === want) return;
    const j = slots.findIndex((s, k) => k > 3 && s === want);
    if (j >= 0) [slots[i], slots[j]] = [slots[j], slots[i]];
  };
  fix(0, 'bandle-city');
  fix(1, 'bandle-city');
  fix(3, null);
  const used = new Set<string>([DEMO_PLAYER_NAME.toLowerCase()]);
  const players: { id: string; name: string; faction: string | null; riot: boolean }[] = [
    { id: DEMO_PLAYER_ID, name: DEMO_PLAYER_NAME, faction: 'freljord', riot: true },
  ];
  for (let i = 0; i < PLAYER_COUNT - 1; i++) {
    let name = '';
    while (!name || used.has(name.toLowerCase())) {
      const n = rng.int(2, 3);
      name = Array.from({ length: n }, () => rng.pick(SYLLABLES)).join('');
      name = name[0].toUpperCase() + name.slice(1) + rng.pick(SUFFIXES);
      name = name.slice(0, 16);
    }
    used.add(name.toLowerCase());
    const id = String(100000000000000002n + BigInt(i));
    const linked = rng.chance(0.8);
    players.push({ id, name, faction: slots[i], riot: ROLE_NO_FACTION === id ? false : ROLE_ACCOUNTS.has(id) || linked });
  }
  for (const p of players) {
    const joined = iso(now - rng.int(5, 39) * DAY);
    ins(
      `INSERT INTO users (discord_id, discord_name, avatar, faction_slug, faction_joined_at, riot_name, riot_tag, riot_region, bio, verified, is_demo, last_seen, created_at, events)
       VALUES (?, ?, ?, ?, ?, ?, ?, 'euw', ?, ?, 1, ?, ?, ?)`,
    ).run(
      p.id,
      p.name,
      p.id === DEMO_PLAYER_ID || rng.chance(0.85) ? rng.hex(32) : null,
      p.faction,
      p.faction ? joined : null,
      p.riot ? p.name.replace(/[^\p{L}\p{N} ]/gu, '').slice(0, 16) || p.name.slice(0, 3) : null,
      p.riot ? rng.pick(['EUW', 'EUW', 'EUW', 'GER', '1337', 'KRV']) : null,
      rng.chance(0.4)
        ? rng.pick(['Jungle-Main, suche Flex-Team.', 'Nur ARAM, nur Spaß.', 'Support mit Herz ❤', 'Climbing to Diamant.', 'Shotcaller im Voice.'])
        : '',
      p.riot ? 1 : 0,
      iso(now - rng.int(1, 600) * MINUTE * (rng.chance(0.2) ? 60 : 1)),
      iso(now - rng.int(40, 220) * DAY),
      rng.int(0, 6),
    );
  }
  ins('UPDATE users SET bio = ? WHERE discord_id = ?').run('Freljord bis in den Tod. Shotcaller im Voice.', DEMO_PLAYER_ID);

  // Points of the running season: games, Discord activity, quests, bonuses.
  const pe = ins('INSERT INTO points_events (discord_id, faction_slug, season_id, source, amount, description, created_at) VALUES (?, ?, 3, ?, ?, ?, ?)');
  const stat = ins(
    'UPDATE users SET ranked_wins = ranked_wins + ?, ranked_losses = ranked_losses + ?, aram_wins = aram_wins + ?, discord_active = discord_active + ? WHERE discord_id = ?',
  );
  for (const p of players) {
    if (!p.faction) continue;
    const activity = p.id === DEMO_PLAYER_ID ? 70 : rng.int(15, 70);
    let rw = 0,
      rl = 0,
      aw = 0,
      da = 0;
    for (let i = 0; i < activity; i++) {
      const at = now - rng.next() * 38 * DAY - 5 * MINUTE;
      const roll = rng.next();
      const champ = rng.pick(CHAMPIONS).key;
      if (roll < 0.45) {
        const q = rng.pick(QUEUES);
        const win = rng.chance(0.53);
        if (q.ranked) win ? rw++ : rl++;
        if (q.id === 450 && win) aw++;
        if (win) pe.run(p.id, p.faction, q.winSource, q.winPoints, `${q.name}-Sieg mit ${champ}`, iso(at));
        else if (q.lossSource) pe.run(p.id, p.faction, q.lossSource, q.lossPoints, `${q.name}-Niederlage mit ${champ}`, iso(at));
      } else if (roll < 0.75) {
        da++;
        pe.run(p.id, p.faction, 'discord_activity', rng.int(1, 3), 'Aktiv im Discord', iso(at));
      } else if (roll < 0.82) pe.run(p.id, p.faction, 'discord_voice', rng.int(5, 15), 'Voice-Aktivität', iso(at));
      else if (roll < 0.87) pe.run(p.id, p.faction, 'discord_reaction', 1, 'Reaction im Discord', iso(at));
      else if (roll < 0.93) pe.run(p.id, p.faction, 'quest_reward', rng.pick([25, 50, 100]), 'Quest abgeschlossen', iso(at));
      else if (roll < 0.96) pe.run(p.id, p.faction, 'champion_bonus', 10, `Heimvorteil mit ${champ}`, iso(at));
      else if (roll < 0.98) pe.run(p.id, p.faction, 'territory_dividend', 5, 'Territorium-Dividende', iso(at));
      else pe.run(p.id, p.faction, 'manual', rng.pick([20, 50]), 'Bonus vom Korvane-Team', iso(at));
    }
    stat.run(rw, rl, aw, da, p.id);
  }
  // A fresh gain for the live feed.
  pe.run(DEMO_PLAYER_ID, 'freljord', 'ranked_win', 30, 'Ranked Solo/Duo-Sieg mit Sejuani', iso(now - 7 * MINUTE));

  // Season history and badges.
  const standingsOf = (winner: string) =>
    rng
      .shuffle(open.filter((s) => s !== winner))
      .slice(0, 5)
      .map((s, i) => ({
        slug: s,
        name: REGIONS.find((r) => r.slug === s)!.name,
        color: REGIONS.find((r) => r.slug === s)!.color,
        score: 9000 - i * 1100 - rng.int(0, 500),
      }));
  const withWinner = (w: string, total: number) => [
    { slug: w, name: REGIONS.find((r) => r.slug === w)!.name, color: REGIONS.find((r) => r.slug === w)!.color, score: total },
    ...standingsOf(w),
  ];
  const veterans = players.filter((p) => p.faction && rng.chance(0.6));
  const top = (n: number) => rng.shuffle([...veterans]).slice(0, n);
  const hist = [
    { id: 1, winner: 'demacia', mvp: top(1)[0], bonus: 'noxus', standings: withWinner('demacia', 10240), tops: top(3) },
    { id: 2, winner: 'noxus', mvp: players.find((p) => p.faction === 'noxus')!, bonus: 'freljord', standings: withWinner('noxus', 12875), tops: top(3) },
  ];
  for (const h of hist) {
    const tp = h.tops.map((p, i) => ({ name: p.name, total: 2400 - i * 310 }));
    ins('UPDATE seasons SET winner_slug = ?, mvp_id = ?, trophy_bonus_slug = ?, final_standings = ?, final_top_players = ? WHERE id = ?').run(
      h.winner,
      h.mvp.id,
      h.bonus,
      JSON.stringify(h.standings),
      JSON.stringify([{ name: h.mvp.name, total: 2890 }, ...tp].slice(0, 3)),
      h.id,
    );
    for (const v of veterans) {
      if (h.id === 1 && !rng.chance(0.5)) continue;
      ins('INSERT INTO badges (discord_id, type, season_id, faction_slug) VALUES (?, ?, ?, ?)').run(
        v.id,
        v.faction === h.winner ? 'champion' : 'veteran',
        h.id,
        v.faction,
      );
    }
    ins("INSERT INTO badges (discord_id, type, season_id, faction_slug) VALUES (?, 'mvp', ?, ?)").run(h.mvp.id, h.id, h.mvp.faction);
  }
  if (!db.prepare('SELECT 1 FROM badges WHERE discord_id = ? AND season_id = 2').get(DEMO_PLAYER_ID)) {
    ins("INSERT INTO badges (discord_id, type, season_id, faction_slug) VALUES (?, 'veteran', 2, 'freljord')").run(DEMO_PLAYER_ID);
  }

  // Friends, requests and direct messages of the demo player.
  const others = players.filter((p) => p.id !== DEMO_PLAYER_ID);
  const friends = others.slice(0, 7);
  for (const f of friends) {
    const [a, b] = DEMO_PLAYER_ID < f.id ? [DEMO_PLAYER_ID, f.id] : [f.id, DEMO_PLAYER_ID];
    ins('INSERT INTO friendships (a_id, b_id, created_at) VALUES (?, ?, ?)').run(a, b, iso(now - rng.int(2, 30) * DAY));
  }
  for (const r of others.slice(7, 9))
    ins('INSERT INTO friend_requests (from_id, to_id, created_at) VALUES (?, ?, ?)').run(r.id, DEMO_PLAYER_ID, iso(now - rng.int(1, 20) * HOUR));
  const dmLines = [
    'Bist du heute Abend dabei?',
    'GG vorhin!',
    'Lust auf Flex?',
    'Hast du die Patch Notes gelesen?',
    'Wir brauchen dich im Krieg um Targon!',
    'Bin in 10 min online.',
    'Haha, der Baron-Steal war wild.',
  ];
  const dm = ins('INSERT INTO direct_messages (sender_id, recipient_id, content, created_at, read_at) VALUES (?, ?, ?, ?, ?)');
  friends.slice(0, 4).forEach((f, i) => {
    const base = now - (i + 1) * 5 * HOUR;
    for (let k = 0; k < 4; k++) {
      const mine = k % 2 === 1;
      const at = iso(base + k * 7 * MINUTE);
      const unread = !mine && i < 2 && k >= 2;
      dm.run(mine ? DEMO_PLAYER_ID : f.id, mine ? f.id : DEMO_PLAYER_ID, rng.pick(dmLines), at, mine || unread ? null : at);
    }
  });

  // Faction chats.
  const chatLines = [
    'Wer ist für Clash dabei?',
    'Gleich Ranked, wer kommt mit?',
    'Targon gehört uns!',
    'Denkt an die Gebietsaufgaben heute.',
    'GG an alle, starke Runde.',
    'Noch 2 Siege für die Quest.',
    'Kasse sieht gut aus 💰',
    'Voice ist offen.',
    'Jemand Lust auf ARAM?',
  ];
  const chat = ins('INSERT INTO chat_messages (faction_slug, discord_id, content, faction_color, created_at) VALUES (?, ?, ?, ?, ?)');
  for (const r of REGIONS) {
    const members = players.filter((p) => p.faction === r.slug);
    if (!members.length) continue;
    const n = rng.int(12, 28);
    for (let i = 0; i < n; i++) chat.run(r.slug, rng.pick(members).id, rng.pick(chatLines), null, iso(now - (n - i) * rng.int(8, 40) * MINUTE));
    chat.run(r.slug, 'system', `**${r.name}** startet in die Season 1 — viel Erfolg!`, r.color, iso(now - 40 * DAY));
  }

  seedConquest(db, rng, now, players);
  seedTeams(db, rng, now, players);
  seedContent(db, rng, now);

  // Two players are in a game right now.
  const inGame = others.filter((p) => (p.faction === 'freljord' || p.faction === 'noxus') && Number(p.id.slice(-3)) > LOGIN_LIST_SIZE).slice(0, 2);
  inGame.forEach((p, i) => {
    const c = CHAMPIONS[(i * 7 + 3) % CHAMPIONS.length];
    const q = QUEUES[i];
    ins(
      'INSERT INTO live_games (discord_id, game_id, champion_id, champion_name, queue_id, queue_name, game_start, ends_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
    ).run(p.id, `EUW1_70000000${i}`, c.id, c.key, q.id, q.name, now - (12 + i * 9) * MINUTE, now + (18 - i * 4) * MINUTE);
  });
}

function seedConquest(db: DB, rng: Rng, now: number, players: { id: string; faction: string | null }[]): void {
  const ins = statements(db);
  const control: Record<string, string | null> = {
    freljord: 'freljord',
    demacia: 'demacia',
    noxus: 'noxus',
    ionia: 'ionia',
    ixtal: 'ixtal',
    zaun: 'zaun',
    targon: 'demacia',
    camavor: 'noxus',
    'the-void': 'the-void',
    'bandle-city': null,
    shurima: null,
    'shadow-isles': null,
    bilgewater: null,
    piltover: null,
  };
  for (const r of REGIONS) {
    ins('INSERT INTO territories (slug, name, home_faction_slug, controlling_slug, protection_until) VALUES (?, ?, ?, ?, ?)').run(
      r.slug,
      r.name,
      r.capital ? r.slug : null,
      control[r.slug],
      r.slug === 'the-void' ? iso(now + 2 * DAY + 5 * HOUR) : null,
    );
  }
  const inf = ins('INSERT INTO influence (territory_slug, faction_slug, points) VALUES (?, ?, ?)');
  const influence: Record<string, [string, number][]> = {
    freljord: [
      ['freljord', 156],
      ['demacia', 24],
      ['noxus', 20],
    ],
    demacia: [
      ['demacia', 130],
      ['noxus', 44],
      ['bandle-city', 26],
    ],
    noxus: [
      ['noxus', 140],
      ['zaun', 36],
      ['demacia', 24],
    ],
    ionia: [
      ['ionia', 104],
      ['noxus', 62],
      ['freljord', 34],
    ],
    ixtal: [
      ['ixtal', 120],
      ['the-void', 48],
    ],
    zaun: [
      ['zaun', 110],
      ['noxus', 40],
    ],
    targon: [
      ['demacia', 110],
      ['freljord', 70],
      ['ixtal', 20],
    ],
    camavor: [
      ['noxus', 88],
      ['freljord', 72],
      ['the-void', 20],
    ],
    'the-void': [
      ['the-void', 90],
      ['ixtal', 18],
    ],
    'bandle-city': [
      ['bandle-city', 32],
      ['demacia', 22],
      ['freljord', 12],
    ],
  };
  for (const [t, rows] of Object.entries(influence)) for (const [f, p] of rows) inf.run(t, f, p);

  const race = ins('INSERT INTO races (territory_slug, status, start_date, end_date, winner_faction_slug, claim_expires_at) VALUES (?, ?, ?, ?, ?, ?)');
  const score = ins('INSERT INTO race_scores (race_id, faction_slug, completions) VALUES (?, ?, ?)');
  const r1 = race.run('ionia', 'active', iso(now - 10 * HOUR), iso(now + 14 * HOUR), null, null).lastInsertRowid;
  score.run(r1, 'noxus', 4);
  score.run(r1, 'freljord', 3);
  score.run(r1, 'ionia', 2);
  race.run('bandle-city', 'scheduled', iso(now + 9 * HOUR), iso(now + 33 * HOUR), null, null);
  const r3 = race.run('camavor', 'finished', iso(now - 30 * HOUR), iso(now - 6 * HOUR), 'freljord', iso(now + 42 * HOUR)).lastInsertRowid;
  score.run(r3, 'freljord', 7);
  score.run(r3, 'noxus', 5);
  const r4 = race.run('the-void', 'finished', iso(now - 3 * DAY), iso(now - 2 * DAY), 'the-void', null).lastInsertRowid;
  score.run(r4, 'the-void', 6);
  score.run(r4, 'ixtal', 2);
  ins('UPDATE races SET closed = 1 WHERE id = ?').run(r4);

  const inv = ins(
    `INSERT INTO invasions (territory_slug, invasion_type, attacker_slug, defender_slug, status, attack_pts, defense_pts, battle_start_date, battle_end_date, created_at)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
  );
  const war1 = inv.run(
    'targon',
    'conquest',
    'freljord',
    'demacia',
    'active',
    120,
    88,
    iso(now - 30 * HOUR),
    iso(now - 30 * HOUR + 3.5 * DAY),
    iso(now - 66 * HOUR),
  ).lastInsertRowid;
  const war2 = inv.run(
    'ixtal',
    'hq',
    'the-void',
    'ixtal',
    'active',
    64,
    47,
    iso(now - 50 * HOUR),
    iso(now - 50 * HOUR + 3.5 * DAY),
    iso(now - 86 * HOUR),
  ).lastInsertRowid;
  inv.run('zaun', 'hq', 'noxus', 'zaun', 'pending', 0, 0, iso(now + 20 * HOUR), iso(now + 20 * HOUR + 3.5 * DAY), iso(now - 16 * HOUR));
  const contrib = ins('INSERT INTO war_contributions (invasion_id, discord_id, faction_slug, wins, points) VALUES (?, ?, ?, ?, ?)');
  const spread = (war: number | bigint, slug: string, total: number) => {
    const ms = players.filter((p) => p.faction === slug);
    let left = total;
    ms.forEach((m, i) => {
      const share = i === ms.length - 1 ? left : Math.min(left, rng.int(0, Math.ceil(total / 3)));
      left -= share;
      if (share > 0) contrib.run(war, m.id, slug, Math.max(1, Math.round(share / 2.2)), share);
    });
  };
  spread(war1, 'freljord', 120);
  spread(war1, 'demacia', 88);
  spread(war2, 'the-void', 64);
  spread(war2, 'ixtal', 47);

  // Freljord: a running invasion vote on Camavor (won race claim), a perk vote, buffs and trophies.
  const freljord = players.filter((p) => p.faction === 'freljord' && p.id !== DEMO_PLAYER_ID);
  const prop = ins(
    "INSERT INTO invasion_proposals (faction_slug, territory_slug, invasion_type, sp_cost, proposer_id, status, created_at, expires_at) VALUES ('freljord', 'camavor', 'conquest', 500, ?, 'open', ?, ?)",
  ).run(freljord[0].id, iso(now - 2 * HOUR), iso(now + 10 * HOUR)).lastInsertRowid;
  ins("INSERT INTO proposal_votes (proposal_id, discord_id, vote, created_at) VALUES (?, ?, 'yes', ?)").run(prop, freljord[0].id, iso(now - 2 * HOUR));
  ins("INSERT INTO proposal_votes (proposal_id, discord_id, vote, created_at) VALUES (?, ?, 'yes', ?)").run(prop, freljord[1].id, iso(now - 90 * MINUTE));
  ins("INSERT INTO proposal_votes (proposal_id, discord_id, vote, created_at) VALUES (?, ?, 'no', ?)").run(prop, freljord[2].id, iso(now - 60 * MINUTE));
  const pv = ins(
    "INSERT INTO perk_votes (faction_slug, option_a, option_b, won_territory_slug, vote_expires_at, status) VALUES ('freljord', 'kriegskasse', 'festungswall', 'freljord', ?, 'open')",
  ).run(iso(now + 30 * HOUR)).lastInsertRowid;
  ins("INSERT INTO perk_ballots (perk_vote_id, discord_id, option) VALUES (?, ?, 'a')").run(pv, freljord[1].id);
  ins("INSERT INTO perk_ballots (perk_vote_id, discord_id, option) VALUES (?, ?, 'b')").run(pv, freljord[3].id);
  const buff = ins('INSERT INTO buffs (faction_slug, type, multiplier, expires_at, activation_deadline, territory_slug) VALUES (?, ?, ?, ?, ?, ?)');
  buff.run('freljord', 'sp_multiplier', 1.5, iso(now + 2 * DAY), null, null);
  buff.run('freljord', 'kriegskasse_pending', null, null, iso(now + 3 * DAY), null);
  buff.run('freljord', 'festungswall', null, iso(now + 4 * DAY), null, 'freljord');
  buff.run('freljord', 'rekrutierung', null, iso(now + 1 * DAY), null, null);
  buff.run('noxus', 'sp_multiplier', 2, iso(now + 1 * DAY), null, null);
  ins("INSERT INTO trophies (faction_slug, trophy_faction_slug) VALUES ('freljord', 'noxus')").run();
  ins("INSERT INTO trophies (faction_slug, trophy_faction_slug) VALUES ('noxus', 'zaun')").run();
  for (const r of REGIONS) {
    if (DEFAULT_LOCKED.has(r.slug)) continue;
    ins('INSERT INTO war_chests (faction_slug, balance, last_dividend_at) VALUES (?, ?, ?)').run(
      r.slug,
      r.slug === 'freljord' ? 1850 : rng.int(200, 2400),
      iso(now - rng.int(2, 20) * HOUR),
    );
  }

  // Sub-territories of the region pages.
  const sub = ins(
    'INSERT INTO sub_territories (slug, region_slug, name, lore, controlling_slug, invasion_status, invasion_attacker_slug, invasion_battle_at, sort) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
  );
  sub.run('ionia-zhyun', 'ionia', 'Zhyun', LORE['ionia-zhyun'], 'ionia', null, null, null, 0);
  sub.run('ionia-navori', 'ionia', 'Navori', LORE['ionia-navori'], 'ionia', 'pending', 'noxus', iso(now + 2 * DAY + HOUR), 1);
  sub.run('ionia-shon-xan', 'ionia', 'Shon-Xan', LORE['ionia-shon-xan'], 'noxus', 'active', 'ionia', null, 2);
  sub.run('ionia-ewige-stille', 'ionia', 'Ewige Stille', LORE['ionia-ewige-stille'], null, null, null, null, 3);
  sub.run('ionia-qaelin', 'ionia', "Qael'in", LORE['ionia-qaelin'], 'freljord', 'pending', 'demacia', iso(now + 20 * HOUR), 4);
  sub.run('noxus-bastion', 'noxus', 'Unsterbliche Bastion', LORE['noxus-bastion'], 'noxus', null, null, null, 0);
  sub.run('noxus-rokrund', 'noxus', 'Rokrund', LORE['noxus-rokrund'], 'noxus', 'pending', 'demacia', null, 1);
  sub.run('noxus-grauwald', 'noxus', 'Grauwald', LORE['noxus-grauwald'], null, null, null, null, 2);
  sub.run('freljord-rakelstake', 'freljord', 'Rakelstake', LORE['freljord-rakelstake'], 'freljord', null, null, null, 0);
  sub.run('freljord-eisherz', 'freljord', 'Eisherz', LORE['freljord-eisherz'], null, null, null, null, 1);
}

function seedTeams(db: DB, rng: Rng, now: number, players: { id: string; faction: string | null; riot: boolean }[]): void {
  const ins = statements(db);
  const playGames = teamGamesWriter(db);
  // `target`: the ladder points the team ends near (the top three tiers need a steered record).
  const defs: {
    tag: string;
    name: string;
    captain?: string;
    roster?: string[];
    size: number;
    games: number;
    skill: number;
    target?: number;
    logo: number | null;
    motto: string;
    age: number;
  }[] = [
    { tag: 'FRST', name: 'Frostbiss', captain: DEMO_PLAYER_ID, size: 6, games: 34, skill: 0.62, logo: 61, motto: 'Der Winter kommt für alle.', age: 60 },
    { tag: 'KRN', name: 'Kronenwacht', size: 6, games: 300, skill: 0.78, target: 3650, logo: 64, motto: 'Die Krone bleibt oben.', age: 150 },
    { tag: 'AUR', name: 'Aurora Ascendant', size: 5, games: 260, skill: 0.78, target: 3250, logo: 73, motto: 'Jeder Sieg ein Sonnenaufgang.', age: 140 },
    { tag: 'MTR', name: 'Meisterschmiede', size: 5, games: 240, skill: 0.77, target: 2950, logo: 80, motto: '', age: 130 },
    { tag: 'NXL', name: 'Noxische Legion', size: 7, games: 120, skill: 0.7, logo: 52, motto: 'Stärke über alles.', age: 90 },
    { tag: 'DMC', name: 'Demacia Vanguard', size: 5, games: 80, skill: 0.6, logo: 70, motto: '', age: 80 },
    { tag: 'ION', name: 'Blütenklingen', size: 5, games: 45, skill: 0.52, logo: null, motto: 'Harmonie im Teamfight.', age: 50 },
    { tag: 'VOID', name: 'Leere Versprechen', size: 6, games: 230, skill: 0.68, logo: 84, motto: 'Wir verschlingen alles.', age: 120 },
    { tag: 'ZAP', name: 'Zaun Chemtech', size: 3, games: 0, skill: 0.5, logo: null, motto: '', age: 3 },
    // Unlocked with room: its captain and a member are on the login page (invite, withdraw, kick, leave).
    {
      tag: 'YRD',
      name: 'Bandle Brigade',
      captain: ROLE_CAPTAIN,
      roster: [ROLE_MEMBER],
      size: 4,
      games: 0,
      skill: 0.5,
      logo: 77,
      motto: 'Klein, aber gemein.',
      age: 5,
    },
  ];
  const free = players.filter((p) => p.id !== DEMO_PLAYER_ID && !ROLE_ACCOUNTS.has(p.id) && p.riot);
  const nonRiot = players.filter((p) => !p.riot && !ROLE_ACCOUNTS.has(p.id));
  let pick = 0;
  for (const [index, d] of defs.entries()) {
    const created = now - d.age * DAY;
    const roster: string[] = [];
    if (d.captain) roster.push(d.captain);
    if (d.roster) roster.push(...d.roster);
    while (roster.length < d.size) {
      if (d.tag === 'ZAP' && roster.length === 2 && nonRiot.length) roster.push(nonRiot.shift()!.id);
      else roster.push(free[pick++].id);
    }
    const team = ins('INSERT INTO teams (tag, name, owner_id, motto, logo_id, logo_variant, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)').run(
      d.tag,
      d.name,
      roster[0],
      d.motto,
      d.logo,
      d.logo ? rng.int(1, 5) : 1,
      iso(created),
    ).lastInsertRowid;
    roster.forEach((id, i) => ins('INSERT INTO team_members (team_id, discord_id, joined_at) VALUES (?, ?, ?)').run(team, id, iso(created + i * HOUR)));
    playGames(rng, now, {
      team,
      roster,
      created,
      games: d.games,
      skill: d.skill,
      target: d.target,
      lastGameAgo: (3 + 4 * index) * MINUTE,
      matchId: (g) => `EUW1_6${String(team).padStart(2, '0')}${String(g).padStart(6, '0')}`,
    });
    if (d.tag === 'VOID') {
      ins("INSERT INTO team_trophies (team_id, tier, split_label, games) VALUES (?, 'champion', 'Beta-Split', 64)").run(team);
      ins("INSERT INTO team_trophies (team_id, tier, split_label, games) VALUES (?, 'silver', 'Preseason-Split', 48)").run(team);
    }
    if (d.tag === 'KRN') ins("INSERT INTO team_trophies (team_id, tier, split_label, games) VALUES (?, 'champion', 'Preseason-Split', 71)").run(team);
    if (d.tag === 'FRST') ins("INSERT INTO team_trophies (team_id, tier, split_label, games) VALUES (?, 'bronze', 'Preseason-Split', 21)").run(team);
    if (d.tag === 'YRD') {
      // Open invitations: one to a login-page account without team, one to the demo player.
      const invite = ins('INSERT INTO team_invites (team_id, discord_id, invited_by, created_at) VALUES (?, ?, ?, ?)');
      invite.run(team, ROLE_INVITED, ROLE_CAPTAIN, iso(now - 3 * HOUR));
      invite.run(team, DEMO_PLAYER_ID, ROLE_CAPTAIN, iso(now - 40 * MINUTE));
    }
  }
  void TEAM_LOGO_IDS;
}

function seedContent(db: DB, rng: Rng, now: number): void {
  const ins = statements(db);
  const news = ins('INSERT INTO news (type, title, summary, content, image_url, published_at) VALUES (?, ?, ?, ?, ?, ?)');
  news.run(
    'announcement',
    'Season 1 hat begonnen',
    'Runeterra erwacht: Conquest, Team Ranked und neue Quests.',
    '## Willkommen in Season 1\nDie Fraktionen kämpfen ab sofort um **Runeterra**.\n- **Conquest**: Gebietsaufgaben, Races und Invasionen\n- **Team Ranked**: von *Eisen* bis *Herausforderer*\n- Neue Quests jeden Tag\n### Was bleibt?\nDein Fortschritt aus der Preseason bleibt als Veteran-Orden erhalten.',
    newsCoverPath('season'),
    iso(now - 40 * DAY),
  );
  news.run(
    'news',
    'Krieg um Targon',
    'Freljord greift Demacia auf dem Berg an.',
    '## Der Berg bebt\n**Freljord** hat das Race um Targon gewonnen und Demacia den Krieg erklärt.\nJeder Sieg zählt: *Ranked ×3*, Flex ×2.\n- Kampfende in wenigen Tagen\n- Verteidiger halten mit 80 %',
    newsCoverPath('war'),
    iso(now - 30 * HOUR),
  );
  news.run(
    'news',
    'Community-Turnier am Wochenende',
    'Meldet eure Teams für den Frostcup an.',
    'Der **Frostcup** startet am Samstag.\n- 5er-Teams\n- Preispool: 1.500 Punkte\nAnmeldung im Discord.',
    newsCoverPath('cup'),
    iso(now - 4 * DAY),
  );
  news.run(
    'preseason',
    'Rückblick auf die Preseason',
    'Noxus holt den ersten Titel.',
    '## Noxus triumphiert\nMit **12.875 Punkten** sicherte sich Noxus die Preseason.\n- MVP: ein Noxianer mit 2.890 SP\n- Trophäen-Bonus: *Freljord*',
    newsCoverPath('preseason'),
    iso(now - 44 * DAY),
  );
  news.run(
    'patch_notes',
    'v0.2.88',
    'Feinschliff am Social-Panel.',
    '## Verbesserungen\n- Freundesliste zeigt **ungelesene Nachrichten**\n- Chat-Filter lässt sich abschalten\n### Fehlerbehebungen\n- Der Status *Abwesend* bleibt nach einem Neustart erhalten',
    null,
    iso(now - 6 * DAY),
  );
  news.run(
    'patch_notes',
    'v0.2.80',
    'Conquest-Karte in 3D.',
    '## Neu\n- Die **Conquest-Karte** ist jetzt dreidimensional\n- Races und Kriege im Operationen-Tab',
    newsCoverPath('map'),
    iso(now - 20 * DAY),
  );
  news.run('patch_notes', 'v0.2.70', 'Team Ranked startet.', '## Neu\n- **Team Ranked** mit eigenem Ladder\n- Teamlogos und Motto', null, iso(now - 35 * DAY));

  const tour = ins('INSERT INTO tournaments (name, status, date, description, points_pool, is_finale, sort) VALUES (?, ?, ?, ?, ?, ?, ?)');
  const res = ins('INSERT INTO tournament_results (tournament_id, placement, faction_slug, points_awarded) VALUES (?, ?, ?, ?)');
  const t1 = tour.run('Frostcup', 'active', iso(now - 2 * HOUR), 'Fraktionsturnier im Summoner’s Rift, K.o.-System, Best of 3.', 1500, 0, 0).lastInsertRowid;
  res.run(t1, 1, 'freljord', null);
  res.run(t1, 2, 'noxus', null);
  const t2 = tour.run('ARAM-Chaos', 'completed', iso(now - 12 * DAY), 'Eine Nacht, nur Howling Abyss.', 800, 0, 1).lastInsertRowid;
  res.run(t2, 1, 'noxus', 400);
  res.run(t2, 2, 'ionia', 250);
  res.run(t2, 3, 'demacia', 150);
  tour.run('Clash der Regionen', 'planned', iso(now + 9 * DAY), 'Je ein Team pro Fraktion, Gruppenphase und Playoffs.', 2000, 0, 2);
  tour.run('Season-Finale', null, iso(now + 48 * DAY), 'Das große Finale der Season 1 — die besten vier Fraktionen.', 5000, 1, 3);
  const t5 = tour.run('Preseason-Finale', 'completed', iso(now - 46 * DAY), 'Das Finale der Preseason.', 3000, 1, 4).lastInsertRowid;
  res.run(t5, 1, 'noxus', 1500);
  res.run(t5, 2, 'freljord', 900);
  res.run(t5, 3, 'ionia', 600);

  const quest = ins(
    'INSERT INTO quests (type, name, description, reward_points, faction_bonus_points, condition_value, condition_label, metric, sort) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
  );
  const qs: [string, string, string, number, number, number, string, string][] = [
    ['daily', 'Tägliches Training', 'Spiele heute 3 Spiele in beliebigen Modi.', 30, 0, 3, 'Spiele', 'games'],
    ['daily', 'Siegeshunger', 'Gewinne heute 2 Spiele.', 40, 0, 2, 'Siege', 'wins'],
    ['daily', 'Stimme der Fraktion', 'Schreibe 5 Nachrichten im Fraktions-Chat.', 15, 0, 5, 'Nachrichten', 'messages'],
    ['weekly', 'Ranked-Offensive', 'Gewinne diese Woche 5 Ranked-Spiele.', 120, 10, 5, 'Siege', 'ranked_wins'],
    ['weekly', 'Heulende Kluft', 'Spiele diese Woche 8 ARAM-Spiele.', 80, 0, 8, 'ARAM', 'aram_games'],
    ['season', 'Eroberer', 'Schließe 10 Gebietsaufgaben ab.', 300, 25, 10, 'Aufgaben', 'tasks'],
    ['season', 'Schlächter', 'Erziele 500 Kills in dieser Season.', 250, 0, 500, 'Kills', 'kills'],
    ['special', 'Frostcup-Fieber', 'Gewinne während des Frostcups 3 Spiele.', 150, 20, 3, 'Siege', 'wins'],
  ];
  qs.forEach((q, i) => quest.run(...q, i));
  // Some progress for the demo player (periods follow the quest cadence).
  const day = new Date(now).toISOString().slice(0, 10);
  const d = new Date(now);
  const monday = Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate()) - ((d.getUTCDay() + 6) % 7) * DAY;
  const week = 'w' + new Date(monday).toISOString().slice(0, 10);
  const prog = ins('INSERT INTO quest_progress (quest_id, discord_id, progress, period, completed_at) VALUES (?, ?, ?, ?, ?)');
  prog.run(1, DEMO_PLAYER_ID, 3, day, iso(now - HOUR));
  prog.run(2, DEMO_PLAYER_ID, 1, day, null);
  prog.run(4, DEMO_PLAYER_ID, 2, week, null);
  prog.run(6, DEMO_PLAYER_ID, 4, 's3', null);
  prog.run(7, DEMO_PLAYER_ID, 212, 's3', null);
  void rng;
}

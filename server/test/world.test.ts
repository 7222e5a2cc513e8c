import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';
import { getMeta, openDatabase } from '../src/db/index.ts';
import { rankFromLp } from '../src/teams/rules.ts';
import { weekStart } from '../src/lib/time.ts';
import { anchorWorld, resetWorld } from '../src/world/anchor.ts';
import { DEMO_PLAYER_ID, ROLE_CAPTAIN, ROLE_INVITED, ROLE_MEMBER, ROLE_NO_FACTION, seedWorld } from '../src/world/seed.ts';
import { startTestServer, type TestServer } from './helpers.ts';

const DAY = 86_400_000;
const SEED = 'korvane-1';
const dir = mkdtempSync(join(tmpdir(), 'korvane-world-'));
const dataDir = join(dir, 'data');
let t: TestServer;
let talmo: string;
/** What a player did in the world before this start (its times must not move). */
const before10 = { message: '', at: '', userId: '900000000000000077', teamId: 0, voteAt: '' };

before(async () => {
  // A world created ten days ago, in which a player wrote, befriended, founded a team and voted.
  const db = openDatabase(dataDir);
  const created = Date.now() - 10 * DAY;
  seedWorld(db, SEED, created);
  const at = new Date(created + 2 * 3600_000).toISOString();
  before10.at = at;
  db.prepare(
    "INSERT INTO users (discord_id, discord_name, faction_slug, faction_joined_at, bio, created_at, verified) VALUES (?, 'Spätzünder', 'freljord', ?, 'Meine Bio', ?, 1)",
  ).run(before10.userId, at, at);
  before10.message = String(
    db
      .prepare("INSERT INTO chat_messages (faction_slug, discord_id, content, created_at) VALUES ('freljord', ?, 'Hallo von damals', ?)")
      .run(before10.userId, at).lastInsertRowid,
  );
  db.prepare('INSERT INTO friendships (a_id, b_id, created_at) VALUES (?, ?, ?)').run(DEMO_PLAYER_ID, before10.userId, at);
  before10.teamId = Number(
    db.prepare("INSERT INTO teams (tag, name, owner_id, created_at) VALUES ('OLD', 'Alte Garde', ?, ?)").run(before10.userId, at).lastInsertRowid,
  );
  db.prepare('INSERT INTO team_members (team_id, discord_id, joined_at) VALUES (?, ?, ?)').run(before10.teamId, before10.userId, at);
  const proposal = db.prepare("SELECT id FROM invasion_proposals WHERE status = 'open'").get() as { id: number };
  db.prepare("INSERT INTO proposal_votes (proposal_id, discord_id, vote, created_at) VALUES (?, ?, 'yes', ?)").run(proposal.id, before10.userId, at);
  before10.voteAt = at;
  db.close();
  t = await startTestServer({}, dir);
  talmo = t.token(DEMO_PLAYER_ID);
});
after(async () => {
  await t?.close(true);
  rmSync(dir, { recursive: true, force: true });
});

describe('a world seeded ten days ago, started now', () => {
  it('looks as it did a minute after seeding: proposal, race, wars, buffs, new teams, live games, quests', async () => {
    assert.ok(t.srv.worldShiftMs! > 10 * DAY - 2 * 60_000, 'the seeded times moved by about ten days');
    const map = (await t.api('GET', '/conquest/map', { token: talmo })).body;
    assert.ok(map.active_proposal, 'an open invasion vote');
    assert.ok(Date.parse(map.active_proposal.expires_at) > Date.now());
    assert.ok(
      map.territories.some((x: any) => x.race?.status === 'active' && Date.parse(x.race.end_date) > Date.now()),
      'an active race',
    );
    const wars = map.invasions.filter((i: any) => i.status === 'active');
    assert.ok(wars.length >= 2, 'running wars');
    assert.ok(wars.every((w: any) => Date.parse(w.battle_end_date) > Date.now()));
    const buffs = (await t.api('GET', '/conquest/buffs', { token: talmo })).body.buffs;
    assert.ok(buffs.length >= 3, 'active buffs');
    assert.ok((await t.api('GET', '/conquest/perk-vote', { token: talmo })).body.vote, 'an open perk vote');
    const records = (await t.api('GET', '/teams/records', { token: talmo })).body;
    assert.ok(records.new_teams.length >= 2, 'teams founded in the last week');
    // The last seeded games and gains are minutes old: only in the first minutes of a Monday is the
    // week still empty.
    const weekBegun = Date.now() - weekStart() > 45 * 60_000;
    if (weekBegun) assert.ok(records.weekly.length > 0, 'games this week');
    const live = (await t.api('GET', '/live-games')).body.games;
    assert.ok(Object.keys(live).length >= 2, 'players in a game');
    const arc = (await t.api('GET', '/seasons/arc', { token: talmo })).body;
    assert.equal(arc.season.daysLeft, 50);
    if (weekBegun)
      assert.ok(
        arc.standings.some((s: any) => s.weekly_points > 0),
        'weekly gains',
      );
    assert.ok(Date.now() - Date.parse(arc.recentActivity[0].created_at) < 15 * 60_000, 'a fresh gain at the top of the feed');
    const quests = (await t.api('GET', '/quests', { token: talmo })).body;
    assert.equal(quests.find((q: any) => q.type === 'daily' && q.completed)?.progress, 3, "today's seeded quest progress");
  });

  it('keeps what players did, with their own times', async () => {
    const db = t.srv.ctx.db;
    const u = db.prepare('SELECT * FROM users WHERE discord_id = ?').get(before10.userId) as any;
    assert.equal(u.bio, 'Meine Bio');
    assert.equal(u.faction_slug, 'freljord');
    assert.equal(u.faction_joined_at, before10.at);
    const chat = (await t.api('GET', '/chat/freljord', { token: talmo })).body;
    assert.equal(chat.find((m: any) => m._id === before10.message)?.created_at, before10.at);
    const friends = (await t.api('GET', '/social/friends', { token: talmo })).body;
    assert.ok(friends.some((f: any) => f.discord_id === before10.userId));
    const team = db.prepare('SELECT created_at FROM teams WHERE id = ?').get(before10.teamId) as { created_at: string };
    assert.equal(team.created_at, before10.at, 'a player-made team keeps its founding date');
    const vote = db.prepare('SELECT created_at FROM proposal_votes WHERE discord_id = ?').get(before10.userId) as { created_at: string };
    assert.equal(vote.created_at, before10.voteAt);
    const proposal = (await t.api('GET', '/conquest/map', { token: talmo })).body.active_proposal;
    assert.ok(proposal.votes_yes.includes(before10.userId), 'the vote still counts');
  });

  it('every later start moves the seeded rows by the time since the last one, and nothing else', () => {
    const db = t.srv.ctx.db;
    const anchor = Date.parse(getMeta(db, 'world_anchor')!);
    assert.ok(Math.abs(anchor - (Date.now() - 60_000)) < 60_000, 'anchored a minute before the start');
    const seeded = () => Date.parse((db.prepare('SELECT expires_at FROM invasion_proposals WHERE seed = 1').get() as { expires_at: string }).expires_at);
    const mine = () => (db.prepare('SELECT created_at FROM proposal_votes WHERE discord_id = ?').get(before10.userId) as { created_at: string }).created_at;
    const end = seeded();
    const shift = anchorWorld(db, anchor + 60_000 + 3 * 3600_000);
    assert.equal(shift, 3 * 3600_000);
    assert.equal(seeded(), end + shift);
    assert.equal(mine(), before10.voteAt);
    assert.equal(anchorWorld(db, anchor + 60_000 + 3 * 3600_000), 0, 'the same moment moves nothing twice');
    anchorWorld(db, anchor - 10_000);
    assert.equal(seeded(), end + shift, 'a clock that went back moves nothing');
  });
});

describe('seeded roles for demonstrations', () => {
  it('the demo player and a login-page account hold invitations; a login-page captain leads an unlocked team with room', async () => {
    const me = (await t.api('GET', '/teams/me', { token: talmo })).body;
    assert.equal(me.team.tag, 'FRST');
    assert.equal(me.invites.length, 1);
    assert.equal(me.invites[0].team.tag, 'YRD');
    const invited = (await t.api('GET', '/teams/me', { token: t.token(ROLE_INVITED) })).body;
    assert.equal(invited.team, null);
    assert.equal(invited.invites[0].team.tag, 'YRD');

    const captain = t.token(ROLE_CAPTAIN);
    const own = (await t.api('GET', '/teams/me', { token: captain })).body.team;
    const detail = (await t.api('GET', `/teams/${own.id}`, { token: captain })).body;
    assert.equal(detail.is_owner, true);
    assert.equal(detail.locked, false);
    assert.ok(detail.members.length + detail.pending_invites.length < 8, 'room to invite');
    assert.ok(detail.pending_invites.some((i: any) => i.discord_id === ROLE_INVITED));
    assert.ok(
      detail.members.some((m: any) => m.discord_id === ROLE_MEMBER && !m.is_owner),
      'a member who can leave or be removed',
    );

    const page = await (await fetch(`${t.base}/auth/login`)).text();
    for (const id of [DEMO_PLAYER_ID, ROLE_CAPTAIN, ROLE_MEMBER, ROLE_INVITED, ROLE_NO_FACTION])
      assert.ok(page.includes(`value="${id}"`), `${id} is on the login page`);
    assert.match(page, /Captain \[YRD\] · offen · 2 Einladungen offen/);
    const free = (await t.api('GET', '/auth/me', { token: t.token(ROLE_NO_FACTION) })).body;
    assert.equal(free.faction_slug, null);
  });

  it('teams in the three top tiers, one at the very top', async () => {
    const ladder = (await t.api('GET', '/teams', { token: talmo })).body;
    assert.equal(ladder[0].rank.tier, 'Herausforderer');
    const tiers = new Set(ladder.map((x: any) => x.rank.tier));
    for (const tier of ['Herausforderer', 'Großmeister', 'Meister']) assert.ok(tiers.has(tier), tier);
    assert.equal(rankFromLp(ladder[0].rank.lp + 2800).tier, 'Herausforderer');
  });

  it('news carry cover pictures served by the server', async () => {
    const list = (await t.api('GET', '/news', { token: talmo })).body;
    const withCover = list.filter((n: any) => n.image_url);
    assert.ok(withCover.length >= 3);
    const full = (await t.api('GET', `/news/${withCover[0]._id}`, { token: talmo })).body;
    assert.ok(full.image_url.startsWith(t.srv.origin + '/media/news/'));
    const img = await fetch(full.image_url);
    assert.equal(img.status, 200);
    assert.equal(img.headers.get('content-type'), 'image/png');
    const png = Buffer.from(await img.arrayBuffer());
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.equal(png.readUInt32BE(16), 960);
    assert.equal((await fetch(`${t.srv.origin}/media/news/nichts.png`)).status, 404);
    assert.equal((await fetch(`${t.srv.origin}/media/news/..%2Fetc.png`)).status, 404);
  });

  it('a cover whose cache file cannot be written is still served and leaves no partial file', async () => {
    const media = join(t.srv.ctx.config.dataDir, 'media');
    const fresh = await startTestServer();
    try {
      // Two ways the cache write fails for root too: the cache path is a file, the target is a folder.
      writeFileSync(join(fresh.srv.ctx.config.dataDir, 'media'), 'kein Ordner');
      mkdirSync(join(media, 'news-cup-v1.png', 'besetzt'), { recursive: true });
      for (const [server, folder] of [
        [fresh, fresh.srv.ctx.config.dataDir],
        [t, media],
      ] as const) {
        const img = await fetch(`${server.srv.origin}/media/news/cup.png`);
        assert.equal(img.status, 200);
        assert.equal(img.headers.get('content-type'), 'image/png');
        assert.equal(
          Buffer.from(await img.arrayBuffer())
            .subarray(1, 4)
            .toString(),
          'PNG',
        );
        assert.deepEqual(
          readdirSync(folder).filter((f) => f.endsWith('.tmp')),
          [],
          'no temporary file is left',
        );
      }
    } finally {
      await fresh.close();
    }
  });

  it('every war on the map names both sides as objects', async () => {
    const map = (await t.api('GET', '/conquest/map', { token: talmo })).body;
    const wars = map.territories.filter((x: any) => x.invasion);
    assert.ok(wars.length >= 3);
    for (const w of wars) {
      for (const side of [w.invasion.attacker, w.invasion.defender]) {
        assert.equal(typeof side, 'object');
        assert.notEqual(side, null);
        assert.equal(typeof side.slug, 'string');
      }
    }
    const targon = map.territories.find((x: any) => x.slug === 'targon');
    assert.deepEqual(targon.invasion.defender, { slug: 'demacia', name: 'Demacia', emoji: '🛡', color: '#f5d76e' });
  });

  it('the factions are the regions of the shared region table, locked as it says', async () => {
    const table = JSON.parse(readFileSync(new URL('../../ui/src/lib/core/regions.json', import.meta.url), 'utf8'));
    const factions = (await t.api('GET', '/factions', { token: talmo })).body;
    const bySlug = (rows: [string, string, boolean][]) => rows.sort((a, b) => a[0].localeCompare(b[0]));
    assert.deepEqual(
      bySlug(factions.map((f: any) => [f.slug, f.name, f.locked])),
      bySlug(table.regions.map((r: any) => [r.slug, r.name, table.locked.includes(r.slug)])),
    );
  });
});

describe('reset', () => {
  it('is refused while the server runs, and afterwards rebuilds the seeded world', async () => {
    const cli = resolve(import.meta.dirname, '../src/cli/reset.ts');
    const run = promisify(execFile);
    const env = { ...process.env, KORVANE_DATA_DIR: dataDir };
    await assert.rejects(run(process.execPath, ['--import', 'tsx', cli], { env, cwd: resolve(import.meta.dirname, '..') }), (e: any) => {
      assert.equal(e.code, 1);
      assert.match(e.stderr, /läuft noch/);
      return true;
    });
    await t.close(true);
    resetWorld(dataDir, SEED, seedWorld);
    const db = openDatabase(dataDir);
    try {
      assert.equal(db.prepare('SELECT 1 FROM users WHERE discord_id = ?').get(before10.userId), undefined, 'player-made data is gone');
      const count = (d: typeof db, sql: string) => (d.prepare(sql).get() as { n: number }).n;
      assert.equal(count(db, "SELECT COUNT(*) AS n FROM teams WHERE tag = 'OLD'"), 0);
      assert.equal(count(db, 'SELECT COUNT(*) AS n FROM proposal_votes'), 3, 'the seeded votes only');
      assert.equal(count(db, 'SELECT COUNT(*) AS n FROM sessions'), 0, 'old tokens no longer sign in');
      assert.ok(Math.abs(Date.parse(getMeta(db, 'world_anchor')!) - Date.now()) < 60_000, 'anchored at the reset');
      const freshDir = join(dir, 'fresh');
      const fresh = openDatabase(freshDir);
      seedWorld(fresh, SEED);
      for (const table of ['users', 'teams', 'team_invites', 'points_events', 'chat_messages', 'invasions', 'buffs']) {
        assert.equal(count(db, `SELECT COUNT(*) AS n FROM ${table}`), count(fresh, `SELECT COUNT(*) AS n FROM ${table}`), table);
      }
      fresh.close();
    } finally {
      db.close();
    }
  });
});

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import type { DB } from '../src/db/index.ts';
import { awardPoints } from '../src/points/service.ts';
import { bumpQuest } from '../src/quests/service.ts';
import { presenceAudienceIds, presenceShownIds } from '../src/social/service.ts';
import { userDirectory } from '../src/users/service.ts';
import { anchorWorld } from '../src/world/anchor.ts';
import { makeUser, startTestServer, type TestServer } from './helpers.ts';

/** The kept totals, and the same counted anew from every event: they must be equal. */
function totalsAndRecount(db: DB) {
  const q = (sql: string) => db.prepare(sql).all();
  return {
    players: [
      q('SELECT season_id, discord_id, points, entries FROM player_season_points WHERE entries > 0 ORDER BY 1, 2'),
      q('SELECT season_id, discord_id, SUM(amount) AS points, COUNT(*) AS entries FROM points_events GROUP BY 1, 2 ORDER BY 1, 2'),
    ],
    factions: [
      q('SELECT season_id, faction_slug, points FROM faction_season_points ORDER BY 1, 2'),
      q('SELECT season_id, faction_slug, SUM(amount) AS points FROM points_events WHERE faction_slug IS NOT NULL GROUP BY 1, 2 ORDER BY 1, 2'),
    ],
    days: [
      q('SELECT season_id, faction_slug, day, source, entries, total FROM faction_day_points WHERE entries > 0 ORDER BY 1, 2, 3, 4'),
      q(`SELECT season_id, faction_slug, substr(created_at, 1, 10) AS day, source, COUNT(*) AS entries, SUM(amount) AS total FROM points_events
         WHERE faction_slug IS NOT NULL GROUP BY 1, 2, 3, 4 ORDER BY 1, 2, 3, 4`),
    ],
  };
}

describe('season totals', () => {
  let t: TestServer;
  before(async () => (t = await startTestServer()));
  after(() => t.close());

  it('answers shared by every member follow a write at once', async () => {
    const token = t.token('100000000000000001');
    const freljord = async () =>
      ((await t.api('GET', '/factions', { token })).body as { slug: string; season_points: number }[]).find((f) => f.slug === 'freljord')!.season_points;
    const top = async () => ((await t.api('GET', '/leaderboard/players', { token })).body as { total_points: number }[])[0].total_points;
    const [before, best] = [await freljord(), await top()];
    assert.equal(await freljord(), before, 'kept while nothing changes');
    awardPoints(t.srv.ctx.db, '100000000000000001', 'manual', best + 1000, 'Bonus');
    assert.ok((await freljord()) > before, 'standings see the gain');
    assert.ok((await top()) > best, 'the leaderboard sees it');
  });

  it('equal a full recount after every kind of point-event write', () => {
    const db = t.srv.ctx.db;
    const demo = '100000000000000001';
    const other = makeUser(t, 'Zählprobe', 'noxus');
    const writes: [string, () => void][] = [
      ['a gain under the faction buff', () => awardPoints(db, demo, 'ranked_win', 30, 'Sieg')],
      ['a loss', () => awardPoints(db, other, 'ranked_loss', -10, 'Niederlage')],
      ['a gain dated into another day', () => awardPoints(db, other, 'normal_win', 15, 'Sieg', new Date(Date.now() - 3 * 86400_000).toISOString())],
      [
        'a gain without faction',
        () =>
          awardPoints(
            db,
            (db.prepare('SELECT discord_id FROM users WHERE faction_slug IS NULL LIMIT 1').get() as { discord_id: string }).discord_id,
            'manual',
            5,
            'Bonus',
          ),
      ],
      [
        "a quest's bonus for every other member of the faction",
        () => {
          const paid = () => (db.prepare("SELECT COUNT(*) AS n FROM points_events WHERE source = 'faction_quest_bonus'").get() as { n: number }).n;
          const before = paid();
          bumpQuest(t.srv.ctx, other, 'ranked_wins', 5);
          const mates = (db.prepare("SELECT COUNT(*) AS n FROM users WHERE faction_slug = 'noxus'").get() as { n: number }).n - 1;
          assert.equal(paid() - before, mates);
        },
      ],
      ['a correction booked', () => awardPoints(db, other, 'manual', -12, 'Korrektur')],
      [
        'a change of a booked event refused',
        () =>
          assert.throws(
            () => db.prepare('UPDATE points_events SET amount = amount + 7 WHERE id = (SELECT MAX(id) FROM points_events WHERE discord_id = ?)').run(demo),
            /not changed/,
          ),
      ],
      ['an event deleted', () => db.prepare('DELETE FROM points_events WHERE id = (SELECT MIN(id) FROM points_events WHERE discord_id = ?)').run(demo)],
      ['a player deleted with all events', () => db.prepare('DELETE FROM users WHERE discord_id = ?').run(other)],
      ['the world moved to a later start', () => anchorWorld(db, Date.now() + 5 * 86400_000)],
    ];
    for (const [what, write] of writes) {
      write();
      const r = totalsAndRecount(db);
      for (const [name, [kept, counted]] of Object.entries(r)) assert.deepEqual(kept, counted, `${name} after ${what}`);
    }
  });
});

// Tables that grow with the community's history: a page's request may read a slice of them (a
// player's events, a conversation, a team's games, a feed's newest rows), never all of them.
const GROWING = ['points_events', 'chat_messages', 'direct_messages', 'matches', 'team_matches', 'team_match_participants', 'friendships', 'friend_requests'];
// Columns that cut a growing table down to one player's, one pair's or one team's rows.
const SLICE = /\b(discord_id|sender_id|recipient_id|team_id|team_match_id|match_id|a_id|b_id|from_id|to_id|rowid|id)=/;
const KEYWORDS = new Set(['where', 'join', 'left', 'inner', 'on', 'order', 'group', 'limit', 'set', 'values', 'as', 'using']);

function aliasesOf(sql: string, table: string): string[] {
  const names = [table];
  for (const m of sql.matchAll(new RegExp(`\\b${table}\\s+(?:AS\\s+)?([a-z_]\\w*)`, 'gi'))) if (!KEYWORDS.has(m[1].toLowerCase())) names.push(m[1]);
  return names;
}

/** Why a statement's plan reads too much of a growing table, or null when it does not. */
function planProblem(db: DB, sql: string): string | null {
  // Plans do not depend on the values here: every parameter is bound to NULL.
  const positional = (sql.match(/\?/g) ?? []).map(() => null);
  const named = Object.fromEntries([...sql.matchAll(/@(\w+)/g)].map((m) => [m[1], null]));
  const params = Object.keys(named).length ? [...positional, named] : positional;
  const plan = (db.prepare(`EXPLAIN QUERY PLAN ${sql}`).all(...params) as { detail: string }[]).map((r) => r.detail);
  const aggregate = /\b(SUM|COUNT|GROUP BY)\b/i.test(sql);
  const feed = /\bLIMIT\b/i.test(sql) && !aggregate;
  const outerScan = plan.find((d) => /^SCAN /.test(d) && !/^SCAN (\(subquery|CONSTANT ROW|(f|factions|s|seasons|q|quests)( |$))/.test(d));
  for (const table of GROWING) {
    const names = aliasesOf(sql, table);
    const lines = plan.filter((d) => names.some((n) => new RegExp(`^(SCAN|SEARCH) ${n}( |$)`).test(d)));
    for (const d of lines) {
      if (d.startsWith('SCAN')) return `scans ${table}: ${d}`;
      if (table === 'points_events' && aggregate) return `sums ${table} instead of reading kept totals: ${d}`;
      if (!SLICE.test(d) && !feed) return `reads a whole season or channel of ${table}: ${d}`;
      if (outerScan && outerScan !== d) return `reads ${table} for every row of a full scan (${outerScan}): ${d}`;
    }
  }
  return null;
}

describe('query plans in a medium world (2,000 players)', () => {
  let t: TestServer;
  before(async () => (t = await startTestServer({ world: 'medium' })));
  after(() => t.close());

  it('no request a page makes on mount reads a growing table whole', async () => {
    const db = t.srv.ctx.db;
    const member = db
      .prepare(
        "SELECT u.discord_id, u.faction_slug, m.team_id FROM users u JOIN team_members m ON m.discord_id = u.discord_id WHERE u.faction_slug IS NOT NULL AND u.discord_id > '100000000000000100' LIMIT 1",
      )
      .get() as {
      discord_id: string;
      faction_slug: string;
      team_id: number;
    };
    const friend = db
      .prepare('SELECT b_id FROM friendships WHERE a_id = ? UNION SELECT a_id FROM friendships WHERE b_id = ?')
      .pluck()
      .get(member.discord_id, member.discord_id) as string;
    const token = t.token(member.discord_id);
    const since = encodeURIComponent(new Date(Date.now() - 3600_000).toISOString());
    const paths = [
      '/auth/me',
      '/seasons/arc',
      '/seasons/history',
      '/news',
      '/factions',
      `/factions/${member.faction_slug}`,
      '/leaderboard/factions',
      '/leaderboard/players',
      '/social/friends',
      '/social/requests',
      '/social/search?q=ka',
      '/live-games',
      '/quests',
      `/chat/${member.faction_slug}`,
      `/chat/${member.faction_slug}?since=${since}`,
      `/dm/${friend}`,
      `/dm/${friend}?since=${since}`,
      '/users/me',
      `/users/${friend}`,
      '/users',
      '/teams',
      '/teams/me',
      `/teams/${member.team_id}`,
    ];
    // Every statement the requests prepare is recorded, then its plan is read.
    const seen = new Set<string>();
    const prepare = db.prepare.bind(db);
    db.prepare = ((sql: string) => (seen.add(sql), prepare(sql))) as typeof db.prepare;
    try {
      for (const path of paths) assert.equal((await t.api('GET', path, { token })).status, 200, path);
      // Read outside the requests' statements: the directory (computed aside) and each presence change's audience.
      userDirectory(db);
      presenceAudienceIds(db, member.discord_id);
      presenceShownIds(db, member.discord_id);
    } finally {
      db.prepare = prepare;
    }
    const problems = [...seen]
      .filter((sql) => /^\s*SELECT/i.test(sql))
      .map((sql) => [planProblem(db, sql), sql])
      .filter(([p]) => p);
    assert.deepEqual(problems, [], problems.map(([p, sql]) => `${p}\n  in ${sql!.replace(/\s+/g, ' ')}`).join('\n'));
  });

  it('every crowd team that has played finished its last game minutes ago, as the demo teams did, on five different champions a game', () => {
    const db = t.srv.ctx.db;
    const lastGames = db
      .prepare("SELECT t.tag, MAX(m.played_at) AS last FROM teams t JOIN team_matches m ON m.team_id = t.id WHERE t.tag LIKE 'C%' GROUP BY t.id")
      .all() as { tag: string; last: string }[];
    assert.ok(lastGames.length > 50, `${lastGames.length} crowd teams have played`);
    const stale = lastGames.filter((g) => Date.now() - Date.parse(g.last) > 3600_000);
    assert.deepEqual(stale, []);
    const repeated = db
      .prepare('SELECT team_match_id FROM team_match_participants GROUP BY team_match_id HAVING COUNT(DISTINCT champion) < COUNT(*) LIMIT 3')
      .pluck()
      .all();
    assert.deepEqual(repeated, []);
  });

  it('ranks the leaderboard by the kept totals exactly as a recount does', async () => {
    const db = t.srv.ctx.db;
    const token = t.token('100000000000000001');
    const board = (await t.api('GET', '/leaderboard/players', { token })).body as { discord_id: string; total_points: number }[];
    const recount = db
      .prepare(
        `WITH sums AS MATERIALIZED (SELECT discord_id, SUM(amount) AS total FROM points_events WHERE season_id = 3 GROUP BY discord_id)
         SELECT u.discord_id, COALESCE(s.total, 0) AS total FROM users u LEFT JOIN sums s ON s.discord_id = u.discord_id
         ORDER BY total DESC, lower(COALESCE(NULLIF(u.display_name, ''), u.discord_name)) LIMIT 100`,
      )
      .all() as { discord_id: string; total: number }[];
    assert.equal(board.length, 100);
    assert.deepEqual(
      board.map((b) => [b.discord_id, b.total_points]),
      recount.map((r) => [r.discord_id, r.total]),
    );
  });
});

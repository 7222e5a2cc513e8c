import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { conquestTick } from '../src/conquest/world.ts';
import { DEMO_PLAYER_ID, failWrites, makeUser, startTestServer, type TestServer } from './helpers.ts';

let t: TestServer;
let demo: string;
before(async () => {
  t = await startTestServer();
  demo = t.token(DEMO_PLAYER_ID);
});
after(() => t.close());
const db = () => t.srv.ctx.db;
const iso = (ms: number) => new Date(ms).toISOString();

describe('factions', () => {
  it('lists factions best first with the fields the pages read', async () => {
    const list = (await t.api('GET', '/factions', { token: demo })).body;
    assert.equal(list.length, 14);
    for (let i = 1; i < list.length; i++) assert.ok(list[i - 1].season_points >= list[i].season_points, 'ranking order');
    assert.deepEqual(Object.keys(list[0]).slice(0, 5), ['slug', 'name', 'color', 'emoji', 'member_count']);
    assert.equal(list.filter((f: { locked: boolean }) => f.locked).length, 4);
    const detail = (await t.api('GET', '/factions/freljord', { token: demo })).body;
    for (let i = 1; i < detail.members.length; i++) assert.ok(detail.members[i - 1].season_points >= detail.members[i].season_points);
    assert.ok(detail.faction_feed.every((e: { day: string }) => /^\d{4}-\d{2}-\d{2}$/.test(e.day)));
    assert.equal((await t.api('GET', '/factions/atlantis', { token: demo })).status, 404);
    const players = (await t.api('GET', '/leaderboard/players', { token: demo })).body;
    for (let i = 1; i < players.length; i++) assert.ok(players[i - 1].total_points >= players[i].total_points);
  });

  it('refuses joins into full or locked factions and too quick switches', async () => {
    const list = (await t.api('GET', '/factions', { token: demo })).body as { slug: string; member_count: number; locked: boolean }[];
    const open = list.filter((f) => !f.locked);
    const min = Math.min(...open.map((f) => f.member_count));
    const full = open.find((f) => f.member_count > min + 2)!;
    assert.ok(full, 'the demo world has a full faction');
    const newbie = t.token(makeUser(t, 'Olaf'));
    const r = await t.api('POST', `/factions/join/${full.slug}`, { token: newbie });
    assert.equal(r.status, 409);
    assert.match(r.body.error, /Gleichgewicht der Mächte/);
    assert.equal((await t.api('POST', '/factions/join/piltover', { token: newbie })).status, 403);
    const small = open.find((f) => f.member_count === min)!;
    assert.equal((await t.api('POST', `/factions/join/${small.slug}`, { token: newbie })).status, 200);
    assert.equal((await t.api('GET', '/auth/me', { token: newbie })).body.faction_slug, small.slug);
    assert.equal((await t.api('POST', `/factions/join/${small.slug}`, { token: newbie })).status, 409);
    const other = open.find((f) => f.slug !== small.slug && f.member_count <= min + 2)!;
    const quick = await t.api('POST', `/factions/join/${other.slug}`, { token: newbie });
    assert.equal(quick.status, 429, 'switching again right away is refused');
    assert.match(quick.body.error, /wechseln/);
  });
});

describe('conquest', () => {
  it('the map holds every branch the page shows', async () => {
    const map = (await t.api('GET', '/conquest/map', { token: demo })).body;
    assert.deepEqual(Object.keys(map), ['control', 'territories', 'invasions', 'standings', 'factions', 'active_proposal']);
    const ts = map.territories as any[];
    assert.equal(ts.length, 14);
    assert.ok(ts.some((x) => x.contested));
    assert.ok(
      ts.some((x) => !x.controlling_faction),
      'neutral',
    );
    assert.ok(ts.some((x) => x.is_home));
    for (const s of ['scheduled', 'active', 'finished'])
      assert.ok(
        ts.some((x) => x.race?.status === s),
        s,
      );
    const statuses = map.invasions.map((i: { status: string }) => i.status);
    assert.ok(statuses.includes('pending') && statuses.includes('active'));
    assert.equal(map.active_proposal.territory_slug, 'camavor');
    const ionia = ts.find((x) => x.slug === 'ionia');
    assert.equal(
      ionia.influence.reduce((s: number, i: { pct: number }) => s + i.pct, 0),
      100,
    );
    assert.ok(ionia.influence[0].pct < 60 && ionia.contested);
  });

  it('serves the last stored map when the tick cannot write', async () => {
    const twoDaysAgo = iso(Date.now() - 2 * 86_400_000);
    db().prepare('UPDATE war_chests SET last_dividend_at = ? WHERE faction_slug = ?').run(twoDaysAgo, 'freljord');
    const chest = () =>
      db().prepare('SELECT balance, last_dividend_at FROM war_chests WHERE faction_slug = ?').get('freljord') as { balance: number; last_dividend_at: string };
    const before = chest();
    const undo = failWrites(t, 'war_chests', 'UPDATE');
    try {
      const r = await t.api('GET', '/conquest/map', { token: demo });
      assert.equal(r.status, 200);
      assert.equal(r.body.territories.length, 14);
      assert.deepEqual(chest(), before, 'the failed tick rolled back as a whole');
    } finally {
      undo();
    }
    assert.equal((await t.api('GET', '/conquest/map', { token: demo })).status, 200);
    assert.notEqual(chest().last_dividend_at, twoDaysAgo, 'the dividend is paid once storage works');
  });

  it('a member votes once; other factions cannot vote', async () => {
    const p = (await t.api('GET', '/invasions/active', { token: demo })).body.proposal;
    assert.equal(p.has_voted, false);
    assert.equal((await t.api('POST', `/invasions/vote/${p._id}`, { token: demo, body: { vote: 'vielleicht' } })).status, 400);
    assert.equal((await t.api('POST', `/invasions/vote/${p._id}`, { token: demo, body: { vote: 'yes' } })).status, 200);
    const twice = await t.api('POST', `/invasions/vote/${p._id}`, { token: demo, body: { vote: 'no' } });
    assert.equal(twice.status, 409);
    assert.match(twice.body.error, /bereits abgestimmt/);
    const after = (await t.api('GET', '/invasions/active', { token: demo })).body.proposal;
    assert.equal(after.user_vote, 'yes');
    assert.equal(after.votes_yes.length, p.votes_yes.length + 1);
    const noxus = t.token(makeUser(t, 'Pavel', 'noxus'));
    assert.equal((await t.api('POST', `/invasions/vote/${p._id}`, { token: noxus, body: { vote: 'no' } })).status, 403);
    assert.equal((await t.api('POST', '/invasions/vote/9999', { token: noxus, body: { vote: 'no' } })).status, 404);
  });

  it('votes of members who left the faction no longer count', async () => {
    for (const n of ['Uma', 'Vito', 'Wanda', 'Xaver']) makeUser(t, n, 'zaun');
    const members = (db().prepare("SELECT discord_id FROM users WHERE faction_slug = 'zaun' ORDER BY discord_id").all() as { discord_id: string }[]).map(
      (m) => m.discord_id,
    );
    const now = Date.now();
    const id = Number(
      db()
        .prepare(
          "INSERT INTO invasion_proposals (faction_slug, territory_slug, invasion_type, sp_cost, proposer_id, status, created_at, expires_at) VALUES ('zaun', 'noxus', 'conquest', 500, ?, 'open', ?, ?)",
        )
        .run(members[0], iso(now), iso(now + 12 * 3600_000)).lastInsertRowid,
    );
    // Half of the members vote yes and then leave for another faction.
    const leavers = members.slice(0, Math.floor(members.length / 2));
    for (const m of leavers)
      db().prepare("INSERT INTO proposal_votes (proposal_id, discord_id, vote, created_at) VALUES (?, ?, 'yes', ?)").run(id, m, iso(now));
    db()
      .prepare(`UPDATE users SET faction_slug = 'ionia' WHERE discord_id IN (${leavers.map(() => '?').join(',')})`)
      .run(...leavers);
    const stayer = t.token(members[members.length - 1]);
    assert.equal((await t.api('POST', `/invasions/vote/${id}`, { token: stayer, body: { vote: 'yes' } })).status, 200);
    const status = (db().prepare('SELECT status FROM invasion_proposals WHERE id = ?').get(id) as { status: string }).status;
    assert.equal(status, 'open', 'one yes of the remaining members is no majority');
    const shown = (await t.api('GET', '/invasions/active', { token: stayer })).body.proposal;
    assert.deepEqual(shown.votes_yes, [members[members.length - 1]]);
  });

  it('proposals need a race claim; the perk vote and war chest act once', async () => {
    const noxus = t.token(makeUser(t, 'Quentin', 'noxus'));
    const r = await t.api('POST', '/invasions/propose', { token: noxus, body: { territory_slug: 'targon' } });
    assert.equal(r.status, 409, 'targon is under attack already');
    const c = await t.api('POST', '/invasions/propose', { token: noxus, body: { territory_slug: 'demacia' } });
    assert.equal(c.status, 409);
    assert.match(c.body.error, /Hauptstadt/);
    const vote = (await t.api('GET', '/conquest/perk-vote', { token: demo })).body.vote;
    assert.equal((await t.api('POST', `/conquest/perk-vote/${vote._id}/vote`, { token: demo, body: { option: 'b' } })).status, 200);
    assert.equal((await t.api('POST', `/conquest/perk-vote/${vote._id}/vote`, { token: demo, body: { option: 'a' } })).status, 409);
    const act = await fetch(`${t.base}/conquest/kriegskasse/activate`, {
      method: 'POST',
      headers: { 'x-app-token': demo, 'content-type': 'application/json' },
    });
    assert.equal(act.status, 200, 'empty JSON body is accepted');
    assert.equal((await t.api('POST', '/conquest/kriegskasse/activate', { token: demo })).status, 404);
    const buffs = (await t.api('GET', '/conquest/buffs', { token: demo })).body.buffs;
    assert.ok(buffs.some((b: { type: string; multiplier: number }) => b.type === 'sp_multiplier' && b.multiplier === 2));
    assert.equal((await t.api('GET', '/conquest/kasse', { token: t.token(makeUser(t, 'Rudi')) })).status, 403);
  });

  it('tasks: accept, one at a time, cancel keeps the slot used and starts the cooldown', async () => {
    const u = t.token(makeUser(t, 'Sina', 'demacia'));
    const before = (await t.api('GET', '/conquest/territory/bandle-city/tasks', { token: u })).body;
    assert.equal(before.my_task, null);
    const key = before.tasks[0].key;
    assert.equal((await t.api('POST', '/conquest/territory/bandle-city/tasks/accept', { token: u, body: { task_key: key } })).status, 200);
    assert.equal((await t.api('POST', '/conquest/territory/bandle-city/tasks/accept', { token: u, body: { task_key: key } })).status, 409);
    const mid = (await t.api('GET', '/conquest/territory/bandle-city/tasks', { token: u })).body;
    assert.equal(mid.my_task.territory_slug, 'bandle-city');
    assert.equal(mid.slots.used, before.slots.used + 1);
    assert.equal((await t.api('POST', '/conquest/tasks/cancel', { token: u })).status, 200);
    const end = (await t.api('GET', '/conquest/territory/bandle-city/tasks', { token: u })).body;
    assert.equal(end.my_task, null);
    assert.equal(end.slots.used, mid.slots.used);
    assert.ok(Date.parse(end.cooldown_until) > Date.now() + 11 * 3600_000, 'a cancelled task starts the 12 h cooldown like a finished one');
    const again = await t.api('POST', '/conquest/territory/bandle-city/tasks/accept', { token: u, body: { task_key: key } });
    assert.equal(again.status, 429, "accepting and cancelling cannot burn the faction's slots");
    assert.equal((await t.api('GET', '/conquest/territory/bandle-city/tasks', { token: u })).body.slots.used, mid.slots.used);
    assert.equal((await t.api('GET', '/conquest/territory/targon/tasks', { token: u })).body.blocked, 'battle');
    assert.equal((await t.api('GET', '/conquest/territory/nirgendwo/tasks', { token: u })).status, 404);
  });

  it('a war ends by the hold ratio when its battle time is over', async () => {
    const war = db().prepare("SELECT id FROM invasions WHERE territory_slug = 'targon'").get() as { id: number };
    // Defence exactly at 80 % keeps the defender in front.
    db()
      .prepare('UPDATE invasions SET attack_pts = 100, defense_pts = 80, battle_end_date = ? WHERE id = ?')
      .run(iso(Date.now() - 1000), war.id);
    conquestTick(t.srv.ctx);
    const held = db().prepare("SELECT controlling_slug FROM territories WHERE slug = 'targon'").get() as { controlling_slug: string };
    assert.equal(held.controlling_slug, 'demacia');
    const row = db().prepare('SELECT status, winner_slug FROM invasions WHERE id = ?').get(war.id) as { status: string; winner_slug: string };
    assert.deepEqual(row, { status: 'finished', winner_slug: 'demacia' });
    const ixtal = db().prepare("SELECT id FROM invasions WHERE territory_slug = 'ixtal'").get() as { id: number };
    db()
      .prepare('UPDATE invasions SET attack_pts = 100, defense_pts = 69, battle_end_date = ? WHERE id = ?')
      .run(iso(Date.now() - 1000), ixtal.id);
    conquestTick(t.srv.ctx);
    const cap = db().prepare("SELECT controlling_slug FROM territories WHERE slug = 'ixtal'").get() as { controlling_slug: string };
    assert.equal(cap.controlling_slug, 'ixtal', 'a capital is never taken');
    const trophy = db().prepare("SELECT 1 FROM trophies WHERE faction_slug = 'the-void' AND trophy_faction_slug = 'ixtal'").get();
    assert.ok(trophy, 'the winner of a capital battle takes a trophy');
    const contrib = await t.api('GET', `/conquest/battle/${ixtal.id}/contributions`, { token: demo });
    assert.equal(contrib.status, 403, 'freljord does not fight there');
  });

  it('a race on a controlled territory gives the winner 48h attack right', async () => {
    const race = db().prepare("SELECT id FROM races WHERE territory_slug = 'ionia' AND status = 'active'").get() as { id: number };
    db()
      .prepare('UPDATE races SET end_date = ? WHERE id = ?')
      .run(iso(Date.now() - 1000), race.id);
    conquestTick(t.srv.ctx);
    const r = db().prepare('SELECT status, winner_faction_slug, claim_expires_at FROM races WHERE id = ?').get(race.id) as {
      status: string;
      winner_faction_slug: string;
      claim_expires_at: string;
    };
    assert.equal(r.status, 'finished');
    assert.equal(r.winner_faction_slug, 'noxus');
    const hours = (Date.parse(r.claim_expires_at) - Date.now()) / 3600_000;
    assert.ok(hours > 47.9 && hours <= 48);
  });

  it('hall of fame is public; region pages answer 404 for unknown regions', async () => {
    const hof = await fetch(`${t.base}/conquest/hall-of-fame`);
    assert.equal(hof.status, 200);
    const list = await hof.json();
    assert.deepEqual(Object.keys(list[0]), ['name', 'winner', 'mvp', 'trophy_bonus_faction', 'end_date']);
    const ionia = (await t.api('GET', '/regions/ionia', { token: demo })).body;
    assert.deepEqual(
      ionia.territories.map((x: { slug: string }) => x.slug),
      ['ionia-zhyun', 'ionia-navori', 'ionia-shon-xan', 'ionia-ewige-stille', 'ionia-qaelin'],
    );
    assert.equal((await t.api('GET', '/regions/atlantis', { token: demo })).status, 404);
  });
});

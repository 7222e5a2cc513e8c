import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { io, type Socket } from 'socket.io-client';
import { Simulator } from '../src/simulator.ts';
import { ROLE_INVITED } from '../src/world/seed.ts';
import { friendIds } from '../src/social/service.ts';
import { DEMO_PLAYER_ID, makeUser, startTestServer, type TestServer } from './helpers.ts';

let t: TestServer;
before(async () => {
  t = await startTestServer();
});
after(() => t.close());

const count = (sql: string, ...args: unknown[]) => (t.srv.ctx.db.prepare(sql).get(...args) as { n: number }).n;

function collect(s: Socket) {
  const seen: { event: string; payload: any }[] = [];
  s.onAny((event, ...payloads) => {
    for (const payload of payloads.length ? payloads : [undefined]) seen.push({ event, payload });
  });
  return seen;
}

async function until(what: string, done: () => boolean, ms = 8000) {
  const end = Date.now() + ms;
  while (!done()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

describe('simulator', () => {
  it('moves the demo world with demo players only', () => {
    const before = {
      points: count('SELECT COUNT(*) AS n FROM points_events'),
      chat: count('SELECT COUNT(*) AS n FROM chat_messages'),
      games: count('SELECT COUNT(*) AS n FROM live_games'),
    };
    const lines: string[] = [];
    const sim = new Simulator(t.srv.ctx, { log: (l) => lines.push(l) });
    for (let i = 0; i < 80; i++) sim.step();
    assert.ok(count('SELECT COUNT(*) AS n FROM points_events') > before.points);
    assert.ok(count('SELECT COUNT(*) AS n FROM chat_messages') > before.chat);
    assert.ok(count('SELECT COUNT(*) AS n FROM live_games') > before.games);
    assert.equal(
      count('SELECT COUNT(*) AS n FROM chat_messages c JOIN users u ON u.discord_id = c.discord_id WHERE u.is_demo = 0'),
      0,
      'only demo players act',
    );
    for (const kind of ['Präsenz:', 'Punkte:', 'Chat [', 'Spiel:', 'Conquest:'])
      assert.ok(
        lines.some((l) => l.includes(kind)),
        kind,
      );
    assert.ok(
      lines.every((l) => /^Simulator \d\d:\d\d:\d\d · /.test(l)),
      'one short line per action',
    );
    // Conquest moves: demo players took tasks and voted on the running proposal and war perk.
    assert.ok(count('SELECT COUNT(*) AS n FROM territory_tasks t JOIN users u ON u.discord_id = t.discord_id WHERE u.is_demo = 1') > 0);
    assert.ok(count('SELECT COUNT(*) AS n FROM proposal_votes WHERE seed = 0') > 0);
    assert.ok(count('SELECT COUNT(*) AS n FROM perk_ballots') > 2);
  });

  it('two connected demo accounts see simulated presence, get a message and a request at a human pace, and are never acted for', async () => {
    const db = t.srv.ctx.db;
    const started = new Date().toISOString();
    const ids = [DEMO_PLAYER_ID, ROLE_INVITED];
    const sockets = ids.map((id) => io(t.srv.origin, { auth: { token: t.token(id) }, transports: ['websocket'], reconnection: false, forceNew: true }));
    const seen = sockets.map(collect);
    // A third demo player signs in with a token only (no connection): the simulator leaves it alone too.
    const quiet = db
      .prepare('SELECT discord_id FROM users WHERE is_demo = 1 AND riot_name IS NOT NULL AND faction_slug IS NOT NULL ORDER BY discord_id DESC LIMIT 1')
      .get() as { discord_id: string };
    t.token(quiet.discord_id);
    const lines: string[] = [];
    const sim = new Simulator(t.srv.ctx, { tickMs: 25, log: (l) => lines.push(l) });
    try {
      await Promise.all(sockets.map((s) => new Promise<void>((r) => s.once('connect', () => r()))));
      sim.start();
      const simulated = (i: number) => seen[i].find((e) => e.event === 'presence:update' && !ids.includes(e.payload.discord_id));
      await until('presence updates of simulated players', () => !!simulated(0) && !!simulated(1));
      await until('a direct message and a friend request for both', () =>
        seen.every((s) => s.some((e) => e.event === 'dm:new') && s.some((e) => e.event === 'friend:request')),
      );
      await new Promise((r) => setTimeout(r, 1500));
      sim.stop();

      for (let i = 0; i < 2; i++) {
        const dms = seen[i].filter((e) => e.event === 'dm:new');
        const requests = seen[i].filter((e) => e.event === 'friend:request');
        assert.equal(dms.length, 1, 'one message per few minutes');
        assert.equal(requests.length, 1, 'one request per few minutes');
        assert.equal(count('SELECT COUNT(*) AS n FROM users WHERE discord_id = ? AND is_demo = 1', dms[0].payload.from), 1, 'from a demo player');
      }
      const reconnect = io(t.srv.origin, { auth: { token: t.token(DEMO_PLAYER_ID) }, transports: ['websocket'], reconnection: false, forceNew: true });
      const init = await new Promise<{ discord_id: string; status: string }[]>((r) => reconnect.once('presence:init', r));
      reconnect.close();
      const demo = init.filter((p) => !ids.includes(p.discord_id));
      // The demo player is shown the simulated players of Freljord and the friends, nobody else.
      const shown = t.srv.ctx.hub
        .simulatedUsers()
        .filter(
          (id) =>
            count("SELECT COUNT(*) AS n FROM users WHERE discord_id = ? AND faction_slug = 'freljord'", id) ||
            friendIds(t.srv.ctx.db, DEMO_PLAYER_ID).includes(id),
        );
      assert.ok(shown.length >= 3, 'simulated faction members and friends are online');
      assert.deepEqual(demo.map((p) => p.discord_id).sort(), shown.sort(), 'presence:init lists them');
      assert.ok(demo.some((p) => p.status === 'away') || lines.some((l) => l.includes('abwesend')), 'some are away');

      const acted = [...ids, quiet.discord_id];
      for (const id of acted) {
        assert.equal(count('SELECT COUNT(*) AS n FROM chat_messages WHERE discord_id = ? AND created_at >= ?', id, started), 0, `no chat as ${id}`);
        assert.equal(
          count("SELECT COUNT(*) AS n FROM points_events WHERE discord_id = ? AND created_at >= ? AND source <> 'faction_quest_bonus'", id, started),
          0,
          `no points as ${id}`,
        );
        assert.equal(count('SELECT COUNT(*) AS n FROM live_games WHERE discord_id = ?', id), 0, `no game as ${id}`);
        assert.equal(count('SELECT COUNT(*) AS n FROM matches WHERE discord_id = ?', id), 0);
        assert.equal(count('SELECT COUNT(*) AS n FROM direct_messages WHERE sender_id = ? AND created_at >= ?', id, started), 0, `no message as ${id}`);
        assert.equal(count('SELECT COUNT(*) AS n FROM territory_tasks WHERE discord_id = ?', id), 0, `no task as ${id}`);
      }
      for (const s of seen) assert.ok(!s.some((e) => e.event === 'game:update' && e.payload.in_game && acted.includes(e.payload.discord_id)));
    } finally {
      sim.stop();
      for (const s of sockets) s.close();
    }
  });

  it('demo players answer a message and a friend request, and step aside when their account signs in', async () => {
    const db = t.srv.ctx.db;
    const player = makeUser(t, 'Gast', 'freljord');
    const token = t.token(player);
    const s = io(t.srv.origin, { auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true });
    const seen = collect(s);
    const sim = new Simulator(t.srv.ctx, { tickMs: 25 });
    try {
      await new Promise<void>((r) => s.once('connect', () => r()));
      const friend = db.prepare("SELECT discord_id FROM users WHERE is_demo = 1 AND discord_id > '100000000000000040' ORDER BY discord_id LIMIT 1").get() as {
        discord_id: string;
      };
      const other = db.prepare("SELECT discord_id FROM users WHERE is_demo = 1 AND discord_id > '100000000000000050' ORDER BY discord_id LIMIT 1").get() as {
        discord_id: string;
      };
      assert.equal((await t.api('POST', `/dm/${friend.discord_id}`, { token, body: { content: 'Hallo, spielst du mit?' } })).status, 200);
      assert.equal((await t.api('POST', `/social/add/${other.discord_id}`, { token })).status, 200);
      await new Promise((r) => setTimeout(r, 150)); // the demo players take a few steps to answer
      sim.start();
      await until('an answer and an accepted request', () => seen.some((e) => e.event === 'friend:accepted') && seen.some((e) => e.event === 'dm:new'));
      const answer = seen.find((e) => e.event === 'dm:new')!.payload;
      assert.equal(answer.from, friend.discord_id, 'the asked player answers first');
      assert.equal(seen.find((e) => e.event === 'friend:accepted')!.payload.discord_id, other.discord_id);

      // A simulated player whose account signs in is no longer shown by the simulator (one of the
      // guest's faction, whose presence the guest is shown).
      const online = t.srv.ctx.hub
        .simulatedUsers()
        .find((id) => count("SELECT COUNT(*) AS n FROM users WHERE discord_id = ? AND faction_slug = 'freljord'", id))!;
      const gone = new Promise<void>((r) => s.on('presence:update', (...ps) => ps.some((p) => p.discord_id === online && !p.online) && r()));
      t.token(online);
      await gone;
      await new Promise((r) => setTimeout(r, 200));
      assert.equal(t.srv.ctx.hub.simulatedStatus(online), null);
    } finally {
      sim.stop();
      s.close();
    }
  });
});

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { Simulator } from '../src/simulator.ts';
import { startTestServer, type TestServer } from './helpers.ts';

let t: TestServer;
before(async () => {
  t = await startTestServer();
});
after(() => t.close());

describe('simulator', () => {
  it('moves the demo world: points, chat and games', () => {
    const db = t.srv.ctx.db;
    const count = (sql: string) => (db.prepare(sql).get() as { n: number }).n;
    const before = {
      points: count('SELECT COUNT(*) AS n FROM points_events'),
      chat: count('SELECT COUNT(*) AS n FROM chat_messages'),
      games: count('SELECT COUNT(*) AS n FROM live_games'),
    };
    const sim = new Simulator(t.srv.ctx);
    for (let i = 0; i < 60; i++) sim.step();
    assert.ok(count('SELECT COUNT(*) AS n FROM points_events') > before.points);
    assert.ok(count('SELECT COUNT(*) AS n FROM chat_messages') > before.chat);
    assert.ok(count('SELECT COUNT(*) AS n FROM live_games') > before.games);
    assert.equal(count("SELECT COUNT(*) AS n FROM chat_messages c JOIN users u ON u.discord_id = c.discord_id WHERE u.is_demo = 0"), 0, 'only demo players act');
  });
});

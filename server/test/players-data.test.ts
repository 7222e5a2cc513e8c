import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { anchorWorld, SHIFTED } from '../src/world/anchor.ts';
import { ROLE_CAPTAIN } from '../src/world/seed.ts';
import { DEMO_PLAYER_ID, makeUser, startTestServer, type TestServer } from './helpers.ts';
import { next, socketPool } from './sockets.ts';

const DAY = 86_400_000;
let t: TestServer;
const { connect, closeAll } = socketPool(() => t.srv.origin);
before(async () => {
  t = await startTestServer();
});
after(async () => {
  closeAll();
  await t.close();
});

describe('the world anchor', () => {
  it('moves only rows still as seeded: times a player set stay after a restart', async () => {
    const db = t.srv.ctx.db;
    const talmo = t.token(DEMO_PLAYER_ID);
    const row = <T>(sql: string, ...args: unknown[]) => db.prepare(sql).get(...args) as T;
    type Buff = { id: number; expires_at: string; seed: number };
    const pending = row<Buff>("SELECT * FROM buffs WHERE faction_slug = 'freljord' AND type = 'kriegskasse_pending'");
    const untouched = row<Buff>("SELECT * FROM buffs WHERE faction_slug = 'noxus' AND type = 'sp_multiplier'");
    assert.equal((await t.api('POST', '/conquest/kriegskasse/activate', { token: talmo })).status, 200);
    const activated = row<Buff>('SELECT * FROM buffs WHERE id = ?', pending.id);
    // The demo player advances a seeded daily quest, the way a finished game does.
    db.prepare('UPDATE quest_progress SET progress = progress + 1 WHERE quest_id = 2 AND discord_id = ?').run(DEMO_PLAYER_ID);
    type Quest = { progress: number; period: string; completed_at: string | null };
    const advanced = row<Quest>('SELECT * FROM quest_progress WHERE quest_id = 2 AND discord_id = ?', DEMO_PLAYER_ID);
    const done = row<Quest>('SELECT * FROM quest_progress WHERE quest_id = 1 AND discord_id = ?', DEMO_PLAYER_ID);
    // A captain changes the motto of a seeded team: no time of the row changes, it stays seeded.
    const team = row<{ id: number; created_at: string }>('SELECT t.id, t.created_at FROM teams t WHERE owner_id = ?', ROLE_CAPTAIN);
    assert.equal((await t.api('POST', `/teams/${team.id}/customize`, { token: t.token(ROLE_CAPTAIN), body: { motto: 'Neu' } })).status, 200);

    // Two days later the server starts again.
    const anchor = Date.parse(row<{ value: string }>("SELECT value FROM meta WHERE key = 'world_anchor'").value);
    const shift = anchorWorld(db, anchor + 60_000 + 2 * DAY);
    assert.equal(shift, 2 * DAY);
    const moved = (before: string, after: string) => Date.parse(after) - Date.parse(before);
    assert.equal(row<Buff>('SELECT * FROM buffs WHERE id = ?', activated.id).expires_at, activated.expires_at, 'the activated war chest keeps its 72 h');
    assert.equal(
      moved(untouched.expires_at, row<Buff>('SELECT * FROM buffs WHERE id = ?', untouched.id).expires_at),
      shift,
      'an untouched buff follows the clock',
    );
    assert.deepEqual(
      row<Quest>('SELECT progress, period, completed_at FROM quest_progress WHERE quest_id = 2 AND discord_id = ?', DEMO_PLAYER_ID),
      {
        progress: advanced.progress,
        period: advanced.period,
        completed_at: null,
      },
      'the advanced quest stays on the day it was played',
    );
    const doneAfter = row<Quest>('SELECT * FROM quest_progress WHERE quest_id = 1 AND discord_id = ?', DEMO_PLAYER_ID);
    assert.notEqual(doneAfter.period, done.period, 'the untouched seeded quest belongs to the new day');
    assert.equal(moved(done.completed_at!, doneAfter.completed_at!), shift);
    assert.equal(
      moved(team.created_at, row<{ created_at: string }>('SELECT created_at FROM teams WHERE id = ?', team.id).created_at),
      shift,
      'a new motto is no new founding date',
    );
  });

  it('every moved column is guarded by its table', () => {
    const triggers = t.srv.ctx.db.prepare("SELECT tbl_name, sql FROM sqlite_master WHERE type = 'trigger'").all() as { tbl_name: string; sql: string }[];
    for (const { table, cols } of SHIFTED) {
      const sql = triggers.find((x) => x.tbl_name === table)?.sql ?? '';
      for (const c of cols) assert.match(sql, new RegExp(`UPDATE OF [^O]*\\b${c}\\b`), `${table}.${c}`);
    }
  });
});

describe('last seen while invisible', () => {
  it('neither the connection nor the heartbeat of an invisible member refreshes last_seen', async () => {
    const id = makeUser(t, 'Unsichtbar');
    const token = t.token(id);
    const lastSeen = () => (t.srv.ctx.db.prepare('SELECT last_seen FROM users WHERE discord_id = ?').get(id) as { last_seen: string | null }).last_seen;
    const first = connect(token);
    await next(first, 'status:ack');
    first.emit('status:set', 'invisible');
    assert.equal(await next(first, 'status:ack'), 'invisible');
    const hiddenAt = lastSeen();
    assert.ok(hiddenAt, 'going invisible is the last moment others saw');
    await new Promise((r) => setTimeout(r, 20));

    assert.equal((await t.api('POST', '/users/me/heartbeat', { token })).status, 200);
    first.close();
    await new Promise((r) => setTimeout(r, 50));
    // The client reconnects between pages; the kept status is still invisible.
    const second = connect(token);
    assert.equal(await next(second, 'status:ack'), 'invisible');
    assert.equal((await t.api('POST', '/users/me/heartbeat', { token })).status, 200);
    assert.equal(lastSeen(), hiddenAt, 'nothing gives the member away');

    second.emit('status:set', 'online');
    assert.equal(await next(second, 'status:ack'), 'online');
    assert.ok(Date.parse(lastSeen()!) > Date.parse(hiddenAt!), 'visible again, seen again');
    second.close();
  });
});

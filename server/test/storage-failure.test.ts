import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { DEMO_PLAYER_ID, makeUser, startTestServer, type TestServer } from './helpers.ts';
import { next, outcome, socketPool } from './sockets.ts';

let t: TestServer;
const logged: string[] = [];
const consoleError = console.error;
const { connect, closeAll } = socketPool(() => t.srv.origin);

before(async () => {
  console.error = (...args: unknown[]) => void logged.push(args.map(String).join(' '));
  // The simulator runs fast so that its timer meets the unwritable database too.
  t = await startTestServer({ simulator: true, simulatorTickMs: 40 });
});
after(async () => {
  closeAll();
  await t.close();
  console.error = consoleError;
});

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe('a database that cannot be written while clients are connected', () => {
  it('keeps the server answering, reports each failed write and loses nothing stored', async () => {
    const talmo = t.token(DEMO_PLAYER_ID);
    const watcherId = makeUser(t, 'Wache');
    const moverId = makeUser(t, 'Wandler');
    const watcher = connect(t.token(watcherId));
    await next(watcher, 'presence:init');
    const moverToken = t.token(moverId);
    const staleId = makeUser(t, 'Alt');
    const staleToken = t.token(staleId);
    // A session last used a while ago: signing in with it records its use, a write.
    t.srv.ctx.db.prepare('UPDATE sessions SET last_used_at = ? WHERE discord_id = ?').run(new Date(Date.now() - 5 * 60_000).toISOString(), staleId);
    const kept = (await t.api('POST', '/chat/freljord', { token: talmo, body: { content: 'Vor dem Ausfall' } })).body;
    assert.equal((await t.api('PATCH', '/users/me/bio', { token: talmo, body: { bio: 'Bleibt' } })).status, 200);
    assert.equal((await t.api('GET', '/health')).body.storage.ok, true);

    // From here on every write of the server's connection fails as on a read-only database file.
    t.srv.ctx.db.pragma('query_only = ON');

    const mover = connect(moverToken);
    const online = next(watcher, 'presence:update', (p) => p.discord_id === moverId && p.online);
    assert.equal(await next(mover, 'status:ack'), 'online', 'connecting still works');
    await online;
    const away = next(watcher, 'presence:update', (p) => p.discord_id === moverId && p.status === 'away');
    mover.emit('status:set', 'away');
    assert.equal(await next(mover, 'status:ack'), 'away', 'changing the status still works');
    await away;
    const gone = next(watcher, 'presence:update', (p) => p.discord_id === moverId && !p.online);
    mover.close();
    await gone;

    const stale = connect(staleToken);
    const handshake = await outcome(stale);
    assert.ok(handshake === 'connected' || /gestört/.test(handshake), `a handshake that cannot record its use: ${handshake}`);
    await pause(300);

    const failed = await t.api('POST', '/chat/freljord', { token: talmo, body: { content: 'Während des Ausfalls' } });
    assert.equal(failed.status, 503);
    assert.match(failed.body.error, /kann gerade nichts speichern/);

    const health = await t.api('GET', '/health');
    assert.equal(health.status, 200, 'the server still answers');
    assert.equal(health.body.storage.ok, false);
    assert.match(health.body.storage.error, /readonly/);
    // Connections and status changes record "last seen" in a batch once a second; a disconnect at once.
    const reported = (what: string) => logged.some((l) => l.startsWith('Speicherfehler') && l.includes(what));
    for (let waited = 0; !reported('Echtzeit: zuletzt gesehen') && waited < 3000; waited += 50) await pause(50);
    for (const what of ['Echtzeit: zuletzt gesehen', '„disconnect“', 'POST /api/chat/freljord']) {
      assert.ok(reported(what), `the failed write of ${what} is reported`);
    }
    const chat = (await t.api('GET', '/chat/freljord', { token: talmo })).body as { _id: string; content: string }[];
    assert.ok(
      chat.some((m) => m._id === kept._id),
      'reads go on',
    );
    const late = connect(moverToken);
    const init = await next<{ discord_id: string }[]>(late, 'presence:init');
    assert.ok(
      init.some((p) => p.discord_id === watcherId),
      'presence is kept in memory',
    );
    late.close();

    // Writable again: the server notices at its next check and everything stored before is there.
    t.srv.ctx.db.pragma('query_only = OFF');
    t.srv.ctx.storage.probe();
    assert.equal((await t.api('GET', '/health')).body.storage.ok, true);
    assert.ok(logged.some((l) => l.startsWith('Speicher wieder beschreibbar')));
    const after = (await t.api('GET', '/chat/freljord', { token: talmo })).body as { _id: string; content: string }[];
    assert.equal(after.find((m) => m._id === kept._id)?.content, 'Vor dem Ausfall');
    assert.ok(!after.some((m) => m.content === 'Während des Ausfalls'));
    assert.equal((await t.api('GET', '/users/me', { token: talmo })).body.bio, 'Bleibt');
    assert.equal((await t.api('POST', '/chat/freljord', { token: talmo, body: { content: 'Wieder da' } })).status, 200);
  });
});

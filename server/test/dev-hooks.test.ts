import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { io, type Socket } from 'socket.io-client';
import { startTestServer, type TestServer } from './helpers.ts';

let t: TestServer;
let off: TestServer;
const sockets: Socket[] = [];
before(async () => {
  t = await startTestServer({ testHooks: true });
  off = await startTestServer();
});
after(async () => {
  for (const s of sockets) s.close();
  await t.close();
  await off.close();
});

function connect(token: string): Socket {
  const s = io(t.srv.origin, { auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true });
  sockets.push(s);
  return s;
}

const once = <T>(s: Socket, event: string) => new Promise<T>((r) => s.once(event, r));

describe('test hooks', () => {
  it('are not there without KORVANE_TEST_HOOKS', async () => {
    assert.equal((await off.api('GET', '/dev/realtime')).status, 404);
    assert.equal((await off.api('POST', '/dev/users', { body: { name: 'x' } })).status, 404);
  });

  it('create a player with any name, start and end a game, post a faction notice, count connections', async () => {
    const name = '<img src=x onerror=alert(1)>';
    const made = await t.api('POST', '/dev/users', { body: { name, faction_slug: 'ionia' } });
    assert.equal(made.status, 200);
    const me = await t.api('GET', '/auth/me', { token: made.body.token });
    assert.equal(me.body.username, name);
    assert.equal(me.body.faction_slug, 'ionia');

    const s = connect(made.body.token);
    await once(s, 'presence:init');
    const counts = await t.api('GET', '/dev/realtime');
    assert.equal(counts.body.users[made.body.discord_id], 1);

    const started = once<{ discord_id: string; in_game: boolean; champion_name: string }>(s, 'game:update');
    const game = await t.api('POST', '/dev/games/start', { body: { discord_ids: [made.body.discord_id], queue_id: 440 } });
    assert.equal(game.status, 200);
    const update = await started;
    assert.equal(update.in_game, true);
    assert.ok(update.champion_name);
    const live = await t.api('GET', '/live-games');
    assert.equal(live.body.games[made.body.discord_id].queue_id, 440);

    const ended = once<{ in_game: boolean }>(s, 'game:update');
    const result = once(s, 'game:result');
    await t.api('POST', '/dev/games/finish', { body: { game_id: game.body.game_id } });
    assert.equal((await ended).in_game, false);
    await result;

    const notice = once<{ faction_slug: string }>(s, 'faction:system');
    assert.equal((await t.api('POST', '/dev/faction-system', { body: { faction_slug: 'ionia', content: 'Hallo' } })).status, 200);
    assert.deepEqual(await notice, { faction_slug: 'ionia' });

    s.close();
    for (let i = 0; i < 50 && (await t.api('GET', '/dev/realtime')).body.sockets > 0; i++) await new Promise((r) => setTimeout(r, 20));
    assert.equal((await t.api('GET', '/dev/realtime')).body.sockets, 0);
  });

  it('reject unknown players and factions', async () => {
    assert.equal((await t.api('POST', '/dev/games/start', { body: { discord_ids: ['1'] } })).status, 404);
    assert.equal((await t.api('POST', '/dev/faction-system', { body: { faction_slug: 'atlantis', content: 'x' } })).status, 404);
    assert.equal((await t.api('POST', '/dev/users', { body: { name: 'x', faction_slug: 'atlantis' } })).status, 404);
  });
});

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import type { Socket } from 'socket.io-client';
import { finishGame, startGame } from '../src/games/service.ts';
import { PRESENCE_WINDOW_MS } from '../src/presence-outbox.ts';
import { befriend } from '../src/social/service.ts';
import { makeUser, startTestServer, type TestServer } from './helpers.ts';
import { next, socketPool } from './sockets.ts';

let t: TestServer;
const { connect, closeAll } = socketPool(() => t.srv.origin);
before(async () => {
  t = await startTestServer();
});
after(async () => {
  closeAll();
  await t.close();
});

async function until(ok: () => boolean, ms = 3000): Promise<void> {
  const end = Date.now() + ms;
  while (!ok()) {
    if (Date.now() > end) throw new Error('condition not reached');
    await new Promise((r) => setTimeout(r, 10));
  }
}

const connected = (s: Socket) => (s.connected ? Promise.resolve() : new Promise<void>((r) => s.once('connect', () => r())));

describe('presence audience', () => {
  it('reaches the own faction and the friends, follows a faction switch and a new friendship', async () => {
    const [a, b, c, d] = [makeUser(t, 'Ada', 'ionia'), makeUser(t, 'Bo', 'ionia'), makeUser(t, 'Cy', 'noxus'), makeUser(t, 'Dee', 'noxus')];
    befriend(t.srv.ctx, a, d);
    const sa = connect(t.token(a));
    await next(sa, 'presence:init');
    const heard: string[] = [];
    sa.on('presence:update', (...ps: { discord_id: string }[]) => heard.push(...ps.map((p) => p.discord_id)));
    for (const id of [b, c, d]) await connected(connect(t.token(id)));
    // Updates arrive in order: once the friend's has come, the stranger's would have come before it.
    await until(() => heard.includes(d));
    assert.deepEqual(heard, [b, d], 'faction member and friend, not the stranger');
    const again = connect(t.token(a));
    const init = await next<{ discord_id: string }[]>(again, 'presence:init');
    assert.deepEqual(init.map((p) => p.discord_id).sort(), [a, b, d].sort());

    t.srv.ctx.db.prepare("UPDATE users SET faction_slug = 'ionia' WHERE discord_id = ?").run(c);
    const arrives = next(sa, 'presence:update', (p) => p.discord_id === c && p.online);
    t.srv.ctx.hub.moveFaction(c);
    await arrives;

    const e = makeUser(t, 'Eli', 'zaun');
    await connected(connect(t.token(e)));
    const introduced = next(sa, 'presence:update', (p) => p.discord_id === e && p.online);
    befriend(t.srv.ctx, a, e);
    await introduced;
  });
});

describe('presence of direct-message partners', () => {
  it('goes to whom a player has written, from the first message on, and never to a stranger who only wrote', async () => {
    const [x, s, o] = [makeUser(t, 'Xaver', 'ionia'), makeUser(t, 'Sven', 'noxus'), makeUser(t, 'Olga')];
    const [sx, ss, so] = [connect(t.token(x)), connect(t.token(s)), connect(t.token(o))];
    await Promise.all([next(sx, 'presence:init'), next(ss, 'presence:init'), next(so, 'presence:init')]);

    // The stranger writes first: the recipient is shown the writer, the writer learns nothing.
    const writerShown = next(sx, 'presence:update', (p) => p.discord_id === s && p.online);
    assert.equal((await t.api('POST', `/dm/${x}`, { token: t.token(s), body: { content: 'Hallo?' } })).status, 200);
    await writerShown;
    const initS = await next<{ discord_id: string }[]>(connect(t.token(s)), 'presence:init');
    assert.ok(!initS.some((p) => p.discord_id === x), 'writing reveals nothing of the recipient');
    const initX = await next<{ discord_id: string }[]>(connect(t.token(x)), 'presence:init');
    assert.ok(
      initX.some((p) => p.discord_id === s),
      'the recipient lists the writer',
    );

    // The answer shows the answerer, and from then on both hear each other's changes; a third never does.
    const answererShown = next(ss, 'presence:update', (p) => p.discord_id === x && p.online);
    assert.equal((await t.api('POST', `/dm/${s}`, { token: t.token(x), body: { content: 'Ja?' } })).status, 200);
    await answererShown;
    const heardByThird: string[] = [];
    so.on('presence:update', (...ps) => heardByThird.push(...ps.map((p) => p.discord_id)));
    const away = next(ss, 'presence:update', (p) => p.discord_id === x && p.status === 'away');
    sx.emit('status:set', 'away');
    await away;
    await new Promise((r) => setTimeout(r, PRESENCE_WINDOW_MS * 2));
    assert.ok(!heardByThird.includes(x) && !heardByThird.includes(s));
  });
});

describe('presence outbox', () => {
  it('sends an event for everyone to each connected socket once, in order, sliced like presence', async () => {
    const ids = Array.from({ length: 60 }, (_, i) => makeUser(t, `Alle${i}`, 'ionia'));
    const sockets = ids.map((id) => connect(t.token(id)));
    await Promise.all(sockets.map((s) => next(s, 'status:ack')));
    const heard = sockets.map(() => [] as string[]);
    sockets.forEach((s, i) => s.on('game:update', (p: { discord_id: string }) => heard[i].push(p.discord_id)));
    t.srv.ctx.hub.toAll('game:update', { discord_id: 'eins', in_game: true, note: '<script>"\u2028' });
    t.srv.ctx.hub.toAll('game:update', { discord_id: 'zwei', in_game: false });
    await until(() => heard.every((h) => h.length >= 2));
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(new Set(heard.map((h) => h.join())), new Set(['eins,zwei']));
    for (const s of sockets) s.close();
  });

  it('gathers a short window of changes into one message per listener: each change once, the latest of a player, never to the player', async () => {
    const [w, b, c] = [makeUser(t, 'Wim', 'demacia'), makeUser(t, 'Bea', 'demacia'), makeUser(t, 'Cem', 'demacia')];
    befriend(t.srv.ctx, w, b); // in the faction and a friend: one room would be enough
    const sw = connect(t.token(w));
    await next(sw, 'presence:init');
    const [sb, sc] = [connect(t.token(b)), connect(t.token(c))];
    await Promise.all([next(sb, 'status:ack'), next(sc, 'status:ack')]);
    await new Promise((r) => setTimeout(r, PRESENCE_WINDOW_MS * 2));

    const frames: unknown[][] = [];
    sw.on('presence:update', (...updates) => frames.push(updates));
    const toSelf: { discord_id: string }[] = [];
    sb.on('presence:update', (...updates) => toSelf.push(...updates));
    sb.emit('status:set', 'away');
    sc.emit('status:set', 'away');
    sb.emit('status:set', 'online');
    await until(() => frames.length > 0);
    await new Promise((r) => setTimeout(r, PRESENCE_WINDOW_MS * 2));
    assert.equal(frames.length, 1, 'one message');
    const byId = (x: { discord_id: string }, y: { discord_id: string }) => x.discord_id.localeCompare(y.discord_id);
    assert.deepEqual(
      (frames[0] as { discord_id: string }[]).sort(byId),
      [
        { discord_id: c, online: true, status: 'away' },
        { discord_id: b, online: true, status: 'online' },
      ].sort(byId),
    );
    assert.deepEqual(toSelf, [{ discord_id: c, online: true, status: 'away' }], 'a player is not told of the own change');
    for (const s of [sw, sb, sc]) s.close();
  });
});

describe('realtime channel', () => {
  it('rejects a handshake without a valid token', async () => {
    const s = connect('falsch');
    const err = await new Promise<Error>((r) => s.once('connect_error', r));
    assert.match(err.message, /angemeldet/);
  });

  it('presence: init, updates, status with invisible, going offline', async () => {
    const a = makeUser(t, 'Anna');
    const b = makeUser(t, 'Bert');
    const sa = connect(t.token(a));
    const init = await next<{ discord_id: string; status: string }[]>(sa, 'presence:init');
    assert.ok(init.some((p) => p.discord_id === a && p.status === 'online'));

    const comeOnline = next(sa, 'presence:update', (p) => p.discord_id === b && p.online);
    const sb = connect(t.token(b));
    const firstAck = next(sb, 'status:ack');
    const initB = await next<{ discord_id: string }[]>(sb, 'presence:init');
    assert.ok(
      initB.some((p) => p.discord_id === a),
      'B sees A online',
    );
    assert.equal(await firstAck, 'online', 'a new connection learns its status');
    assert.deepEqual(await comeOnline, { discord_id: b, online: true, status: 'online' });

    const away = next(sa, 'presence:update', (p) => p.discord_id === b && p.status === 'away');
    const ack = next(sb, 'status:ack');
    sb.emit('status:set', 'away');
    assert.equal(await ack, 'away');
    await away;

    const hidden = next(sa, 'presence:update', (p) => p.discord_id === b);
    sb.emit('status:set', 'invisible');
    assert.deepEqual(await hidden, { discord_id: b, online: false, status: '' });
    const sc = connect(t.token(makeUser(t, 'Carla')));
    const initC = await next<{ discord_id: string }[]>(sc, 'presence:init');
    assert.ok(!initC.some((p) => p.discord_id === b), 'invisible users are not listed');

    sb.emit('status:set', 'bogus');
    sb.emit('status:set', 'online');
    assert.equal(await next(sb, 'status:ack'), 'online', 'an invalid status is ignored');

    const gone = next(sa, 'presence:update', (p) => p.discord_id === b && !p.online);
    sb.close();
    assert.equal((await gone).status, '');
    const seen = t.srv.ctx.db.prepare('SELECT last_seen FROM users WHERE discord_id = ?').get(b) as { last_seen: string };
    assert.ok(Date.now() - Date.parse(seen.last_seen) < 10_000, 'disconnect updates last seen');
    sc.close();
    sa.close();
  });

  it('friend requests, acceptance and direct messages with unread counts', async () => {
    const a = makeUser(t, 'Dora');
    const b = makeUser(t, 'Emil');
    const ta = t.token(a);
    const tb = t.token(b);
    const sb = connect(tb);
    const sa = connect(ta);
    await Promise.all([connected(sa), connected(sb)]);

    const req = next(sb, 'friend:request');
    assert.equal((await t.api('POST', `/social/add/${b}`, { token: ta })).status, 200);
    await req;
    const acc = next(sa, 'friend:accepted');
    assert.equal((await t.api('POST', `/social/accept/${a}`, { token: tb })).status, 200);
    await acc;

    const first = next(sb, 'dm:new');
    await t.api('POST', `/dm/${b}`, { token: ta, body: { content: 'Hallo' } });
    const hello = await first;
    assert.deepEqual({ from: hello.from, unread: hello.unread }, { from: a, unread: 1 });
    assert.equal(hello.message.content, 'Hallo', 'the message travels along for the desktop notification');
    assert.equal(hello.message.sender_id, a);
    const second = next(sb, 'dm:new');
    await t.api('POST', `/dm/${b}`, { token: ta, body: { content: 'Noch da?' } });
    assert.equal((await second).unread, 2);
    const friends = (await t.api('GET', '/social/friends', { token: tb })).body;
    assert.equal(friends.find((f: { discord_id: string }) => f.discord_id === a).unread, 2);
    await t.api('GET', `/dm/${a}`, { token: tb });
    const third = next(sb, 'dm:new');
    await t.api('POST', `/dm/${b}`, { token: ta, body: { content: 'Gelesen?' } });
    assert.equal((await third).unread, 1, 'reading the conversation resets the count');
    sa.close();
    sb.close();
  });

  it('faction:system goes to the faction and lands in its chat; games are announced', async () => {
    const member = makeUser(t, 'Fritz', 'zaun');
    const joiner = makeUser(t, 'Greta');
    const sm = connect(t.token(member));
    await connected(sm);
    const sys = next(sm, 'faction:system');
    assert.equal((await t.api('POST', '/factions/join/zaun', { token: t.token(joiner) })).status, 200);
    assert.deepEqual(await sys, { faction_slug: 'zaun' });
    const chat = (await t.api('GET', '/chat/zaun', { token: t.token(member) })).body;
    const last = chat[chat.length - 1];
    assert.equal(last.discord_id, 'system');
    assert.match(last.content, /\*\*Greta\*\*/);
    assert.equal(last.faction_color, '#a3e635');

    const upd = next(sm, 'game:update', (p) => p.discord_id === joiner && p.in_game);
    const gameId = startGame(t.srv.ctx, [joiner], 420, 60_000);
    const u = await upd;
    for (const k of ['champion_id', 'champion_name', 'queue_id', 'queue_name', 'game_start', 'game_id']) assert.ok(k in u, k);
    const live = (await t.api('GET', '/live-games')).body;
    assert.equal(live.games[joiner].game_id, gameId);
    const ended = next(sm, 'game:update', (p) => p.discord_id === joiner && !p.in_game);
    const result = next(sm, 'game:result');
    finishGame(t.srv.ctx, gameId, true);
    await Promise.all([ended, result]);
    assert.equal((await t.api('GET', '/live-games')).body.games[joiner], undefined);
    sm.close();
  });

  it('an invisible user stays invisible across reconnects', async () => {
    const watcher = makeUser(t, 'Wache');
    const shy = makeUser(t, 'Scheu');
    const sw = connect(t.token(watcher));
    await next(sw, 'presence:init');
    const token = t.token(shy);
    const first = connect(token);
    await next(first, 'status:ack');
    const hidden = next(sw, 'presence:update', (p) => p.discord_id === shy && !p.online);
    first.emit('status:set', 'invisible');
    await hidden;
    first.close();

    const updates: any[] = [];
    sw.on('presence:update', (...ps) => updates.push(...ps.filter((p) => p.discord_id === shy)));
    const second = connect(token);
    const ack = next(second, 'status:ack');
    const init = await next<{ discord_id: string }[]>(second, 'presence:init');
    assert.equal(await ack, 'invisible', 'the kept status comes back with the new connection');
    assert.ok(!init.some((p) => p.discord_id === shy));
    const third = connect(t.token(makeUser(t, 'Dritte')));
    const initThird = await next<{ discord_id: string }[]>(third, 'presence:init');
    assert.ok(!initThird.some((p) => p.discord_id === shy), 'others do not see the user');
    await new Promise((r) => setTimeout(r, 200));
    assert.ok(
      updates.every((p) => !p.online),
      'the reconnect never showed the user online',
    );
    second.close();
    third.close();
    sw.close();
  });

  it('ignores a flood of status changes beyond a few per second', async () => {
    const id = makeUser(t, 'Flut');
    const s = connect(t.token(id));
    await next(s, 'status:ack');
    let acks = 0;
    s.on('status:ack', () => acks++);
    for (let i = 0; i < 40; i++) s.emit('status:set', i % 2 ? 'away' : 'online');
    await new Promise((r) => setTimeout(r, 400));
    assert.ok(acks >= 3 && acks <= 6, `acks: ${acks}`);
    s.close();
  });
});

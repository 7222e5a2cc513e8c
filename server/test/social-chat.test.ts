import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { makeUser, startTestServer, type TestServer } from './helpers.ts';

let t: TestServer;
before(async () => {
  t = await startTestServer();
});
after(() => t.close());

describe('faction chat', () => {
  it('returns messages oldest first and only newer ones for since', async () => {
    const a = makeUser(t, 'Hanna', 'ixtal');
    const ta = t.token(a);
    const posted = [];
    for (const text of ['eins', 'zwei', 'drei']) {
      const r = await t.api('POST', '/chat/ixtal', { token: ta, body: { content: `  ${text}  ` } });
      assert.equal(r.status, 200);
      posted.push(r.body);
    }
    assert.deepEqual(Object.keys(posted[0]), ['_id', 'discord_id', 'discord_username', 'discord_avatar', 'content', 'created_at']);
    assert.equal(posted[0].content, 'eins');
    const all = (await t.api('GET', '/chat/ixtal', { token: ta })).body;
    const times = all.map((m: { created_at: string }) => m.created_at);
    assert.deepEqual([...times].sort(), times, 'oldest first');
    assert.deepEqual(all.slice(-3).map((m: { content: string }) => m.content), ['eins', 'zwei', 'drei']);
    const since = (await t.api('GET', `/chat/ixtal?since=${encodeURIComponent(posted[0].created_at)}`, { token: ta })).body;
    assert.deepEqual(since.map((m: { content: string }) => m.content), ['zwei', 'drei']);
    const none = (await t.api('GET', `/chat/ixtal?since=${encodeURIComponent(posted[2].created_at)}`, { token: ta })).body;
    assert.deepEqual(none, []);
    assert.equal((await t.api('GET', '/chat/ixtal?since=gestern', { token: ta })).status, 400);
  });

  it('is only open to members; unknown factions are 404', async () => {
    const outsider = t.token(makeUser(t, 'Ida', 'zaun'));
    assert.equal((await t.api('GET', '/chat/ixtal', { token: outsider })).status, 403);
    assert.equal((await t.api('POST', '/chat/ixtal', { token: outsider, body: { content: 'hi' } })).status, 403);
    const r = await t.api('GET', '/chat/atlantis', { token: outsider });
    assert.equal(r.status, 404);
    assert.match(r.body.error, /nicht gefunden/);
    assert.equal((await t.api('POST', '/chat/zaun', { token: outsider, body: { content: 'x'.repeat(501) } })).status, 400);
  });
});

describe('direct messages', () => {
  it('a conversation is private to its two players', async () => {
    const a = makeUser(t, 'Jan');
    const b = makeUser(t, 'Kim');
    const c = makeUser(t, 'Lea');
    const m = await t.api('POST', `/dm/${b}`, { token: t.token(a), body: { content: 'geheim' } });
    assert.deepEqual(Object.keys(m.body), ['_id', 'sender_id', 'sender_username', 'sender_avatar', 'content', 'created_at']);
    const seenByC = (await t.api('GET', `/dm/${b}`, { token: t.token(c) })).body;
    assert.deepEqual(seenByC, [], 'C only ever sees its own conversation with B');
    const seenByB = (await t.api('GET', `/dm/${a}`, { token: t.token(b) })).body;
    assert.equal(seenByB.length, 1);
    assert.equal(seenByB[0].content, 'geheim');
    const since = (await t.api('GET', `/dm/${a}?since=${encodeURIComponent(m.body.created_at)}`, { token: t.token(b) })).body;
    assert.deepEqual(since, []);
    assert.equal((await t.api('POST', `/dm/${a}`, { token: t.token(a), body: { content: 'ich' } })).status, 400);
    assert.equal((await t.api('GET', '/dm/424242', { token: t.token(a) })).status, 404);
  });
});

describe('friends', () => {
  it('request, accept, list, remove; errors for unknown players and twice-friends', async () => {
    const a = makeUser(t, 'Mara');
    const b = makeUser(t, 'Nils');
    const ta = t.token(a);
    const tb = t.token(b);
    assert.equal((await t.api('POST', '/social/add/999', { token: ta })).status, 404);
    assert.equal((await t.api('POST', `/social/add/${a}`, { token: ta })).status, 400);
    assert.equal((await t.api('POST', `/social/accept/${b}`, { token: ta })).status, 404, 'cannot accept a request nobody sent');
    await t.api('POST', `/social/add/${b}`, { token: ta });
    const reqs = (await t.api('GET', '/social/requests', { token: tb })).body;
    assert.deepEqual(reqs, [{ discord_id: a, discord_username: 'Mara', discord_avatar: null }]);
    await t.api('POST', `/social/accept/${a}`, { token: tb });
    const friends = (await t.api('GET', '/social/friends', { token: ta })).body;
    assert.deepEqual(Object.keys(friends[0]), ['discord_id', 'discord_username', 'discord_avatar', 'last_seen', 'last_message', 'unread']);
    assert.equal((await t.api('POST', `/social/add/${b}`, { token: ta })).status, 409);
    assert.equal((await t.api('DELETE', `/social/remove/${a}`, { token: tb })).status, 200);
    assert.deepEqual((await t.api('GET', '/social/friends', { token: ta })).body, []);
  });

  it('search needs two characters and matches names literally', async () => {
    const me = t.token(makeUser(t, 'Suchender'));
    makeUser(t, 'Percy_100%');
    assert.deepEqual((await t.api('GET', '/social/search?q=p', { token: me })).body, []);
    const hits = (await t.api('GET', '/social/search?q=y_1', { token: me })).body;
    assert.deepEqual(hits.map((h: { discord_username: string }) => h.discord_username), ['Percy_100%']);
    assert.equal((await t.api('GET', '/social/search?q=0%25', { token: me })).body.length, 1, '% is matched literally');
    assert.deepEqual((await t.api('GET', '/social/search?q=%25%25', { token: me })).body, [], '% is not a wildcard');
  });
});

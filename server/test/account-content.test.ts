import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { SYNC_GAMES_PER_DAY } from '../src/games/service.ts';
import { DEMO_PLAYER_ID, makeUser, startTestServer, type TestServer } from './helpers.ts';

let t: TestServer;
before(async () => {
  // Long enough that "too early" holds on a busy machine; the test moves the proof's start back instead of waiting.
  t = await startTestServer({ proofDelayMs: 5000 });
});
after(() => t.close());

describe('account', () => {
  it('display name: 3–16 characters, unique, empty resets', async () => {
    const u = t.token(makeUser(t, 'Urs'));
    assert.equal((await t.api('POST', '/users/me/display-name', { token: u, body: { display_name: 'ab' } })).status, 400);
    assert.equal((await t.api('POST', '/users/me/display-name', { token: u, body: { display_name: 'Talmo' } })).status, 409, 'another player is called so');
    const ok = await t.api('POST', '/users/me/display-name', { token: u, body: { display_name: '  Urs der Große ' } });
    assert.deepEqual(ok.body, { display_name: 'Urs der Große' });
    assert.equal((await t.api('GET', '/auth/me', { token: u })).body.username, 'Urs der Große');
    assert.equal((await t.api('GET', '/users/me', { token: u })).body.display_name, 'Urs der Große');
    await t.api('POST', '/users/me/display-name', { token: u, body: { display_name: '' } });
    assert.equal((await t.api('GET', '/auth/me', { token: u })).body.username, 'Urs');
  });

  it('display names have no twins in another case, width or spelling of ß', async () => {
    const first = t.token(makeUser(t, 'Erstling'));
    for (const name of ['ärger', 'Straße'])
      assert.equal(
        (await t.api('POST', '/users/me/display-name', { token: t.token(makeUser(t, `Halter ${name}`)), body: { display_name: name } })).status,
        200,
      );
    for (const twin of ['ÄRGER', 'STRASSE', 'ｓｔｒａｓｓｅ', 'A\u0308rger']) {
      const r = await t.api('POST', '/users/me/display-name', { token: first, body: { display_name: twin } });
      assert.equal(r.status, 409, twin);
      assert.match(r.body.error, /bereits vergeben/);
    }
    assert.equal((await t.api('GET', '/users/me', { token: first })).body.display_name, '');
  });

  it('game account: proof, check too early, pass after the delay, then sync', async () => {
    const u = t.token(makeUser(t, 'Vera'));
    assert.equal((await t.api('POST', '/users/me/sync', { token: u })).status, 400, 'sync needs a linked account');
    assert.equal(
      (await t.api('POST', '/users/me/riot', { token: u, body: { summoner_name: 'Talmo', tag_line: '1337' } })).status,
      409,
      'already linked elsewhere',
    );
    const link = await t.api('POST', '/users/me/riot', { token: u, body: { summoner_name: 'Vera', tag_line: 'EUW' } });
    assert.equal(link.status, 200);
    assert.equal(link.body.verify.summoner_name, 'Vera#EUW');
    assert.match(link.body.verify.icon_url, /\/img\/profileicon\/\d+\.png$/);
    assert.deepEqual((await t.api('GET', '/users/me/riot/verify', { token: u })).body.verify, link.body.verify);
    assert.equal((await t.api('POST', '/users/me/riot/verify', { token: u })).status, 400, 'too early: keep the proof');
    const id = (t.srv.ctx.db.prepare('SELECT discord_id FROM riot_verifications WHERE riot_name = ?').get('Vera') as { discord_id: string }).discord_id;
    t.srv.ctx.db.prepare('UPDATE riot_verifications SET created_at = ? WHERE discord_id = ?').run(new Date(Date.now() - 5100).toISOString(), id);
    const ok = await t.api('POST', '/users/me/riot/verify', { token: u });
    assert.deepEqual(ok.body, { summoner_name: 'Vera#EUW' });
    assert.equal((await t.api('GET', '/auth/me', { token: u })).body.riot_summoner_name, 'Vera#EUW');
    assert.equal((await t.api('POST', '/users/me/riot/verify', { token: u })).status, 410, 'no pending proof any more');
    const sync = await t.api('POST', '/users/me/sync', { token: u });
    assert.equal(sync.status, 200);
    assert.equal(typeof sync.body.new_matches, 'number');
    assert.equal(typeof sync.body.message, 'string');
    assert.equal((await t.api('POST', '/users/me/sync', { token: u })).status, 429);
  });

  it('the game sync makes up no more than a busy day of games', async () => {
    const id = makeUser(t, 'Dauerklicker', 'ionia');
    t.srv.ctx.db.prepare("UPDATE users SET riot_name = 'Dauerklicker', riot_tag = 'EUW' WHERE discord_id = ?").run(id);
    const u = t.token(id);
    let booked = 0;
    for (let i = 0; i < 30; i++) {
      // Every call as if the last sync was two hours ago: each one would make up 1 to 3 games.
      t.srv.ctx.db.prepare('UPDATE users SET last_sync_at = ? WHERE discord_id = ?').run(new Date(Date.now() - 2 * 3600_000).toISOString(), id);
      const r = await t.api('POST', '/users/me/sync', { token: u });
      assert.equal(r.status, 200);
      booked += r.body.new_matches;
    }
    const stored = (t.srv.ctx.db.prepare('SELECT COUNT(*) AS n FROM matches WHERE discord_id = ?').get(id) as { n: number }).n;
    assert.equal(booked, SYNC_GAMES_PER_DAY);
    assert.equal(stored, SYNC_GAMES_PER_DAY);
  });

  it('expired proofs answer 410 and are dropped', async () => {
    const id = makeUser(t, 'Wim');
    const u = t.token(id);
    await t.api('POST', '/users/me/riot', { token: u, body: { summoner_name: 'Wimmer', tag_line: 'EUW' } });
    t.srv.ctx.db.prepare('UPDATE riot_verifications SET expires_at = ? WHERE discord_id = ?').run(new Date(Date.now() - 1000).toISOString(), id);
    const r = await t.api('POST', '/users/me/riot/verify', { token: u });
    assert.equal(r.status, 410);
    assert.match(r.body.error, /abgelaufen/);
    assert.deepEqual((await t.api('GET', '/users/me/riot/verify', { token: u })).body, { verify: null });
  });

  it('profiles, history limit, bio, directory', async () => {
    const demo = t.token(DEMO_PLAYER_ID);
    const me = (await t.api('GET', '/users/me', { token: demo })).body;
    assert.equal(me.points_history.length, 30);
    assert.ok(me.history_total > 30);
    const times = me.points_history.map((h: { created_at: string }) => h.created_at);
    assert.deepEqual([...times].sort().reverse(), times, 'newest first');
    assert.equal((await t.api('GET', '/users/me?history_limit=90', { token: demo })).body.points_history.length, Math.min(90, me.history_total));
    assert.equal((await t.api('GET', '/users/me?history_limit=301', { token: demo })).status, 400);
    assert.equal((await t.api('GET', '/users/123', { token: demo })).status, 404);
    const bio = await t.api('PATCH', '/users/me/bio', { token: demo, body: { bio: 'Neue Bio' } });
    assert.deepEqual(bio.body, { bio: 'Neue Bio' });
    assert.equal((await t.api('PATCH', '/users/me/bio', { token: demo, body: { bio: 'x'.repeat(201) } })).status, 400);
    const dir = (await t.api('GET', '/users', { token: demo })).body;
    assert.ok(dir.length >= 60);
    assert.deepEqual(Object.keys(dir[0]).slice(0, 4), ['discord_id', 'discord_username', 'discord_avatar', 'verified']);
    assert.equal((await t.api('POST', '/users/me/heartbeat', { token: demo })).status, 200);
  });
});

describe('content', () => {
  it('season arc, history, news with markup, tournaments, quests', async () => {
    const tok = t.token(DEMO_PLAYER_ID);
    const arc = (await t.api('GET', '/seasons/arc', { token: tok })).body;
    assert.equal(typeof arc.season.name, 'string');
    assert.ok(arc.season.progress > 0 && arc.season.progress < 100);
    assert.ok(arc.recentActivity.length > 0);
    const at = arc.recentActivity.map((a: { created_at: string }) => a.created_at);
    assert.deepEqual([...at].sort().reverse(), at, 'newest first');
    assert.ok(arc.rivalry.gap >= 0);
    const hist = (await t.api('GET', '/seasons/history', { token: tok })).body;
    assert.equal(hist.length, 2);
    const news = (await t.api('GET', '/news', { token: tok })).body;
    assert.deepEqual([...new Set(news.map((n: { type: string }) => n.type))].sort(), ['announcement', 'news', 'patch_notes', 'preseason']);
    const full = (await t.api('GET', `/news/${news[0]._id}`, { token: tok })).body;
    assert.match(full.content, /\*\*/);
    assert.equal((await t.api('GET', '/news/999', { token: tok })).status, 404);
    const tours = (await t.api('GET', '/tournaments', { token: tok })).body;
    const statuses = tours.map((x: { status?: string }) => x.status ?? 'planned');
    for (const s of ['active', 'completed', 'planned']) assert.ok(statuses.includes(s), s);
    assert.ok(tours.some((x: { is_finale: boolean }) => x.is_finale));
    const quests = (await t.api('GET', '/quests', { token: tok })).body;
    const q = quests[0];
    assert.equal(q.title, q.name);
    assert.equal(q.target_value, q.condition_value);
    assert.deepEqual(q.user_progress, { current_value: q.progress, completed: q.completed });
  });

  it('quest progress and rewards follow chat messages', async () => {
    const id = makeUser(t, 'Xaver', 'ionia');
    const tok = t.token(id);
    for (let i = 0; i < 5; i++) await t.api('POST', '/chat/ionia', { token: tok, body: { content: `Nachricht ${i}` } });
    const q = (await t.api('GET', '/quests', { token: tok })).body.find((x: { name: string }) => x.name === 'Stimme der Fraktion');
    assert.equal(q.progress, 5);
    assert.equal(q.completed, true);
    const hist = (await t.api('GET', '/users/me', { token: tok })).body.points_history;
    assert.ok(hist.some((h: { source: string; amount: number }) => h.source === 'quest_reward' && h.amount >= 15));
  });

  it('feedback is stored and validated', async () => {
    const tok = t.token(DEMO_PLAYER_ID);
    const ok = await t.api('POST', '/feedback', { token: tok, body: { category: 'idee', message: ' Mehr Karten ', app_version: '0.2.88' } });
    assert.equal(ok.status, 201);
    assert.equal((await t.api('POST', '/feedback', { token: tok, body: { category: 'spam', message: 'x' } })).status, 400);
    assert.equal((await t.api('POST', '/feedback', { token: tok, body: { category: 'bug', message: '   ' } })).status, 400);
    const row = t.srv.ctx.db.prepare('SELECT message, app_version FROM feedback ORDER BY id DESC LIMIT 1').get();
    assert.deepEqual(row, { message: 'Mehr Karten', app_version: '0.2.88' });
  });
});

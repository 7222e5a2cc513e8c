import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import { DEMO_PLAYER_ID, startTestServer, type TestServer } from './helpers.ts';

let t: TestServer;
before(async () => {
  t = await startTestServer();
});
after(() => t.close());

describe('desktop sign-in', () => {
  it('serves a German page with demo players and completes the poll exactly once', async () => {
    const sid = randomUUID();
    assert.equal((await t.api('GET', `/auth/desktop-poll/${sid}`)).status, 404, 'unknown session before the page was opened');
    const page = await fetch(`${t.base}/auth/login?app=desktop&session_id=${sid}`);
    assert.equal(page.status, 200);
    const html = await page.text();
    assert.match(page.headers.get('content-type') ?? '', /text\/html/);
    assert.match(html, /lang="de"/);
    assert.match(html, /Demo-Spieler/);
    assert.match(html, /Talmo/);
    assert.match(html, /Icon-Nachweis/);
    assert.equal((await t.api('GET', `/auth/desktop-poll/${sid}`)).status, 202);

    const form = new URLSearchParams({ session_id: sid, discord_id: DEMO_PLAYER_ID });
    const chosen = await fetch(`${t.base}/auth/login`, { method: 'POST', body: form, headers: { 'content-type': 'application/x-www-form-urlencoded' } });
    assert.equal(chosen.status, 200);
    const done = await chosen.text();
    const link = /href="(korvane-fraktionen:\/\/auth\?app_token=[^"]+)"/.exec(done);
    assert.ok(link, 'page offers the deep link with app_token');
    const linkToken = decodeURIComponent(new URL(link[1].replace(/&amp;/g, '&')).searchParams.get('app_token')!);

    const poll = await t.api('GET', `/auth/desktop-poll/${sid}`);
    assert.equal(poll.status, 200);
    assert.equal(typeof poll.body.token, 'string');
    assert.equal(poll.body.token, linkToken);
    assert.ok(Buffer.from(poll.body.token, 'base64url').length >= 32, 'at least 256 random bits');
    assert.equal((await t.api('GET', `/auth/desktop-poll/${sid}`)).status, 404, 'the token is handed out only once');

    const me = await t.api('GET', '/auth/me', { token: poll.body.token });
    assert.equal(me.status, 200);
    assert.deepEqual(Object.keys(me.body).slice(0, 5), ['discord_id', 'username', 'avatar', 'faction_slug', 'riot_summoner_name']);
    assert.equal(me.body.discord_id, DEMO_PLAYER_ID);
    assert.equal(me.body.faction_slug, 'freljord');
  });

  it('creates a new player from the page', async () => {
    const sid = randomUUID();
    await fetch(`${t.base}/auth/login?app=desktop&session_id=${sid}`);
    const res = await fetch(`${t.base}/auth/login`, {
      method: 'POST',
      body: new URLSearchParams({ session_id: sid, username: 'Neuling' }),
      headers: { 'content-type': 'application/x-www-form-urlencoded' },
    });
    assert.equal(res.status, 200);
    const token = (await t.api('GET', `/auth/desktop-poll/${sid}`)).body.token;
    const me = (await t.api('GET', '/auth/me', { token })).body;
    assert.equal(me.username, 'Neuling');
    assert.equal(me.faction_slug, null);
    assert.equal(me.riot_summoner_name, null);
  });

  it('rejects a malformed session id', async () => {
    const res = await t.api('GET', '/auth/login?app=desktop&session_id=not-a-uuid');
    assert.equal(res.status, 400);
    assert.equal((await t.api('GET', '/auth/desktop-poll/../../etc')).status, 404);
  });
});

describe('tokens', () => {
  it('answers 401 with a German error without a valid token', async () => {
    for (const token of [undefined, '', 'falsch', 'x'.repeat(600)]) {
      const res = await t.api('GET', '/auth/me', { token });
      assert.equal(res.status, 401);
      assert.match(res.body.error, /angemeldet/);
    }
  });

  it('stores only the hash of a token', async () => {
    const token = t.token(DEMO_PLAYER_ID);
    const rows = t.srv.ctx.db.prepare('SELECT token_hash FROM sessions').all() as { token_hash: string }[];
    assert.ok(rows.length > 0);
    assert.ok(rows.every((r) => r.token_hash !== token && /^[0-9a-f]{64}$/.test(r.token_hash)));
  });

  it('accepts the session cookie and revokes on logout', async () => {
    const token = t.token(DEMO_PLAYER_ID);
    const viaCookie = await t.api('GET', '/auth/me', { headers: { cookie: `korvane_session=${token}` } });
    assert.equal(viaCookie.status, 200);
    assert.equal((await t.api('POST', '/auth/logout', { token })).status, 200);
    assert.equal((await t.api('GET', '/auth/me', { token })).status, 401);
    assert.equal((await t.api('GET', '/auth/me', { headers: { cookie: `korvane_session=${token}` } })).status, 401);
  });
});

describe('origin conventions', () => {
  it('allows exactly the app and dev origins with credentials', async () => {
    for (const origin of ['app://localhost', 'http://localhost:1420']) {
      const pre = await fetch(`${t.base}/chat/freljord`, {
        method: 'OPTIONS',
        headers: { origin, 'access-control-request-method': 'POST', 'access-control-request-headers': 'content-type,x-app-token' },
      });
      assert.equal(pre.status, 204);
      assert.equal(pre.headers.get('access-control-allow-origin'), origin);
      assert.equal(pre.headers.get('access-control-allow-credentials'), 'true');
      assert.match(pre.headers.get('access-control-allow-headers') ?? '', /X-App-Token/i);
    }
    const evil = await fetch(`${t.base}/health`, { headers: { origin: 'https://evil.example' } });
    assert.equal(evil.headers.get('access-control-allow-origin'), null);
    const evilPre = await fetch(`${t.base}/auth/me`, { method: 'OPTIONS', headers: { origin: 'https://evil.example', 'access-control-request-method': 'GET' } });
    assert.equal(evilPre.headers.get('access-control-allow-origin'), null);
  });

  it('health, update feed, unknown paths, bad bodies', async () => {
    assert.equal((await t.api('GET', '/health')).status, 200);
    const upd = await fetch(`${t.srv.origin}/app/update/windows/x86_64/0.2.88`);
    assert.equal(upd.status, 204);
    const unknown = await t.api('GET', '/gibt-es-nicht');
    assert.equal(unknown.status, 404);
    assert.equal(typeof unknown.body.error, 'string');
    const token = t.token(DEMO_PLAYER_ID);
    const bad = await t.api('POST', '/chat/freljord', { token, raw: '{kaputt', headers: { 'content-type': 'application/json' } });
    assert.equal(bad.status, 400);
    assert.match(bad.body.error, /JSON/);
    const huge = await t.api('POST', '/feedback', { token, body: { category: 'bug', message: 'x'.repeat(70_000) } });
    assert.equal(huge.status, 413);
    assert.match(huge.body.error, /zu groß/);
    const missing = await t.api('POST', '/chat/freljord', { token, body: {} });
    assert.equal(missing.status, 400);
    assert.match(missing.body.error, /content/);
  });
});

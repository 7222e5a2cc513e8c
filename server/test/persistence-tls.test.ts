import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { connect as connectH2 } from 'node:http2';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { io } from 'socket.io-client';
import { tlsFiles } from '../src/tls.ts';
import { DEMO_PLAYER_ID, startTestServer } from './helpers.ts';

const dirs: string[] = [];
after(() => dirs.forEach((d) => rmSync(d, { recursive: true, force: true })));

function get(url: string, ca: Buffer, headers: Record<string, string> = {}): Promise<{ status: number; type: string; body: Buffer }> {
  return new Promise((resolve, reject) => {
    const req = request(url, { ca, headers }, (res) => {
      const chunks: Buffer[] = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode ?? 0, type: String(res.headers['content-type'] ?? ''), body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    req.end();
  });
}

/** Several requests over one HTTP/2 connection; resolves with each answer's status and the session's protocol. */
function getAllH2(origin: string, paths: string[], ca: Buffer): Promise<{ protocol: string | undefined; statuses: number[] }> {
  return new Promise((resolve, reject) => {
    const session = connectH2(origin, { ca });
    session.on('error', reject);
    Promise.all(
      paths.map(
        (path) =>
          new Promise<number>((ok, fail) => {
            const req = session.request({ ':path': path });
            let status = 0;
            req.on('response', (h) => (status = Number(h[':status'])));
            req.on('error', fail);
            req.resume();
            req.on('end', () => ok(status));
          }),
      ),
    ).then((statuses) => {
      resolve({ protocol: session.alpnProtocol, statuses });
      session.close();
    }, reject);
  });
}

describe('persistence', () => {
  it('a restart keeps messages, teams and sessions', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'korvane-persist-'));
    dirs.push(dir);
    let t = await startTestServer({}, dir);
    const token = t.token(DEMO_PLAYER_ID);
    const msg = (await t.api('POST', '/chat/freljord', { token, body: { content: 'Bleibt das?' } })).body;
    await t.api('PATCH', '/users/me/bio', { token, body: { bio: 'Gespeichert' } });
    const teamsBefore = (await t.api('GET', '/teams', { token })).body.length;
    await t.close(true);

    t = await startTestServer({}, dir);
    const chat = (await t.api('GET', '/chat/freljord', { token })).body;
    assert.ok(chat.some((m: { _id: string; content: string }) => m._id === msg._id && m.content === 'Bleibt das?'));
    assert.equal((await t.api('GET', '/users/me', { token })).body.bio, 'Gespeichert');
    assert.equal((await t.api('GET', '/teams', { token })).body.length, teamsBefore, 'the world is not seeded twice');
    await t.close(true);
  });
});

describe('TLS and stand-ins', () => {
  it('serves HTTPS with the generated CA, realtime over wss, and the outside-service stand-ins', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'korvane-tls-'));
    dirs.push(dir);
    const t = await startTestServer({ tls: true, standIns: true }, dir);
    try {
      const f = tlsFiles(join(dir, 'tls'));
      assert.equal(statSync(f.dir).mode & 0o777, 0o700);
      assert.equal(statSync(f.key).mode & 0o777, 0o600);
      assert.equal(statSync(f.caKey).mode & 0o777, 0o600);
      const ca = readFileSync(f.ca);
      assert.match(t.srv.origin, /^https:\/\/localhost:\d+$/);
      const health = await get(`${t.srv.origin}/api/health`, ca);
      assert.equal(health.status, 200);
      const ip = await get(`https://127.0.0.1:${t.srv.port}/api/health`, ca);
      assert.equal(ip.status, 200, 'the certificate also names 127.0.0.1');

      const token = t.token(DEMO_PLAYER_ID);
      const s = io(t.srv.origin, { auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true, ca } as any);
      const init = await new Promise<unknown[]>((resolve, reject) => {
        s.once('presence:init', resolve);
        s.once('connect_error', reject);
      });
      assert.ok(Array.isArray(init));
      s.close();

      const o = t.srv.standIns!.origins;
      const png = [0x89, 0x50, 0x4e, 0x47];
      for (const url of [
        `${o.discord}/avatars/${DEMO_PLAYER_ID}/abc123.png?size=64`,
        `${o.discord}/embed/avatars/0.png`,
        `${o.ddragon}/cdn/14.24.1/img/champion/Ahri.png`,
        `${o.cdragon}/latest/game/assets/challenges/config/00_crystals/challengecrystal_borderversion_gold.png`,
        `${o.cdragon}/latest/plugins/rcp-fe-lol-clash/global/default/assets/images/hub/trophies/trophy_16.png`,
        `${o.cdragon}/latest/plugins/rcp-be-lol-game-data/global/default/assets/clash/roster-logos/61/thumb-3.png`,
        `${o.champions}/latest/champion/Jinx/square`,
      ]) {
        const r = await get(url, ca);
        assert.equal(r.status, 200, url);
        assert.equal(r.type, 'image/png');
        assert.deepEqual([...r.body.subarray(0, 4)], png, url);
      }
      const pins = await get(`${o.map}/loc/pins-en_us.json`, ca);
      const doc = JSON.parse(pins.body.toString());
      const kept = doc.filter((p: { label: string; iconType: string }) => p.label && ['city', 'dot', 'starCircle', 'capital'].includes(p.iconType));
      assert.ok(kept.length >= 14);
      assert.ok(kept.every((p: { position: { x: number; y: number } }) => Math.abs(p.position.x) <= 1024 && Math.abs(p.position.y) <= 1024));
      for (const name of ['sfx-ui-click-region-01.mp3', 'sfx-trans-zoom-toplevel-01.mp3']) {
        const snd = await get(`${o.map}/assets/audio/${name}`, ca);
        assert.equal(snd.status, 200);
        assert.ok(snd.body.length > 500);
      }
      // A page full of avatars and API calls shares one HTTP/2 connection per host.
      assert.deepEqual(await getAllH2(o.discord, ['/embed/avatars/0.png', `/avatars/${DEMO_PLAYER_ID}/abc123.png?size=64`, '/nope'], ca), {
        protocol: 'h2',
        statuses: [200, 200, 404],
      });
      assert.deepEqual(await getAllH2(t.srv.origin, ['/api/health', '/api/users/me'], ca), { protocol: 'h2', statuses: [200, 401] });
      const stats = await get(`${o.stats}/de/lol/summoners/euw/Name%20With%20Space-EUW`, ca);
      assert.match(stats.body.toString(), /Name With Space/);
      assert.equal((await get(`${o.discord}/avatars/../../etc/passwd`, ca)).status, 404);
    } finally {
      await t.close(true);
    }
  });
});

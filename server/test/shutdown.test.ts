import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { connect as connectH2 } from 'node:http2';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { io } from 'socket.io-client';
import { openDatabase } from '../src/db/index.ts';
import { issueToken } from '../src/lib/auth.ts';
import { tlsFiles } from '../src/tls.ts';
import { DEMO_PLAYER_ID } from './helpers.ts';
import { portIsFree, spawnServer } from './server-process.ts';

const dirs: string[] = [];
after(() => dirs.forEach((d) => rmSync(d, { recursive: true, force: true })));

describe('stopping the server', () => {
  for (const signal of ['SIGTERM', 'SIGINT'] as const) {
    it(`${signal} ends it within 2 s while an HTTP/2 session and a socket stay open`, async (t) => {
      const root = mkdtempSync(join(tmpdir(), 'korvane-stop-'));
      dirs.push(root);
      const p = spawnServer(root, { KORVANE_TLS: '1' });
      try {
        const origin = await p.ready;
        const port = Number(new URL(origin).port);
        const ca = readFileSync(tlsFiles(join(root, 'tls')).ca);
        const db = openDatabase(join(root, 'data'));
        const token = issueToken(db, DEMO_PLAYER_ID);
        db.close();

        // A browser keeps its HTTP/2 session open between requests, and its socket for as long as the page lives.
        const session = connectH2(origin, { ca });
        session.on('error', () => {});
        const status = await new Promise<number>((resolve, reject) => {
          const req = session.request({ ':path': '/api/health' });
          req.on('response', (h) => resolve(Number(h[':status'])));
          req.on('error', reject);
          req.resume();
        });
        assert.equal(status, 200);
        // …and one request still running: its body never ends, so only the force-close ends it.
        const stuck = session.request({ ':method': 'POST', ':path': '/api/feedback', 'content-type': 'application/json', 'x-app-token': token });
        stuck.on('error', () => {});
        stuck.write('{"message": "kommt nie an');
        const socket = io(origin, { auth: { token }, transports: ['websocket'], reconnection: false, forceNew: true, ca } as any);
        await new Promise<void>((resolve, reject) => {
          socket.once('presence:init', () => resolve());
          socket.once('connect_error', reject);
        });

        const sent = Date.now();
        p.child.kill(signal);
        const code = await Promise.race([p.exited, new Promise((r) => setTimeout(() => r('still running'), 2000))]);
        const took = Date.now() - sent;
        t.diagnostic(`gone ${took} ms after ${signal}`);
        socket.close();
        session.destroy();
        assert.equal(code, 0, `exit after ${signal} (${took} ms)`);
        assert.ok(await portIsFree(port), 'the port is free again');
        assert.match(p.stdout(), new RegExp(`${signal} – Server wird beendet`));
      } finally {
        p.kill();
      }
    });
  }
});

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import Database from 'better-sqlite3';
import { gunzipSync, gzipSync } from 'node:zlib';
import Fastify, { type FastifyInstance } from 'fastify';
import { acceptsGzip, SharedAnswers } from '../src/lib/shared-answers.ts';

describe('an answer computed aside', () => {
  const db = new Database(':memory:');
  db.exec('CREATE TABLE t (n INTEGER)');
  const answers = new SharedAnswers(db);
  let computed = 0;
  let failNext = false;
  let release: (() => void) | null = null;
  // The computation reads the table when it runs, as the reader aside does, and can be held.
  const compute = async () => {
    computed++;
    if (release === null) await new Promise<void>((r) => (release = r));
    if (failNext) throw new Error('Lesefehler');
    const json = JSON.stringify((db.prepare('SELECT COUNT(*) AS n FROM t').get() as { n: number }).n);
    return { json, gzip: gzipSync(json) };
  };
  let app: FastifyInstance;
  before(async () => {
    app = Fastify();
    app.get('/x', (_req, reply) => answers.sendAside(reply, 'x', compute));
    await app.ready();
  });
  after(() => app.close());
  const get = async () => {
    const r = await app.inject({ url: '/x' });
    return { status: r.statusCode, body: r.body };
  };

  it('waits for the first computation, shares it, serves the kept answer while a newer one is computed, and survives a failure', async () => {
    const first = [get(), get()];
    await new Promise((r) => setTimeout(r, 20));
    assert.equal(computed, 1, 'one computation for both requests');
    release!();
    assert.deepEqual(await Promise.all(first), [
      { status: 200, body: '0' },
      { status: 200, body: '0' },
    ]);
    assert.deepEqual(await get(), { status: 200, body: '0' }, 'nothing changed: kept');
    assert.equal(computed, 1);

    db.prepare('INSERT INTO t VALUES (1)').run();
    assert.deepEqual(await get(), { status: 200, body: '0' }, 'stale but young: the kept answer, at once');
    await new Promise((r) => setTimeout(r, 20));
    assert.equal(computed, 2, 'and a newer one is computed');
    assert.deepEqual(await get(), { status: 200, body: '1' });

    failNext = true;
    db.prepare('INSERT INTO t VALUES (2)').run();
    assert.deepEqual(await get(), { status: 200, body: '1' }, 'a failed computation in the background costs nothing');
    await new Promise((r) => setTimeout(r, 20));
    failNext = false;
    assert.deepEqual(await get(), { status: 200, body: '1' }, 'the next request tries again');
    await new Promise((r) => setTimeout(r, 20));
    assert.deepEqual(await get(), { status: 200, body: '2' });
    assert.equal(computed, 4);

    const zipped = await app.inject({ url: '/x', headers: { 'accept-encoding': 'br, gzip;q=0.8' } });
    assert.equal(zipped.headers['content-encoding'], 'gzip');
    assert.equal(gunzipSync(zipped.rawPayload).toString(), '2', 'the same answer, gzipped once');
    assert.equal(computed, 4);
  });

  it('renews an aside answer in the background as it ages, so steady requests never wait; one left alone past its age is waited for', async () => {
    let clock = 1_000_000;
    const aged = new SharedAnswers(db, () => clock);
    let runs = 0;
    let hold: (() => void) | null = null;
    const slow = async () => {
      runs++;
      await new Promise<void>((r) => (hold = r));
      return { json: String(runs), gzip: gzipSync(String(runs)) };
    };
    const local = Fastify();
    local.get('/y', (_req, reply) => aged.sendAside(reply, 'y', slow));
    await local.ready();
    const body = async () => (await local.inject({ url: '/y' })).body;
    const waiting = body();
    await new Promise((r) => setTimeout(r, 10));
    hold!();
    assert.equal(await waiting, '1');

    clock += 1000;
    assert.equal(await body(), '1', 'young: kept, nothing computed');
    assert.equal(runs, 1);
    clock += 2000;
    assert.equal(await body(), '1', 'past half its age: still answered at once');
    assert.equal(runs, 2, 'while a newer one is computed');
    hold!();
    await new Promise((r) => setTimeout(r, 10));
    clock += 4000; // 7 s after the first, 4 s after the renewed one
    assert.equal(await body(), '2', 'the renewed answer, at once');

    clock += 10_000;
    let answered = false;
    const late = body().then((b) => ((answered = true), b));
    await new Promise((r) => setTimeout(r, 10));
    assert.equal(answered, false, 'too old to send: the request waits');
    hold!();
    assert.equal(await late, '3');
    await local.close();
  });

  it('reads whether a client takes gzip', () => {
    const cases: [string | undefined, boolean][] = [
      ['gzip, deflate, br', true],
      ['GZIP', true],
      ['br;q=1, gzip;q=0.5', true],
      ['gzip;q=0', false],
      ['gzip; q=0.0', false],
      ['x-gzip, deflate', false],
      ['identity', false],
      [undefined, false],
    ];
    for (const [header, want] of cases) assert.equal(acceptsGzip(header), want, String(header));
  });
});

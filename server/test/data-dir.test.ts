import assert from 'node:assert/strict';
import { execFile, spawnSync } from 'node:child_process';
import { closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, describe, it } from 'node:test';
import { promisify } from 'node:util';
import { getMeta, openDatabase, setMeta } from '../src/db/index.ts';
import { LOCK_FILE } from '../src/db/lock.ts';
import { seedWorld } from '../src/world/seed.ts';
import { DEMO_PLAYER_ID, startTestServer } from './helpers.ts';
import { spawnServer } from './server-process.ts';

const SERVER_DIR = resolve(import.meta.dirname, '..');
const dirs: string[] = [];
after(() => dirs.forEach((d) => rmSync(d, { recursive: true, force: true })));
const tempRoot = () => {
  const d = mkdtempSync(join(tmpdir(), 'korvane-datadir-'));
  dirs.push(d);
  return d;
};

function reset(dataDir: string) {
  return promisify(execFile)(process.execPath, ['--import', 'tsx', 'src/cli/reset.ts'], {
    cwd: SERVER_DIR,
    env: { ...process.env, KORVANE_DATA_DIR: dataDir },
  }).then(
    (r) => ({ code: 0, stderr: r.stderr }),
    (e) => ({ code: e.code as number, stderr: String(e.stderr) }),
  );
}

/** Ends within `ms` or is killed; resolves with the exit code or 'running'. */
async function endsWithin(p: ReturnType<typeof spawnServer>, ms: number) {
  const code = await Promise.race([p.exited, new Promise<string>((r) => setTimeout(() => r('running'), ms))]);
  p.kill();
  return code;
}

describe('one data directory, one server', () => {
  it('a second start and a reset refuse before they change anything of the running server', async () => {
    const root = tempRoot();
    const t = await startTestServer({}, root);
    try {
      const db = t.srv.ctx.db;
      const token = t.token(DEMO_PLAYER_ID);
      const msg = (await t.api('POST', '/chat/freljord', { token, body: { content: 'Ich laufe schon' } })).body;
      // As if this server had been running for an hour: a new start would move the seeded world by that hour.
      const anchor = new Date(Date.now() - 3600_000).toISOString();
      setMeta(db, 'world_anchor', anchor);
      const deadline = () => (db.prepare('SELECT expires_at FROM invasion_proposals WHERE seed = 1').get() as { expires_at: string }).expires_at;
      const before = deadline();
      const lockFile = join(root, 'data', LOCK_FILE);

      // The same port as the running server, as a second `npm start` would use.
      const second = spawnServer(root, { KORVANE_PORT: String(t.srv.port) });
      assert.equal(await endsWithin(second, 10_000), 1);
      const lines = second.stderr().trim().split('\n');
      assert.equal(lines.length, 1, second.stderr());
      assert.match(lines[0], new RegExp(`läuft noch ein Entwicklungs-Server \\(PID ${process.pid}\\)`));
      assert.equal(getMeta(db, 'world_anchor'), anchor, 'the world was not anchored again');
      assert.equal(deadline(), before, 'no seeded deadline moved');
      assert.equal(readFileSync(lockFile, 'utf8'), String(process.pid), 'the lock still names the running server');

      const r = await reset(join(root, 'data'));
      assert.equal(r.code, 1);
      assert.match(r.stderr, /läuft noch/);
      const chat = (await t.api('GET', '/chat/freljord', { token })).body as { _id: string }[];
      assert.ok(
        chat.some((m) => m._id === msg._id),
        "the running server's database is still there",
      );
    } finally {
      await t.close(true);
    }
    assert.ok(!existsSync(join(root, 'data', LOCK_FILE)), 'a stop releases the directory');
    assert.equal((await reset(join(root, 'data'))).code, 0, 'afterwards the reset works');
  });

  it('takes over a lock that no live server holds', async () => {
    const dead = spawnSync(process.execPath, ['-e', 'process.stdout.write(String(process.pid))']).stdout.toString();
    // A pid that a program other than a server uses now (after a reboot, say).
    const other = spawnSync('sh', ['-c', 'sleep 5 & echo $!']).stdout.toString().trim();
    for (const [what, content] of [
      ['a process that ended', dead],
      ['a reused pid', other],
      ['unreadable content', 'kaputt'],
      ['an empty file', ''],
    ]) {
      const root = tempRoot();
      mkdirSync(join(root, 'data'), { recursive: true });
      writeFileSync(join(root, 'data', LOCK_FILE), content);
      const t = await startTestServer({}, root);
      assert.equal(readFileSync(join(root, 'data', LOCK_FILE), 'utf8'), String(process.pid), what);
      await t.close(true);
    }
    spawnSync('kill', [other]);
  });
});

describe('a database that cannot be used at start', () => {
  it('a data directory that cannot be made is named in one line', async () => {
    const root = tempRoot();
    writeFileSync(join(root, 'data'), 'eine Datei, kein Verzeichnis');
    await assert.rejects(startTestServer({}, root), (e: Error) => {
      assert.equal(e.name, 'StartupError');
      assert.match(e.message, new RegExp(`Datenverzeichnis ${join(root, 'data')} lässt sich nicht anlegen`));
      return true;
    });
  });

  /** Builds a seeded database file, then damages it with `harm`. */
  const cases: [string, (dataDir: string, file: string) => void][] = [
    ['a file that is no database', (_d, file) => writeFileSync(file, 'Das ist keine Datenbank, sondern ein Text, der lang genug ist.'.repeat(200))],
    ['a directory in place of the file', (_d, file) => mkdirSync(file)],
    [
      'damaged pages behind a sound header',
      (dataDir, file) => {
        const db = openDatabase(dataDir);
        seedWorld(db, 'korvane-1');
        db.pragma('wal_checkpoint(TRUNCATE)');
        db.close();
        const fd = openSync(file, 'r+');
        writeSync(fd, Buffer.alloc(64 * 1024, 0x5a), 0, 64 * 1024, 16 * 4096);
        closeSync(fd);
      },
    ],
  ];
  for (const [what, harm] of cases) {
    it(`${what}: one line that names the file and the reset`, async () => {
      const root = tempRoot();
      const dataDir = join(root, 'data');
      mkdirSync(dataDir, { recursive: true });
      const file = join(dataDir, 'korvane.sqlite3');
      harm(dataDir, file);
      const p = spawnServer(root);
      assert.equal(await endsWithin(p, 10_000), 1);
      const lines = p.stderr().trim().split('\n');
      assert.equal(lines.length, 1, p.stderr());
      assert.ok(lines[0].includes(file), lines[0]);
      assert.ok(lines[0].includes('`npm --prefix server run reset`'), lines[0]);
      assert.ok(!existsSync(join(dataDir, LOCK_FILE)), 'the failed start leaves no lock behind');
    });
  }

  it('the reset that the line names makes the server start again', async () => {
    const root = tempRoot();
    mkdirSync(join(root, 'data'), { recursive: true });
    writeFileSync(join(root, 'data', 'korvane.sqlite3'), 'kaputt'.repeat(1000));
    assert.equal((await reset(join(root, 'data'))).code, 0);
    const t = await startTestServer({}, root);
    assert.equal((await t.api('GET', '/health')).status, 200);
    await t.close(true);
  });
});

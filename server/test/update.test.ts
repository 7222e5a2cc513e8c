import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { compareSemver, parseSemver } from '../src/update/rules.ts';
import { startTestServer, type TestServer } from './helpers.ts';

delete process.env.KORVANE_RELEASES_DIR; // the default folder inside the test's data directory

const root = join(import.meta.dirname, '..', '..');

describe('update feed', () => {
  let t: TestServer;
  let releases: string;
  const artifact = Buffer.from(Array.from({ length: 70_000 }, (_, i) => (i * 31) % 256));
  const feed = (target: string, arch: string, current: string) => fetch(`${t.srv.origin}/app/update/${target}/${arch}/${current}`);
  const publish = (manifest: unknown) => writeFileSync(join(releases, 'latest.json'), typeof manifest === 'string' ? manifest : JSON.stringify(manifest));

  before(async () => {
    t = await startTestServer();
    releases = join(t.srv.ctx.config.dataDir, 'releases');
  });
  after(() => t.close());

  it('answers 204 while no release is published', async () => {
    const res = await feed('linux', 'x86_64', '0.4.0');
    assert.equal(res.status, 204);
    assert.equal(await res.text(), '');
  });

  it('offers a newer release of the caller’s platform with absolute download addresses', async () => {
    mkdirSync(releases, { recursive: true });
    writeFileSync(join(releases, 'korvane-fraktionen-app-0.4.1'), artifact);
    publish({
      version: '0.4.1',
      notes: 'Neu',
      pub_date: '2025-06-01T12:00:00Z',
      platforms: {
        'linux-x86_64': { url: 'korvane-fraktionen-app-0.4.1', signature: 'U0lH' },
        'linux-x86_64-bin': { url: 'https://cdn.example/app', signature: 'QklO' },
        'windows-x86_64': { url: 'setup.exe', signature: 'V0lO' },
      },
    });
    const res = await feed('linux', 'x86_64', '0.4.0');
    assert.equal(res.status, 200);
    assert.deepEqual(await res.json(), {
      version: '0.4.1',
      notes: 'Neu',
      pub_date: '2025-06-01T12:00:00Z',
      platforms: {
        'linux-x86_64': { url: `${t.srv.origin}/app/releases/korvane-fraktionen-app-0.4.1`, signature: 'U0lH' },
        'linux-x86_64-bin': { url: 'https://cdn.example/app', signature: 'QklO' },
      },
    });
  });

  it('compares versions in semantic-version order', async () => {
    const cases: [string, number][] = [
      ['0.4.0', 200],
      ['0.4.1-rc.1', 200],
      ['0.3.99', 200],
      ['0.4.1', 204],
      ['0.4.1+build.2', 204],
      ['0.4.2', 204],
      ['0.10.0', 204],
      ['1.0.0', 204],
    ];
    for (const [current, status] of cases) assert.equal((await feed('linux', 'x86_64', current)).status, status, current);
    assert.equal((await feed('darwin', 'aarch64', '0.4.0')).status, 204, 'nothing for another platform');
    const bad = await feed('linux', 'x86_64', 'latest');
    assert.equal(bad.status, 400);
    assert.equal((await bad.json()).error, 'Ungültige Versionsangabe.');
  });

  it('serves the artifact with and without a length, and nothing outside the folder', async () => {
    const full = await fetch(`${t.srv.origin}/app/releases/korvane-fraktionen-app-0.4.1`);
    assert.equal(full.status, 200);
    assert.equal(full.headers.get('content-length'), String(artifact.length));
    assert.deepEqual(Buffer.from(await full.arrayBuffer()), artifact);

    const streamed = await fetch(`${t.srv.origin}/app/releases/korvane-fraktionen-app-0.4.1?stream=1`);
    assert.equal(streamed.status, 200);
    assert.equal(streamed.headers.get('content-length'), null);
    assert.deepEqual(Buffer.from(await streamed.arrayBuffer()), artifact);

    writeFileSync(join(t.srv.ctx.config.dataDir, 'secret.txt'), 'geheim');
    for (const path of ['..%2Fsecret.txt', '%2E%2E', '.hidden', 'latest.json', 'missing-file', '..']) {
      const res = await fetch(`${t.srv.origin}/app/releases/${path}`);
      assert.equal(res.status, 404, path);
      assert.doesNotMatch(await res.text(), /geheim/);
    }
  });

  it('reports a broken manifest as a server error', async () => {
    for (const broken of [
      '{not json',
      JSON.stringify({ version: '0.5.0' }),
      JSON.stringify({ version: '0.5.0', platforms: { 'linux-x86_64': { url: 'x' } } }),
    ]) {
      publish(broken);
      const res = await feed('linux', 'x86_64', '0.4.0');
      assert.equal(res.status, 500, broken);
      assert.equal((await res.json()).error, 'Die Release-Beschreibung latest.json ist ungültig.');
    }
    rmSync(join(releases, 'latest.json'));
  });
});

describe('semantic versions', () => {
  it('orders the precedence chain and ignores build metadata', () => {
    const chain = [
      '1.0.0-alpha',
      '1.0.0-alpha.1',
      '1.0.0-alpha.beta',
      '1.0.0-beta',
      '1.0.0-beta.2',
      '1.0.0-beta.11',
      '1.0.0-rc.1',
      '1.0.0',
      '1.0.1',
      '1.10.0',
      '2.0.0',
    ];
    for (let i = 0; i + 1 < chain.length; i++) {
      assert.ok(compareSemver(parseSemver(chain[i])!, parseSemver(chain[i + 1])!) < 0, `${chain[i]} < ${chain[i + 1]}`);
      assert.ok(compareSemver(parseSemver(chain[i + 1])!, parseSemver(chain[i])!) > 0, `${chain[i + 1]} > ${chain[i]}`);
    }
    assert.equal(compareSemver(parseSemver('1.0.0+a')!, parseSemver('1.0.0')!), 0);
    for (const bad of ['1.0', '01.0.0', '1.0.0-', '1.0.0-01', 'v1.0.0', '1.0.0 ']) assert.equal(parseSemver(bad), null, bad);
  });
});

describe('scripts/release-artifact', () => {
  it('publishes a signed artifact that the feed offers and minisign verifies', async () => {
    const home = mkdtempSync(join(tmpdir(), 'korvane-release-'));
    const t = await startTestServer();
    try {
      const exe = join(home, 'korvane-fraktionen-app');
      // The script reads the processor from the ELF header: a 64-bit little-endian x86-64
      // executable's header (type 2 at byte 16, machine 62 at byte 18), then stand-in bytes.
      const header = Buffer.alloc(64);
      header.set([0x7f, 0x45, 0x4c, 0x46, 2, 1, 1]);
      header.writeUInt16LE(2, 16);
      header.writeUInt16LE(62, 18);
      writeFileSync(exe, Buffer.concat([header, Buffer.from('stand-in of version 0.4.7\n'), Buffer.alloc(5000, 7)]));
      const env = { ...process.env, XDG_DATA_HOME: join(home, 'xdg') };
      const releases = join(t.srv.ctx.config.dataDir, 'releases');
      execFileSync(join(root, 'scripts', 'release-artifact'), ['--version', '0.4.7', '--releases-dir', releases, exe], { env, stdio: 'pipe' });

      const res = await fetch(`${t.srv.origin}/app/update/linux/x86_64/0.4.0`);
      assert.equal(res.status, 200);
      const body = await res.json();
      assert.equal(body.version, '0.4.7');
      assert.match(body.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
      const entry = body.platforms['linux-x86_64'];
      const download = Buffer.from(await (await fetch(entry.url)).arrayBuffer());
      assert.deepEqual(download, readFileSync(exe));

      // The signature is the Base64 of the whole .minisig file, made with the development key.
      const check = join(home, 'check');
      mkdirSync(check);
      writeFileSync(join(check, 'artifact'), download);
      writeFileSync(join(check, 'artifact.minisig'), Buffer.from(entry.signature, 'base64'));
      const pub = join(home, 'xdg', 'korvane-dev', 'update-keys', 'minisign.pub');
      const out = execFileSync('minisign', ['-V', '-p', pub, '-m', join(check, 'artifact')], { encoding: 'utf8' });
      assert.match(out, /Signature and comment signature verified/);

      // --no-length: the feed points at the streamed form of the same file.
      execFileSync(join(root, 'scripts', 'release-artifact'), ['--version', '0.4.8', '--no-length', '--releases-dir', releases, exe], { env, stdio: 'pipe' });
      const streamed = (await (await fetch(`${t.srv.origin}/app/update/linux/x86_64/0.4.7`)).json()).platforms['linux-x86_64'].url;
      assert.match(streamed, /\/app\/releases\/korvane-fraktionen-app-0\.4\.8\?stream=1$/);
      const res2 = await fetch(streamed);
      assert.equal(res2.headers.get('content-length'), null);
      assert.deepEqual(Buffer.from(await res2.arrayBuffer()), readFileSync(exe));
    } finally {
      await t.close();
      rmSync(home, { recursive: true, force: true });
    }
  });
});

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { ensureDevCa, tlsFiles } from '../src/tls.ts';
import { startTestServer } from './helpers.ts';

const dirs: string[] = [];
after(() => dirs.forEach((d) => rmSync(d, { recursive: true, force: true })));

function health(origin: string, ca: Buffer): Promise<number> {
  return new Promise((resolve, reject) => {
    const req = request(`${origin}/api/health`, { ca }, (res) => {
      res.resume();
      resolve(res.statusCode ?? 0);
    });
    req.on('error', reject);
    req.end();
  });
}

/** A TLS directory as the first start leaves it, and the lines a later start prints. */
function prepared() {
  const root = mkdtempSync(join(tmpdir(), 'korvane-tls-renew-'));
  dirs.push(root);
  const f = tlsFiles(join(root, 'tls'));
  const first: string[] = [];
  ensureDevCa(f.dir, (l) => first.push(l));
  assert.deepEqual(first, [], 'the first start makes both without a renewal line');
  return { root, f };
}

const days = (pem: Buffer) => (Date.parse(new X509Certificate(pem).validTo) - Date.now()) / 86_400_000;

describe('development certificates at start', () => {
  it('a CA that went missing is made again together with the server certificate, and clients trusting it connect', async () => {
    const { root, f } = prepared();
    rmSync(f.ca);
    rmSync(f.caKey);
    const said: string[] = [];
    ensureDevCa(f.dir, (l) => said.push(l));
    assert.equal(said.length, 1);
    assert.match(said[0], /Entwicklungs-CA .* fehlte und wurde neu erstellt; das Server-Zertifikat wird mit ihr neu ausgestellt/);
    assert.ok(new X509Certificate(readFileSync(f.cert)).checkIssued(new X509Certificate(readFileSync(f.ca))), 'the server certificate belongs to the new CA');
    const t = await startTestServer({ tls: true }, root);
    try {
      assert.equal(await health(t.srv.origin, readFileSync(f.ca)), 200);
    } finally {
      await t.close(true);
    }
  });

  it('a server certificate close to its end, or not from this CA, is issued anew with a line; a sound one stays', () => {
    const { f } = prepared();
    const sound = statSync(f.cert).mtimeMs;
    const quiet: string[] = [];
    ensureDevCa(f.dir, (l) => quiet.push(l));
    assert.deepEqual(quiet, []);
    assert.equal(statSync(f.cert).mtimeMs, sound, 'a sound certificate is kept');

    const csr = join(f.dir, 'test.csr');
    execFileSync('openssl', ['req', '-new', '-key', f.key, '-out', csr, '-subj', '/CN=localhost'], { stdio: 'ignore' });
    execFileSync('openssl', ['x509', '-req', '-in', csr, '-CA', f.ca, '-CAkey', f.caKey, '-CAcreateserial', '-days', '3', '-out', f.cert], { stdio: 'ignore' });
    assert.ok(days(readFileSync(f.cert)) < 4);
    const ending: string[] = [];
    ensureDevCa(f.dir, (l) => ending.push(l));
    assert.equal(ending.length, 1);
    assert.match(ending[0], /Server-Zertifikat .* lief am .* ab und wurde neu ausgestellt/);
    assert.ok(days(readFileSync(f.cert)) > 800);

    // Signed by itself instead of the CA (as left by some other tool).
    execFileSync('openssl', ['x509', '-req', '-in', csr, '-key', f.key, '-days', '400', '-out', f.cert], { stdio: 'ignore' });
    const foreign: string[] = [];
    ensureDevCa(f.dir, (l) => foreign.push(l));
    assert.match(foreign[0] ?? '', /nicht von der Entwicklungs-CA ausgestellt/);
    assert.ok(new X509Certificate(readFileSync(f.cert)).checkIssued(new X509Certificate(readFileSync(f.ca))));
    assert.equal(statSync(f.key).mode & 0o777, 0o600);
  });
});

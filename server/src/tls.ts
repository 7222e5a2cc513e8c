import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createPrivateKey, X509Certificate } from 'node:crypto';

export interface TlsFiles {
  dir: string;
  ca: string;
  caKey: string;
  cert: string;
  key: string;
}

export function tlsFiles(dir: string): TlsFiles {
  return {
    dir,
    ca: join(dir, 'ca.pem'),
    caKey: join(dir, 'ca-key.pem'),
    cert: join(dir, 'server.pem'),
    key: join(dir, 'server-key.pem'),
  };
}

function openssl(args: string[], cwd: string): void {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

/** A certificate that ends within this time is made again at start (clients refuse expired ones without a word). */
const RENEW_BEFORE_MS = 30 * 24 * 3600_000;

function certificate(file: string): X509Certificate | null {
  try {
    return new X509Certificate(readFileSync(file));
  } catch {
    return null;
  }
}

const endsSoon = (c: X509Certificate) => Date.parse(c.validTo) - Date.now() < RENEW_BEFORE_MS;
const until = (c: X509Certificate) => new Date(Date.parse(c.validTo)).toLocaleDateString('de-DE');

/** Why the server certificate must be made again, or null when it is sound. */
function serverCertProblem(f: TlsFiles, ca: X509Certificate): string | null {
  const cert = certificate(f.cert);
  if (!cert) return 'war nicht lesbar';
  if (!cert.checkIssued(ca) || !cert.verify(ca.publicKey)) return 'war nicht von der Entwicklungs-CA ausgestellt';
  try {
    if (!cert.checkPrivateKey(createPrivateKey(readFileSync(f.key)))) return 'passte nicht zu seinem Schlüssel';
  } catch {
    return 'hatte keinen lesbaren Schlüssel';
  }
  if (endsSoon(cert)) return `lief am ${until(cert)} ab`;
  return null;
}

/**
 * Makes sure the development certificate authority and the loopback server certificate exist and
 * fit together (generated with the openssl CLI). A missing or ending CA, and a server certificate
 * that is unreadable, not issued by the CA, without its key or ending soon, is made again, with a
 * line through `log`. Keys are 0600, the directory 0700.
 */
export function ensureDevCa(dir: string, log: (line: string) => void = (line) => console.log(line)): TlsFiles {
  const f = tlsFiles(dir);
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  chmodSync(dir, 0o700);
  const hadServerCert = existsSync(f.cert) && existsSync(f.key);
  const oldCa = existsSync(f.caKey) ? certificate(f.ca) : null;
  const caProblem = !oldCa ? 'fehlte' : endsSoon(oldCa) ? `lief am ${until(oldCa)} ab` : null;
  if (caProblem) {
    makeCa(f);
    if (hadServerCert) {
      log(
        `TLS: Die Entwicklungs-CA ${f.ca} ${caProblem} und wurde neu erstellt; das Server-Zertifikat wird mit ihr neu ausgestellt. Clients brauchen die neue CA (KORVANE_DEV_CA).`,
      );
    }
  }
  const problem = !hadServerCert ? null : caProblem ? 'gehörte zur alten CA' : serverCertProblem(f, certificate(f.ca)!);
  if (!hadServerCert || problem) {
    makeServerCert(f);
    if (problem && !caProblem) log(`TLS: Das Server-Zertifikat ${f.cert} ${problem} und wurde neu ausgestellt.`);
  }
  for (const k of [f.caKey, f.key]) chmodSync(k, 0o600);
  return f;
}

function makeCa(f: TlsFiles): void {
  openssl(['ecparam', '-name', 'prime256v1', '-genkey', '-noout', '-out', f.caKey], f.dir);
  chmodSync(f.caKey, 0o600);
  openssl(
    [
      'req',
      '-x509',
      '-new',
      '-key',
      f.caKey,
      '-sha256',
      '-days',
      '3650',
      '-out',
      f.ca,
      '-subj',
      '/O=Korvane Dev/CN=Korvane Development CA',
      '-addext',
      'basicConstraints=critical,CA:TRUE,pathlen:0',
      '-addext',
      'keyUsage=critical,keyCertSign,cRLSign',
    ],
    f.dir,
  );
}

function makeServerCert(f: TlsFiles): void {
  const csr = join(f.dir, 'server.csr');
  const ext = join(f.dir, 'server.ext');
  openssl(['ecparam', '-name', 'prime256v1', '-genkey', '-noout', '-out', f.key], f.dir);
  chmodSync(f.key, 0o600);
  openssl(['req', '-new', '-key', f.key, '-out', csr, '-subj', '/O=Korvane Dev/CN=localhost'], f.dir);
  writeFileSync(
    ext,
    [
      'basicConstraints=critical,CA:FALSE',
      'keyUsage=critical,digitalSignature,keyEncipherment',
      'extendedKeyUsage=serverAuth',
      'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1',
      '',
    ].join('\n'),
  );
  openssl(['x509', '-req', '-in', csr, '-CA', f.ca, '-CAkey', f.caKey, '-CAcreateserial', '-out', f.cert, '-days', '825', '-sha256', '-extfile', ext], f.dir);
  for (const tmp of [csr, ext]) rmSync(tmp, { force: true });
}

export function readTls(f: TlsFiles): { key: Buffer; cert: Buffer } {
  return { key: readFileSync(f.key), cert: Buffer.concat([readFileSync(f.cert), readFileSync(f.ca)]) };
}

import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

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

/**
 * Makes sure the development certificate authority and the loopback server certificate exist
 * (generated once with the openssl CLI). Keys are 0600, the directory 0700.
 */
export function ensureDevCa(dir: string): TlsFiles {
  const f = tlsFiles(dir);
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  chmodSync(dir, 0o700);
  if (!existsSync(f.ca) || !existsSync(f.caKey)) {
    openssl(['ecparam', '-name', 'prime256v1', '-genkey', '-noout', '-out', f.caKey], dir);
    chmodSync(f.caKey, 0o600);
    openssl(
      [
        'req', '-x509', '-new', '-key', f.caKey, '-sha256', '-days', '3650', '-out', f.ca,
        '-subj', '/O=Korvane Dev/CN=Korvane Development CA',
        '-addext', 'basicConstraints=critical,CA:TRUE,pathlen:0',
        '-addext', 'keyUsage=critical,keyCertSign,cRLSign',
      ],
      dir,
    );
  }
  if (!existsSync(f.cert) || !existsSync(f.key)) {
    const csr = join(dir, 'server.csr');
    const ext = join(dir, 'server.ext');
    openssl(['ecparam', '-name', 'prime256v1', '-genkey', '-noout', '-out', f.key], dir);
    chmodSync(f.key, 0o600);
    openssl(['req', '-new', '-key', f.key, '-out', csr, '-subj', '/O=Korvane Dev/CN=localhost'], dir);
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
    openssl(['x509', '-req', '-in', csr, '-CA', f.ca, '-CAkey', f.caKey, '-CAcreateserial', '-out', f.cert, '-days', '825', '-sha256', '-extfile', ext], dir);
    for (const tmp of [csr, ext]) rmSync(tmp, { force: true });
  }
  for (const k of [f.caKey, f.key]) chmodSync(k, 0o600);
  return f;
}

export function readTls(f: TlsFiles): { key: Buffer; cert: Buffer } {
  return { key: readFileSync(f.key), cert: Buffer.concat([readFileSync(f.cert), readFileSync(f.ca)]) };
}

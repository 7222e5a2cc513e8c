// Builds a copy of the web UI pointed at a test server, starts that server on a fresh database
// (plain HTTP) and serves the UI on the dev UI origin, which the server's CORS allows.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { closeSync, createReadStream, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { MESSAGE_EVERY_MS, SERVER_ORIGIN, SERVER_PORT, UI_ORIGIN, UI_PORT } from './env';

const UI_ROOT = resolve(import.meta.dirname, '..');
const OUT = join(UI_ROOT, 'build-e2e');
const SERVER_ROOT = resolve(UI_ROOT, '../server');
// Every start of the test server appends its output here; the test script prints the end of it
// when the browser suite fails, because a server that died takes every later test with it.
export const SERVER_LOG = resolve(UI_ROOT, '../build/test-logs/e2e-server.log');

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
};

function serveUi(): Promise<Server> {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    let file = normalize(join(OUT, path));
    if (!file.startsWith(OUT) || !existsSync(file) || statSync(file).isDirectory()) file = join(OUT, 'index.html');
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(UI_PORT, '127.0.0.1', () => ok(server)));
}

export async function startServer(dataDir: string): Promise<ChildProcess> {
  mkdirSync(dirname(SERVER_LOG), { recursive: true });
  const log = openSync(SERVER_LOG, 'a');
  writeFileSync(log, `--- ${new Date().toISOString()} test server starts on ${dataDir}\n`);
  // A process group of its own: a server that a test restarted belongs to no test worker, so it
  // outlives the worker that Playwright replaces after a failed test.
  const child = spawn(process.execPath, ['--import', 'tsx', 'src/server.ts'], {
    cwd: SERVER_ROOT,
    env: {
      ...process.env,
      KORVANE_PORT: String(SERVER_PORT),
      KORVANE_TLS: '0',
      KORVANE_DATA_DIR: dataDir,
      KORVANE_SIMULATOR: '0',
      KORVANE_PROOF_DELAY_MS: '500',
      KORVANE_TEST_HOOKS: '1',
      KORVANE_MESSAGE_EVERY_MS: String(MESSAGE_EVERY_MS),
      KORVANE_APP_ORIGIN: UI_ORIGIN,
    },
    stdio: ['ignore', log, log],
    detached: true,
  });
  closeSync(log);
  child.unref();
  let exited: number | string | null = null;
  child.once('exit', (code, signal) => (exited = code ?? signal));
  writeFileSync(join(dataDir, 'server.pid'), String(child.pid));
  for (let i = 0; i < 300 && exited === null; i++) {
    try {
      if ((await fetch(`${SERVER_ORIGIN}/api/health`)).ok) return child;
    } catch {
      /* not up yet */
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  child.kill('SIGKILL');
  const tail = readFileSync(SERVER_LOG, 'utf8').split('\n').slice(-15).join('\n');
  throw new Error(`the test server did not start (${exited === null ? 'no answer after 30 s' : `it exited: ${exited}`}):\n${tail}`);
}

export default async function globalSetup() {
  const origin = (offset: number) => `http://localhost:${SERVER_PORT + offset}`;
  execFileSync(join(UI_ROOT, 'node_modules/.bin/vite'), ['build', '--logLevel', 'error'], {
    cwd: UI_ROOT,
    stdio: 'inherit',
    env: {
      ...process.env,
      KORVANE_UI_OUT: 'build-e2e',
      KORVANE_SERVER_ORIGIN: SERVER_ORIGIN,
      KORVANE_DISCORD_CDN: origin(1),
      KORVANE_DDRAGON_ORIGIN: origin(2),
      KORVANE_CDRAGON_ORIGIN: origin(3),
      KORVANE_MAP_SERVICE_ORIGIN: origin(4),
      KORVANE_STATS_SITE: origin(5),
      KORVANE_CHAMPION_ORIGIN: origin(6),
    },
  });
  const dataDir = mkdtempSync(join(tmpdir(), 'korvane-ui-e2e-'));
  process.env.KORVANE_E2E_DATA_DIR = dataDir;
  await startServer(dataDir);
  const ui = await serveUi();
  return async () => {
    killRecordedServer(dataDir);
    ui.close();
  };
}

/** The pid of the server that the data directory records (the tests may have restarted it). */
export function recordedServer(dataDir: string): number | null {
  try {
    return Number(readFileSync(join(dataDir, 'server.pid'), 'utf8'));
  } catch {
    return null;
  }
}

/** Stops the recorded server. */
export function killRecordedServer(dataDir: string, signal: NodeJS.Signals = 'SIGTERM') {
  const pid = recordedServer(dataDir);
  try {
    if (pid) process.kill(pid, signal);
  } catch {
    /* already gone */
  }
}

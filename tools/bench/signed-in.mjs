// Time from process start to the signed-in home frame in the real program, and memory with the home
// page shown, against a bare WebKitGTK window loading an empty page. The home frame is reached when
// the title bar asks the development server for GET /api/users/me, which only the signed-in main
// shell does; the server's request log tells when that request arrives.
//   node tools/bench/signed-in.mjs <program> <reference> [rounds]
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDisplay } from '../../host/tests/e2e/harness.mjs';
import { endTree, median as med, settledMemory } from './proc.mjs';

const [program, reference, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg || 5);
const ROOT = resolve(import.meta.dirname, '../..');
const median = med;

const display = await startDisplay();
const home = mkdtempSync(join(tmpdir(), 'korvane-bench-signed-in-'));
const dataDir = join(home, 'server');
const server = spawn(process.execPath, ['--import', 'tsx', 'src/server.ts'], {
  cwd: join(ROOT, 'server'),
  env: { ...process.env, KORVANE_DATA_DIR: dataDir, KORVANE_LOG: '1', KORVANE_SIMULATOR: '0' },
  stdio: ['ignore', 'pipe', 'ignore'],
});
let log = '';
const arrivals = [];
server.stdout.on('data', (d) => {
  log += d;
  let nl;
  while ((nl = log.indexOf('\n')) >= 0) {
    const line = log.slice(0, nl);
    log = log.slice(nl + 1);
    if (line.includes('incoming request') && line.includes('"/api/users/me"')) arrivals.push(performance.now());
  }
});

const env = {
  ...process.env,
  DISPLAY: display.display,
  XDG_DATA_HOME: join(home, 'data'),
  XDG_CACHE_HOME: join(home, 'cache'),
  XDG_RUNTIME_DIR: join(home, 'runtime'),
  KORVANE_LOG: 'debug',
  SDL_AUDIODRIVER: 'none',
  NO_AT_BRIDGE: '1',
};

async function waitFor(check, ms = 30000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (check()) return;
    await sleep(20);
  }
  throw new Error('timed out');
}

async function startUntil(binary, done, { memory = false, extraEnv = {} } = {}) {
  const t0 = performance.now();
  const child = spawn(binary, [], { env: { ...env, ...extraEnv }, stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  const t = await done(t0, () => err);
  const mem = memory ? await settledMemory(child.pid) : null;
  await endTree(child);
  return { t, mem };
}

const signedIn = (t0) => waitFor(() => arrivals.some((a) => a > t0)).then(() => arrivals.find((a) => a > t0) - t0);
const loaded = (t0, err) => {
  return waitFor(() => /load finished/.test(err())).then(() => performance.now() - t0);
};

try {
  for (let i = 0; i < 150 && !arrivals.length; i++) {
    try {
      execFileSync('curl', ['-skf', '--max-time', '1', 'https://localhost:7443/api/health']);
      break;
    } catch {
      await sleep(200);
    }
  }
  // Sign in once, as `make run` does (a development build takes the token as its own start); the
  // token then stays in the program's local storage.
  const token = execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts'], {
    cwd: join(ROOT, 'server'),
    env: { ...process.env, KORVANE_DATA_DIR: dataDir },
  })
    .toString()
    .trim();
  await startUntil(
    program,
    async (t0) => {
      const t = await signedIn(t0);
      // The web view writes local storage to disk a moment after the page stored the token; ending
      // the program at once would lose the sign-in that the measured starts depend on.
      await sleep(2000);
      return t;
    },
    { extraEnv: { KORVANE_DEV_APP_TOKEN: token } },
  );

  const app = [];
  const bare = [];
  for (let i = 0; i < rounds; i++) {
    bare.push(await startUntil(reference, loaded, { memory: true }));
    app.push(await startUntil(program, signedIn, { memory: true }));
  }
  const a = median(app.map((r) => r.t));
  const b = median(bare.map((r) => r.t));
  const mib = (runs, key) => median(runs.map((r) => r.mem[key])) / 1024;
  const row = (name, x, y, unit, digits = 1) => `| ${name} | ${x.toFixed(digits)} ${unit} | ${y.toFixed(digits)} ${unit} | ${(x / y).toFixed(2)} |`;
  console.log(`| measure (median of ${rounds}) | program | bare WebKitGTK | ratio |`);
  console.log('|---|---|---|---|');
  console.log(row('start → signed-in home frame (bare: → empty page loaded)', a, b, 'ms', 0));
  console.log(row('RSS with the home page shown, all processes', mib(app, 'rss'), mib(bare, 'rss'), 'MiB'));
  console.log(row('PSS with the home page shown, all processes', mib(app, 'pss'), mib(bare, 'pss'), 'MiB'));
} finally {
  server.kill('SIGTERM');
  display.stop();
  try {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch {}
}

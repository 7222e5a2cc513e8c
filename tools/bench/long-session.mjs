// Long sessions beside the game. Idle CPU of the program's whole process tree (UI, web and network
// processes) by window state, next to a bare WebKitGTK window showing a static page in the same
// states; then the summed PSS on the home page after each round through every route (the map
// included), with client-side navigation. Real program on a virtual display with a window manager,
// signed in against the demo world with the simulator off (no server events); another window
// stands in for the game when the program is unfocused.
//   node tools/bench/long-session.mjs <automation program> <bare web view> [rounds] [seconds per state]
// KORVANE_BENCH_SESSION_MEMORY_ONLY=1 skips the idle states (a quick run while looking at memory);
// KORVANE_BENCH_SESSION_TAIL=<seconds> leaves the program alone on the home page after the last round
// and prints the web process's memory every five seconds (does it fall by itself?);
// KORVANE_BENCH_SESSION_ROUTES lists the routes of a round instead of all of them (comma-separated).
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDisplay, startDriver, userEnv, waitFor, devServerHealthy, newestPid, webProcesses } from '../../host/tests/e2e/harness.mjs';
import { cpuShare, endTree, memoryKiB, pssByMapping, settledMemory } from './proc.mjs';

const [program, reference, roundsArg, secondsArg] = process.argv.slice(2);
const ROUNDS = Number(roundsArg || 30);
const SECONDS = Number(secondsArg || 20);
const ROOT = resolve(import.meta.dirname, '../..');
/** The map counts as idle once nothing was touched for this long. */
const MAP_IDLE_MS = 5000;

// Every route, in the order a member might visit them; the map twice (its page and a region).
const ALL_ROUTES = ['/', '/zuriduradi', '/leaderboard', '/conquest', '/conquest/ionia', '/quests', '/turniere', '/season', '/teams', '/mystery', '/profil'];
const ROUTES = process.env.KORVANE_BENCH_SESSION_ROUTES
  ? ['/', ...process.env.KORVANE_BENCH_SESSION_ROUTES.split(',').filter((r) => r && r !== '/')]
  : ALL_ROUTES;
const MEMORY_ONLY = process.env.KORVANE_BENCH_SESSION_MEMORY_ONLY === '1';

const STATIC_PAGE =
  'data:text/html;charset=utf-8,' +
  encodeURIComponent(
    '<!doctype html><html lang="de"><body style="background:#010a13;color:#f0e6d2;font:20px sans-serif"><h1>Korvane</h1><p>Eine ruhige Seite.</p></body></html>',
  );

const DIAG = `const d = document.querySelector('.map3d') && document.querySelector('.map3d').mapDiagnostics;`;
const MAP_READY = `${DIAG} return !!d && d.stats().masks === 14 && d.stats().frames > 10;`;
const MAP_FRAMES = `${DIAG} return d ? d.stats().frames : null;`;
// A link clicked inside the page: the router navigates without reloading, as a member's click does.
const GO = (path) =>
  `const link = document.createElement('a'); link.href = ${JSON.stringify(path)}; document.body.append(link); link.click(); link.remove(); return true;`;

/** Navigates inside the page and waits until the router shows `path`. */
async function goTo(s, path) {
  await s.run(GO(path));
  await s.waitUntil(path, `return location.pathname === ${JSON.stringify(path)}`, 30000);
}

// ----- windows on the virtual display

function xdo(display, ...args) {
  return execFileSync('xdotool', args.map(String), { env: { ...process.env, DISPLAY: display } })
    .toString()
    .trim();
}

/** The visible top-level window found by an xdotool search (`--pid 42`, `--class xmessage`). */
async function windowOf(display, search, name) {
  return waitFor(
    `the window of ${name}`,
    () => {
      try {
        return xdo(display, 'search', '--onlyvisible', ...search)
          .split('\n')
          .filter(Boolean)
          .pop();
      } catch {
        return null;
      }
    },
    30000,
    200,
  );
}

const focus = (display, id) => xdo(display, 'windowactivate', '--sync', id);
const minimise = (display, id) => xdo(display, 'windowminimize', '--sync', id);

/** A small window that takes the focus the way the game would. */
async function startGame(display) {
  const game = spawn('xmessage', ['-geometry', '320x120+0+0', 'Spiel'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  const id = await windowOf(display, ['--class', 'xmessage'], 'the game stand-in');
  return { id, stop: () => game.kill('SIGTERM') };
}

// ----- the reference

async function bareStates(display, game) {
  const home = mkdtempSync(join(tmpdir(), 'korvane-bench-bare-'));
  const env = {
    ...process.env,
    DISPLAY: display,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    KORVANE_LOG: 'debug',
    NO_AT_BRIDGE: '1',
  };
  const child = spawn(reference, [STATIC_PAGE], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  try {
    await waitFor('the static page', () => /load finished/.test(err), 30000);
    const id = await windowOf(display, ['--name', '^bare web view$'], 'the bare web view');
    focus(display, id);
    await sleep(3000);
    const focused = await cpuShare(child.pid, SECONDS);
    focus(display, game.id);
    await sleep(1000);
    const unfocused = await cpuShare(child.pid, SECONDS);
    minimise(display, id);
    await sleep(1000);
    const minimised = await cpuShare(child.pid, SECONDS);
    return { focused, unfocused, minimised };
  } finally {
    await endTree(child);
    rmSync(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

// ----- the program

/** The idle states, home page and map: CPU of the tree and the frames the map drew. */
async function idleStates(display, game, id, s, measure) {
  const run = (body) => s.run(body);
  const go = (path) => goTo(s, path);
  // The game takes the focus, then the program is minimised.
  const away = async (page) => {
    focus(display, game.id);
    await sleep(1000);
    await measure(`${page}, another window focused`, 'unfocused');
    minimise(display, id);
    await sleep(1000);
    await measure(`${page}, minimised`, 'minimised');
  };
  focus(display, id);
  await sleep(10000);
  await measure('home page, focused, idle (nothing touched for 10 s)', 'focused');
  await away('home page');

  focus(display, id);
  await go('/conquest');
  await s.waitUntil('the map', MAP_READY, 180000);
  // The reference in this run: the loop drawing every frame, as it did before it paced itself.
  await run(`${DIAG} d.setPaced(false); return true;`);
  await sleep(3000);
  await measure('3D map, focused, drawing every frame (unpaced reference)', 'focused');
  await run(`${DIAG} d.setPaced(true); return true;`);
  await sleep(MAP_IDLE_MS);
  await measure(`3D map, focused, idle (nothing touched for ${MAP_IDLE_MS / 1000} s)`, 'focused');
  await away('3D map');
}

async function inProgram(display, game, token) {
  const user = userEnv();
  const driver = await startDriver({ display, env: { ...user.env, SDL_AUDIODRIVER: 'none' } });
  const s = await driver.newSession([], resolve(program));
  const run = (body) => s.run(body);
  const go = (path) => goTo(s, path);
  try {
    await s.waitUntil('the boot document', `return !!document.body`, 30000);
    await s.navigate(`app://localhost/?app_token=${encodeURIComponent(token)}`);
    await s.waitUntil('the signed-in home page', `return location.pathname === '/' && !!document.querySelector('.names__user')`, 60000);
    const pid = newestPid(resolve(program));
    const id = await windowOf(display, ['--name', '^Korvane Zuriduradi$'], 'the program');
    const states = [];
    /** One idle window: CPU of the tree and, on the map, the frames it drew. */
    const measure = async (name, bare) => {
      const before = await run(MAP_FRAMES);
      const t0 = performance.now();
      const cpu = await cpuShare(pid, SECONDS);
      const elapsed = (performance.now() - t0) / 1000;
      const after = await run(MAP_FRAMES);
      states.push({ name, cpu, bare, fps: before === null || after === null ? null : (after - before) / elapsed });
    };

    if (!MEMORY_ONLY) await idleStates(display, game, id, s, measure);

    // Rounds through every route, focused, each ending on the home page once memory has settled.
    focus(display, id);
    const rounds = [];
    for (let round = 1; round <= ROUNDS; round++) {
      for (const path of ROUTES.slice(1)) {
        await go(path);
        if (path === '/conquest') await s.waitUntil('the map', MAP_READY, 180000);
        await sleep(1200);
      }
      await go('/');
      const settled = await settledMemory(pid, { minMs: 3000 });
      // The web process (the page, its images, WebGL) apart from the rest, to see where growth sits.
      const web = Object.entries(settled.pssByName).reduce((sum, [name, kib]) => (name.startsWith('WebKitWebProces') ? sum + kib : sum), 0);
      const [webPid] = webProcesses(pid);
      rounds.push({ pss: settled.pss / 1024, web: web / 1024, kinds: webPid ? pssByMapping(webPid) : null });
    }
    const tail = [];
    for (let t = 0; t < Number(process.env.KORVANE_BENCH_SESSION_TAIL || 0); t += 5) {
      await sleep(5000);
      const [webPid] = webProcesses(pid);
      tail.push({ t: t + 5, pss: memoryKiB(pid).pss / 1024, kinds: webPid ? pssByMapping(webPid) : null });
    }
    return { states, rounds, tail, processes: memoryKiB(pid).processes };
  } finally {
    await s.end();
    driver.stop();
    try {
      rmSync(user.base, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    } catch {}
  }
}

// ----- main

if (devServerHealthy()) throw new Error('port 7443 is taken: stop the other development server first');
const dataDir = mkdtempSync(join(tmpdir(), 'korvane-bench-session-'));
const server = spawn(process.execPath, ['--import', 'tsx', 'src/server.ts'], {
  cwd: join(ROOT, 'server'),
  env: { ...process.env, KORVANE_DATA_DIR: dataDir, KORVANE_SIMULATOR: '0' },
  stdio: 'ignore',
});
const display = await startDisplay({ windowManager: true });
let game = null;
try {
  await waitFor('the development server', () => devServerHealthy(), 60000, 300);
  const token = execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts'], {
    cwd: join(ROOT, 'server'),
    env: { ...process.env, KORVANE_DATA_DIR: dataDir },
  })
    .toString()
    .trim();
  game = await startGame(display.display);
  const bare = MEMORY_ONLY ? null : await bareStates(display.display, game);
  const app = await inProgram(display.display, game, token);
  if (!MEMORY_ONLY) printIdle(app, bare);
  printRounds(app);
} finally {
  game?.stop();
  display.stop();
  server.kill('SIGTERM');
  await sleep(300);
  try {
    rmSync(dataDir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  } catch {}
}

function printIdle(app, bare) {
  const pct = (x) => `${(x * 100).toFixed(2)} %`;
  console.log(
    `| idle state (${SECONDS} s, CPU of the whole process tree, share of one core) | program | bare web view, static page | frames drawn per second |`,
  );
  console.log('|---|---|---|---|');
  for (const st of app.states) console.log(`| ${st.name} | ${pct(st.cpu)} | ${pct(bare[st.bare])} | ${st.fps === null ? '–' : st.fps.toFixed(1)} |`);
  const map = (name) => app.states.find((st) => st.name.startsWith(name));
  const unpaced = map('3D map, focused, drawing');
  const focusedMap = map('3D map, focused, idle');
  const unfocusedMap = map('3D map, another');
  console.log(`| 3D map focused idle against drawing every frame | ${(focusedMap.cpu / unpaced.cpu).toFixed(3)} | | |`);
  console.log(`| 3D map unfocused against focused idle | ${(unfocusedMap.cpu / focusedMap.cpu).toFixed(3)} | | |`);
  console.log();
}

function printRounds(app) {
  console.log(
    `| round through ${ROUTES.length} routes (${app.processes} processes) | summed PSS on the home page, settled | against round 3 | of it the web process |`,
  );
  console.log('|---|---|---|---|');
  const third = app.rounds[Math.min(2, app.rounds.length - 1)];
  const shown = app.rounds
    .map((r, i) => ({ ...r, round: i + 1 }))
    .filter(({ round }) => MEMORY_ONLY || round === 1 || round === 3 || round % 5 === 0 || round === app.rounds.length);
  for (const { round, pss, web } of shown) console.log(`| ${round} | ${pss.toFixed(1)} MiB | ${(pss / third.pss).toFixed(3)} | ${web.toFixed(1)} MiB |`);
  console.log();
  const kinds = Object.keys(shown[0].kinds ?? {});
  if (!kinds.length) return;
  console.log(`| round: the web process's PSS by mapping (MiB) | ${kinds.join(' | ')} |`);
  console.log(`|---|${kinds.map(() => '---|').join('')}`);
  for (const { round, kinds: k } of shown) console.log(`| ${round} | ${kinds.map((n) => (k[n] / 1024).toFixed(1)).join(' | ')} |`);
  for (const { t, pss, kinds: k } of app.tail)
    console.log(`| left alone ${t} s (summed ${pss.toFixed(1)}) | ${kinds.map((n) => (k[n] / 1024).toFixed(1)).join(' | ')} |`);
}

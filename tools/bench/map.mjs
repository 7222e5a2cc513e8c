// The 3D conquest map: frame time with every layer against the bare terrain (same scene, same
// camera, same run), the longest frame while the landmark models arrive, and the memory of the map
// route against the home route (sum of PSS over the program's processes, settled and at its highest
// while the map loads). Measured in the real program (WebKitGTK with software GL on a virtual
// display, window 1600 × 900) and, for the frame times, in headless Chromium (SwiftShader) with the
// same built web UI. Chromium is measured twice: paced to its 60 Hz refresh, as a user sees it, and
// unpaced, where the interval is what a frame costs. On a machine fast enough for the bare terrain
// to fit into one refresh interval the paced figures can only be whole multiples of it.
//   node tools/bench/map.mjs <automation program> [seconds per measurement]
import { spawn, execFileSync } from 'node:child_process';
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDisplay, startDriver, userEnv, waitFor, devServerHealthy, newestPid } from '../../host/tests/e2e/harness.mjs';
import { memoryKiB } from './proc.mjs';

const [program, secondsArg] = process.argv.slice(2);
const SECONDS = Number(secondsArg || 12);
const ROOT = resolve(import.meta.dirname, '../..');
const UI_BUILD = join(ROOT, 'ui/build');

// ----- process memory

const pssMiB = (pid) => memoryKiB(pid).pss / 1024;

/** The highest PSS (MiB, read every 100 ms) until `work` has finished. */
async function peakWhile(pid, work) {
  let peak = pssMiB(pid);
  let done = false;
  const watching = (async () => {
    while (!done) {
      peak = Math.max(peak, pssMiB(pid));
      await sleep(100);
    }
  })();
  try {
    await work;
  } finally {
    done = true;
    await watching;
  }
  return peak;
}

// ----- page-side measurements (the same function bodies run in WebKit and in Chromium)

const DIAG = `const d = document.querySelector('.map3d') && document.querySelector('.map3d').mapDiagnostics;`;
const READY = `${DIAG} return !!d && d.stats().masks === 14 && d.stats().frames > 10;`;

/** Median and longest interval between animation frames over `seconds`. */
const FRAME_TIMES = (seconds) => `
  const times = [];
  await new Promise((resolve) => {
    const step = (t) => {
      times.push(t);
      if (t - times[0] < ${seconds * 1000}) requestAnimationFrame(step);
      else resolve();
    };
    requestAnimationFrame(step);
  });
  const gaps = times.slice(1).map((t, i) => t - times[i]).sort((a, b) => a - b);
  return { median: gaps[Math.floor(gaps.length / 2)], frames: gaps.length };`;

// Unpaced: the loop draws every frame however long the map was left alone, so that the intervals
// say what a frame costs.
const SET = (layers, view) => `${DIAG} d.setPaced(false); d.setLayers('${layers}'); d.setView(${view.join(', ')}); return true;`;

const VIEWS = {
  'overview (1200)': [0, 0, 1200],
  'Ixtal close up (500, landmarks, pins)': [333, -382, 500],
};

async function frameTable(run, label) {
  const rows = [];
  for (const [name, view] of Object.entries(VIEWS)) {
    // Interleave the two scenes so drift on a busy machine hits both alike.
    const all = [];
    const terrain = [];
    for (let round = 0; round < 2; round++) {
      await run(SET('all', view));
      await sleep(1500);
      all.push((await run(FRAME_TIMES(SECONDS / 2))).median);
      await run(SET('terrain', view));
      await sleep(1500);
      terrain.push((await run(FRAME_TIMES(SECONDS / 2))).median);
    }
    const a = all.reduce((x, y) => x + y) / all.length;
    const t = terrain.reduce((x, y) => x + y) / terrain.length;
    rows.push(
      `| ${label}, ${name} | ${a.toFixed(0)} ms (${(1000 / a).toFixed(1)} fps) | ${t.toFixed(0)} ms (${(1000 / t).toFixed(1)} fps) | ${(a / t).toFixed(2)} |`,
    );
  }
  await run(SET('all', [0, 0, 1200]));
  return rows;
}

/**
 * Zooms in on a fresh map and watches the frames while the ten landmark models arrive; also reports
 * the longest frame while that map opened (its first frames compile the drawing code).
 */
async function landmarkLoading(run, openFreshMap) {
  await openFreshMap();
  const opening = (await run(`${DIAG} return d.stats();`)).longestFrameMs;
  await run(SET('all', [-5, 110, 1000]));
  const steady = (await run(FRAME_TIMES(4))).median;
  await run(`${DIAG} d.resetStats(); d.setView(-5, 110, 700); return true;`);
  const until = Date.now() + 120000;
  let s;
  while (Date.now() < until) {
    s = await run(`${DIAG} return d.stats();`);
    if (s.landmarks === 10) break;
    await sleep(250);
  }
  return { opening, steady, longest: s.longestFrameMs, placing: s.longestPlaceMs, landmarks: s.landmarks };
}

// ----- the two browsers

async function inProgram(serverData, token) {
  const user = userEnv();
  const display = await startDisplay();
  const driver = await startDriver({ display: display.display, env: { ...user.env, SDL_AUDIODRIVER: 'none' } });
  const s = await driver.newSession([], resolve(program));
  const run = (body) => s.run(body);
  try {
    await s.waitUntil('the boot document', `return !!document.body`, 30000);
    await s.navigate(`app://localhost/?app_token=${encodeURIComponent(token)}`);
    await s.waitUntil('the signed-in home page', `return location.pathname === '/' && !!document.querySelector('.names__user')`, 60000);
    const size = await run(`return [innerWidth, innerHeight]`);
    const pid = newestPid(resolve(program));
    await sleep(8000);
    const home = pssMiB(pid);

    const openFreshMap = async () => {
      await run(`document.querySelector('.pagebar a[href="/"]').click(); return true`);
      await s.waitUntil('home', `return location.pathname === '/'`, 30000);
      await sleep(1000);
      await run(`document.querySelector('.pagebar a[href="/conquest"]').click(); return true`);
      await s.waitUntil('the map', READY, 180000);
    };
    const opened = Date.now();
    const loadingPeak = await peakWhile(pid, openFreshMap());
    const loadSeconds = (Date.now() - opened) / 1000;
    await sleep(8000);
    const map = pssMiB(pid);
    await run(SET('all', [333, -382, 500]));
    await s.waitUntil('the landmarks', `${DIAG} return d.stats().landmarks === 10`, 180000);
    await sleep(8000);
    const mapClose = pssMiB(pid);
    await run(SET('all', [0, 0, 1200]));

    const frames = await frameTable(run, `WebKitGTK ${size[0]}×${size[1]}`);
    const loading = await landmarkLoading(run, openFreshMap);
    return { home, map, mapClose, loadingPeak, loadSeconds, frames, loading };
  } finally {
    await s.end();
    driver.stop();
    display.stop();
    try {
      rmSync(user.base, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
    } catch {}
  }
}

const UNPACED = ['--disable-frame-rate-limit', '--disable-gpu-vsync'];

async function inChromium(token, uiOrigin, { unpaced }) {
  const { chromium } = await import(join(ROOT, 'ui/node_modules/playwright-core/index.mjs'));
  const browser = await chromium.launch({
    executablePath: process.env.KORVANE_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run', ...(unpaced ? UNPACED : [])],
  });
  try {
    const context = await browser.newContext({ viewport: { width: 1600, height: 900 }, ignoreHTTPSErrors: true });
    const page = await context.newPage();
    const run = (body) => page.evaluate(`(async () => { ${body} })()`);
    await page.goto(`${uiOrigin}/?app_token=${encodeURIComponent(token)}`);
    await page.waitForSelector('.names__user', { timeout: 60000 });
    const openFreshMap = async () => {
      await page.click('.pagebar a[href="/"]');
      await page.waitForURL(`${uiOrigin}/`);
      await page.click('.pagebar a[href="/conquest"]');
      await page.waitForFunction(`(() => { ${READY} })()`, undefined, { timeout: 180000, polling: 500 });
    };
    await openFreshMap();
    await run(SET('all', [333, -382, 500]));
    await page.waitForFunction(`(() => { ${DIAG} return d.stats().landmarks === 10; })()`, undefined, { timeout: 180000, polling: 500 });
    const frames = await frameTable(run, `Chromium 1600×900${unpaced ? ' unpaced' : ''}`);
    const loading = unpaced ? null : await landmarkLoading(run, openFreshMap);
    return { frames, loading };
  } finally {
    await browser.close();
  }
}

/** The built web UI over plain HTTP for Chromium (the program serves it from its asset table). */
function serveUi() {
  const types = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.css': 'text/css',
    '.json': 'application/json',
    '.png': 'image/png',
    '.jpg': 'image/jpeg',
    '.woff2': 'font/woff2',
    '.obj': 'text/plain',
  };
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    let file = normalize(join(UI_BUILD, path));
    if (!file.startsWith(UI_BUILD) || !existsSync(file) || statSync(file).isDirectory()) file = join(UI_BUILD, 'index.html');
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

// ----- main

if (devServerHealthy()) throw new Error('port 7443 is taken: stop the other development server first');
const ui = await serveUi();
const uiOrigin = `http://localhost:${ui.address().port}`;
const dataDir = mkdtempSync(join(tmpdir(), 'korvane-bench-map-'));
const server = spawn(process.execPath, ['--import', 'tsx', 'src/server.ts'], {
  cwd: join(ROOT, 'server'),
  env: { ...process.env, KORVANE_DATA_DIR: dataDir, KORVANE_SIMULATOR: '0', KORVANE_APP_ORIGIN: uiOrigin },
  stdio: 'ignore',
});
try {
  await waitFor('the development server', () => devServerHealthy(), 60000, 300);
  const token = execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts'], {
    cwd: join(ROOT, 'server'),
    env: { ...process.env, KORVANE_DATA_DIR: dataDir },
  })
    .toString()
    .trim();

  const host = await inProgram(dataDir, token);
  const chrome = await inChromium(token, uiOrigin, { unpaced: false });
  const chromeUnpaced = await inChromium(token, uiOrigin, { unpaced: true });

  console.log('| scene (median frame interval, two interleaved rounds) | every layer | terrain only | ratio |');
  console.log('|---|---|---|---|');
  for (const row of [...host.frames, ...chrome.frames, ...chromeUnpaced.frames]) console.log(row);
  console.log();
  console.log(
    '| landmark models arriving (zoom to 700) | steady frame | longest frame while loading | longest model placement in one frame | longest frame while the map opened |',
  );
  console.log('|---|---|---|---|---|');
  for (const [name, l] of [
    ['WebKitGTK', host.loading],
    ['Chromium', chrome.loading],
  ])
    console.log(
      `| ${name} (${l.landmarks} models) | ${l.steady.toFixed(0)} ms | ${l.longest.toFixed(0)} ms | ${l.placing.toFixed(1)} ms | ${l.opening.toFixed(0)} ms |`,
    );
  console.log();
  console.log('| memory, PSS summed over the program and its web view processes | MiB | against the home route |');
  console.log('|---|---|---|');
  console.log(`| home route | ${host.home.toFixed(1)} | 1.00 |`);
  console.log(
    `| conquest map, highest while it loads (${host.loadSeconds.toFixed(1)} s until every mask is drawn) | ${host.loadingPeak.toFixed(1)} | ${(host.loadingPeak / host.home).toFixed(2)} |`,
  );
  console.log(`| conquest map, overview | ${host.map.toFixed(1)} | ${(host.map / host.home).toFixed(2)} |`);
  console.log(`| conquest map, close up with landmarks | ${host.mapClose.toFixed(1)} | ${(host.mapClose / host.home).toFixed(2)} |`);
} finally {
  server.kill('SIGTERM');
  ui.close();
  await sleep(300);
  try {
    rmSync(dataDir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  } catch {}
}

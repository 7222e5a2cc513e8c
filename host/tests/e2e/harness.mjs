// Drives the real program on a virtual display through WebKitGTK's WebDriver, and looks at its
// window from outside with the X tools. Used by every desktop end-to-end test.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const ROOT = resolve(import.meta.dirname, '../../..');
export const APP = join(ROOT, 'build/host/korvane-fraktionen-app-automation');
export const SHOTS = join(ROOT, 'build/e2e');

export async function freePort() {
  return new Promise((res, rej) => {
    const srv = createServer();
    srv.unref();
    srv.on('error', rej);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => res(port));
    });
  });
}

async function waitFor(what, check, timeoutMs = 15000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    try {
      const v = await check();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await sleep(everyMs);
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
}

/** A virtual X display, optionally with a window manager (needed for maximize and minimize). */
export async function startDisplay({ windowManager = false } = {}) {
  let n = 90 + Math.floor(Math.random() * 400);
  while (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) n++;
  const display = `:${n}`;
  // -noreset: without it the server resets when its last client leaves, and a program that
  // connects during that reset cannot open the display (tests start copies right after others end).
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset'], { stdio: 'ignore' });
  await waitFor('Xvfb', () => existsSync(`/tmp/.X11-unix/X${n}`));
  const procs = [xvfb];
  if (windowManager) {
    const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore', env: { ...process.env, DISPLAY: display } });
    procs.push(wm);
    await sleep(500);
  }
  return {
    display,
    stop() {
      for (const p of procs.reverse()) p.kill('SIGTERM');
    },
  };
}

/** A fresh per-user environment: the program's web data lives under its own XDG directories. */
export function userEnv(base = mkdtempSync(join(tmpdir(), 'korvane-e2e-'))) {
  return {
    base,
    env: {
      XDG_DATA_HOME: join(base, 'data'),
      XDG_CACHE_HOME: join(base, 'cache'),
      XDG_CONFIG_HOME: join(base, 'config'),
      XDG_RUNTIME_DIR: join(base, 'runtime'),
    },
  };
}

/** WebKitWebDriver with the program as its browser. Each session starts the program afresh. */
export async function startDriver({ display, env = {} }) {
  const port = await freePort();
  const runtime = env.XDG_RUNTIME_DIR;
  if (runtime) mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1', ...env },
  });
  let stderr = '';
  driver.stderr.on('data', (d) => (stderr += d));
  const base = `http://127.0.0.1:${port}`;
  await waitFor('WebDriver', async () => (await fetch(`${base}/status`)).ok);

  async function call(method, path, body) {
    const res = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.error} ${json.value?.message}`);
    return json.value;
  }

  return {
    stderr: () => stderr,
    /** `binary`: another copy of the program (the update tests install one into a temporary prefix). */
    async newSession(args = [], binary = APP) {
      const value = await call('POST', '/session', {
        capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
      });
      return new Session(call, value.sessionId);
    },
    stop() {
      driver.kill('SIGTERM');
    },
  };
}

export class Session {
  constructor(call, id) {
    this.call = call;
    this.id = id;
  }
  path(p) {
    return `/session/${this.id}${p}`;
  }
  /** Runs a function body in the page and returns its value (async bodies are awaited). */
  async run(body, ...args) {
    return this.call('POST', this.path('/execute/async'), {
      script: `const done = arguments[arguments.length - 1];
               Promise.resolve((async (...a) => { ${body} })(...Array.from(arguments).slice(0, -1)))
                 .then((v) => done({ ok: v }), (e) => done({ err: String(e && e.message || e) }));`,
      args,
    }).then((r) => {
      if (r && 'err' in r) throw new Error(r.err);
      return r?.ok;
    });
  }
  async navigate(url) {
    await this.call('POST', this.path('/url'), { url });
  }
  async url() {
    return this.call('GET', this.path('/url'));
  }
  async title() {
    return this.call('GET', this.path('/title'));
  }
  /** Waits until the page's function body returns a truthy value. */
  async waitUntil(what, body, timeoutMs = 15000) {
    return waitFor(what, () => this.run(body), timeoutMs, 150);
  }
  async screenshot(name) {
    const b64 = await this.call('GET', this.path('/screenshot'));
    mkdirSync(SHOTS, { recursive: true });
    const file = join(SHOTS, `${name}.png`);
    writeFileSync(file, Buffer.from(b64, 'base64'));
    return file;
  }
  async end() {
    await this.call('DELETE', this.path('')).catch(() => {});
  }
}

/** The program's top-level X window, found by its title, with geometry and size hints. */
export function xWindow(display, title = 'Korvane Zuriduradi') {
  const env = { ...process.env, DISPLAY: display };
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env })
    .toString()
    .trim()
    .split('\n')
    .filter(Boolean);
  if (!ids.length) throw new Error('window not found');
  const id = ids[0];
  const geo = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { env }).toString();
  const num = (k) => Number(geo.match(new RegExp(`${k}=(\\d+)`))[1]);
  const props = execFileSync('xprop', ['-id', id], { env }).toString();
  const min = props.match(/program specified minimum size: (\d+) by (\d+)/);
  return {
    id,
    x: num('X'),
    y: num('Y'),
    width: num('WIDTH'),
    height: num('HEIGHT'),
    minWidth: min ? Number(min[1]) : null,
    minHeight: min ? Number(min[2]) : null,
    name: (props.match(/_NET_WM_NAME\(UTF8_STRING\) = "(.*)"/) || [])[1],
    decorated: !/_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/.test(props),
  };
}

export async function screenshotDisplay(display, name) {
  mkdirSync(SHOTS, { recursive: true });
  const file = join(SHOTS, `${name}.png`);
  execFileSync('import', ['-window', 'root', file], { env: { ...process.env, DISPLAY: display } });
  return file;
}

/** The development server's origin that the program is built against. */
export const DEV_SERVER = 'https://localhost:7443';

/** Whether the development server answers its health check. */
export function devServerHealthy() {
  try {
    execFileSync('curl', ['-sk', '--max-time', '1', '-f', `${DEV_SERVER}/api/health`]);
    return true;
  } catch {
    return false;
  }
}

/**
 * Starts the development server from the source tree with its data in `dataDir` (the demo world,
 * no simulator, the local stand-ins) once nothing else holds its fixed port, and resolves when it
 * answers. `env` adds settings; `onLog` receives what it writes to standard output. Returns the
 * server's process, for the test to end.
 */
export async function startDevServer(dataDir, { env = {}, onLog } = {}) {
  assert.equal(devServerHealthy(), false, 'port 7443 is taken: stop the other development server first');
  const server = spawn(process.execPath, ['--import', 'tsx', 'src/server.ts'], {
    cwd: join(ROOT, 'server'),
    env: { ...process.env, KORVANE_DATA_DIR: dataDir, KORVANE_SIMULATOR: '0', KORVANE_STANDINS: '1', ...env },
    stdio: onLog ? ['ignore', 'pipe', 'ignore'] : 'ignore',
  });
  if (onLog) server.stdout.on('data', onLog);
  try {
    await waitFor('the development server', () => devServerHealthy(), 30000, 200);
  } catch (error) {
    server.kill('SIGTERM');
    throw error;
  }
  return server;
}

/** A sign-in token for a player (the demo player by default) of the server whose data is in `dataDir`. */
export function devToken(dataDir, player) {
  return execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts', ...(player ? [player] : [])], {
    cwd: join(ROOT, 'server'),
    env: { ...process.env, KORVANE_DATA_DIR: dataDir },
  })
    .toString()
    .trim();
}

/** A JSON call to the development server's API, as another player (`token`) or anonymously. */
export function devApi(method, path, token, body) {
  const args = ['-sk', '--max-time', '10', '-X', method, `${DEV_SERVER}/api${path}`];
  if (token) args.push('-H', `x-app-token: ${token}`);
  if (body !== undefined) args.push('-H', 'content-type: application/json', '--data', JSON.stringify(body));
  const out = execFileSync('curl', args).toString();
  return out ? JSON.parse(out) : null;
}

/**
 * Makes a recorder the user's handler for web and mail addresses (and for the other MIME types
 * given): whatever the program hands to the system is written down instead of opened. `base` is a
 * userEnv() base. Returns a function that lists what was handed over, in order.
 */
export function recordingOpener(base, { mimeTypes = [] } = {}) {
  const opened = join(base, 'opened.txt');
  const bin = join(base, 'record-url');
  writeFileSync(bin, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(bin, 0o755);
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'x-scheme-handler/mailto', ...mimeTypes];
  const apps = join(base, 'data/applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, 'korvane-test-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${bin} %u\nMimeType=${types.join(';')};\nNoDisplay=true\n`,
  );
  mkdirSync(join(base, 'config'), { recursive: true });
  writeFileSync(join(base, 'config/mimeapps.list'), `[Default Applications]\n${types.map((t) => `${t}=korvane-test-recorder.desktop\n`).join('')}`);
  return () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
}

/** The newest running copy of an executable (by its path), or null. */
export function newestPid(program = APP) {
  try {
    return Number(
      execFileSync('pgrep', ['-n', '-f', `^${program}( |$)`])
        .toString()
        .trim(),
    );
  } catch {
    return null;
  }
}

/** The processes below `pid` (children, grandchildren …), each as { pid, comm }. */
export function descendants(pid) {
  const rows = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,stat=,comm=']).toString().trim().split('\n');
  const procs = rows
    .map((r) => r.trim().split(/\s+/))
    .map(([p, pp, stat, ...c]) => ({ pid: Number(p), ppid: Number(pp), zombie: stat.startsWith('Z'), comm: c.join(' ') }));
  const out = [];
  const walk = (parent) => {
    for (const p of procs) if (p.ppid === parent) (out.push(p), walk(p.pid));
  };
  walk(pid);
  return out;
}

/** The web content processes the program's process `pid` runs (inside the sandbox they are
 * grandchildren, below bubblewrap). */
export function webProcesses(pid) {
  // A killed web process stays listed until the program reaps it; it is gone already.
  return descendants(pid)
    .filter((p) => p.comm === 'WebKitWebProces' && !p.zombie)
    .map((p) => p.pid);
}

/** Whether a process still runs. */
export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Waits until the process `pid` has ended; `what` names it in the failure. */
export function waitForExit(pid, what, timeoutMs = 10000) {
  return waitFor(what, () => !alive(pid), timeoutMs);
}

/** Visible top-level windows whose title matches `title` (an xdotool regular expression). */
export function windowIds(display, title) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', title], { env: { ...process.env, DISPLAY: display } })
      .toString()
      .trim()
      .split('\n')
      .filter(Boolean);
  } catch {
    return [];
  }
}

export const DRAG_SOURCE = join(ROOT, 'build/host/tests/korvane-drag-source');

/**
 * Drags `uris` with the real pointer from a source window in the top left corner of the screen
 * (the way a file manager or a browser offers them) and drops them at screen point `to`.
 */
export async function dragAndDrop(display, uris, to) {
  const env = { ...process.env, DISPLAY: display };
  const source = spawn(DRAG_SOURCE, uris, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    let out = '';
    source.stdout.on('data', (d) => (out += d));
    await waitFor('the drag source', () => out.includes('ready'));
    await sleep(200);
    const x = (...args) => execFileSync('xdotool', args.map(String), { env });
    x('mousemove', 60, 40);
    await sleep(100);
    x('mousedown', 1);
    await sleep(100);
    for (let i = 1; i <= 20; i++) {
      x('mousemove', Math.round(60 + ((to.x - 60) * i) / 20), Math.round(40 + ((to.y - 40) * i) / 20));
      await sleep(40);
    }
    await sleep(300);
    x('mouseup', 1);
    await sleep(500);
  } finally {
    source.kill('SIGTERM');
  }
}

export { waitFor, sleep };

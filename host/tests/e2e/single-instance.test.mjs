// The single running copy: a second start hands its links to the running copy as
// "deep-link-received" events and ends with status 0, on a session bus and without one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, startDisplay, startDriver, userEnv, waitFor, sleep, alive, windowIds } from './harness.mjs';
import { BRIDGE } from './bridge-page.mjs';

const PROGRAM = join(ROOT, 'build/host/korvane-fraktionen-app');
let display, bus;

/** A session bus of the test's own. */
async function startBus() {
  const proc = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  proc.stdout.on('data', (d) => (out += d));
  const address = await waitFor('the session bus', () => out.trim().split('\n')[0]);
  return { address, stop: () => proc.kill('SIGTERM') };
}

/** The names of the processes below `pid`, read straight from /proc (fast enough to sample often). */
function descendantNames(pid) {
  const names = [];
  const walk = (p) => {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${p}/task`);
    } catch {
      return;
    }
    for (const t of tasks) {
      let kids = '';
      try {
        kids = readFileSync(`/proc/${p}/task/${t}/children`, 'utf8').trim();
      } catch {}
      for (const k of kids.split(' ').filter(Boolean)) {
        try {
          names.push(readFileSync(`/proc/${k}/comm`, 'utf8').trim());
        } catch {}
        walk(k);
      }
    }
  };
  walk(pid);
  return names;
}

/**
 * Starts the program a second time and resolves with its exit status and timing, and every
 * process it started on the way (sampled until it ends).
 */
function secondStart(env, args, { timeoutMs = 15000 } = {}) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const p = spawn(PROGRAM, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
    const spawned = new Set();
    const sample = setInterval(() => descendantNames(p.pid).forEach((n) => spawned.add(n)), 2);
    let stderr = '';
    p.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      p.kill('SIGKILL');
      reject(new Error('the second start did not end'));
    }, timeoutMs);
    p.on('exit', (code) => {
      clearTimeout(timer);
      clearInterval(sample);
      resolve({ code, ms: Date.now() - started, stderr, spawned: [...spawned] });
    });
  });
}

function windowCount(display) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Korvane Zuriduradi$'], {
      env: { ...process.env, DISPLAY: display },
    })
      .toString()
      .trim()
      .split('\n')
      .filter(Boolean).length;
  } catch {
    return 0;
  }
}

before(async () => {
  display = await startDisplay();
  bus = await startBus();
});

after(() => {
  display?.stop();
  bus?.stop();
});

async function scenario(busAddress) {
  const user = userEnv();
  const env = {
    ...user.env,
    DISPLAY: display.display,
    DBUS_SESSION_BUS_ADDRESS: busAddress,
    KORVANE_AUTOMATION_SINGLE_INSTANCE: '1',
    SDL_AUDIODRIVER: 'none',
  };
  const driver = await startDriver({ display: display.display, env });
  const s = await driver.newSession();
  return { user, env, driver, s };
}

async function checkForwarding({ env, s }) {
  await s.waitUntil('boot', `return document.readyState === 'complete'`);
  await s.run(`${BRIDGE} await collect('deep-link-received'); return true`);

  const links = ['korvane-fraktionen://auth?app_token=abc%20def', 'korvane-fraktionen://second'];
  const second = await secondStart(env, [links[0], 'https://example.invalid/not-a-link', 'korvane-fraktionen:', 'korvane-fraktionen:no-slashes', links[1]]);
  assert.equal(second.code, 0, second.stderr);
  await s.waitUntil('two events', `return window.__events['deep-link-received'].length >= 2`);
  // A start without arguments: no event, and still no second window.
  const third = await secondStart(env, []);
  assert.equal(third.code, 0, third.stderr);
  // Neither start ran any engine process on the running copy's cookies and local storage.
  for (const start of [second, third])
    assert.deepEqual(
      start.spawned.filter((n) => n.startsWith('WebKit')),
      [],
    );
  await sleep(500);
  assert.deepEqual(await s.run(`return window.__events['deep-link-received']`), links);
  assert.equal(windowCount(display.display), 1);
  return second;
}

test('on the session bus: links reach the running copy in order, the second start exits 0', async () => {
  const sc = await scenario(bus.address);
  try {
    const second = await checkForwarding(sc);
    assert.equal(second.stderr, '');
  } finally {
    await sc.s.end();
    sc.driver.stop();
  }
});

test('without a session bus: the same through a socket only the user can reach, said once on stderr', async () => {
  const sc = await scenario('unix:path=/nonexistent/korvane-bus');
  try {
    await checkForwarding(sc);
    const dir = join(sc.user.env.XDG_RUNTIME_DIR, 'de.tessmoor.zuriduradi');
    assert.equal(statSync(dir).mode & 0o777, 0o700);
    assert.equal(statSync(join(dir, 'instance.sock')).mode & 0o777, 0o600);
    const lines = sc.driver
      .stderr()
      .split('\n')
      .filter((l) => l.includes('no session bus'));
    assert.equal(lines.length, 1, sc.driver.stderr());
  } finally {
    await sc.s.end();
    sc.driver.stop();
  }
});

const NO_BUS = 'unix:path=/nonexistent/korvane-bus';

/** The program started directly (no driver), as a desktop launcher starts it. */
function launch(env, args = []) {
  const p = spawn(PROGRAM, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
  p.stderrText = '';
  p.stderr.on('data', (d) => (p.stderrText += d));
  p.exited = new Promise((resolve) => p.on('exit', (code) => resolve(code)));
  return p;
}

async function stopAll(procs) {
  for (const p of procs) if (p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
  await Promise.all(procs.map((p) => p.exited));
}

test('without a session bus, copies started at the same moment give one window', async () => {
  for (let round = 0; round < 3; round++) {
    const user = userEnv();
    mkdirSync(user.env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
    const env = { ...user.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: NO_BUS, SDL_AUDIODRIVER: 'none' };
    const procs = Array.from({ length: 4 }, () => launch(env));
    try {
      await waitFor('a window', () => windowCount(display.display) > 0, 20000);
      // Every copy but one hands over and ends with status 0.
      await waitFor('the other copies to end', () => procs.filter((p) => p.exitCode === null).length === 1, 20000);
      await sleep(1500);
      assert.equal(windowCount(display.display), 1, `round ${round}`);
      const ended = procs.filter((p) => p.exitCode !== null);
      assert.deepEqual(
        ended.map((p) => p.exitCode),
        [0, 0, 0],
        `round ${round}: ${ended.map((p) => p.stderrText.trim()).join(' | ')}`,
      );
    } finally {
      await stopAll(procs);
      await waitFor('no window', () => windowCount(display.display) === 0, 10000);
    }
  }
});

test('without a session bus, a running copy that does not answer does not hang the next start', async () => {
  const user = userEnv();
  mkdirSync(user.env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  const env = { ...user.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: NO_BUS, SDL_AUDIODRIVER: 'none' };
  const hung = launch(env);
  const procs = [hung];
  try {
    await waitFor('the first window', () => windowCount(display.display) === 1, 20000);
    process.kill(hung.pid, 'SIGSTOP');
    const next = launch(env, ['korvane-fraktionen://auth?app_token=x']);
    procs.push(next);
    // It gives up on the stuck copy within its time limit and runs as a copy of its own.
    await waitFor('the next start to get on', () => next.stderrText.includes('does not answer'), 15000);
    await waitFor('its own window', () => windowIds(display.display, '^Korvane Zuriduradi$').length === 2, 15000);
    assert.equal(next.exitCode, null);
  } finally {
    process.kill(hung.pid, 'SIGCONT');
    await stopAll(procs);
    await waitFor('no window', () => windowCount(display.display) === 0, 10000);
  }
});

for (const [name, busOf] of [
  ['on the session bus', () => bus.address],
  ['without a session bus', () => NO_BUS],
]) {
  test(`${name}: the second start hands its activation over, so the window may come to the front`, async () => {
    const wm = await startDisplay({ windowManager: true });
    const user = userEnv();
    mkdirSync(user.env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
    const env = { ...user.env, DISPLAY: wm.display, DBUS_SESSION_BUS_ADDRESS: busOf(), SDL_AUDIODRIVER: 'none' };
    const first = launch(env);
    try {
      const id = await waitFor('the window', () => windowIds(wm.display, '^Korvane Zuriduradi$')[0], 20000);
      const xenv = { ...process.env, DISPLAY: wm.display };
      // The launcher's startup notification id carries the time of the user's click.
      const time = 4242420 + Math.floor(Math.random() * 1000);
      const startup = `korvane-test-${process.pid}_TIME${time}`;
      const second = await secondStart({ ...env, DISPLAY: wm.display, DESKTOP_STARTUP_ID: startup }, []);
      assert.equal(second.code, 0, second.stderr);
      // The time sits on the toplevel or on the helper window it names (_NET_WM_USER_TIME_WINDOW).
      const xprop = (win, ...names) => execFileSync('xprop', ['-id', win, ...names], { env: xenv }).toString();
      await waitFor(
        'the window to carry the click time',
        () => {
          const props = xprop(id, '_NET_WM_USER_TIME', '_NET_WM_USER_TIME_WINDOW', '_NET_STARTUP_ID');
          const timeWindow = props.match(/_NET_WM_USER_TIME_WINDOW\(WINDOW\): window id # (0x[0-9a-f]+)/)?.[1];
          const times = props + (timeWindow ? xprop(timeWindow, '_NET_WM_USER_TIME') : '');
          return props.includes(`"${startup}"`) && times.includes(`_NET_WM_USER_TIME(CARDINAL) = ${time}`);
        },
        10000,
      );
    } finally {
      await stopAll([first]);
      wm.stop();
    }
  });
}

test('a link the program is started with reaches the page once it listens, and signs in nobody by itself', async () => {
  const user = userEnv();
  // Records, from the page's first script on, what the host sends to the page's channels.
  const preload = join(user.base, 'preload.js');
  writeFileSync(preload, `document.addEventListener('korvane:channel', (e) => (window.__channel = window.__channel || []).push(e.detail));`);
  const env = { ...user.env, DISPLAY: display.display, SDL_AUDIODRIVER: 'none', KORVANE_AUTOMATION_PRELOAD: preload };
  const driver = await startDriver({ display: display.display, env });
  const s = await driver.newSession(['korvane-fraktionen://auth?app_token=from-a-cold-start']);
  try {
    await s.waitUntil(
      'the link at the page',
      `return (window.__channel || []).some((m) => m.includes('deep-link-received') && m.includes('app_token=from-a-cold-start'))`,
      20000,
    );
    assert.deepEqual(await s.run(`${BRIDGE} return inv('plugin:deep-link|get_current')`), ['korvane-fraktionen://auth?app_token=from-a-cold-start']);
    // A link from outside never signs in without asking (and no server knows this token).
    await sleep(1000);
    assert.equal(await s.run(`return localStorage.getItem('korvane_app_token')`), null);
  } finally {
    await s.end();
    driver.stop();
  }
});

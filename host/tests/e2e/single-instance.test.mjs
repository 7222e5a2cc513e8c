// The single running copy: a second start hands its links to the running copy as
// "deep-link-received" events and ends with status 0, on a session bus and without one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, startDisplay, startDriver, userEnv, waitFor, sleep } from './harness.mjs';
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

/** Starts the program a second time and resolves with its exit status and timing. */
function secondStart(env, args) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const p = spawn(PROGRAM, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    p.stderr.on('data', (d) => (stderr += d));
    const timer = setTimeout(() => {
      p.kill('SIGKILL');
      reject(new Error('the second start did not end'));
    }, 15000);
    p.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, ms: Date.now() - started, stderr });
    });
  });
}

function windowCount(display) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Korvane Zuriduradi$'], {
      env: { ...process.env, DISPLAY: display },
    }).toString().trim().split('\n').filter(Boolean).length;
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
  const second = await secondStart(env, [
    links[0],
    'https://example.invalid/not-a-link',
    'korvane-fraktionen:',
    'korvane-fraktionen:no-slashes',
    links[1],
  ]);
  assert.equal(second.code, 0, second.stderr);
  await s.waitUntil('two events', `return window.__events['deep-link-received'].length >= 2`);
  // A start without arguments: no event, and still no second window.
  const third = await secondStart(env, []);
  assert.equal(third.code, 0, third.stderr);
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
    const lines = sc.driver.stderr().split('\n').filter((l) => l.includes('no session bus'));
    assert.equal(lines.length, 1, sc.driver.stderr());
  } finally {
    await sc.s.end();
    sc.driver.stop();
  }
});

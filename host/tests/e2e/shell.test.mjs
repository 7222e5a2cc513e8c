// The web UI's shell in the real program: signing in through a deep link handed over by a second
// start, and the title bar's window buttons acting on the real window (with a window manager).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, startDisplay, startDriver, userEnv, waitFor, screenshotDisplay, devServerHealthy } from './harness.mjs';

const PROGRAM = join(ROOT, 'build/host/korvane-fraktionen-app');
let display, bus, server, dataDir;

const healthy = async () => devServerHealthy();

before(async () => {
  assert.equal(await healthy(), false, 'port 7443 is taken: stop the other development server first');
  display = await startDisplay({ windowManager: true });
  const b = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  b.stdout.on('data', (d) => (out += d));
  bus = { proc: b, address: await waitFor('the session bus', () => out.trim().split('\n')[0]) };
  dataDir = mkdtempSync(join(tmpdir(), 'korvane-shell-e2e-'));
  server = spawn(process.execPath, ['--import', 'tsx', 'src/server.ts'], {
    cwd: join(ROOT, 'server'),
    env: { ...process.env, KORVANE_DATA_DIR: dataDir, KORVANE_SIMULATOR: '0', KORVANE_STANDINS: '1' },
    stdio: 'ignore',
  });
  await waitFor('the development server', healthy, 30000, 200);
});

after(() => {
  server?.kill('SIGTERM');
  bus?.proc.kill('SIGTERM');
  display?.stop();
});

function tokenFor() {
  return execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts'], {
    cwd: join(ROOT, 'server'),
    env: { ...process.env, KORVANE_DATA_DIR: dataDir },
  })
    .toString()
    .trim();
}

// The buttons are pressed from the page: the driver's pointer cannot place clicks inside the
// zoomed scale root, and the path under test starts at the button's handler anyway.
const press = (s, label) => s.run(`document.querySelector('button[aria-label="${label}"]').click(); return true`);

function netWmState(id) {
  return execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { env: { ...process.env, DISPLAY: display.display } }).toString();
}

test('a deep link from a second start signs in; the window buttons minimize, maximize and close', async () => {
  const user = userEnv();
  const env = {
    ...user.env,
    DISPLAY: display.display,
    DBUS_SESSION_BUS_ADDRESS: bus.address,
    KORVANE_AUTOMATION_SINGLE_INSTANCE: '1',
    SDL_AUDIODRIVER: 'none',
  };
  const driver = await startDriver({ display: display.display, env });
  const s = await driver.newSession();
  try {
    await s.waitUntil('login page', `return location.pathname === '/login' && !!document.querySelector('.discord')`, 30000);

    const link = `korvane-fraktionen://auth?app_token=${tokenFor()}`;
    const code = await new Promise((resolve) => {
      spawn(PROGRAM, [link], { env: { ...process.env, ...env }, stdio: 'ignore' }).on('exit', resolve);
    });
    assert.equal(code, 0);
    await s.waitUntil('signed in', `return location.pathname === '/' && !!document.querySelector('.names__user')`, 20000);
    assert.equal(await s.run(`return document.querySelector('.names__user').textContent.length > 0`), true);
    await screenshotDisplay(display.display, 'shell-signed-in');

    const id = await waitFor('window', () =>
      execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Korvane Zuriduradi$'], { env: { ...process.env, DISPLAY: display.display } })
        .toString()
        .trim()
        .split('\n')[0]
    );
    const pid = Number(execFileSync('xdotool', ['getwindowpid', id], { env: { ...process.env, DISPLAY: display.display } }).toString());

    await press(s, 'Maximieren');
    await waitFor('maximized', () => /MAXIMIZED_VERT/.test(netWmState(id)), 5000);
    await press(s, 'Maximieren');
    await waitFor('restored', () => !/MAXIMIZED_VERT/.test(netWmState(id)), 5000);
    await press(s, 'Minimieren');
    await waitFor('minimized', () => /HIDDEN/.test(netWmState(id)), 5000);
    execFileSync('xdotool', ['windowactivate', id], { env: { ...process.env, DISPLAY: display.display } });

    await press(s, 'Schließen').catch(() => {});
    await waitFor('the process to end', () => {
      try {
        process.kill(pid, 0);
        return false;
      } catch {
        return true;
      }
    }, 10000);
  } finally {
    await s.end();
    driver.stop();
  }
});

test('a sign-in link that starts the program signs the user in', async () => {
  // What happens when the browser's sign-in page opens the program's link while it is closed.
  const user = userEnv();
  const driver = await startDriver({ display: display.display, env: { ...user.env, SDL_AUDIODRIVER: 'none' } });
  const s = await driver.newSession([`korvane-fraktionen://auth?app_token=${tokenFor()}`]);
  try {
    await s.waitUntil('signed in', `return location.pathname === '/' && !!document.querySelector('.names__user')`, 30000);
  } finally {
    await s.end();
    driver.stop();
  }
});

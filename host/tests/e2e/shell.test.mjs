// The web UI's shell in the real program: a sign-in link handed over by a second start, which is
// asked about by the account's name before it signs in (a hostile name shown as text), and the
// title bar's window buttons acting on the real window (with a window manager).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, devToken, startDevServer, startDisplay, startDriver, userEnv, waitFor, waitForExit, screenshotDisplay } from './harness.mjs';

const PROGRAM = join(ROOT, 'build/host/korvane-fraktionen-app');
let display, bus, server, dataDir;

before(async () => {
  display = await startDisplay({ windowManager: true });
  const b = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  b.stdout.on('data', (d) => (out += d));
  bus = { proc: b, address: await waitFor('the session bus', () => out.trim().split('\n')[0]) };
  dataDir = mkdtempSync(join(tmpdir(), 'korvane-shell-e2e-'));
  server = await startDevServer(dataDir);
});

after(() => {
  server?.kill('SIGTERM');
  bus?.proc.kill('SIGTERM');
  display?.stop();
});

const tokenFor = () => devToken(dataDir);

const DEMO_PLAYER = '100000000000000001';
// A name a hostile account could choose: markup, quotes and a script that must stay text.
const HOSTILE_NAME = `<img src=x onerror="window.__pwned=1">"'&amp;<script>window.__pwned=2</script>`;

/** Gives the player the display name the server shows for it (straight into the database); "" clears it. */
function setShownName(id, name) {
  execFileSync(
    process.execPath,
    [
      '-e',
      `
    const Database = require('better-sqlite3');
    const db = new Database(require('node:path').join(process.argv[1], 'korvane.sqlite3'));
    db.prepare("UPDATE users SET display_name = ? WHERE discord_id = ?").run(process.argv[2], process.argv[3]);
  `,
      dataDir,
      name,
      id,
    ],
    { cwd: join(ROOT, 'server') },
  );
}

const question = (s) =>
  s.run(`const q = document.querySelector('[role="dialog"] .confirm__question');
  return q ? { text: q.textContent, html: q.innerHTML, injected: q.querySelectorAll('*').length, pwned: window.__pwned ?? null } : null`);
const answer = (s, label) =>
  s.run(`[...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === arguments[0]).click(); return true`, label);

// The buttons are pressed from the page: the driver's pointer cannot place clicks inside the
// zoomed scale root, and the path under test starts at the button's handler anyway.
const press = (s, label) => s.run(`document.querySelector('button[aria-label="${label}"]').click(); return true`);

function netWmState(id) {
  return execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { env: { ...process.env, DISPLAY: display.display } }).toString();
}

test('a sign-in link from a second start asks by name, cancel changes nothing, yes signs in; the window buttons minimize, maximize and close', async () => {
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

    // Any web page can open such a link: without a sign-in of this client, the user is asked.
    const link = `korvane-fraktionen://auth?app_token=${tokenFor()}`;
    setShownName(DEMO_PLAYER, HOSTILE_NAME);
    const secondStart = () =>
      new Promise((resolve) => {
        spawn(PROGRAM, [link], { env: { ...process.env, ...env }, stdio: 'ignore' }).on('exit', resolve);
      });
    assert.equal(await secondStart(), 0);
    await s.waitUntil('the question', `return !!document.querySelector('[role="dialog"] .confirm__question')`, 20000);
    const asked = await question(s);
    assert.equal(asked.text, `Als ${HOSTILE_NAME} anmelden?`);
    assert.equal(asked.injected, 0, 'the name is text, not markup');
    assert.equal(asked.pwned, null);
    await screenshotDisplay(display.display, 'shell-sign-in-question');
    await answer(s, 'Abbrechen');
    await s.waitUntil('the question to go', `return !document.querySelector('[role="dialog"]')`, 5000);
    assert.equal(await s.run(`return [location.pathname, localStorage.getItem('korvane_app_token')]`).then(JSON.stringify), JSON.stringify(['/login', null]));

    setShownName(DEMO_PLAYER, '');
    assert.equal(await secondStart(), 0);
    await s.waitUntil('the question again', `return !!document.querySelector('[role="dialog"] .confirm__question')`, 20000);
    assert.equal((await question(s)).text, 'Als Talmo anmelden?');
    await answer(s, 'Anmelden');
    await s.waitUntil('signed in', `return location.pathname === '/' && !!document.querySelector('.names__user')`, 20000);
    assert.equal(await s.run(`return document.querySelector('.names__user').textContent.length > 0`), true);
    await screenshotDisplay(display.display, 'shell-signed-in');

    const id = await waitFor(
      'window',
      () =>
        execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^Korvane Zuriduradi$'], { env: { ...process.env, DISPLAY: display.display } })
          .toString()
          .trim()
          .split('\n')[0],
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
    await waitForExit(pid, 'the process to end');
  } finally {
    await s.end();
    driver.stop();
  }
});

test('a sign-in link that starts the program asks, then signs the user in', async () => {
  // What happens when a page opens the program's link while it is closed.
  const user = userEnv();
  const driver = await startDriver({ display: display.display, env: { ...user.env, SDL_AUDIODRIVER: 'none' } });
  const s = await driver.newSession([`korvane-fraktionen://auth?app_token=${tokenFor()}`]);
  try {
    await s.waitUntil('the question', `return !!document.querySelector('[role="dialog"] .confirm__question')`, 30000);
    assert.equal((await question(s)).text, 'Als Talmo anmelden?');
    assert.equal(await s.run(`return localStorage.getItem('korvane_app_token')`), null, 'nothing signed in before the answer');
    await answer(s, 'Anmelden');
    await s.waitUntil('signed in', `return location.pathname === '/' && !!document.querySelector('.names__user')`, 30000);
  } finally {
    await s.end();
    driver.stop();
  }
});

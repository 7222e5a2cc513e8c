// The real program, started by WebDriver on a virtual display: its window from outside, and the
// web UI inside it served through the app protocol.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';
import { ROOT, alive, descendants, startDisplay, startDriver, userEnv, xWindow, waitFor, screenshotDisplay, sleep, windowIds } from './harness.mjs';

let display, driver, user;

before(async () => {
  display = await startDisplay();
  user = userEnv();
  driver = await startDriver({ display: display.display, env: user.env });
});

after(() => {
  driver?.stop();
  display?.stop();
});

test('the main window: title, size, minimum, centred, no system frame; the UI renders through app://', async () => {
  const s = await driver.newSession();
  try {
    // Signed out, the web UI shows its login page.
    await s.waitUntil('boot document', `return document.querySelector('h1')?.textContent === 'Anmelden'`);
    assert.equal(await s.title(), 'Korvane Zuriduradi');
    assert.equal(await s.url(), 'app://localhost/login');
    assert.equal(await s.run(`return document.documentElement.lang`), 'de');
    // The bundled display font is served from the table and actually used.
    assert.equal(await s.run(`await document.fonts.ready; return document.fonts.check('700 40px Cinzel')`), true);

    const w = await waitFor('window', () => xWindow(display.display));
    assert.equal(w.name, 'Korvane Zuriduradi');
    assert.deepEqual([w.width, w.height], [1600, 900]);
    assert.deepEqual([w.minWidth, w.minHeight], [1000, 680]);
    // Centred on the 1920 × 1080 screen.
    assert.deepEqual([w.x, w.y], [160, 90]);
    assert.equal(w.decorated, false);
    await screenshotDisplay(display.display, 'startup-window');
  } finally {
    await s.end();
  }
});

test('client-side routes and assets resolve through the app protocol', async () => {
  const s = await driver.newSession();
  try {
    // Every client-side route is answered with the boot document, whose router then takes over
    // (signed out, it sends the user to the login page).
    for (const route of ['/profil', '/conquest/ionia/', '/gibt-es-nicht']) {
      await s.navigate(`app://localhost${route}`);
      await s.waitUntil(`route ${route}`, `return location.pathname === '/login' && document.querySelector('h1')?.textContent === 'Anmelden'`);
    }
    const version = await s.run(`
      const r = await fetch('/_app/version.json');
      return { type: r.headers.get('content-type'), body: await r.json() };`);
    assert.equal(version.type, 'application/json');
    assert.equal(version.body.version, '0.4.0');
    await s.screenshot('route-error');
  } finally {
    await s.end();
  }
});

test('each file of the boot document is served once: preloaded modules are not fetched again', async () => {
  // With a cache that drops resources nobody holds yet, every preloaded module was requested a
  // second time by the module loader, one level of imports after the other.
  const logged = userEnv();
  const debugDriver = await startDriver({ display: display.display, env: { ...logged.env, KORVANE_LOG: 'debug' } });
  try {
    const s = await debugDriver.newSession();
    try {
      await s.waitUntil('login page', `return document.querySelector('h1')?.textContent === 'Anmelden'`);
      await sleep(1000);
    } finally {
      await s.end();
    }
    const served = [...debugDriver.stderr().matchAll(/app protocol: (\d+) (\S+)/g)].map((m) => [Number(m[1]), m[2]]);
    const modules = served.filter(([, path]) => path.startsWith('/_app/immutable/') && /\.(js|css)$/.test(path));
    assert.ok(modules.length >= 5, `the boot document's modules are logged: ${served.length} requests`);
    assert.deepEqual(
      modules.filter(([status]) => status !== 200),
      [],
    );
    const counts = new Map();
    for (const [, path] of modules) counts.set(path, (counts.get(path) ?? 0) + 1);
    assert.deepEqual(
      [...counts].filter(([, n]) => n > 1),
      [],
    );
  } finally {
    debugDriver.stop();
  }
});

test('the window appears with its page loaded, never as an empty light frame before it', async () => {
  const own = userEnv();
  const program = spawn(join(ROOT, 'build/host/korvane-fraktionen-app'), [], {
    env: { ...process.env, ...own.env, DISPLAY: display.display, KORVANE_LOG: 'debug', SDL_AUDIODRIVER: 'none' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  program.stderr.on('data', (d) => (stderr += d));
  try {
    await waitFor('the window', () => windowIds(display.display, '^Korvane Zuriduradi$').length > 0, 20000, 5);
    // The page reports its load before the window is mapped; give the pipe a moment to deliver
    // what was written before it (a window shown early would be a few hundred milliseconds ahead).
    await sleep(150);
    assert.match(stderr, /load finished: app:\/\/localhost\//);
  } finally {
    program.kill('SIGTERM');
    await new Promise((r) => program.once('exit', r));
  }
});

test('local storage survives a restart', async () => {
  const first = await driver.newSession();
  const value = `kept-${Date.now()}`;
  try {
    await first.waitUntil('boot', `return document.readyState === 'complete'`);
    await first.run(`localStorage.setItem('korvane_e2e_probe', arguments[0]); return true`, value);
  } finally {
    await first.end();
  }
  const second = await driver.newSession();
  try {
    await second.waitUntil('boot', `return document.readyState === 'complete'`);
    assert.equal(await second.run(`return localStorage.getItem('korvane_e2e_probe')`), value);
  } finally {
    await second.end();
  }
});

test('without a compositor the window edges still resize it, never below the minimum', async () => {
  const s = await driver.newSession();
  const env = { ...process.env, DISPLAY: display.display };
  const x = (...args) => execFileSync('xdotool', args.map(String), { env });
  const drag = async (from, to) => {
    x('mousemove', from.x, from.y);
    await sleep(150);
    x('mousedown', 1);
    await sleep(150);
    for (let i = 1; i <= 10; i++) {
      x('mousemove', Math.round(from.x + ((to.x - from.x) * i) / 10), Math.round(from.y + ((to.y - from.y) * i) / 10));
      await sleep(30);
    }
    await sleep(150);
    x('mouseup', 1);
  };
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const w = await waitFor('window', () => xWindow(display.display));
    assert.deepEqual([w.width, w.height], [1600, 900]);
    // The right edge, dragged 200 px inwards.
    await drag({ x: w.x + w.width - 2, y: w.y + 450 }, { x: w.x + w.width - 202, y: w.y + 450 });
    const narrower = await waitFor(
      'the narrower window',
      () => {
        const now = xWindow(display.display);
        return now.width < 1600 ? now : null;
      },
      5000,
    );
    assert.ok(Math.abs(narrower.width - 1400) <= 4 && narrower.height === 900, JSON.stringify(narrower));
    // The bottom right corner, dragged far up and left: the minimum holds.
    await drag({ x: narrower.x + narrower.width - 2, y: narrower.y + narrower.height - 2 }, { x: narrower.x + 100, y: narrower.y + 100 });
    await waitFor(
      'the minimum size',
      () => {
        const now = xWindow(display.display);
        return now.width === 1000 && now.height === 680;
      },
      5000,
    );
    // A press just inside the edge still reaches the page.
    await s.run(`window.__pressed = 0; document.addEventListener('mousedown', () => window.__pressed++); return true`);
    const now = xWindow(display.display);
    x('mousemove', now.x + now.width - 20, now.y + 300, 'click', 1);
    await s.waitUntil('the page got the press', `return window.__pressed === 1`, 5000);
  } finally {
    await s.end();
  }
});

for (const signal of ['SIGTERM', 'SIGINT']) {
  test(`${signal} ends the program cleanly: status 0, and the engine's processes end with it`, async () => {
    const env = {
      ...process.env,
      ...userEnv().env,
      DISPLAY: display.display,
      KORVANE_LOG: 'debug',
      SDL_AUDIODRIVER: 'none',
      DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/korvane-bus',
    };
    const program = spawn(join(ROOT, 'build/host/korvane-fraktionen-app'), [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    program.stderr.on('data', (d) => (stderr += d));
    const exited = new Promise((resolve) => program.on('exit', (code, sig) => resolve({ code, sig })));
    try {
      await waitFor('the app page', () => stderr.includes('load finished: app://localhost/'), 30000);
      await waitFor('the window', () => windowIds(display.display, '^Korvane Zuriduradi$').length === 1);
      const engine = descendants(program.pid);
      assert.ok(engine.some((p) => p.comm === 'WebKitWebProces') && engine.some((p) => p.comm === 'WebKitNetworkPr'), JSON.stringify(engine));

      program.kill(signal);
      const end = await Promise.race([exited, sleep(10000).then(() => 'still running')]);
      assert.deepEqual(end, { code: 0, sig: null }, stderr);
      await waitFor('the engine processes to end', () => engine.every((p) => !alive(p.pid)), 10000);
      assert.deepEqual(windowIds(display.display, '^Korvane Zuriduradi$'), []);
    } finally {
      if (program.exitCode === null && program.signalCode === null) program.kill('SIGKILL');
    }
  });
}

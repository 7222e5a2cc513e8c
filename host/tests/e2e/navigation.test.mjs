// The borderless window always shows the app: dropped files and links, links and popups to other
// origins, and a web content process that dies never leave the user on a page without a way back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import {
  APP,
  alive,
  dragAndDrop,
  newestPid,
  recordingOpener,
  sleep,
  startDisplay,
  startDriver,
  userEnv,
  waitFor,
  webProcesses,
  windowIds,
  xWindow,
  screenshotDisplay,
} from './harness.mjs';
import { BRIDGE } from './bridge-page.mjs';

let display, driver, user, server, otherOrigin, opened;
/** Every request that reached the other origin: a refused navigation never sends one. */
const requests = [];

before(async () => {
  server = createServer((req, res) => {
    requests.push(req.url);
    res.setHeader('content-type', 'text/html');
    res.end(`<!doctype html><title>elsewhere</title><p>elsewhere ${req.url}</p>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  otherOrigin = `http://127.0.0.1:${server.address().port}`;

  display = await startDisplay();
  user = userEnv();
  opened = recordingOpener(user.base);
  // A home of the test's own, so that a download would land where the test can see it.
  mkdirSync(join(user.base, 'home'), { recursive: true });
  driver = await startDriver({ display: display.display, env: { ...user.env, HOME: join(user.base, 'home') } });
});

after(() => {
  driver?.stop();
  display?.stop();
  server?.close();
});

const onLogin = `return document.readyState === 'complete' && location.href === 'app://localhost/login'`;

test('a dropped file and a dropped link leave the window on the app; the host reports the drop as events', async () => {
  const s = await driver.newSession();
  try {
    await s.waitUntil('the login page', onLogin, 30000);
    await s.run(`${BRIDGE} await collect('drag-enter'); await collect('drag-drop'); return true`);
    const dir = join(user.base, 'drops');
    mkdirSync(dir, { recursive: true });
    const file = join(dir, 'Notizen über Runeterra.html');
    writeFileSync(file, '<!doctype html><title>dropped</title><p>dropped file</p>');

    const w = xWindow(display.display);
    const target = { x: w.x + 800, y: w.y + 450 };
    await dragAndDrop(display.display, [`file://${encodeURI(file)}`], target);
    await s.waitUntil('the drop event', `return window.__events['drag-drop'].length === 1`, 5000);
    assert.equal(await s.url(), 'app://localhost/login');
    const drop = await s.run(`return window.__events['drag-drop'][0]`);
    assert.deepEqual(drop.paths, [file]);
    assert.deepEqual(drop.position, { x: 800, y: 450 });
    assert.deepEqual((await s.run(`return window.__events['drag-enter']`))[0].paths, [file]);

    await dragAndDrop(display.display, [`${otherOrigin}/dropped-link`], target);
    await s.waitUntil('the second drop event', `return window.__events['drag-drop'].length === 2`, 5000);
    await sleep(500);
    assert.equal(await s.url(), 'app://localhost/login');
    assert.deepEqual((await s.run(`return window.__events['drag-drop'][1]`)).urls, [`${otherOrigin}/dropped-link`]);
    // A drop is not a click: nothing is opened.
    assert.deepEqual(opened(), []);
  } finally {
    await s.end();
  }
});

/** A real click of the pointer on the page's element (a user's gesture, unlike a script's click()). */
async function click(s, selector) {
  const at = await s.run(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`,
    selector,
  );
  const w = xWindow(display.display);
  execFileSync('xdotool', ['mousemove', w.x + at.x, w.y + at.y, 'click', '1'], { env: { ...process.env, DISPLAY: display.display } });
}

/** Puts an element on top of the page at (x, y). */
const place = (s, html, x, y) =>
  s.run(
    `const box = document.createElement('div');
    box.innerHTML = arguments[0];
    Object.assign(box.style, { position: 'fixed', left: arguments[1] + 'px', top: arguments[2] + 'px', zIndex: 99999,
      padding: '12px', background: '#fff' });
    document.body.appendChild(box); return true;`,
    html,
    x,
    y,
  );

/** A new session on the login page, marked so that a test can tell later that the page was never replaced. */
async function markedLoginPage() {
  const s = await driver.newSession();
  try {
    await s.waitUntil('the login page', onLogin, 30000);
    await s.run(`window.__marker = 'still here'; return true`);
    return s;
  } catch (error) {
    await s.end();
    throw error;
  }
}

test('clicked links and popups to other origins go to the system browser; the window stays on the app', async () => {
  const before = opened().length;
  const requestsBefore = requests.length;
  const s = await markedLoginPage();
  try {
    // A link in server text without target="_blank": the main frame would go there.
    await place(s, `<a id="plain" href="${otherOrigin}/plain-link">Forum</a>`, 200, 200);
    await click(s, '#plain');
    await waitFor('the plain link in the browser', () => opened().includes(`${otherOrigin}/plain-link`));
    // A mail link clicked goes to the mail program; a script moving there opens nothing.
    await s.run(`location.href = 'mailto:skript@korvane.example'; return true`);
    await place(s, `<a id="mail" href="mailto:rat@korvane.example">Rat</a>`, 200, 250);
    await click(s, '#mail');
    await waitFor('the mail link in the mail program', () => opened().includes('mailto:rat@korvane.example'));
    // A "_blank" link that the click interception never sees.
    await place(s, `<a id="blank" href="${otherOrigin}/blank-link" target="_blank">Wiki</a>`, 200, 300);
    await s.run(`document.querySelector('#blank').addEventListener('click', (e) => e.stopPropagation()); return true`);
    await click(s, '#blank');
    await waitFor('the uncaught _blank link in the browser', () => opened().includes(`${otherOrigin}/blank-link`));
    // Popups: web addresses go to the browser, anything else nowhere.
    await place(s, `<button id="popup">Popup</button>`, 200, 400);
    await s.run(
      `document.querySelector('#popup').addEventListener('click', () => {
      window.open(arguments[0] + '/popup'); window.open('file:///etc/hostname'); }); return true`,
      otherOrigin,
    );
    await click(s, '#popup');
    await waitFor('the popup in the browser', () => opened().includes(`${otherOrigin}/popup`));
    // The page itself moving away without a click: refused, and handed to no one.
    await s.run(`location.href = 'file:///etc/hostname'; return true`);
    await s.run(`setTimeout(() => { location.href = arguments[0] + '/scripted'; }, 0); return true`, otherOrigin);
    await sleep(1500);

    assert.equal(await s.url(), 'app://localhost/login');
    assert.equal(await s.run(`return window.__marker`), 'still here');
    assert.deepEqual(opened().slice(before).sort(), [
      `${otherOrigin}/blank-link`,
      `${otherOrigin}/plain-link`,
      `${otherOrigin}/popup`,
      'mailto:rat@korvane.example',
    ]);
    assert.deepEqual(windowIds(display.display, '^elsewhere$'), [], 'no popup window');
    // The web view itself never asked the other origin for anything, not even for the clicked links.
    assert.deepEqual(requests.slice(requestsBefore), []);
    // Inside the app everything still navigates.
    await s.run(`
      const link = document.createElement('a');
      link.href = '/login?from=link'; document.body.appendChild(link); link.click(); return true;`);
    await waitFor('in-app navigation', async () => (await s.url()) === 'app://localhost/login?from=link');
  } finally {
    await s.end();
  }
});

test('frames, refreshes and scripts never load another origin, and nothing is downloaded', async () => {
  const before = opened().length;
  const requestsBefore = requests.length;
  const s = await markedLoginPage();
  try {
    // A frame of another origin, a meta refresh, a form posted there, a scripted popup.
    await s.run(
      `
      const frame = document.createElement('iframe');
      frame.src = arguments[0] + '/framed'; document.body.appendChild(frame);
      const meta = document.createElement('meta');
      meta.httpEquiv = 'refresh'; meta.content = '0;url=' + arguments[0] + '/refreshed'; document.head.appendChild(meta);
      const form = document.createElement('form');
      form.method = 'post'; form.action = arguments[0] + '/posted'; document.body.appendChild(form); form.submit();
      window.open(arguments[0] + '/scripted-popup');
      return true`,
      otherOrigin,
    );
    // Downloads: a clicked link with the download attribute, and a document the view cannot show.
    await place(s, `<a id="download" download="notes.bin">Notizen</a>`, 200, 200);
    await s.run(`document.querySelector('#download').href = URL.createObjectURL(new Blob(['secret'], { type: 'application/octet-stream' }));
      return true`);
    await click(s, '#download');
    await s.run(`const frame = document.createElement('iframe');
      frame.src = URL.createObjectURL(new Blob(['zip'], { type: 'application/zip' })); document.body.appendChild(frame);
      return true`);
    await sleep(2500);

    assert.equal(await s.url(), 'app://localhost/login');
    assert.equal(await s.run(`return window.__marker`), 'still here');
    assert.deepEqual(requests.slice(requestsBefore), [], 'no request reached the other origin');
    assert.deepEqual(opened().slice(before), [], 'nothing was handed to the system');
    const home = join(user.base, 'home');
    assert.deepEqual(
      readdirSync(home, { recursive: true }).filter((f) => !f.startsWith('.')),
      [],
      'nothing written to the home folder',
    );
  } finally {
    await s.end();
  }
});

test('a killed web process comes back to the app page; dying again at once shows an error with a way out', async () => {
  // The session ends with the web process; from then on the program is watched from outside, and
  // its debug lines say which page it loaded.
  const logged = await startDriver({ display: display.display, env: { ...user.env, KORVANE_LOG: 'debug' } });
  const s = await logged.newSession();
  const lines = (text) =>
    logged
      .stderr()
      .split('\n')
      .filter((l) => l.includes(text));
  let pid;
  try {
    await s.waitUntil('the login page', onLogin, 30000);
    pid = newestPid(APP);
    assert.ok(pid, 'the program runs');
    const [first] = webProcesses(pid);
    assert.ok(first, 'the program has a web process');
    const loads = lines('load finished: app://localhost/').length;

    process.kill(first, 'SIGKILL');
    await waitFor('a new web process', () => webProcesses(pid).some((p) => p !== first), 15000);
    await waitFor('the app page again', () => lines('load finished: app://localhost/').length > loads, 30000);
    assert.equal(lines('web content process').length, 1, logged.stderr());

    // A second death right after the reload: no restart loop, but a native message.
    const [second] = webProcesses(pid);
    process.kill(second, 'SIGKILL');
    const dialog = await waitFor('the error message', () => windowIds(display.display, '^Korvane Zuriduradi – Fehler$')[0], 10000);
    await sleep(2000);
    assert.deepEqual(webProcesses(pid), [], 'not restarted on its own');
    assert.equal(lines('web content process').length, 2, logged.stderr());
    await screenshotDisplay(display.display, 'navigation-crash-message');

    // Its default answer ends the program.
    execFileSync('xdotool', ['windowfocus', '--sync', dialog, 'key', 'Return'], { env: { ...process.env, DISPLAY: display.display } });
    await waitFor('the program to end', () => !alive(pid), 10000);
  } finally {
    await s.end();
    logged.stop();
    if (pid && alive(pid)) process.kill(pid, 'SIGKILL');
  }
});

// The command bridge in the real web view: the permission set, calls from other frames and
// origins, the link opener and link clicks, and the window commands the web UI relies on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { startDisplay, startDriver, userEnv, xWindow, waitFor, sleep, screenshotDisplay, recordingOpener } from './harness.mjs';
import { BRIDGE } from './bridge-page.mjs';

let display, driver, user, server, otherOrigin, openedUrls;
const requests = [];

// A document of another origin (a sandboxed frame has an opaque one) that tries every way into the
// bridge and reports. Frames of other servers are refused before they load; this one needs none.
const INTRUDER = `<script>
  const report = {};
  let ready = false;
  document.addEventListener('korvane:ready', () => (ready = true));
  document.dispatchEvent(new CustomEvent('korvane:hello'));
  report.ready = ready;
  report.handlers = typeof window.webkit?.messageHandlers?.korvaneBridge;
  try { parent.document.dispatchEvent(new CustomEvent('korvane:hello')); report.parent = 'reachable'; }
  catch (e) { report.parent = e.name; }
  let replied = false;
  document.addEventListener('korvane:reply', () => (replied = true));
  document.dispatchEvent(new CustomEvent('korvane:call', { detail: JSON.stringify({ id: 1, cmd: 'plugin:window|minimize', args: { label: 'main' } }) }));
  setTimeout(() => { report.replied = replied; parent.postMessage(report, '*'); }, 500);
</script>`;

before(async () => {
  // Every request that reaches the other origin (loopback): the window never sends one.
  server = createServer((req, res) => {
    requests.push(req.url);
    res.setHeader('content-type', 'text/html');
    res.end('<!doctype html><title>other</title>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  otherOrigin = `http://127.0.0.1:${server.address().port}`;

  display = await startDisplay();
  user = userEnv();
  // Folders and text files go to the recorder too, so that nothing is really opened.
  openedUrls = recordingOpener(user.base, { mimeTypes: ['inode/directory', 'text/plain'] });
  driver = await startDriver({ display: display.display, env: user.env });
});

after(() => {
  driver?.stop();
  display?.stop();
  server?.close();
});

test('the permission set: allowed commands resolve, others are refused with the fixed texts', async () => {
  const s = await driver.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const r = await s.run(`${BRIDGE}
      return {
        label: hello(),
        version: await settle(inv('plugin:app|version')),
        identifier: await settle(inv('plugin:app|identifier')),
        windows: await settle(inv('plugin:window|get_all_windows')),
        show: await settle(inv('plugin:window|show', { label: 'main' })),
        focus: await settle(inv('plugin:window|set_focus', { label: 'main' })),
        unknownOwn: await settle(inv('open_devtools')),
        unlisted: await settle(inv('plugin:menu|new', {})),
        badType: await settle(inv('play_notification_sound', { volume: 'laut' })),
        extraKey: await settle(inv('plugin:app|version', { evil: 1 })),
        noLabel: await settle(inv('plugin:window|minimize', {})),
        otherWindow: await settle(inv('plugin:window|minimize', { label: 'nope' })),
        clearBadge: await settle(inv('plugin:window|set_overlay_icon', { label: 'main' })),
        // Refused before the host reads the call's id: the answer still reaches this call.
        deep: await settle(inv('plugin:app|version', { a: JSON.parse('['.repeat(200) + ']'.repeat(200)) })),
        huge: await settle(inv('plugin:app|version', { a: 'x'.repeat(9 * 1024 * 1024) })),
      };`);
    assert.equal(r.label, 'main');
    assert.deepEqual(r.version, { ok: '0.4.0' });
    assert.deepEqual(r.identifier, { ok: 'de.tessmoor.zuriduradi' });
    assert.deepEqual(r.windows, { ok: ['main'] });
    assert.deepEqual(r.show, { err: 'Command plugin:window|show not allowed by ACL' });
    assert.deepEqual(r.focus, { err: 'Command plugin:window|set_focus not allowed by ACL' });
    assert.deepEqual(r.unknownOwn, { err: 'Command open_devtools not found' });
    assert.deepEqual(r.unlisted, { err: 'Command plugin:menu|new not found' });
    assert.match(r.badType.err, /^invalid args `volume` for command `play_notification_sound`: invalid type: string "laut"/);
    assert.match(r.extraKey.err, /^invalid args `evil` for command `version`: unknown field/);
    assert.match(r.noLabel.err, /^invalid args `label` for command `minimize`: missing/);
    assert.equal(r.otherWindow.err, 'window `nope` not found');
    assert.deepEqual(r.clearBadge, { ok: null });
    assert.deepEqual(r.deep, { err: 'bridge call refused: nested too deeply' });
    assert.deepEqual(r.huge, { err: 'bridge call refused: larger than 8 MiB' });
  } finally {
    await s.end();
  }
});

test('a page of another origin can call nothing from an iframe, and the window itself never goes there', async () => {
  const s = await driver.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const report = await s.run(
      `return await new Promise((resolve) => {
        window.addEventListener('message', (e) => resolve(e.data), { once: true });
        const f = document.createElement('iframe');
        f.sandbox = 'allow-scripts';
        f.srcdoc = arguments[0];
        document.body.appendChild(f);
      });`,
      INTRUDER
    );
    assert.deepEqual(report, { ready: false, handlers: 'undefined', parent: 'SecurityError', replied: false });
    // The window is still as it was: the iframe's minimize never happened.
    assert.equal(await s.run(`${BRIDGE} return inv('plugin:window|is_minimized', { label: 'main' })`), false);

    // Even the driver cannot take the main frame there, and no click asked for the browser.
    const before = openedUrls().length;
    const requested = requests.length;
    // The refused navigation never loads, so the driver would wait its whole page-load timeout.
    await s.call('POST', s.path('/timeouts'), { pageLoad: 2000 });
    await s.navigate(`${otherOrigin}/top`).catch(() => {});
    assert.deepEqual(openedUrls().slice(before), []);
    assert.deepEqual(requests.slice(requested), []);
    assert.equal(await s.url(), 'app://localhost/login');
    assert.equal(await s.run(`${BRIDGE} return hello()`), 'main');
  } finally {
    await s.end();
  }
});

test('the link opener: scope, system handler, and link clicks', async () => {
  const s = await driver.newSession();
  try {
    // Signed out, the route guard moves to /login once the session check ends: wait for that, so
    // the address compared below is the settled one.
    await s.waitUntil('boot', `return document.readyState === 'complete' && location.pathname === '/login'`);
    const earlier = openedUrls().length;
    const r = await s.run(`${BRIDGE}
      return {
        file: await settle(inv('plugin:opener|open_url', { url: 'file:///etc/passwd' })),
        js: await settle(inv('plugin:opener|open_url', { url: 'javascript:alert(1)' })),
        https: await settle(inv('plugin:opener|open_url', { url: 'https://example.invalid/direct?q=1' })),
      };`);
    assert.deepEqual(r.file, { err: 'Not allowed to open url file:///etc/passwd' });
    assert.deepEqual(r.js, { err: 'Not allowed to open url javascript:alert(1)' });
    assert.deepEqual(r.https, { ok: null });
    await waitFor('the system handler', () => openedUrls().includes('https://example.invalid/direct?q=1'));

    // A target="_blank" https link goes to the system browser and the UI stays where it was.
    const where = await s.url();
    await s.run(`
      const link = document.createElement('a');
      link.href = 'https://example.invalid/clicked'; link.target = '_blank'; link.textContent = 'extern';
      document.body.appendChild(link); link.click(); return true;`);
    await waitFor('the clicked link', () => openedUrls().includes('https://example.invalid/clicked'));
    assert.equal(await s.url(), where);
    // A link that a page handler already cancelled is left alone.
    await s.run(`
      const link = document.createElement('a');
      link.href = 'https://example.invalid/cancelled'; link.target = '_blank';
      link.addEventListener('click', (e) => e.preventDefault());
      document.body.appendChild(link); link.click(); return true;`);
    // A plain in-app link navigates inside the web UI.
    await s.run(`
      const link = document.createElement('a');
      link.href = '/login?from=link'; link.textContent = 'intern';
      document.body.appendChild(link); link.click(); return true;`);
    await waitFor('in-app navigation', async () => (await s.url()) === 'app://localhost/login?from=link');
    await sleep(500);
    assert.deepEqual(openedUrls().slice(earlier), ['https://example.invalid/direct?q=1', 'https://example.invalid/clicked']);
  } finally {
    await s.end();
  }
});

test('window commands: size with its minimum, scale, centre, badge, attention, dragging', async () => {
  const s = await driver.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    assert.deepEqual(
      await s.run(`${BRIDGE} return [await inv('plugin:window|scale_factor', { label: 'main' }), await inv('plugin:window|inner_size', { label: 'main' })]`),
      [1, { width: 1600, height: 900 }]
    );
    await s.run(`${BRIDGE} await inv('plugin:window|set_size', { label: 'main', value: { Logical: { width: 800, height: 600 } } }); return true`);
    await s.waitUntil(
      'the minimum size',
      `${BRIDGE} const z = await inv('plugin:window|inner_size', { label: 'main' }); return z.width === 1000 && z.height === 680`
    );
    await s.run(`${BRIDGE} await inv('plugin:window|center', { label: 'main' }); return true`);
    await waitFor('centred', () => {
      const w = xWindow(display.display);
      return w.width === 1000 && w.height === 680 && w.x === 460 && w.y === 200;
    });

    // A badge from PNG bytes: the window icon carries it; clearing works twice.
    const png = execFileSync('convert', ['-size', '32x32', 'xc:none', '-fill', '#e53e3e', '-draw', 'circle 16,16 16,1', 'png:-']);
    const badge = await s.run(`${BRIDGE}
      const rid = await inv('plugin:image|from_bytes', { bytes: arguments[0] });
      const size = await inv('plugin:image|size', { rid });
      await inv('plugin:window|set_overlay_icon', { label: 'main', value: rid });
      await inv('plugin:resources|close', { rid });
      const closedAgain = await settle(inv('plugin:resources|close', { rid }));
      const notPng = await settle(inv('plugin:image|from_bytes', { bytes: [1, 2, 3] }));
      return { size, closedAgain, notPng };`, [...png]);
    assert.deepEqual(badge.size, { width: 32, height: 32 });
    assert.match(badge.closedAgain.err, /is invalid/);
    assert.deepEqual(badge.notPng, { err: 'the bytes are not a PNG image' });
    const w = xWindow(display.display);
    const icon = execFileSync('xprop', ['-id', w.id, '_NET_WM_ICON'], { env: { ...process.env, DISPLAY: display.display } }).toString();
    assert.match(icon, /Icon \(128 x 128\)/);
    await s.run(`${BRIDGE} await inv('plugin:window|set_overlay_icon', { label: 'main' }); await inv('plugin:window|set_overlay_icon', { label: 'main' }); return true`);

    // Attention: the urgency hint, cleared with null.
    const hints = () => execFileSync('xprop', ['-id', w.id, 'WM_HINTS'], { env: { ...process.env, DISPLAY: display.display } }).toString();
    await s.run(`${BRIDGE} await inv('plugin:window|request_user_attention', { label: 'main', value: { type: 'Informational' } }); return true`);
    await waitFor('urgency', () => /urgency hint bit is set/.test(hints()));
    await s.run(`${BRIDGE} await inv('plugin:window|request_user_attention', { label: 'main', value: null }); return true`);
    await waitFor('no urgency', () => !/urgency hint bit is set/.test(hints()));
    assert.match((await s.run(`${BRIDGE} return settle(inv('plugin:window|request_user_attention', { label: 'main', value: { type: 'Loud' } }))`)).err,
      /^invalid args `value` for command `request_user_attention`/);

    // Dragging: a real mouse press in the page starts the system move loop.
    await s.run(`${BRIDGE}
      document.addEventListener('mousedown', () => inv('plugin:window|start_dragging', { label: 'main' }));
      return true;`);
    const before = xWindow(display.display);
    const xenv = { ...process.env, DISPLAY: display.display };
    execFileSync('xdotool', ['mousemove', String(before.x + 300), String(before.y + 20), 'mousedown', '1'], { env: xenv });
    await sleep(400);
    for (let i = 1; i <= 10; i++) {
      execFileSync('xdotool', ['mousemove', String(before.x + 300 + i * 12), String(before.y + 20 + i * 6)], { env: xenv });
      await sleep(30);
    }
    execFileSync('xdotool', ['mouseup', '1'], { env: xenv });
    const moved = await waitFor('the window moved', () => {
      const now = xWindow(display.display);
      return now.x !== before.x ? now : null;
    });
    assert.ok(Math.abs(moved.x - before.x - 120) <= 15 && Math.abs(moved.y - before.y - 60) <= 15, JSON.stringify({ before, moved }));
    await screenshotDisplay(display.display, 'bridge-window');
  } finally {
    await s.end();
  }
});

test('reveal opens a folder only, never a file that a path runs through', async () => {
  // Without a session bus to start, the system's file handling answers at once.
  const quick = await startDriver({ display: display.display, env: { ...user.env, DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/korvane-bus' } });
  const s = await quick.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const dir = join(user.base, 'reveal');
    mkdirSync(dir, { recursive: true });
    const notes = join(dir, 'notes.txt');
    writeFileSync(notes, 'a file, not a folder');
    const earlier = openedUrls().length;
    const r = await s.run(`${BRIDGE}
      const [notes, dir] = arguments;
      return {
        throughFile: await settle(inv('plugin:opener|reveal_item_in_dir', { path: notes + '/x' })),
        missing: await settle(inv('plugin:opener|reveal_item_in_dir', { path: dir + '/gone/x' })),
        file: await settle(inv('plugin:opener|reveal_item_in_dir', { path: notes })),
      };`, notes, dir);
    assert.match(r.throughFile.err ?? '', /is not a folder/, JSON.stringify(r.throughFile));
    assert.match(r.missing.err ?? '', /is not a folder/, JSON.stringify(r.missing));
    assert.deepEqual(r.file, { ok: null });
    await waitFor('the folder in the file manager', () => openedUrls().length > earlier);
    await sleep(500);
    // The handler gets the folder as a path or as its address.
    assert.deepEqual(openedUrls().slice(earlier).map((u) => u.replace(/^file:\/\//, '')), [dir]);
  } finally {
    await s.end();
    quick.stop();
  }
});

test('images come only from small regular files, read without blocking, and stay small', async () => {
  const s = await driver.newSession();
  const fifo = join(user.base, 'pipe');
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    execFileSync('mkfifo', [fifo]);
    const png = (w, h) => [...execFileSync('convert', ['-size', `${w}x${h}`, 'xc:black', 'png:-'])];
    const icon = join(user.base, 'icon.png');
    writeFileSync(icon, Buffer.from(png(16, 16)));
    const calls = s.run(`${BRIDGE}
      const [fifo, dir, icon, big] = arguments;
      const fromPath = inv('plugin:image|from_path', { path: fifo });
      // The main thread answers meanwhile.
      const version = await settle(inv('plugin:app|version'));
      const iconRid = await inv('plugin:image|from_path', { path: icon });
      return {
        fifo: await settle(fromPath),
        version,
        folder: await settle(inv('plugin:image|from_path', { path: dir })),
        icon: [await inv('plugin:image|size', { rid: iconRid }), (await inv('plugin:image|rgba', { rid: iconRid })).length],
        big: await settle(inv('plugin:image|from_bytes', { bytes: big })),
        tooMany: await settle(inv('plugin:image|new', { rgba: [], width: 4096, height: 4096 })),
      };`, fifo, user.base, icon, png(4096, 4096));
    const r = await Promise.race([calls, sleep(15000).then(() => 'the main thread blocked')]);
    assert.notEqual(r, 'the main thread blocked');
    assert.deepEqual(r.version, { ok: '0.4.0' });
    assert.match(r.fifo.err ?? '', /not a regular file/, JSON.stringify(r.fifo));
    assert.match(r.folder.err ?? '', /not a regular file/, JSON.stringify(r.folder));
    assert.deepEqual(r.icon, [{ width: 16, height: 16 }, 16 * 16 * 4]);
    assert.match(r.big.err ?? '', /larger than/, JSON.stringify(r.big));
    assert.match(r.tooMany.err ?? '', /larger than/, JSON.stringify(r.tooMany));
  } finally {
    // Whatever still waits on the pipe gets its end.
    try {
      execFileSync('sh', ['-c', `exec 3<>'${fifo}'; exec 3>&-`], { timeout: 2000 });
    } catch {}
    await s.end();
  }
});

test('an image from a device that never ends is refused at once', async () => {
  const s = await driver.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const r = await Promise.race([
      s.run(`${BRIDGE} return settle(inv('plugin:image|from_path', { path: '/dev/zero' }))`),
      sleep(10000).then(() => 'no answer'),
    ]);
    assert.match(r.err ?? '', /not a regular file/, JSON.stringify(r));
  } finally {
    await s.end();
  }
});

test('events: listeners get emitted events in order; unlisten stops them', async () => {
  const s = await driver.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const r = await s.run(`${BRIDGE}
      const id = await collect('probe');
      for (let i = 0; i < 20; i++) inv('plugin:event|emit', { event: 'probe', payload: { i } });
      await inv('plugin:event|emit_to', { target: { kind: 'WebviewWindow', label: 'main' }, event: 'probe', payload: 'to-main' });
      await inv('plugin:event|emit_to', { target: { kind: 'WebviewWindow', label: 'other' }, event: 'probe', payload: 'to-other' });
      await new Promise((res) => setTimeout(res, 200));
      await inv('plugin:event|unlisten', { event: 'probe', eventId: id });
      await inv('plugin:event|emit', { event: 'probe', payload: 'late' });
      const badName = await settle(inv('plugin:event|emit', { event: 'bad name!', payload: 1 }));
      await new Promise((res) => setTimeout(res, 200));
      return { got: window.__events.probe, badName };`);
    assert.deepEqual(r.got, [...Array.from({ length: 20 }, (_, i) => ({ i })), 'to-main']);
    assert.match(r.badName.err, /^invalid args `event` for command `emit`/);
  } finally {
    await s.end();
  }
});

test('with a window manager: maximize, restore and minimize', async () => {
  const wmDisplay = await startDisplay({ windowManager: true });
  const wmDriver = await startDriver({ display: wmDisplay.display, env: userEnv().env });
  const s = await wmDriver.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const state = `${BRIDGE} return [await inv('plugin:window|is_maximized', { label: 'main' }), await inv('plugin:window|is_minimized', { label: 'main' })]`;
    await s.run(`${BRIDGE} await inv('plugin:window|toggle_maximize', { label: 'main' }); return true`);
    await s.waitUntil('maximized', `${BRIDGE} return (await inv('plugin:window|is_maximized', { label: 'main' })) === true`);
    await s.run(`${BRIDGE} await inv('plugin:window|toggle_maximize', { label: 'main' }); return true`);
    await s.waitUntil('restored', `${BRIDGE} return (await inv('plugin:window|is_maximized', { label: 'main' })) === false`);
    await s.run(`${BRIDGE} await inv('plugin:window|minimize', { label: 'main' }); return true`);
    await s.waitUntil('minimized', `${BRIDGE} return (await inv('plugin:window|is_minimized', { label: 'main' })) === true`);
    assert.deepEqual(await s.run(state), [false, true]);
  } finally {
    await s.end();
    wmDriver.stop();
    wmDisplay.stop();
  }
});

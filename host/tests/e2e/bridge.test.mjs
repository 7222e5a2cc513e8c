// The command bridge in the real web view: the permission set, calls from other frames and
// origins, the link opener and link clicks, and the window commands the web UI relies on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { startDisplay, startDriver, userEnv, xWindow, waitFor, sleep, screenshotDisplay, recordingOpener, newestPid } from './harness.mjs';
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
        unserved: await settle(inv('plugin:updater|download', {})),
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
    assert.deepEqual(r.unlisted, { err: 'Command plugin:menu|new not allowed by ACL' });
    assert.deepEqual(r.unserved, { err: 'Command plugin:updater|download not found' });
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
      INTRUDER,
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
      [1, { width: 1600, height: 900 }],
    );
    await s.run(`${BRIDGE} await inv('plugin:window|set_size', { label: 'main', value: { Logical: { width: 800, height: 600 } } }); return true`);
    await s.waitUntil(
      'the minimum size',
      `${BRIDGE} const z = await inv('plugin:window|inner_size', { label: 'main' }); return z.width === 1000 && z.height === 680`,
    );
    await s.run(`${BRIDGE} await inv('plugin:window|center', { label: 'main' }); return true`);
    await waitFor('centred', () => {
      const w = xWindow(display.display);
      return w.width === 1000 && w.height === 680 && w.x === 460 && w.y === 200;
    });

    // A badge from PNG bytes: the window icon carries it; clearing works twice.
    const png = execFileSync('convert', ['-size', '32x32', 'xc:none', '-fill', '#e53e3e', '-draw', 'circle 16,16 16,1', 'png:-']);
    const badge = await s.run(
      `${BRIDGE}
      const rid = await inv('plugin:image|from_bytes', { bytes: arguments[0] });
      const size = await inv('plugin:image|size', { rid });
      await inv('plugin:window|set_overlay_icon', { label: 'main', value: rid });
      await inv('plugin:resources|close', { rid });
      const closedAgain = await settle(inv('plugin:resources|close', { rid }));
      const notPng = await settle(inv('plugin:image|from_bytes', { bytes: [1, 2, 3] }));
      return { size, closedAgain, notPng };`,
      [...png],
    );
    assert.deepEqual(badge.size, { width: 32, height: 32 });
    assert.match(badge.closedAgain.err, /is invalid/);
    assert.deepEqual(badge.notPng, { err: IMAGE_REFUSED });
    const w = xWindow(display.display);
    const icon = execFileSync('xprop', ['-id', w.id, '_NET_WM_ICON'], { env: { ...process.env, DISPLAY: display.display } }).toString();
    assert.match(icon, /Icon \(128 x 128\)/);
    await s.run(
      `${BRIDGE} await inv('plugin:window|set_overlay_icon', { label: 'main' }); await inv('plugin:window|set_overlay_icon', { label: 'main' }); return true`,
    );

    // Attention: the urgency hint, cleared with null.
    const hints = () => execFileSync('xprop', ['-id', w.id, 'WM_HINTS'], { env: { ...process.env, DISPLAY: display.display } }).toString();
    await s.run(`${BRIDGE} await inv('plugin:window|request_user_attention', { label: 'main', value: { type: 'Informational' } }); return true`);
    await waitFor('urgency', () => /urgency hint bit is set/.test(hints()));
    await s.run(`${BRIDGE} await inv('plugin:window|request_user_attention', { label: 'main', value: null }); return true`);
    await waitFor('no urgency', () => !/urgency hint bit is set/.test(hints()));
    assert.match(
      (await s.run(`${BRIDGE} return settle(inv('plugin:window|request_user_attention', { label: 'main', value: { type: 'Loud' } }))`)).err,
      /^invalid args `value` for command `request_user_attention`/,
    );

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

const IMAGE_REFUSED = 'the image cannot be used: it must be a PNG file of at most 1048576 pixels and 8192 pixels on a side';

test('commands that reach files or other programs are refused, whatever the page asks for', async () => {
  const s = await driver.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const dir = join(user.base, 'reveal');
    mkdirSync(dir, { recursive: true });
    const earlier = openedUrls().length;
    const r = await s.run(
      `${BRIDGE}
      const [dir] = arguments;
      return {
        reveal: await settle(inv('plugin:opener|reveal_item_in_dir', { path: dir + '/x' })),
        fromPath: await settle(inv('plugin:image|from_path', { path: '/etc/passwd' })),
        device: await settle(inv('plugin:image|from_path', { path: '/dev/zero' })),
        resolve: await settle(inv('plugin:path|resolve', { paths: ['x'] })),
        devtools: await settle(inv('plugin:webview|internal_toggle_devtools', {})),
      };`,
      dir,
    );
    assert.deepEqual(r, {
      reveal: { err: 'Command plugin:opener|reveal_item_in_dir not allowed by ACL' },
      fromPath: { err: 'Command plugin:image|from_path not allowed by ACL' },
      device: { err: 'Command plugin:image|from_path not allowed by ACL' },
      resolve: { err: 'Command plugin:path|resolve not allowed by ACL' },
      devtools: { err: 'Command plugin:webview|internal_toggle_devtools not allowed by ACL' },
    });
    await sleep(500);
    assert.equal(openedUrls().length, earlier, 'nothing was opened');
  } finally {
    await s.end();
  }
});

// A PNG of about a hundred bytes whose header declares `width` × `height` pixels (check sums
// right, so that a decoder would take it).
function pngBomb(width, height) {
  const table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = table[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(8 + data.length + 4);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const idat = deflateSync(Buffer.alloc(64));
  return [
    ...Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr), chunk('IDAT', idat), chunk('IEND', Buffer.alloc(0))]),
  ];
}

const peakKiB = (pid) => Number(/VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

test('images stay small: a PNG that declares a huge size is refused from its header, memory unchanged', async () => {
  const s = await driver.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const pid = newestPid();
    assert.ok(pid, 'the program runs');
    const png = (w, h) => [...execFileSync('convert', ['-size', `${w}x${h}`, 'xc:black', 'png:-'])];
    const before = peakKiB(pid);
    const calls = s.run(
      `${BRIDGE}
      const [bomb20, bomb60, big, small] = arguments;
      const rid = await inv('plugin:image|from_bytes', { bytes: small });
      return {
        bomb20: await settle(inv('plugin:image|from_bytes', { bytes: bomb20 })),
        bomb60: await settle(inv('plugin:image|from_bytes', { bytes: bomb60 })),
        big: await settle(inv('plugin:image|from_bytes', { bytes: big })),
        tooMany: await settle(inv('plugin:image|new', { rgba: [], width: 4096, height: 4096 })),
        small: [await inv('plugin:image|size', { rid }), (await inv('plugin:image|rgba', { rid })).length],
      };`,
      pngBomb(20000, 20000),
      pngBomb(60000, 60000),
      png(4096, 4096),
      png(16, 16),
    );
    const r = await Promise.race([calls, sleep(15000).then(() => 'no answer')]);
    assert.notEqual(r, 'no answer');
    assert.ok(pngBomb(20000, 20000).length < 120);
    assert.deepEqual(r.bomb20, { err: IMAGE_REFUSED });
    assert.deepEqual(r.bomb60, { err: IMAGE_REFUSED });
    assert.deepEqual(r.big, { err: IMAGE_REFUSED });
    assert.match(r.tooMany.err ?? '', /larger than/, JSON.stringify(r.tooMany));
    assert.deepEqual(r.small, [{ width: 16, height: 16 }, 16 * 16 * 4]);
    // A decoder that believed the header would have asked for 1.6 GB (20000²) or 14 GB (60000²).
    const grewMiB = (peakKiB(pid) - before) / 1024;
    console.log(`host peak memory grew by ${grewMiB.toFixed(1)} MiB while the images were refused`);
    assert.ok(grewMiB < 64, `the host's peak memory grew by ${grewMiB.toFixed(1)} MiB`);
  } finally {
    await s.end();
  }
});

test('what a page made the host hold goes with the page', async () => {
  const s = await driver.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const rid = await s.run(`${BRIDGE} return inv('plugin:image|new', { rgba: [1, 2, 3, 4], width: 1, height: 1 })`);
    assert.deepEqual(await s.run(`${BRIDGE} return settle(inv('plugin:image|size', { rid: arguments[0] }))`, rid), { ok: { width: 1, height: 1 } });
    await s.run(`location.reload(); return true`);
    await sleep(500);
    await s.waitUntil('the new page', `return document.readyState === 'complete' && !!document.querySelector('body')`);
    assert.deepEqual(await s.run(`${BRIDGE} return settle(inv('plugin:resources|close', { rid: arguments[0] }))`, rid), {
      err: `resource id ${rid} is invalid`,
    });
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

// Attention signals and the settings dialog in the real program against the development server:
// a direct message from another player plays the sound once at the chosen volume (heard through
// SDL's disk driver), puts the count in the title, draws the badge onto the window icon and sets
// the urgency hint; sounds off and the "away" status keep it quiet; reading the conversation
// clears icon and hint. A window size preset resizes and centres the real window and comes back
// at the next start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { SHOTS, devApi, startDisplay, startDriver, userEnv, waitFor, xWindow, startDevServer, sleep } from './harness.mjs';
import { BRIDGE } from './bridge-page.mjs';
import { diskCapture, leftChannel, peak, segments } from './audio-capture.mjs';

const URGENT = 1 << 8; // XUrgencyHint in the flags of WM_HINTS
let display, server, dataDir;

before(async () => {
  display = await startDisplay();
  dataDir = mkdtempSync(join(tmpdir(), 'korvane-attention-e2e-'));
  server = await startDevServer(dataDir, { env: { KORVANE_TEST_HOOKS: '1' } });
});

after(() => {
  server?.kill('SIGTERM');
  display?.stop();
});

const api = devApi;

const x = (args) => execFileSync(args[0], args.slice(1), { env: { ...process.env, DISPLAY: display.display } }).toString();

/** The window's icons as [{width, height, argb}] from _NET_WM_ICON. */
function windowIcons(id) {
  const text = x(['xprop', '-id', id, '-notype', '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON']);
  const nums = (text.split('=')[1] || '')
    .split(',')
    .map((v) => Number(v.trim()))
    .filter((v) => Number.isFinite(v));
  const icons = [];
  for (let i = 0; i + 2 <= nums.length;) {
    const [width, height] = [nums[i], nums[i + 1]];
    if (!width || !height) break;
    icons.push({ width, height, argb: nums.slice(i + 2, i + 2 + width * height) });
    i += 2 + width * height;
  }
  return icons;
}

function urgent(id) {
  const text = x(['xprop', '-id', id, '-notype', '-f', 'WM_HINTS', '32c', 'WM_HINTS']);
  const flags = Number((text.split('=')[1] || '0').split(',')[0]);
  return (flags & URGENT) !== 0;
}

/** Share of the lower right quarter of the largest icon that is the badge's red. */
function redShare(icon) {
  let red = 0,
    all = 0;
  for (let y = icon.height / 2; y < icon.height; y++)
    for (let xx = icon.width / 2; xx < icon.width; xx++) {
      const p = icon.argb[y * icon.width + xx];
      const [r, g, b] = [(p >>> 16) & 255, (p >>> 8) & 255, p & 255];
      all++;
      if (r > 200 && g < 90 && b < 90) red++;
    }
  return red / all;
}

const largest = (icons) => icons.reduce((a, b) => (b.width > (a?.width ?? 0) ? b : a), null);

/** Saves an icon as PNG (through a PAM file) so it can be looked at. */
function saveIcon(icon, name) {
  mkdirSync(SHOTS, { recursive: true });
  const header = Buffer.from(`P7\nWIDTH ${icon.width}\nHEIGHT ${icon.height}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n`);
  const px = Buffer.alloc(icon.width * icon.height * 4);
  icon.argb.forEach((p, i) => {
    px[i * 4] = (p >>> 16) & 255;
    px[i * 4 + 1] = (p >>> 8) & 255;
    px[i * 4 + 2] = p & 255;
    px[i * 4 + 3] = (p >>> 24) & 255;
  });
  const pam = join(SHOTS, `${name}.pam`);
  writeFileSync(pam, Buffer.concat([header, px]));
  const png = join(SHOTS, `${name}.png`);
  execFileSync('convert', [pam, png]);
  return png;
}

/** A taskbar entry as the user would see it: the window icon next to the document title. */
function saveTaskbarEntry(iconPng, title, name) {
  const out = join(SHOTS, `${name}.png`);
  execFileSync('convert', [
    '-size',
    '420x96',
    'xc:#1f2430',
    '(',
    iconPng,
    '-resize',
    '64x64',
    ')',
    '-geometry',
    '+16+16',
    '-composite',
    '-fill',
    '#f0f0f0',
    '-pointsize',
    '28',
    '-annotate',
    '+100+60',
    title,
    out,
  ]);
  return out;
}

// Controls are pressed from the page: the driver's pointer cannot place clicks inside the zoomed
// scale root, and the path under test starts at the control's handler anyway.
const click = (s, selector) =>
  s.run(
    `const el = document.querySelector(${JSON.stringify(selector)}); if (!el) throw new Error('no ' + ${JSON.stringify(selector)}); el.click(); return true`,
  );
const clickButton = (s, scope, text) =>
  s.run(
    `const b = [...document.querySelectorAll(${JSON.stringify(scope + ' button')})].find((el) => el.textContent.trim().endsWith(${JSON.stringify(text)}) || el.getAttribute('aria-label') === ${JSON.stringify(text)});
     if (!b) throw new Error('no button ' + ${JSON.stringify(text)}); b.click(); return true`,
  );

/**
 * The window at 1280 × 720, centred on the 1920 × 1080 display. Resizing and centring are two
 * window calls: the size is awaited first, then the place.
 */
async function assertCentred1280(sizeMs) {
  await waitFor(
    'the new size',
    () => {
      const g = xWindow(display.display);
      return g.width === 1280 && g.height === 720;
    },
    sizeMs,
  );
  const w = await waitFor(
    'the window centred',
    () => {
      const g = xWindow(display.display);
      return g.x === 320 && g.y === 180 ? g : null;
    },
    5000,
  ).catch(() => xWindow(display.display));
  assert.deepEqual([w.width, w.height, w.x, w.y], [1280, 720, 320, 180]);
}

// The dialog's code arrives after the first frame: a click before that opens it once it is there.
async function openSettings(s) {
  await click(s, '.titlebar button[title="Einstellungen"]');
  await s.waitUntil('the settings dialog', `return !!document.querySelector('[role="dialog"] nav')`, 15000);
}

test('a direct message: one sound at the chosen volume, title, badge and urgency; off and away stay quiet; reading clears', async () => {
  const me = api('POST', '/dev/users', null, { name: 'Empfaengerin', faction_slug: 'demacia' });
  const other = api('POST', '/dev/users', null, { name: 'Absender', faction_slug: 'noxus' });
  api('POST', `/social/add/${me.discord_id}`, other.token);
  api('POST', `/social/accept/${other.discord_id}`, me.token);

  const user = userEnv();
  const audio = diskCapture(user);
  const capture = audio.file;
  const driver = await startDriver({ display: display.display, env: { ...user.env, ...audio.env } });
  const audioPasses = (seconds) => audio.passes(seconds, 40000);
  let s = await driver.newSession();
  const dm = (content) => api('POST', `/dm/${me.discord_id}`, other.token, { content });
  const title = () => s.run('return document.title');
  try {
    await s.waitUntil('login page', `return location.pathname === '/login'`, 30000);
    await s.run(`localStorage.setItem('korvane_volume', '0.35'); return true`);
    await s.navigate(`app://localhost/?app_token=${me.token}`);
    await s.waitUntil('the social panel with its friend', `return !!document.querySelector('.panel [data-player="${other.discord_id}"]')`, 40000);
    const id = await waitFor('window', () => xWindow(display.display).id);
    const base = largest(windowIcons(id));
    assert.ok(base && base.width >= 32, 'the program has its icon');
    assert.ok(redShare(base) < 0.05, 'no badge at the start');
    assert.equal(urgent(id), false);

    // A reference clip at 0.5 straight through the host command, to compare the volume with.
    await waitFor('the audio output', () => audio.written() > 0, 20000);
    await s.run(`${BRIDGE} await inv('play_notification_sound', { volume: 0.5 }); return true`);
    await audioPasses(1.6);

    dm('Hallo du!');
    await waitFor('the count in the title', async () => (await title()) === '(1) Korvane', 15000);
    await waitFor('the badge on the window icon', () => redShare(largest(windowIcons(id))) > 0.3, 10000);
    assert.equal(await waitFor('urgency', () => urgent(id), 5000), true);
    await audioPasses(1.6);

    // Sounds off through the settings dialog: the next message is counted but silent.
    await openSettings(s);
    await clickButton(s, '[role="dialog"] nav', 'Benachrichtigungen');
    await s.waitUntil('the sound switch', `return !!document.querySelector('[role="dialog"] input[type="checkbox"]')`);
    await click(s, '[role="dialog"] input[type="checkbox"]');
    assert.equal(await s.run(`return localStorage.getItem('korvane_sound')`), 'false');
    dm('Noch da?');
    await waitFor('two unread', async () => (await title()) === '(2) Korvane', 15000);
    await audioPasses(1.6);

    // Sounds on again, the status away: still silent.
    await click(s, '[role="dialog"] input[type="checkbox"]');
    await clickButton(s, '[role="dialog"]', 'Fertig');
    await click(s, '.panel button.status');
    await s.waitUntil('away', `return !!document.querySelector('.panel button.status--away')`, 10000);
    dm('Hallo?');
    await waitFor('three unread', async () => (await title()) === '(3) Korvane', 15000);
    await audioPasses(1.6);

    dm('4');
    dm('5');
    await waitFor('five unread', async () => (await title()) === '(5) Korvane', 15000);
    await sleep(300);
    const five = saveIcon(largest(windowIcons(id)), 'attention-badge-5');
    saveTaskbarEntry(five, await title(), 'attention-title-5');
    // The server lets a sender burst 5 messages and then one a second.
    for (let n = 6; n <= 12; n++) {
      dm(`Nachricht ${n}`);
      await sleep(1100);
    }
    await waitFor('twelve unread', async () => (await title()) === '(12) Korvane', 20000);
    await sleep(300);
    const twelve = largest(windowIcons(id));
    assert.ok(redShare(twelve) > 0.3);
    saveTaskbarEntry(saveIcon(twelve, 'attention-badge-12'), await title(), 'attention-title-12');
    assert.equal(urgent(id), true);

    // Reading the conversation clears badge and urgency.
    await click(s, `.panel [data-player="${other.discord_id}"]`);
    await waitFor('the badge cleared', () => redShare(largest(windowIcons(id))) < 0.05, 10000);
    // Badge and urgency are two window calls; the second may land a moment after the first.
    await waitFor('the urgency cleared', () => !urgent(id), 5000);
    saveIcon(largest(windowIcons(id)), 'attention-badge-cleared');
  } finally {
    await s.end();
  }

  const samples = leftChannel(capture);
  const segs = segments(samples);
  // The reference and the first message; sounds off and away played nothing.
  assert.equal(segs.length, 2, JSON.stringify(segs));
  const ratio = peak(samples.slice(...segs[1])) / peak(samples.slice(...segs[0]));
  // The mixer has 129 volume steps: 0.35 → 45/128 against 0.5 → 64/128.
  assert.ok(Math.abs(ratio - 45 / 64) < 0.02, `0.35 against 0.5: ${ratio}`);

  // A window size preset resizes and centres the window now and is applied at the next start.
  s = await driver.newSession();
  try {
    await s.waitUntil('signed in again', `return !!document.querySelector('.titlebar .names__user')`, 40000);
    const id = await waitFor('window', () => xWindow(display.display).id);
    await openSettings(s);
    await clickButton(s, '[role="dialog"]', '1280 × 720');
    await assertCentred1280(10000);
    assert.equal(xWindow(display.display).id, id);
  } finally {
    await s.end();
  }
  s = await driver.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete' && !!document.querySelector('.titlebar')`, 40000);
    await assertCentred1280(20000);
  } finally {
    await s.end();
    driver.stop();
  }
});

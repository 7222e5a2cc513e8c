// The self-update in the real program against the real development server over HTTPS (its
// development CA), with a copy of the program installed into a temporary prefix.
//
// The "newer version" is this same program: the copy under test is started with
// KORVANE_AUTOMATION_VERSION=0.3.9 (honoured only by the WebDriver build, and only for the first
// start), and the program's own file, with a marker appended so that the replacement can be seen on
// disk, is published as 0.4.0. After the restart the new file runs and reports its built-in 0.4.0,
// so its own check finds nothing. No second build of the program is needed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { appendFileSync, copyFileSync, chmodSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { APP, ROOT, devToken, startDevServer, startDisplay, startDriver, userEnv, waitFor, waitForExit, sleep, screenshotDisplay } from './harness.mjs';

const BUILT_IN = '0.4.0';
let display,
  server,
  serverLog = '',
  base,
  releases,
  artifact,
  otherKey,
  preload;

// Runs at the start of every document of the main view (KORVANE_AUTOMATION_PRELOAD): records the
// console lines and every percentage the update overlay shows, in local storage, so that they
// survive the restart that ends the page.
const PRELOAD = `(() => {
  const KEY = '__korvaneUpdateTest';
  const rec = JSON.parse(localStorage.getItem(KEY) || '{"console":[],"percent":[]}');
  const save = () => localStorage.setItem(KEY, JSON.stringify(rec));
  const text = (a) => (typeof a === 'string' ? a : a instanceof Error ? String(a) : JSON.stringify(a));
  for (const level of ['log', 'error']) {
    const original = console[level].bind(console);
    console[level] = (...args) => { rec.console.push(args.map(text).join(' ')); save(); original(...args); };
  }
  let last = null;
  new MutationObserver(() => {
    const el = document.querySelector('.overlay .percent');
    const now = el ? el.textContent.trim() : null;
    if (now !== last) { last = now; if (now !== null) { rec.percent.push(now); save(); } }
  }).observe(document, { subtree: true, childList: true, characterData: true });
})();`;

const sha = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');
/** What lies next to the installed program: the program alone once an install is over. */
const binFiles = (program) =>
  execFileSync('ls', ['-A', join(program, '..')])
    .toString()
    .trim()
    .split('\n');
const feedRequests = () => [...serverLog.matchAll(/"url":"(\/app\/update\/[^"]+)"/g)].map((m) => m[1]);

before(async () => {
  display = await startDisplay();
  base = mkdtempSync(join(tmpdir(), 'korvane-update-e2e-'));
  releases = join(base, 'releases');
  mkdirSync(releases);
  // The artifact: the program itself with a marker appended (an ELF file runs with trailing bytes).
  artifact = join(base, 'artifact');
  copyFileSync(APP, artifact);
  appendFileSync(artifact, '\nkorvane-update-e2e-marker\n');
  preload = join(base, 'preload.js');
  writeFileSync(preload, PRELOAD);
  mkdirSync(join(base, 'other-key'));
  otherKey = join(base, 'other-key', 'minisign.key');
  execFileSync('minisign', ['-G', '-W', '-p', join(base, 'other-key', 'minisign.pub'), '-s', otherKey], { stdio: 'ignore' });

  server = await startDevServer(join(base, 'server'), {
    env: { KORVANE_RELEASES_DIR: releases, KORVANE_LOG: '1' },
    onLog: (d) => (serverLog += d),
  });
});

after(() => {
  server?.kill('SIGTERM');
  display?.stop();
  if (base) rmSync(base, { recursive: true, force: true });
});

function publish(version, { key, noLength = false } = {}) {
  rmSync(releases, { recursive: true, force: true });
  const args = [join(ROOT, 'scripts/release-artifact'), '--version', version, '--releases-dir', releases];
  if (key) args.push('--key', key);
  if (noLength) args.push('--no-length');
  execFileSync('bash', [...args, artifact], { stdio: 'ignore' });
}

/** The development signing key, the one development builds trust (scripts/release-artifact makes it). */
function devKey() {
  const dataHome = process.env.XDG_DATA_HOME?.startsWith('/') ? process.env.XDG_DATA_HOME : join(process.env.HOME, '.local/share');
  return join(dataHome, 'korvane-dev/update-keys/minisign.key');
}

/**
 * Publishes `file` as `version` for linux-x86_64 with a signature by the trusted key whose trusted
 * comment is `comment`: what whoever controls the feed could serve with an old signed release.
 */
function publishSigned(file, version, comment) {
  rmSync(releases, { recursive: true, force: true });
  mkdirSync(releases);
  const name = `korvane-fraktionen-app-${version}`;
  copyFileSync(file, join(releases, name));
  execFileSync('minisign', ['-S', '-s', devKey(), '-m', join(releases, name), '-x', join(releases, `${name}.minisig`), '-t', comment], { stdio: 'ignore' });
  const signature = readFileSync(join(releases, `${name}.minisig`)).toString('base64');
  writeFileSync(join(releases, 'latest.json'), JSON.stringify({ version, platforms: { 'linux-x86_64': { url: name, signature } } }));
}

const token = () => devToken(join(base, 'server'));

/** A fresh copy of the program in its own prefix (or the copy in `prefix`), started by WebDriver. */
async function start({ version, prefix } = {}) {
  const fresh = !prefix;
  prefix ??= mkdtempSync(join(base, 'prefix-'));
  const program = join(prefix, 'bin', 'korvane-fraktionen-app-automation');
  if (fresh) {
    mkdirSync(join(prefix, 'bin'));
    copyFileSync(APP, program);
    chmodSync(program, 0o755);
  }
  const user = userEnv(join(prefix, 'user'));
  const env = { ...user.env, SDL_AUDIODRIVER: 'none', KORVANE_AUTOMATION_PRELOAD: preload };
  if (version) env.KORVANE_AUTOMATION_VERSION = version;
  const driver = await startDriver({ display: display.display, env });
  const checksBefore = feedRequests().length;
  const s = await driver.newSession([], program);
  if (!fresh) {
    // A copy that ran before may be signed in: it just has to be up.
    await s.waitUntil('the page', `return document.readyState === 'complete'`, 30000);
  } else {
    await s.waitUntil('the login page', `return location.pathname === '/login'`, 30000);
    // The login page checks for an update once it has mounted, which can be after the address has
    // changed: wait for that check, so that it is never counted as one of the shell's.
    await waitFor("the login page's update check", () => feedRequests().length > checksBefore, 30000, 100);
  }
  const pid = Number(execFileSync('pgrep', ['-f', '-n', program]).toString().trim());
  return { s, driver, program, pid, prefix };
}

/** Signs in and loads the main shell afresh, which checks for an update once at mount. */
async function openShell(s) {
  await s.run(
    `localStorage.setItem('korvane_app_token', arguments[0]);
               localStorage.removeItem('__korvaneUpdateTest'); location.replace('/'); return true`,
    token(),
  );
}

const recorded = (s) => s.run(`return JSON.parse(localStorage.getItem('__korvaneUpdateTest') || 'null')`);
const stripState = (s) => s.run(`return document.querySelector('.strip .state')?.textContent.trim() ?? null`);

test('no update: 204 and the same version leave the strip at "✓ Aktuell"', async () => {
  const { s, driver } = await start();
  try {
    for (const published of [null, BUILT_IN]) {
      if (published) publish(published);
      const before = feedRequests().length;
      await openShell(s);
      await s.waitUntil(
        'the check result',
        `return JSON.parse(localStorage.getItem('__korvaneUpdateTest') || '{"console":[]}')
        .console.some((l) => l.startsWith('[Updater] check result:'))`,
        30000,
      );
      assert.equal(await stripState(s), '✓ Aktuell', `published: ${published}`);
      assert.ok((await recorded(s)).console.includes('[Updater] check result: null'));
      assert.equal(await s.run(`return !!document.querySelector('.overlay')`), false);
      assert.equal(await s.run(`return document.querySelector('.strip .version').textContent`), `v${BUILT_IN}`);
      assert.deepEqual(feedRequests().slice(before), [`/app/update/linux/x86_64/${BUILT_IN}`]);
    }
  } finally {
    await s.end();
    driver.stop();
  }
});

for (const noLength of [false, true]) {
  test(`a newer version ${noLength ? 'without a content length ' : ''}is installed over the program, which restarts into it`, async () => {
    publish(BUILT_IN, { noLength });
    const { s, driver, program, pid } = await start({ version: '0.3.9' });
    const original = sha(program);
    let restarted = false;
    try {
      const before = feedRequests().length;
      await openShell(s);
      // The page ends with the restart; the new image runs under the same process id.
      await waitFor(
        'the restart into the installed file',
        () => {
          try {
            return sha(program) === sha(artifact) && readlinkSync(`/proc/${pid}/exe`) === program;
          } catch {
            return false;
          }
        },
        60000,
        100,
      );
      restarted = true;
      assert.equal(sha(artifact) !== original, true);
      // The new version asks the feed with its own version, and finds nothing newer.
      await waitFor('the new version to check', () => feedRequests().slice(before).includes(`/app/update/linux/x86_64/${BUILT_IN}`), 30000, 200);
      assert.equal(feedRequests().slice(before)[0], '/app/update/linux/x86_64/0.3.9');
      assert.deepEqual(binFiles(program), ['korvane-fraktionen-app-automation'], 'no temporary file left');
    } finally {
      await s.end();
      driver.stop();
      if (restarted) {
        process.kill(pid, 'SIGTERM');
        await waitForExit(pid, 'the restarted program to end').catch(() => process.kill(pid, 'SIGKILL'));
      }
    }
    // What the page showed before it ended, read back from its local storage by a new session.
    const user = userEnv(join(program, '../../user'));
    const reader = await startDriver({ display: display.display, env: { ...user.env, SDL_AUDIODRIVER: 'none' } });
    const r = await reader.newSession([], program);
    try {
      await r.waitUntil('the page', `return document.readyState === 'complete'`, 30000);
      const rec = await recorded(r);
      assert.ok(rec, 'the first copy recorded nothing');
      assert.ok(
        rec.console.some((l) => l.startsWith('[Updater] check result:') && l.includes('"version":"0.4.0"')),
        rec.console.join('\n'),
      );
      const percents = rec.percent.map((p) => Number(p.replace('%', '')));
      assert.equal(percents[0], 0);
      if (noLength) {
        assert.deepEqual([...new Set(percents)], [0], 'without a length the percentage stays at 0');
      } else {
        assert.equal(percents.at(-1), 100);
        assert.ok(
          percents.some((p) => p > 0 && p < 100),
          `no intermediate percentage: ${percents}`,
        );
        for (let i = 1; i < percents.length; i++) assert.ok(percents[i] >= percents[i - 1], `not rising: ${percents}`);
      }
      assert.equal(
        rec.console.some((l) => l.startsWith('Update fehlgeschlagen:')),
        false,
      );
    } finally {
      await r.end();
      reader.stop();
    }
  });
}

test('an update signed by another key changes nothing and hides the overlay', async () => {
  publish(BUILT_IN, { key: otherKey });
  const { s, driver, program, pid } = await start({ version: '0.3.9' });
  const original = sha(program);
  try {
    await openShell(s);
    await s.waitUntil(
      'the failure',
      `return (JSON.parse(localStorage.getItem('__korvaneUpdateTest') || '{"console":[]}'))
      .console.some((l) => l.startsWith('Update fehlgeschlagen:'))`,
      60000,
    );
    const rec = await recorded(s);
    const line = rec.console.find((l) => l.startsWith('Update fehlgeschlagen:'));
    assert.match(line, /signed with another key/);
    assert.ok(rec.percent.includes('100%'), 'the download itself completed');
    await s.waitUntil('the overlay to go', `return !document.querySelector('.overlay')`, 5000);
    assert.equal(await stripState(s), 'Update 0.4.0');
    assert.equal(sha(program), original);
    assert.equal(readlinkSync(`/proc/${pid}/exe`), program);
    assert.deepEqual(binFiles(program), ['korvane-fraktionen-app-automation']);
  } finally {
    await s.end();
    driver.stop();
  }
  await sleep(100);
});

test('a signature made for another version or platform, and a signed file that is no program, are refused', async () => {
  // The program's own file, signed for what it is not; and a signed text file.
  const text = join(base, 'not-a-program');
  writeFileSync(text, '#!/bin/sh\necho not the program\n');
  const cases = [
    { name: 'an older release', file: artifact, comment: 'program:korvane-fraktionen-app version:0.3.0 target:linux arch:x86_64', error: /not for/ },
    { name: 'another system', file: artifact, comment: 'program:korvane-fraktionen-app version:0.4.0 target:windows arch:x86_64', error: /not for/ },
    { name: 'another processor', file: artifact, comment: 'program:korvane-fraktionen-app version:0.4.0 target:linux arch:aarch64', error: /not for/ },
    {
      name: 'no program at all',
      file: text,
      comment: 'program:korvane-fraktionen-app version:0.4.0 target:linux arch:x86_64',
      error: /not a program for this computer/,
    },
  ];
  for (const c of cases) {
    publishSigned(c.file, BUILT_IN, c.comment);
    const { s, driver, program, pid } = await start({ version: '0.3.9' });
    const original = sha(program);
    try {
      await openShell(s);
      await s.waitUntil(
        `the failure (${c.name})`,
        `return (JSON.parse(localStorage.getItem('__korvaneUpdateTest') || '{"console":[]}'))
        .console.some((l) => l.startsWith('Update fehlgeschlagen:'))`,
        60000,
      );
      const line = (await recorded(s)).console.find((l) => l.startsWith('Update fehlgeschlagen:'));
      assert.match(line, c.error, c.name);
      assert.equal(sha(program), original, c.name);
      assert.equal(readlinkSync(`/proc/${pid}/exe`), program, c.name);
      assert.deepEqual(binFiles(program), ['korvane-fraktionen-app-automation'], c.name);
    } finally {
      await s.end();
      driver.stop();
    }
    await sleep(100);
  }
});

/** The development server's own certificate: the program trusts it for loopback addresses. */
function devTls() {
  const dataHome = process.env.XDG_DATA_HOME?.startsWith('/') ? process.env.XDG_DATA_HOME : join(process.env.HOME, '.local/share');
  const dir = process.env.KORVANE_TLS_DIR || join(dataHome, 'korvane-dev/tls');
  return { key: readFileSync(join(dir, 'server-key.pem')), cert: readFileSync(join(dir, 'server.pem')) };
}

test('a host that trickles fails the install within its deadline, the overlay lets the user go on, and a killed install leaves nothing', async () => {
  // Announces 50 MB, then sends two bytes a second for as long as anyone listens.
  const timers = new Set();
  const trickle = createServer(devTls(), (req, res) => {
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': String(50_000_000) });
    res.write('\x7fE');
    const timer = setInterval(() => res.write('LF'), 1000);
    timers.add(timer);
    res.on('close', () => {
      clearInterval(timer);
      timers.delete(timer);
    });
  });
  await new Promise((r) => trickle.listen(0, '127.0.0.1', r));
  publishSigned(artifact, BUILT_IN, 'program:korvane-fraktionen-app version:0.4.0 target:linux arch:x86_64');
  const feed = JSON.parse(readFileSync(join(releases, 'latest.json'), 'utf8'));
  feed.platforms['linux-x86_64'].url = `https://localhost:${trickle.address().port}/artifact`;
  writeFileSync(join(releases, 'latest.json'), JSON.stringify(feed));

  let run = await start({ version: '0.3.9' });
  const { program, prefix } = run;
  const original = sha(program);
  try {
    await openShell(run.s);
    await run.s.waitUntil('the overlay', `return !!document.querySelector('.overlay')`, 30000);
    const shown = Date.now();
    await waitFor('the download in its temporary file', () => binFiles(program).length === 2, 10000, 100);
    await screenshotDisplay(display.display, 'update-overlay-trickle');
    await run.s.waitUntil('the overlay to go', `return !document.querySelector('.overlay')`, 90000, 500);
    console.log(`the trickled install failed ${((Date.now() - shown) / 1000).toFixed(1)} s after the overlay showed`);
    const line = (await recorded(run.s)).console.find((l) => l.startsWith('Update fehlgeschlagen:'));
    assert.match(line ?? '', /too slow/);
    assert.equal(await stripState(run.s), 'Update 0.4.0', 'the user goes on, and may try again');
    assert.equal(sha(program), original);
    assert.deepEqual(binFiles(program), ['korvane-fraktionen-app-automation'], 'no temporary file left');

    // Tried again, and the program is killed while it downloads: its temporary file stays...
    await run.s.run(`document.querySelector('.strip button.update').click(); return true`);
    await waitFor('the second download in its temporary file', () => binFiles(program).length === 2, 20000, 100);
    process.kill(run.pid, 'SIGKILL');
    await run.s.end().catch(() => {});
    run.driver.stop();
    assert.equal(binFiles(program).length, 2, 'the killed install left its file');
    // ...until the next start (which finds no update to install).
    rmSync(releases, { recursive: true, force: true });
    run = await start({ prefix });
    await waitFor('the leftover to go', () => binFiles(program).length === 1, 20000, 100);
    assert.deepEqual(binFiles(program), ['korvane-fraktionen-app-automation']);
    assert.equal(sha(program), original);
  } finally {
    await run.s.end().catch(() => {});
    run.driver.stop();
    for (const t of timers) clearInterval(t);
    trickle.closeAllConnections?.();
    trickle.close();
  }
});

// `make install` into a prefix of the test's own: the desktop entry is named after the application
// identifier (which the window carries as its class, and on Wayland as its application id), it
// registers the program for its URL scheme, and opening a link of the scheme starts the program
// with the link. `make uninstall` then removes exactly what the install made.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, alive, sleep, startDisplay, userEnv, waitFor, windowIds } from './harness.mjs';

const APP_ID = 'de.tessmoor.zuriduradi';
let display, user, prefix, env;

before(async () => {
  display = await startDisplay();
  user = userEnv();
  prefix = join(user.base, 'prefix');
  mkdirSync(user.env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  env = {
    ...process.env,
    ...user.env,
    DISPLAY: display.display,
    PREFIX: prefix,
    // The user's own desktop entries are where the system looks first; the prefix's are found too.
    XDG_DATA_DIRS: `${join(prefix, 'share')}:/usr/local/share:/usr/share`,
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/korvane-bus',
    SDL_AUDIODRIVER: 'none',
  };
  // What was there before the install and must outlive the uninstall.
  mkdirSync(join(prefix, 'bin'), { recursive: true });
  writeFileSync(join(prefix, 'bin/other-tool'), '#!/bin/sh\n');
  mkdirSync(join(user.base, 'config'), { recursive: true });
  writeFileSync(join(user.base, 'config/mimeapps.list'), '[Default Applications]\ntext/plain=editor.desktop\n');
  execFileSync(join(ROOT, 'scripts/install'), { cwd: ROOT, env, stdio: 'ignore' });
});

after(() => {
  display?.stop();
});

test('the desktop entry is named after the application identifier and matches the window', async () => {
  const apps = join(prefix, 'share/applications');
  assert.deepEqual(
    readdirSync(apps).filter((f) => f.endsWith('.desktop')),
    [`${APP_ID}.desktop`],
  );
  const entry = readFileSync(join(apps, `${APP_ID}.desktop`), 'utf8');
  assert.match(entry, new RegExp(`^Exec=${prefix}/bin/korvane-fraktionen-app %u$`, 'm'));
  assert.match(entry, new RegExp(`^StartupWMClass=${APP_ID.replaceAll('.', '\\.')}$`, 'm'));
  assert.match(entry, new RegExp(`^Icon=${APP_ID.replaceAll('.', '\\.')}$`, 'm'));
  assert.match(entry, /^MimeType=x-scheme-handler\/korvane-fraktionen;$/m);
  assert.ok(existsSync(join(prefix, `share/icons/hicolor/128x128/apps/${APP_ID}.png`)));
  assert.equal(execFileSync('xdg-mime', ['query', 'default', 'x-scheme-handler/korvane-fraktionen'], { env }).toString().trim(), `${APP_ID}.desktop`);
});

test("opening a link of the scheme starts the installed program with it; its window is of the entry's class", async () => {
  const link = 'korvane-fraktionen://auth?app_token=opened-from-the-browser';
  execFileSync('gio', ['open', link], { env, stdio: 'ignore' });
  const program = join(prefix, 'bin/korvane-fraktionen-app');
  const pid = await waitFor(
    'the program',
    () => {
      try {
        return Number(
          execFileSync('pgrep', ['-n', '-f', `^${program} `])
            .toString()
            .trim(),
        );
      } catch {
        return null;
      }
    },
    10000,
  );
  try {
    assert.equal(readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[1], link);
    const id = await waitFor('its window', () => windowIds(display.display, '^Korvane Zuriduradi$')[0], 20000);
    const xenv = { ...process.env, DISPLAY: display.display };
    const wmClass = execFileSync('xprop', ['-id', id, 'WM_CLASS'], { env: xenv }).toString();
    assert.match(wmClass, new RegExp(`= "${APP_ID}", "${APP_ID}"`));
  } finally {
    process.kill(pid, 'SIGTERM');
    await waitFor('the program to end', () => !alive(pid), 10000).catch(() => process.kill(pid, 'SIGKILL'));
    await sleep(100);
  }
});

test('uninstalling removes what the install made and nothing else', () => {
  const manifest = join(prefix, 'share/korvane-fraktionen-app/install-manifest');
  assert.match(readFileSync(manifest, 'utf8'), /^f .*\/bin\/korvane-fraktionen-app$/m);
  // A second install over the first must not make the uninstall forget what the first created.
  execFileSync(join(ROOT, 'scripts/install'), { cwd: ROOT, env, stdio: 'ignore' });
  execFileSync(join(ROOT, 'scripts/uninstall'), { cwd: ROOT, env, stdio: 'ignore' });

  assert.deepEqual(readdirSync(prefix), ['bin']);
  assert.deepEqual(readdirSync(join(prefix, 'bin')), ['other-tool']);
  assert.equal(readFileSync(join(user.base, 'config/mimeapps.list'), 'utf8'), '[Default Applications]\ntext/plain=editor.desktop\n');
  // Nothing left to uninstall.
  assert.throws(() => execFileSync(join(ROOT, 'scripts/uninstall'), { cwd: ROOT, env, stdio: 'pipe' }), /nothing installed/);
});

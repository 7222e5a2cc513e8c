// The Debian package as users get it: `scripts/release` builds it in release mode with a release
// key of the test's own (the validators and lintian run inside), the package is installed into
// this machine with dpkg, the installed program runs under Xvfb and receives links opened with
// xdg-open, and purging the package leaves nothing behind. Needs root (dpkg); skipped otherwise,
// and skipped when the package is already installed from elsewhere (the test would remove it).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ROOT, SHOTS, alive, sleep, startDisplay, userEnv, waitFor, windowIds } from './harness.mjs';

const APP_ID = 'de.tessmoor.zuriduradi';
const PACKAGE = 'korvane-fraktionen-app';
const PROGRAM = `/usr/bin/${PACKAGE}`;
const VERSION = '0.4.0';

const isRoot = process.getuid?.() === 0;
const preinstalled = spawnSync('dpkg-query', ['-W', '-f=${db:Status-Status}', PACKAGE]).stdout?.toString() === 'installed';
const skip = !isRoot ? 'dpkg needs root' : preinstalled ? `${PACKAGE} is installed on this machine already` : false;

let work,
  keys,
  out,
  deb,
  installed = false;
/** Folders under /usr that exist before the install: the purge must not leave new ones. */
let usrDirsBefore;

function sh(cmd, args, opts = {}) {
  return execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...opts });
}

function usrDirs() {
  return sh('find', [
    '/usr/share/applications',
    '/usr/share/icons/hicolor',
    '/usr/share/metainfo',
    '/usr/share/doc',
    '/usr/share',
    '-maxdepth',
    '1',
    '-type',
    'd',
  ])
    .split('\n')
    .filter(Boolean)
    .sort();
}

function purge() {
  if (!installed) return;
  spawnSync('dpkg', ['--purge', PACKAGE], { stdio: 'ignore' });
  installed = false;
}

before(async () => {
  if (skip) return;
  work = mkdtempSync(join(tmpdir(), 'korvane-package-'));
  keys = join(work, 'keys');
  out = join(work, 'out');
  sh('mkdir', ['-p', keys]);
  sh('minisign', ['-G', '-W', '-p', join(keys, 'release.pub'), '-s', join(keys, 'release.key')]);
  const started = Date.now();
  // The web UI settings stay at the development build's, so ui/build is reused.
  const env = { ...process.env, KORVANE_RELEASE_KEY: join(keys, 'release.key'), JOBS: process.env.JOBS || '2' };
  for (const k of ['KORVANE_SERVER_ORIGIN', 'KORVANE_UPDATE_PUBKEY', 'KORVANE_DEV_CA', 'KORVANE_VERSION']) delete env[k];
  const r = spawnSync(join(ROOT, 'scripts/release'), ['--out', out], { cwd: ROOT, env, encoding: 'utf8' });
  process.stderr.write(`# release build and checks: ${Math.round((Date.now() - started) / 1000)} s\n`);
  assert.equal(r.status, 0, `scripts/release failed:\n${r.stdout}\n${r.stderr}`);
  // What the validators and lintian said (they fail the script on errors).
  process.stderr.write(
    r.stdout
      .split('\n')
      .map((l) => `# ${l}`)
      .join('\n') + '\n',
  );
  deb = join(out, `${PACKAGE}_${VERSION}_${sh('dpkg', ['--print-architecture']).trim()}.deb`);
  usrDirsBefore = usrDirs();
});

after(() => {
  if (skip) return;
  purge();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('the release holds the package, the signed artifact, its feed entry and the screenshot', { skip }, () => {
  assert.ok(existsSync(deb), deb);
  const artifact = join(out, `${PACKAGE}-${VERSION}`);
  const verified = sh('minisign', ['-V', '-p', join(keys, 'release.pub'), '-m', artifact]);
  assert.match(verified, new RegExp(`program:${PACKAGE} version:${VERSION} target:linux arch:x86_64`));
  const feed = JSON.parse(readFileSync(join(out, 'latest.json'), 'utf8'));
  assert.equal(feed.version, VERSION);
  assert.equal(feed.platforms['linux-x86_64'].url, `${PACKAGE}-${VERSION}`);
  assert.ok(statSync(join(out, `${APP_ID}-screenshot.png`)).size > 10000);
  // The artifact is the packaged executable, byte for byte.
  const unpacked = join(work, 'unpacked');
  sh('dpkg-deb', ['-x', deb, unpacked]);
  assert.ok(readFileSync(join(unpacked, 'usr/bin', PACKAGE)).equals(readFileSync(artifact)));
});

test('a release refuses the development key', { skip }, () => {
  const dataHome = process.env.XDG_DATA_HOME?.startsWith('/') ? process.env.XDG_DATA_HOME : join(process.env.HOME, '.local/share');
  const devKey = join(dataHome, 'korvane-dev/update-keys/minisign.key');
  const devPub = join(dataHome, 'korvane-dev/update-keys/minisign.pub');
  assert.ok(existsSync(devPub), 'the development build made the development key');
  const viaScript = spawnSync(join(ROOT, 'scripts/release'), ['--out', join(work, 'refused')], {
    cwd: ROOT,
    env: { ...process.env, KORVANE_RELEASE_KEY: devKey },
    encoding: 'utf8',
  });
  assert.notEqual(viaScript.status, 0);
  assert.match(viaScript.stderr, /development update key/);
  assert.ok(!existsSync(join(work, 'refused', `${PACKAGE}-${VERSION}`)));

  // The build itself refuses it too, whoever calls CMake.
  const viaCmake = spawnSync(
    'cmake',
    [
      '-S',
      ROOT,
      '-B',
      join(work, 'refused-tree'),
      '-DKORVANE_RELEASE=ON',
      '-DKORVANE_BUILD_TESTS=OFF',
      '-DKORVANE_BUILD_ARTGEN=OFF',
      `-DKORVANE_UPDATE_PUBKEY=${readFileSync(devPub).toString('base64')}`,
    ],
    { encoding: 'utf8' },
  );
  assert.notEqual(viaCmake.status, 0);
  assert.match(viaCmake.stderr, /is the development update key/);
});

test('installed with dpkg: the files, the stripped program, the desktop entry and the scheme', { skip }, () => {
  sh('dpkg', ['-i', deb]);
  installed = true;
  const files = sh('dpkg', ['-L', PACKAGE])
    .split('\n')
    .filter((f) => f && existsSync(f) && statSync(f).isFile())
    .sort();
  assert.deepEqual(
    files.filter((f) => !f.startsWith(`/usr/share/doc/${PACKAGE}/third-party/`)),
    [
      PROGRAM,
      `/usr/share/applications/${APP_ID}.desktop`,
      `/usr/share/doc/${PACKAGE}/changelog.gz`,
      `/usr/share/doc/${PACKAGE}/copyright`,
      `/usr/share/icons/hicolor/128x128/apps/${APP_ID}.png`,
      `/usr/share/icons/hicolor/128x128@2/apps/${APP_ID}.png`,
      `/usr/share/icons/hicolor/32x32/apps/${APP_ID}.png`,
      `/usr/share/${PACKAGE}/package-managed`,
      `/usr/share/metainfo/${APP_ID}.metainfo.xml`,
    ].sort(),
  );

  // Release mode: stripped, no automation program, no development CA, the test's release key.
  assert.doesNotMatch(sh('readelf', ['-S', PROGRAM]), /\.symtab|\.debug_info/);
  assert.equal(statSync(PROGRAM).mode & 0o777, 0o755);
  assert.equal(statSync(PROGRAM).uid, 0);
  const strings = sh('strings', ['-n', '20', PROGRAM], { maxBuffer: 1 << 28 });
  assert.ok(!strings.includes('korvane-dev/tls'), 'no development CA path in a release');
  assert.ok(strings.includes(readFileSync(join(keys, 'release.pub')).toString('base64')), 'the release key is compiled in');
  assert.ok(!existsSync(`${PROGRAM}-automation`));

  const control = sh('dpkg-query', ['-s', PACKAGE]);
  assert.match(control, /^Depends: .*libwebkit2gtk-4\.1-0 \(>= [^)]+\)/m);
  assert.match(control, /^Depends: .*libsodium23/m);
  // The web engine's sandbox.
  for (const tool of ['bubblewrap', 'xdg-dbus-proxy']) assert.match(control, new RegExp(`^Depends: (.*, )?${tool}(,|$)`, 'm'), tool);
  // Sound and downloads: libraries the program opens at run time, so it does not link them, and
  // the package depends on them all the same.
  const needed = sh('readelf', ['-d', PROGRAM]);
  for (const [soname, pkg] of [
    ['libSDL2_mixer-2.0.so.0', 'libsdl2-mixer-2.0-0'],
    ['libSDL2-2.0.so.0', 'libsdl2-2.0-0'],
    ['libasound.so.2', 'libasound2'],
    ['libcurl.so.4', 'libcurl4'],
  ]) {
    assert.ok(!needed.includes(`[${soname}]`), `${soname} is linked`);
    assert.match(control, new RegExp(`^Depends: (.*, )?${pkg.replaceAll('.', '\\.')} \\(>= [^)]+\\)`, 'm'), pkg);
  }
  const entry = readFileSync(`/usr/share/applications/${APP_ID}.desktop`, 'utf8');
  assert.match(entry, new RegExp(`^Exec=${PROGRAM} %u$`, 'm'));
  assert.match(entry, /^MimeType=x-scheme-handler\/korvane-fraktionen;$/m);
  // desktop-file-utils' trigger registered the scheme for every user.
  assert.match(readFileSync('/usr/share/applications/mimeinfo.cache', 'utf8'), new RegExp(`^x-scheme-handler/korvane-fraktionen=.*${APP_ID}\\.desktop`, 'm'));
});

/** The app token the web UI keeps in local storage, read from the web view's database on disk. */
function storedToken(dataHome) {
  const db = join(dataHome, APP_ID, 'localstorage', 'app_localhost_0.localstorage');
  if (!existsSync(db)) return null;
  const hex = sh('sqlite3', ['-readonly', db, "select hex(value) from ItemTable where key = 'korvane_app_token'"]).trim();
  return hex ? Buffer.from(hex, 'hex').toString('utf16le') : null;
}

test('the installed program runs and takes links opened with xdg-open, in order, in its one window', { skip }, async () => {
  assert.ok(installed, 'the package is installed');
  const display = await startDisplay();
  const user = userEnv();
  sh('mkdir', ['-p', '-m', '700', user.env.XDG_RUNTIME_DIR]);
  const env = {
    ...process.env,
    ...user.env,
    DISPLAY: display.display,
    // Only the system's entries: the scheme handler must come from the package.
    XDG_DATA_DIRS: '/usr/local/share:/usr/share',
    XDG_CURRENT_DESKTOP: '',
    DESKTOP_SESSION: '',
    BROWSER: '/bin/false',
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/korvane-bus',
    SDL_AUDIODRIVER: 'none',
  };
  const first = spawn(PROGRAM, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  first.stderr.on('data', (d) => (stderr += d));
  first.on('exit', (code) => code && process.stderr.write(`# the installed program ended with ${code}:\n${stderr}\n`));
  try {
    const id = await waitFor('the window', () => windowIds(display.display, '^Korvane Zuriduradi$')[0], 30000);
    assert.equal(sh('xdg-mime', ['query', 'default', 'x-scheme-handler/korvane-fraktionen'], { env }).trim(), `${APP_ID}.desktop`);

    // Each link starts a second copy through the desktop entry, which hands it to this one and
    // ends. A sign-in link from outside signs in nobody by itself: the web UI asks first (and no
    // server knows these tokens), so nothing is stored.
    const links = ['korvane-fraktionen://auth?app_token=first-from-the-browser', 'korvane-fraktionen://auth?app_token=second%20one'];
    for (const [i, link] of links.entries()) {
      sh('xdg-open', [link], { env });
      await waitFor(
        `the second copy of link ${i + 1} to hand it over and end`,
        () => {
          const running = spawnSync('pgrep', ['-f', `^${PROGRAM}`])
            .stdout.toString()
            .trim()
            .split('\n')
            .filter(Boolean);
          return running.length === 1;
        },
        30000,
        250,
      );
    }
    await sleep(1000);
    assert.equal(storedToken(user.env.XDG_DATA_HOME), null, 'no link signed in without asking');
    assert.deepEqual(windowIds(display.display, '^Korvane Zuriduradi$'), [id], 'one window');
    assert.ok(alive(first.pid));
    const others = spawnSync('pgrep', ['-f', `^${PROGRAM}`])
      .stdout.toString()
      .trim()
      .split('\n')
      .filter(Boolean)
      .map(Number);
    assert.deepEqual(others, [first.pid], 'the second copies ended');
    sh('mkdir', ['-p', SHOTS]);
    sh('import', ['-window', id, join(SHOTS, 'package-installed.png')], { env });
  } finally {
    first.kill('SIGTERM');
    await waitFor('the program to end', () => !alive(first.pid), 10000).catch(() => first.kill('SIGKILL'));
    display.stop();
    // The web processes may still be writing their shader cache for a moment.
    await sleep(300);
    try {
      rmSync(user.base, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch {
      // A leftover temporary folder is no failure of the program.
    }
  }
});

test('purging the package leaves nothing behind', { skip }, () => {
  assert.ok(installed, 'the package is installed');
  const files = sh('dpkg', ['-L', PACKAGE])
    .split('\n')
    .filter((f) => f.includes(PACKAGE) || f.includes(APP_ID));
  purge();
  for (const f of files) assert.ok(!existsSync(f), `${f} is left`);
  assert.equal(spawnSync('dpkg-query', ['-W', PACKAGE], { stdio: 'ignore' }).status, 1, 'dpkg forgot the package');
  assert.doesNotMatch(readFileSync('/usr/share/applications/mimeinfo.cache', 'utf8'), new RegExp(APP_ID));
  assert.deepEqual(usrDirs(), usrDirsBefore);
  for (const size of ['32x32', '128x128', '128x128@2']) {
    const dir = `/usr/share/icons/hicolor/${size}/apps`;
    assert.ok(!existsSync(dir) || !readdirSync(dir).some((name) => name.startsWith(APP_ID)), dir);
  }
});

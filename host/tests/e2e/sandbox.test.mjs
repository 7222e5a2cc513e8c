// The web process, which parses everything that comes from the network, runs in the engine's
// sandbox: its own namespaces and a system-call filter, and none of the user's files in sight —
// not the home folder, not the web data, not the program's own executable. The program is started
// as users start it: under WebDriver the engine leaves its sandbox off for the remote inspector.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, startDisplay, userEnv, waitFor, webProcesses } from './harness.mjs';

const PROGRAM = join(ROOT, 'build/host/korvane-fraktionen-app');
let display,
  user,
  home,
  program,
  stderr = '';

before(async () => {
  display = await startDisplay();
  user = userEnv();
  home = join(user.base, 'home');
  mkdirSync(home, { recursive: true });
  writeFileSync(join(home, 'secret.txt'), 'only for the user');
  const env = {
    ...process.env,
    ...user.env,
    HOME: home,
    DISPLAY: display.display,
    KORVANE_LOG: 'debug',
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/korvane-bus',
    SDL_AUDIODRIVER: 'none',
  };
  program = spawn(PROGRAM, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  program.stderr.on('data', (d) => (stderr += d));
});

after(() => {
  program?.kill('SIGKILL');
  display?.stop();
});

/** A field of /proc/<pid>/status. */
const status = (pid, field) => readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${field}:\\s*(.*)$`, 'm'))?.[1];

test("the web process runs sandboxed and cannot open the user's files", async () => {
  await waitFor('the app page', () => stderr.includes('load finished: app://localhost/'), 30000);
  const [web] = webProcesses(program.pid);
  assert.ok(web, 'the program has a web process');

  // Namespaces of its own, a system-call filter, and no way to gain privileges.
  // (A user namespace of its own too, unless the program runs as root, which needs none.)
  for (const ns of ['mnt', 'pid', 'net', 'uts']) assert.notEqual(readlinkSync(`/proc/${web}/ns/${ns}`), readlinkSync(`/proc/self/ns/${ns}`), `${ns} namespace`);
  assert.equal(status(web, 'Seccomp'), '2', 'a seccomp filter');
  assert.equal(status(web, 'NoNewPrivs'), '1');

  // Paths as the web process resolves them: the system is there, the user's files are not.
  const seen = (path) => `/proc/${web}/root${path}`;
  assert.ok(existsSync(seen('/usr/lib')), 'the system libraries are visible (the check itself works)');
  for (const path of [join(home, 'secret.txt'), join(user.env.XDG_DATA_HOME, 'de.tessmoor.zuriduradi/cookies.sqlite'), PROGRAM]) {
    assert.ok(existsSync(path), `${path} exists`);
    assert.throws(() => readFileSync(seen(path)), { code: 'ENOENT' }, `the web process cannot open ${path}`);
  }
});

// The allocator setting that lets the web process give freed images and textures back to the
// system has to pass the sandbox, which starts the process with an environment of its own.
test('the web process keeps large blocks in mappings it returns when freed', async () => {
  await waitFor('the app page', () => stderr.includes('load finished: app://localhost/'), 30000);
  const [web] = webProcesses(program.pid);
  const environ = readFileSync(`/proc/${web}/environ`, 'utf8').split('\0');
  assert.ok(
    environ.some((v) => /^GLIBC_TUNABLES=(.*:)?glibc\.malloc\.mmap_threshold=131072(:|$)/.test(v)),
    'the web process inherits the mmap threshold',
  );
});

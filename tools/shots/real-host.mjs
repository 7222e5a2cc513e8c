#!/usr/bin/env node
// Screenshots of the real program (WebKitGTK under Xvfb) signed in against the development server,
// one per route: how a player sees each page. Uses the automation build and the desktop test
// harness. Starts the development server on its default port with the living demo world unless one
// already runs there.
//
//   node tools/shots/real-host.mjs [--user DISCORD_ID] [--wait SECONDS] [--out DIR] name=/route ...
//
// A step may also run a script in the page before its screenshot: name=/route#js:<code>
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { DEV_SERVER, ROOT, devServerHealthy, startDisplay, startDriver, userEnv, waitFor } from '../../host/tests/e2e/harness.mjs';

const args = process.argv.slice(2);
let user = '';
let wait = 4;
let out = join(ROOT, 'build/screenshots/real-host');
const steps = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--user') user = args[++i];
  else if (args[i] === '--wait') wait = Number(args[++i]);
  else if (args[i] === '--out') out = args[++i];
  else {
    const [name, rest] = args[i].split(/=(.*)/s);
    const [route, script] = rest.split(/#js:(.*)/s);
    steps.push({ name, route, script });
  }
}
if (!steps.length) {
  console.error('usage: real-host.mjs [--user ID] [--wait S] [--out DIR] name=/route[#js:code] ...');
  process.exit(2);
}

const procs = [];
let dataDir = process.env.KORVANE_DATA_DIR || '';
if (!devServerHealthy()) {
  dataDir ||= mkdtempSync(join(tmpdir(), 'korvane-shots-'));
  const server = spawn(process.execPath, ['--import', 'tsx', 'src/server.ts'], {
    cwd: join(ROOT, 'server'),
    env: { ...process.env, KORVANE_DATA_DIR: dataDir, KORVANE_SIMULATOR: process.env.KORVANE_SIMULATOR ?? '1' },
    stdio: 'ignore',
  });
  procs.push(server);
  await waitFor('the development server', () => devServerHealthy(), 60000, 250);
}

const token = execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts', ...(user ? [user] : [])], {
  cwd: join(ROOT, 'server'),
  env: { ...process.env, ...(dataDir ? { KORVANE_DATA_DIR: dataDir } : {}) },
})
  .toString()
  .trim();

const display = await startDisplay();
const env = { ...userEnv().env, DISPLAY: display.display, SDL_AUDIODRIVER: 'none' };
const driver = await startDriver({ display: display.display, env });
const session = await driver.newSession();
mkdirSync(out, { recursive: true });
try {
  await session.waitUntil('the web UI', `return !!document.querySelector('.shell, .splash, main')`, 30000);
  await session.run(`localStorage.setItem('korvane_app_token', ${JSON.stringify(token)}); return true`);
  for (const step of steps) {
    await session.navigate(`app://localhost${step.route}`);
    await session.waitUntil('the signed-in shell', `return !!document.querySelector('.shell') && location.pathname !== '/login'`, 30000);
    await sleep(wait * 1000);
    if (step.script) {
      await session.run(step.script);
      await sleep(1500);
    }
    const file = join(out, `${step.name}.png`);
    execFileSync('import', ['-window', 'root', '-crop', '1600x900+160+90', file], { env: { ...process.env, DISPLAY: display.display } });
    console.log(`${step.name}: ${file}`);
  }
} finally {
  await session.end();
  driver.stop();
  display.stop();
  for (const p of procs) p.kill('SIGTERM');
}
writeFileSync(join(out, '.server'), DEV_SERVER);

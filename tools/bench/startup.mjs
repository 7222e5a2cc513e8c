// Start-up time (process start → boot document load-finished) and resident memory summed over all
// of the program's processes once the login page has settled, each against a bare WebKitGTK window
// loading an empty page, measured in the same run on the same virtual display.
//   node tools/bench/startup.mjs <program> <reference> [rounds]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDisplay } from '../../host/tests/e2e/harness.mjs';
import { endTree, median, settledMemory } from './proc.mjs';

const [program, reference, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg || 5);

async function once(binary, display) {
  const home = mkdtempSync(join(tmpdir(), 'korvane-bench-'));
  const env = {
    ...process.env,
    DISPLAY: display,
    KORVANE_LOG: 'debug',
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    NO_AT_BRIDGE: '1',
  };
  const t0 = process.hrtime.bigint();
  const child = spawn(binary, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const ms = await new Promise((resolve, reject) => {
    let buf = '';
    const timer = setTimeout(() => reject(new Error(`${binary}: no load-finished line`)), 30000);
    child.stderr.on('data', (d) => {
      buf += d;
      if (/load finished/.test(buf)) {
        clearTimeout(timer);
        resolve(Number(process.hrtime.bigint() - t0) / 1e6);
      }
    });
  });
  // The login page (the program) or the empty page (the reference) fully drawn.
  const mem = await settledMemory(child.pid);
  await endTree(child);
  try {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch {}
  return { ms, ...mem };
}

const display = await startDisplay();
try {
  const results = { program: [], reference: [] };
  for (let i = 0; i < rounds; i++) {
    // Interleave the two so drift on a busy machine hits both alike.
    results.reference.push(await once(reference, display.display));
    results.program.push(await once(program, display.display));
  }
  const summary = (r) => ({
    ms: median(r.map((x) => x.ms)),
    rss: median(r.map((x) => x.rss)) / 1024,
    pss: median(r.map((x) => x.pss)) / 1024,
    processes: median(r.map((x) => x.processes)),
  });
  const p = summary(results.program);
  const b = summary(results.reference);
  const row = (name, a, ref, unit) => `| ${name} | ${a.toFixed(1)} ${unit} | ${ref.toFixed(1)} ${unit} | ${(a / ref).toFixed(2)} |`;
  console.log(`| measure (median of ${rounds}) | program | bare WebKitGTK | ratio |`);
  console.log('|---|---|---|---|');
  console.log(row('start → load finished', p.ms, b.ms, 'ms'));
  console.log(row(`RSS, all processes (${p.processes} vs ${b.processes})`, p.rss, b.rss, 'MiB'));
  console.log(row('PSS, all processes', p.pss, b.pss, 'MiB'));
} finally {
  display.stop();
}

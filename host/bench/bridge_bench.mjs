// Bridge benchmark: the round trip of sequential host commands against a bare script message with
// reply in the same web view (the engine's own floor), and the round trip of
// "play_notification_sound" (which only enqueues) against a command that does nothing.
// The page's clock is coarse (about 1 ms), so calls are timed in batches of 50. Batches of the
// three kinds alternate, so that load on a busy machine hits them alike; each batch of bridge calls
// is compared with the reference batch next to it. Reports the median of those ratios and their
// spread (quartiles), and writes the table to build/bench/bridge.txt.
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, startDisplay, startDriver, userEnv } from '../tests/e2e/harness.mjs';
import { BRIDGE } from '../tests/e2e/bridge-page.mjs';

// Another build of the program (for comparing two builds) may be named on the command line.
const binary = process.argv[2];
const BATCHES = Number(process.env.KORVANE_BRIDGE_BATCHES || 80);
const PER_BATCH = 50;
const display = await startDisplay();
const driver = await startDriver({
  display: display.display,
  env: { ...userEnv().env, KORVANE_BENCH_ECHO: '1', SDL_AUDIODRIVER: 'dummy' },
});
const s = await (binary ? driver.newSession([], binary) : driver.newSession());
let r;
try {
  await s.waitUntil('boot', `return document.readyState === 'complete'`);
  // Many batches on a busy machine take longer than WebDriver's default script time limit.
  await s.call('POST', s.path('/timeouts'), { script: 600_000 });
  // Batches run a few at a time: one script call running for minutes on a busy machine outlasts
  // the HTTP client's wait for WebDriver's answer.
  const PER_RUN = 10;
  r = { bare: [], bridge: [], sound: [] };
  for (let done = 0; done < BATCHES; done += PER_RUN) {
    const part = await s.run(
      `${BRIDGE}
      const [batches, perBatch, warmUp] = arguments;
      const echo = window.webkit.messageHandlers.korvaneBenchEcho;
      const kinds = {
        bare: () => echo.postMessage('x'),
        bridge: () => inv('plugin:app|version'),
        sound: () => inv('play_notification_sound', { volume: 0.01 }),
      };
      const times = { bare: [], bridge: [], sound: [] };
      if (warmUp) for (let i = 0; i < 100; i++) for (const fn of Object.values(kinds)) await fn();
      for (let b = 0; b < batches; b++) {
        for (const [kind, fn] of Object.entries(kinds)) {
          const t0 = performance.now();
          for (let i = 0; i < perBatch; i++) await fn();
          times[kind].push((performance.now() - t0) / perBatch);
        }
      }
      return times;`,
      Math.min(PER_RUN, BATCHES - done),
      PER_BATCH,
      done === 0,
    );
    for (const kind of Object.keys(r)) r[kind].push(...part[kind]);
  }
} finally {
  await s.end();
  driver.stop();
  display.stop();
}
const quantile = (xs, q) => {
  const a = [...xs].sort((x, y) => x - y);
  return a[Math.min(a.length - 1, Math.floor(q * a.length))];
};
const pairwise = (xs, ys) => xs.map((x, i) => x / ys[i]);
const ms = (v) => `${v.toFixed(3)} ms`;
const spread = (ratios) => `${quantile(ratios, 0.5).toFixed(2)} (quartiles ${quantile(ratios, 0.25).toFixed(2)}–${quantile(ratios, 0.75).toFixed(2)})`;
const lines = [
  `bridge (${BATCHES} alternating batches of ${PER_BATCH} sequential calls each)   median time   ratio, median of batch pairs`,
  `bare script message with reply (reference)  ${ms(quantile(r.bare, 0.5)).padEnd(13)} 1.00`,
  `bridge call "plugin:app|version"            ${ms(quantile(r.bridge, 0.5)).padEnd(13)} ${spread(pairwise(r.bridge, r.bare))} × bare`,
  `bridge call "play_notification_sound"       ${ms(quantile(r.sound, 0.5)).padEnd(13)} ${spread(pairwise(r.sound, r.bridge))} × app|version`,
];
const table = lines.join('\n');
console.log(table);
mkdirSync(join(ROOT, 'build/bench'), { recursive: true });
writeFileSync(join(ROOT, 'build/bench/bridge.txt'), table + '\n');

// Bridge benchmark: the median round trip of 1,000 sequential host commands against a bare script
// message with reply in the same web view (the engine's own floor), and the round trip of
// "play_notification_sound" (which only enqueues) against a command that does nothing.
// Prints a table and writes it to build/bench/bridge.txt.
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, startDisplay, startDriver, userEnv } from '../tests/e2e/harness.mjs';
import { BRIDGE } from '../tests/e2e/bridge-page.mjs';

const N = 1000;
const display = await startDisplay();
const driver = await startDriver({
  display: display.display,
  env: { ...userEnv().env, KORVANE_BENCH_ECHO: '1', SDL_AUDIODRIVER: 'dummy' },
});
const s = await driver.newSession();
let r;
try {
  await s.waitUntil('boot', `return document.readyState === 'complete'`);
  r = await s.run(`${BRIDGE}
    const N = arguments[0];
    const median = (a) => { a.sort((x, y) => x - y); return a[a.length >> 1]; };
    // The page's clock is coarse (about 1 ms), so calls are timed in batches of 50: the median of
    // the batches' mean round trips.
    async function time(fn) {
      for (let i = 0; i < 50; i++) await fn();  // warm-up
      const t = [];
      for (let b = 0; b < N / 50; b++) {
        const t0 = performance.now();
        for (let i = 0; i < 50; i++) await fn();
        t.push((performance.now() - t0) / 50);
      }
      return median(t);
    }
    const echo = window.webkit.messageHandlers.korvaneBenchEcho;
    return {
      bare: await time(() => echo.postMessage('x')),
      bridge: await time(() => inv('plugin:app|version')),
      sound: await time(() => inv('play_notification_sound', { volume: 0.01 })),
    };`, N);
} finally {
  await s.end();
  driver.stop();
  display.stop();
}
const ms = (v) => `${v.toFixed(3)} ms`;
const lines = [
  `bridge (${N} sequential calls, median of batch means)     time       ratio`,
  `bare script message with reply (reference)  ${ms(r.bare).padEnd(10)} 1.00`,
  `bridge call "plugin:app|version"            ${ms(r.bridge).padEnd(10)} ${(r.bridge / r.bare).toFixed(2)} × bare`,
  `bridge call "play_notification_sound"       ${ms(r.sound).padEnd(10)} ${(r.sound / r.bridge).toFixed(2)} × app|version`,
];
const table = lines.join('\n');
console.log(table);
mkdirSync(join(ROOT, 'build/bench'), { recursive: true });
writeFileSync(join(ROOT, 'build/bench/bridge.txt'), table + '\n');

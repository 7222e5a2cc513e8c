// The social panel with a faction of 2,000 members and 200 friends, in headless Chromium: the time
// to apply one "presence:update" through the panel's handler and render it (DOM updated, style and
// layout done), against rendering the same unchanged lists from scratch. Prints one table.
//   node tools/bench/social-panel.mjs <ui dir> [updates]
import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';

const uiDir = resolve(process.argv[2] || 'ui');
const updates = Number(process.argv[3] || 300);
const references = 25;
const { chromium } = await import(join(uiDir, 'node_modules/playwright-core/index.mjs'));

execFileSync(join(uiDir, 'node_modules/.bin/vite'), ['build', '--config', 'bench/social-panel/vite.config.js'], { cwd: uiDir, stdio: 'ignore' });
const dist = join(uiDir, 'bench/social-panel/dist');
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.woff': 'font/woff' };
const server = createServer((req, res) => {
  let file = normalize(join(dist, decodeURIComponent(new URL(req.url, 'http://x').pathname)));
  if (!file.startsWith(dist) || !existsSync(file) || statSync(file).isDirectory()) file = join(dist, 'index.html');
  res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
  createReadStream(file).pipe(res);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)];

const browser = await chromium.launch({
  executablePath: process.env.KORVANE_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1800, height: 900 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => 'bench' in window);
  await page.evaluate(() => window.bench.ready());
  const rows = await page.evaluate(() => window.bench.rows());
  // Warm-up: the first runs compile and allocate.
  await page.evaluate(() => {
    for (let i = 0; i < 30; i++) window.bench.update();
    for (let i = 0; i < 3; i++) window.bench.reference();
  });
  const update = await page.evaluate((n) => Array.from({ length: n }, () => window.bench.update()), updates);
  const reference = await page.evaluate((n) => Array.from({ length: n }, () => window.bench.reference()), references);
  const u = median(update);
  const r = median(reference);
  console.log('| measure | median | p95 | runs |');
  console.log('|---|---|---|---|');
  console.log(`| one presence:update applied and rendered (${rows} rows) | ${u.toFixed(2)} ms | ${p95(update).toFixed(2)} ms | ${updates} |`);
  console.log(`| reference: the unchanged lists rendered from scratch | ${r.toFixed(2)} ms | ${p95(reference).toFixed(2)} ms | ${references} |`);
  console.log(`| ratio update / reference | ${(u / r).toFixed(3)} | | |`);
} finally {
  await browser.close();
  server.close();
}

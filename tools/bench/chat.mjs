// Chat rendering in headless Chromium: the real message list and conversation session with 150
// messages. Time of one poll that appends 20 new messages (the list stays at 150) against a fresh
// render of the unchanged list, measured in the same page; then the page's heap and DOM size before
// and after 1,000 such polls, each after a forced garbage collection.
//   node tools/bench/chat.mjs <built bench page dir> [polls]
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { extname, join, normalize, resolve } from 'node:path';

const [dirArg, pollsArg] = process.argv.slice(2);
const dir = resolve(dirArg || 'ui/bench/chat/build');
const polls = Number(pollsArg || 1000);
const require = createRequire(resolve('ui/package.json'));
const { chromium } = require('playwright-core');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' };
const server = createServer((req, res) => {
  let file = normalize(join(dir, new URL(req.url ?? '/', 'http://x').pathname));
  if (!file.startsWith(dir) || !existsSync(file) || statSync(file).isDirectory()) file = join(dir, 'index.html');
  res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
  createReadStream(file).pipe(res);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const origin = `http://127.0.0.1:${server.address().port}`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await chromium.launch({
  executablePath: process.env.KORVANE_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(origin);
  await page.waitForFunction(() => 'chatBench' in window);
  const cdp = await page.context().newCDPSession(page);
  const heap = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    const { nodes, jsEventListeners } = await cdp.send('Memory.getDOMCounters');
    return { usedSize, nodes, listeners: jsEventListeners };
  };

  await page.evaluate(() => window.chatBench.open());
  // Warm-up: compile the paths once before anything is timed.
  for (let i = 0; i < 20; i++) await page.evaluate(() => window.chatBench.poll());
  await page.evaluate(() => window.chatBench.renderUnchanged());

  const rounds = 30;
  const fresh = [];
  const appended = [];
  for (let i = 0; i < rounds; i++) {
    fresh.push(await page.evaluate(() => window.chatBench.renderUnchanged()));
    appended.push(await page.evaluate(() => window.chatBench.poll(20)));
  }
  const empty = [];
  for (let i = 0; i < rounds; i++) empty.push(await page.evaluate(() => window.chatBench.poll(0)));

  const before = await heap();
  const shownBefore = await page.evaluate(() => window.chatBench.state());
  // 1,000 polls in chunks, so the page's own event loop runs in between as it would.
  for (let done = 0; done < polls; done += 50) {
    await page.evaluate(
      async (n) => {
        for (let i = 0; i < n; i++) await window.chatBench.poll(20);
      },
      Math.min(50, polls - done),
    );
  }
  const after = await heap();
  const shownAfter = await page.evaluate(() => window.chatBench.state());
  if (errors.length) throw new Error(`page errors: ${errors.join('; ')}`);

  const f = median(fresh);
  const a = median(appended);
  const e = median(empty);
  const mib = (b) => (b / 1048576).toFixed(2);
  const growth = after.usedSize - before.usedSize;
  const grew = growth > Math.max(512 * 1024, before.usedSize * 0.1) || after.nodes > before.nodes + 50;
  console.log('| measure | value |');
  console.log('|---|---|');
  console.log(`| fresh render of the unchanged 150 messages (reference, median of ${rounds}) | ${f.toFixed(2)} ms |`);
  console.log(`| poll appending 20 messages to 150 (median of ${rounds}) | ${a.toFixed(2)} ms |`);
  console.log(`| poll / reference | ${(a / f).toFixed(2)} |`);
  console.log(`| poll with nothing new (median of ${rounds}) | ${e.toFixed(2)} ms |`);
  console.log(`| messages shown before / after ${polls} polls | ${shownBefore.messages} / ${shownAfter.messages} |`);
  console.log(
    `| JS heap before / after ${polls} polls | ${mib(before.usedSize)} MiB / ${mib(after.usedSize)} MiB (${growth >= 0 ? '+' : ''}${(growth / 1024).toFixed(0)} KiB) |`,
  );
  console.log(`| DOM nodes before / after | ${before.nodes} / ${after.nodes} |`);
  console.log(`| event listeners before / after | ${before.listeners} / ${after.listeners} |`);
  console.log(`| memory after ${polls} polls | ${grew ? 'GREW' : 'no growth'} |`);
  if (grew) process.exitCode = 1;
} finally {
  await browser.close();
  server.close();
}

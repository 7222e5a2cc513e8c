// The development server at community scale: the large world (5,000 players, about a million
// point events), over HTTP/2 + TLS on a port and data directory of its own, the simulator on.
// Measures, in one run, `/api/health` alone (the reference: TLS, Fastify, no database), the time each
// request of a page's mount spends in the server, a page mix of 50 clients (one request at a time
// each) without and with 1,000 realtime sockets changing status, and what one status change costs.
// Prints Markdown tables.
//   node tools/bench/server-scale.mjs [seconds per phase]
import { execFileSync, fork, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { copyFileSync, createWriteStream, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { connect } from 'node:http2';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { gunzipSync } from 'node:zlib';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const serverDir = join(root, 'server');
const here = join(root, 'tools/bench/server-scale');
const seconds = Number(process.argv[2] || process.env.KORVANE_BENCH_SCALE_SECONDS || 10);
const CLIENTS = 50;
// Processes that share the load's clients (each one's CPU is reported: a saturated load process
// measures itself, not the server).
const LOAD_PROCESSES = Number(process.env.KORVANE_BENCH_LOAD_PROCESSES || 2);
const SOCKETS = Number(process.env.KORVANE_BENCH_SOCKETS || 1000);
// Each socket's pace of status changes (2 s: the stress of the original measurement).
const STATUS_EVERY_MS = Number(process.env.KORVANE_BENCH_STATUS_EVERY_MS || 2000);
const SEED = 'korvane-1';
// Extra Node options for the server only (e.g. "--cpu-prof --cpu-prof-dir=/tmp/prof" to profile it).
const SERVER_NODE_ARGS = (process.env.KORVANE_BENCH_SERVER_NODE_ARGS || '').split(' ').filter(Boolean);
// A file that receives the server's standard output (e.g. what --trace-gc-nvp prints).
const SERVER_OUT = process.env.KORVANE_BENCH_SERVER_OUT;
// Requests to leave out (comma-separated paths without the /api prefix, e.g. "/leaderboard/players";
// one ending in "/" stands for all below it): an older server whose answers take hours would
// otherwise hold every phase.
const SKIP = (process.env.KORVANE_BENCH_SKIP || '')
  .split(',')
  .filter(Boolean)
  .map((p) => `/api${p}`);
const skipped = (path) => SKIP.some((s) => (s.endsWith('/') ? path.startsWith(s) : path === s));

const quantile = (xs, q) => {
  if (!xs.length) return NaN;
  const s = Float64Array.from(xs).sort();
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const ms = (v) => (Number.isNaN(v) ? '–' : v >= 100 ? v.toFixed(0) : v >= 10 ? v.toFixed(1) : v.toFixed(2));
const int = (v) => Math.round(v).toLocaleString('en-US');

// ---- The world: seeded once per version of the seed and the schema, then copied for each run ----

function worldKey() {
  const h = createHash('sha256').update(SEED);
  for (const dir of ['src/world', 'src/db']) {
    for (const f of readdirSync(join(serverDir, dir)).sort()) h.update(f).update(readFileSync(join(serverDir, dir, f)));
  }
  return h.digest('hex').slice(0, 16);
}

function largeWorld() {
  const dir = join(root, 'build/bench/server-world', worldKey());
  const file = join(dir, 'korvane.sqlite3');
  if (!existsSync(file)) {
    rmSync(join(root, 'build/bench/server-world'), { recursive: true, force: true });
    const t0 = Date.now();
    execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/reset.ts'], {
      cwd: serverDir,
      env: { ...process.env, KORVANE_DATA_DIR: dir, KORVANE_WORLD: 'large', KORVANE_SEED: SEED },
      stdio: 'ignore',
    });
    console.error(`server-scale: large world seeded in ${((Date.now() - t0) / 1000).toFixed(1)} s`);
  }
  return file;
}

const freePort = () =>
  new Promise((ok) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });

// With the server's output kept, each phase's start (ms since the server was started) goes to
// standard error, so that what the server printed (e.g. --trace-gc's timestamps) can be told apart.
let serverStartedAt = 0;
const mark = (what) => SERVER_OUT && console.error(`server-scale: ${what} at ${Date.now() - serverStartedAt} ms`);

async function startServer(dataRoot) {
  const port = await freePort();
  const t0 = Date.now();
  serverStartedAt = t0;
  const child = spawn(process.execPath, [...SERVER_NODE_ARGS, '--import', 'tsx', 'src/server.ts'], {
    cwd: serverDir,
    env: {
      ...process.env,
      KORVANE_PORT: String(port),
      KORVANE_DATA_DIR: join(dataRoot, 'data'),
      KORVANE_TLS_DIR: join(dataRoot, 'tls'),
      KORVANE_WORLD: 'large',
      KORVANE_STANDINS: '0',
      KORVANE_SIMULATOR: '1',
      KORVANE_SIMULATOR_LOG: '0',
      KORVANE_TEST_HOOKS: '1',
      KORVANE_LOG: '0',
    },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  await new Promise((ok, fail) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('Anmeldeseite')) ok();
    });
    child.once('exit', (code) => fail(new Error(`server exited with ${code}: ${out}`)));
  });
  if (SERVER_OUT) child.stdout.pipe(createWriteStream(SERVER_OUT));
  else child.stdout.resume();
  return { child, port, startMs: Date.now() - t0 };
}

// ---- Requests from this process (set-up and the sequential per-endpoint pass) ----

function client(origin, ca) {
  const session = connect(origin, { ca });
  session.on('error', () => {});
  const call = (method, path, token, body) =>
    new Promise((ok, fail) => {
      const headers = {
        ':method': method,
        ':path': path,
        // As a browser asks.
        'accept-encoding': 'gzip, deflate, br',
        ...(token ? { 'x-app-token': token } : {}),
        ...(body ? { 'content-type': 'application/json' } : {}),
      };
      const stream = session.request(headers);
      let status = 0;
      let gzipped = false;
      const chunks = [];
      stream.on('response', (h) => ((status = h[':status']), (gzipped = h['content-encoding'] === 'gzip')));
      stream.on('data', (d) => chunks.push(d));
      stream.on('end', () => {
        const text = (gzipped ? gunzipSync(Buffer.concat(chunks)) : Buffer.concat(chunks)).toString('utf8');
        ok({ status, body: text ? JSON.parse(text) : null });
      });
      stream.on('error', fail);
      stream.end(body ? JSON.stringify(body) : undefined);
    });
  return { call, close: () => session.close() };
}

// ---- Load processes ----

/** Runs the load; `started` is called once every client has its session, just before the requests. */
async function runHttpLoad(job, started, workers = LOAD_PROCESSES) {
  const per = Math.ceil(job.clients / workers);
  const children = Array.from({ length: workers }, () => fork(join(here, 'http-load.mjs')));
  await Promise.all(
    children.map((child, w) => {
      child.send({ ...job, clients: Math.min(per, job.clients - w * per), offset: w * per });
      return new Promise((ok) => child.once('message', ok));
    }),
  );
  await started();
  const results = children.map((child) => new Promise((ok) => child.once('message', ok)));
  for (const child of children) child.send({ go: true });
  return Promise.all(results).then((parts) => ({
    latencies: parts.flatMap((p) => p.latencies),
    failures: parts.reduce((s, p) => s + p.failures, 0),
    busiestClientCpuMs: Math.max(...parts.map((p) => p.cpuMs)),
  }));
}

function socketProcess() {
  const child = fork(join(here, 'sockets.mjs'));
  const ask = (msg) =>
    new Promise((ok, fail) => {
      child.once('message', (m) => (m.ok ? ok(m) : fail(new Error(m.error))));
      child.send(msg);
    });
  return { ask };
}

// ---- The run ----

const world = largeWorld();
const dataRoot = mkdtempSync(join(tmpdir(), 'korvane-bench-scale-'));
mkdirSync(join(dataRoot, 'data'), { recursive: true, mode: 0o700 });
copyFileSync(world, join(dataRoot, 'data', 'korvane.sqlite3'));
const server = await startServer(dataRoot);
const origin = `https://localhost:${server.port}`;
// A string: it crosses to the load processes over IPC, where a Buffer would arrive as a plain object.
const ca = readFileSync(join(dataRoot, 'tls', 'ca.pem'), 'utf8');
const api = client(origin, ca);
const metrics = async () => (await api.call('GET', '/api/dev/metrics')).body;
const resetMetrics = () => api.call('POST', '/api/dev/metrics/reset');

try {
  // Players of the crowd with a faction: the load's signed-in members.
  const demo = (await api.call('POST', '/api/dev/sessions', null, { discord_ids: ['100000000000000001'] })).body.tokens[0];
  // The crowd's members, from the seed's numbering (every 25th has no faction, the rest in turn).
  const members = [];
  for (let i = 0n; members.length < CLIENTS + SOCKETS; i++) {
    const me = (await api.call('GET', `/api/users/${100000000000000081n + i}?history_limit=1`, demo)).body;
    if (me.faction_slug) members.push({ discord_id: me.discord_id, faction_slug: me.faction_slug });
  }
  const httpUsers = members.slice(0, CLIENTS);
  const socketUsers = members.slice(CLIENTS, CLIENTS + SOCKETS);
  const httpTokens = (await api.call('POST', '/api/dev/sessions', null, { discord_ids: httpUsers.map((u) => u.discord_id) })).body.tokens;
  const socketTokens = (await api.call('POST', '/api/dev/sessions', null, { discord_ids: socketUsers.map((u) => u.discord_id) })).body.tokens;

  // What each member's pages load when they mount (Home, Leaderboard, Factions, the social panel,
  // chat and a conversation, Profile, Quests, Season, Team Ranked).
  const since = encodeURIComponent(new Date(Date.now() - 60_000).toISOString());
  const pagesOf = async (u, token) => {
    const friends = (await api.call('GET', '/api/social/friends', token)).body;
    const friend = friends[0]?.discord_id ?? members[0].discord_id;
    const other = members[(members.indexOf(u) * 7 + 3) % members.length].discord_id;
    const myTeam = (await api.call('GET', '/api/teams/me', token)).body.team;
    const teamId = myTeam?.id ?? '1';
    const slug = u.faction_slug;
    return {
      token,
      pages: [
        ['/api/seasons/arc', '/api/news', '/api/auth/me', '/api/social/friends'],
        ['/api/leaderboard/factions', '/api/leaderboard/players', '/api/auth/me', '/api/social/friends'],
        ['/api/factions', `/api/factions/${slug}`],
        [`/api/factions/${slug}`, '/api/social/friends', '/api/social/requests', '/api/live-games'],
        [`/api/chat/${slug}`, `/api/chat/${slug}?since=${since}`, `/api/dm/${friend}`],
        ['/api/users/me', `/api/users/${other}`, '/api/social/friends'],
        ['/api/quests'],
        ['/api/seasons/arc', '/api/seasons/history'],
        ['/api/teams', '/api/teams/me', `/api/teams/${teamId}`],
      ],
    };
  };
  const pages = [];
  for (let i = 0; i < httpUsers.length; i++) pages.push(await pagesOf(httpUsers[i], httpTokens[i]));
  for (const p of pages) p.pages = p.pages.map((page) => page.filter((path) => !skipped(path))).filter((page) => page.length);
  const healthPages = [{ token: httpTokens[0], pages: [['/api/health']] }];

  const phase = async (name, jobPages) => {
    let t0 = 0;
    const r = await runHttpLoad({ origin, ca, clients: CLIENTS, seconds, pages: jobPages }, async () => {
      await resetMetrics();
      t0 = Date.now();
      mark(name);
    });
    const elapsed = (Date.now() - t0) / 1000;
    const m = await metrics();
    return {
      name,
      rps: r.latencies.length / elapsed,
      p50: quantile(r.latencies, 0.5),
      p99: quantile(r.latencies, 0.99),
      max: quantile(r.latencies, 1),
      failures: r.failures,
      stall: m.loop.max_ms,
      serverCpu: m.cpu_ms / (elapsed * 1000),
      clientCpu: r.busiestClientCpuMs / (elapsed * 1000),
    };
  };

  // 1. Server time of each mount request, one request at a time (no other load than the simulator).
  // Twenty rounds over ten members, or fewer when a round is slow (at least three).
  await resetMetrics();
  const passEnd = Date.now() + 6 * seconds * 1000;
  for (let round = 0; round < 20 && (round < 3 || Date.now() < passEnd); round++) {
    for (const p of pages.slice(0, 10)) for (const page of p.pages) for (const path of page) await api.call('GET', path, p.token);
  }
  // As many as the other mount requests get, so that its p99 is a p99 and not the slowest of a few.
  if (!skipped('/api/users')) for (let i = 0; i < 200; i++) await api.call('GET', '/api/users', pages[i % pages.length].token);
  const endpointTimes = (await metrics()).routes;

  // 2. The reference and the mix without sockets.
  const health = await phase('`/api/health` alone', healthPages);
  const mix = await phase('page mix, no sockets', pages);

  // 3. A thousand sockets: connected, then changing status.
  mark('sockets connecting');
  const socketProcs = [socketProcess(), socketProcess()];
  const half = Math.ceil(socketTokens.length / socketProcs.length);
  const t0 = Date.now();
  await Promise.all(socketProcs.map((p, i) => p.ask({ cmd: 'connect', origin, ca, tokens: socketTokens.slice(i * half, (i + 1) * half) })));
  const connectSeconds = (Date.now() - t0) / 1000;
  const sum = (rs, k) => rs.reduce((s, r) => s + r.counts[k], 0);

  await Promise.all(socketProcs.map((p) => p.ask({ cmd: 'start', everyMs: STATUS_EVERY_MS })));
  await new Promise((ok) => setTimeout(ok, STATUS_EVERY_MS));
  await Promise.all(socketProcs.map((p) => p.ask({ cmd: 'reset' })));
  await resetMetrics();
  mark('presence');
  await new Promise((ok) => setTimeout(ok, seconds * 1000));
  const presenceCounts = await Promise.all(socketProcs.map((p) => p.ask({ cmd: 'reset' })));
  const presenceMetrics = await metrics();
  const changes = sum(presenceCounts, 'acks');
  const presence = {
    connected: presenceCounts.reduce((s, r) => s + r.connected, 0),
    changes,
    perChange: sum(presenceCounts, 'presence') / Math.max(1, changes),
    framesPerChange: sum(presenceCounts, 'presenceFrames') / Math.max(1, changes),
    cpuPerChange: presenceMetrics.cpu_ms / Math.max(1, changes),
    cpuShare: presenceMetrics.cpu_ms / (seconds * 1000),
    stall: presenceMetrics.loop.max_ms,
  };

  const healthSockets = await phase('`/api/health` with sockets', healthPages);
  const mixSockets = await phase('page mix with sockets', pages);
  await Promise.all(socketProcs.map((p) => p.ask({ cmd: 'close' })));

  // ---- Report ----
  const out = [];
  out.push(
    `Large world (5,000 players, about a million point events), simulator on, HTTP/2 + TLS on loopback, ${CLIENTS} clients, ${seconds} s per phase. Server start with the world's anchor: ${(server.startMs / 1000).toFixed(1)} s.${SKIP.length ? ` Left out: ${SKIP.join(', ')}.` : ''}`,
  );
  out.push('');
  out.push('Server time of each request a page makes on mount (arrival to answer, one request at a time):');
  out.push('');
  out.push('| endpoint | requests | median ms | p99 ms | max ms |');
  out.push('|---|---|---|---|---|');
  const rows = Object.entries(endpointTimes).filter(([k]) => !k.includes('/dev/'));
  rows.sort((a, b) => b[1].p99_ms - a[1].p99_ms);
  for (const [k, v] of rows)
    out.push(`| \`${k}\`${k === 'GET /api/users' ? ' (players tab)' : ''} | ${v.count} | ${ms(v.median_ms)} | ${ms(v.p99_ms)} | ${ms(v.max_ms)} |`);
  out.push('');
  out.push('| load | requests/s | ratio to `/api/health` | p50 ms | p99 ms | max ms | failed | longest stall ms | server CPU | busiest load process CPU |');
  out.push('|---|---|---|---|---|---|---|---|---|---|');
  for (const r of [health, healthSockets, mix, mixSockets]) {
    out.push(
      `| ${r.name} | ${int(r.rps)} | ${(r.rps / health.rps).toFixed(3)} | ${ms(r.p50)} | ${ms(r.p99)} | ${ms(r.max)} | ${r.failures} | ${ms(r.stall)} | ${(r.serverCpu * 100).toFixed(0)} % | ${(r.clientCpu * 100).toFixed(0)} % |`,
    );
  }
  out.push('');
  out.push(
    `Presence: ${presence.connected} sockets (connected in ${connectSeconds.toFixed(1)} s), each changing status every ${STATUS_EVERY_MS / 1000} s: ${int(presence.changes)} changes in ${seconds} s; one change reaches ${presence.perChange.toFixed(1)} other sockets (encoded once) in ${presence.framesPerChange.toFixed(1)} "presence:update" messages (the changes of a short window share one message per socket) and costs ${(presence.cpuPerChange * 1000).toFixed(0)} µs of server CPU (${(presence.cpuShare * 100).toFixed(0)} % of one core, simulator included); longest stall ${ms(presence.stall)} ms.`,
  );
  console.log(out.join('\n'));
} finally {
  api.close();
  server.child.kill('SIGTERM');
  await new Promise((ok) => server.child.once('exit', ok));
  rmSync(dataRoot, { recursive: true, force: true });
}

import Fastify, { type FastifyError, type FastifyInstance } from 'fastify';
import { createServer as createNetServer, connect, type Server as NetServer } from 'node:net';
import type { Server as HttpServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { ServerConfig } from './config.ts';
import type { Ctx } from './context.ts';
import { join } from 'node:path';
import { DATABASE_FILE, getMeta, openDatabase, unusable, type DB } from './db/index.ts';
import { isStorageFailure, StorageHealth } from './db/health.ts';
import { claimDataDir } from './db/lock.ts';
import { ApiError } from './lib/errors.ts';
import { Hub } from './realtime.ts';
import { trackConnections } from './connections.ts';
import { ServerMetrics } from './dev/metrics.ts';
import { AsideReader } from './lib/aside.ts';
import { SharedAnswers } from './lib/shared-answers.ts';
import { ensureDevCa, readTls } from './tls.ts';
import { seedWorld } from './world/seed.ts';
import { worldSize } from './world/crowd.ts';
import { anchorWorldAside } from './world/anchor.ts';
import { StartupError } from './startup-error.ts';
import { parseCookies, SESSION_COOKIE } from './lib/auth.ts';
import { startStandIns, type StandIns } from './standins/index.ts';
import { Simulator } from './simulator.ts';
import { conquestTick } from './conquest/world.ts';
import { gamesTick } from './games/service.ts';
import authRoutes from './auth/routes.ts';
import usersRoutes from './users/routes.ts';
import socialRoutes from './social/routes.ts';
import chatRoutes from './chat/routes.ts';
import factionRoutes from './factions/routes.ts';
import seasonRoutes from './seasons/routes.ts';
import contentRoutes from './content/routes.ts';
import questRoutes from './quests/routes.ts';
import feedbackRoutes from './feedback/routes.ts';
import conquestRoutes from './conquest/routes.ts';
import teamRoutes from './teams/routes.ts';
import gameRoutes from './games/routes.ts';
import updateRoutes from './update/routes.ts';
import mediaRoutes from './media/routes.ts';
import devRoutes from './dev/routes.ts';

export interface RunningServer {
  app: FastifyInstance;
  ctx: Ctx;
  /** Origin of the server, e.g. https://localhost:7443 */
  origin: string;
  port: number;
  standIns: StandIns | null;
  simulator: Simulator | null;
  /** How far the seeded world was moved to now at this start (0: not moved; null: a world without anchor). */
  worldShiftMs: number | null;
  close(): Promise<void>;
}

/** An endpoint family: registers its routes on the scope it is given. */
type RouteFamily = (app: FastifyInstance, ctx: Ctx) => Promise<void>;

const BODY_LIMIT = 64 * 1024;
/** A stop lets running requests finish for this long, then cuts what is still open. */
const SHUTDOWN_GRACE_MS = 1000;
const SAFE_METHODS = new Set(['GET', 'HEAD', 'OPTIONS']);
const STORAGE_FAILING = 'Der Server kann gerade nichts speichern. Bitte versuche es später erneut.';
const FOREIGN_ORIGIN = 'Diese Anfrage kommt nicht aus der App und wurde abgelehnt.';

export async function startServer(config: ServerConfig): Promise<RunningServer> {
  // The data directory is claimed before anything in it is opened: a second start changes nothing.
  const releaseLock = claimDataDir(config.dataDir);
  let db: DB | null = null;
  try {
    db = openDatabase(config.dataDir);
    const worldShiftMs = await prepareWorld(db, config);
    return await serve(config, db, worldShiftMs, releaseLock);
  } catch (e) {
    db?.close();
    releaseLock();
    throw e;
  }
}

/** Seeds a new database and moves the seeded world to now; returns the shift (null: a world without anchor). */
async function prepareWorld(db: DB, config: ServerConfig): Promise<number | null> {
  try {
    seedWorld(db, config.seed, Date.now(), worldSize(config.world));
    // A large world moves a million rows: the anchor works on a connection of its own in a worker,
    // and nothing else writes until it is done.
    return getMeta(db, 'world_anchor') ? await anchorWorldAside(config.dataDir) : null;
  } catch (e) {
    if (isStorageFailure(e)) throw new StartupError(unusable(join(config.dataDir, DATABASE_FILE), e.message));
    throw e;
  }
}

async function serve(config: ServerConfig, db: DB, worldShiftMs: number | null, releaseLock: () => void): Promise<RunningServer> {
  const storage = new StorageHealth(db);

  let https: { key: Buffer; cert: Buffer } | null = null;
  if (config.tls) https = readTls(ensureDevCa(config.tlsDir));

  const app = (Fastify as any)({
    logger: config.log ? { level: 'info' } : false,
    bodyLimit: BODY_LIMIT,
    // Over TLS the server speaks HTTP/2, so a client's parallel requests share one connection; HTTP/1.1
    // stays allowed for WebSocket upgrades and plain clients.
    ...(https ? { http2: true, https: { ...https, allowHTTP1: true } } : {}),
    // Stopping is ours (see trackConnections): Fastify's own force-close would cut running requests
    // of HTTP/1.1 clients and leaves HTTP/2 sessions to the client.
    forceCloseConnections: false,
    ajv: { customOptions: { removeAdditional: true, allErrors: false } },
  }) as FastifyInstance;
  const connections = trackConnections(app.server as unknown as HttpServer, !!https);

  // Empty JSON bodies ("POST … with the content type JSON and no payload") count as no body.
  app.addContentTypeParser('application/json', { parseAs: 'string' }, (_req, body, done) => {
    const text = String(body);
    if (text.trim() === '') return done(null, undefined);
    try {
      done(null, JSON.parse(text));
    } catch {
      done(new ApiError(400, 'Der Inhalt ist kein gültiges JSON.'), undefined);
    }
  });
  // CORS: exactly the desktop client's origin, the dev UI and configured extras, with credentials.
  const allowed = new Set(config.appOrigins);
  /** The server's own origins (the sign-in page posts from there); known once it listens. */
  const selfOrigins = new Set<string>();
  app.addHook('onRequest', async (req, reply) => {
    const origin = req.headers.origin;
    if (origin && allowed.has(origin)) {
      reply.header('access-control-allow-origin', origin);
      reply.header('access-control-allow-credentials', 'true');
      reply.header('vary', 'Origin');
    }
    if (req.method === 'OPTIONS' && req.headers['access-control-request-method']) {
      if (origin && allowed.has(origin)) {
        reply.header('access-control-allow-methods', 'GET, POST, PUT, PATCH, DELETE, OPTIONS');
        reply.header('access-control-allow-headers', 'Content-Type, X-App-Token');
        reply.header('access-control-max-age', '600');
        return reply.code(204).send();
      }
      return reply.code(403).send({ error: 'Diese Herkunft ist nicht erlaubt.' });
    }
    // Cross-site requests: a change that the session cookie would authorise must come from the app
    // (or from the sign-in page itself). Without any Origin only the X-App-Token header counts: a
    // foreign page cannot send that header without a preflight, which is refused above.
    if (!SAFE_METHODS.has(req.method)) {
      const hasCookie = !!parseCookies(typeof req.headers.cookie === 'string' ? req.headers.cookie : undefined)[SESSION_COOKIE];
      const isSignIn = req.url.split('?')[0] === '/api/auth/login';
      const trusted = origin !== undefined && (allowed.has(origin) || selfOrigins.has(origin));
      const hasHeader = !!req.headers['x-app-token'];
      if ((hasCookie || isSignIn) && origin !== undefined && !trusted) return reply.code(403).send({ error: FOREIGN_ORIGIN });
      if (hasCookie && origin === undefined && !hasHeader) return reply.code(403).send({ error: FOREIGN_ORIGIN });
    }
  });

  app.setErrorHandler((err: FastifyError | ApiError, req, reply) => {
    if (err instanceof ApiError) return reply.code(err.status).send({ error: err.message });
    const e = err as FastifyError;
    if (e.validation) return reply.code(400).send({ error: validationText(e) });
    if (e.code === 'FST_ERR_CTP_BODY_TOO_LARGE') return reply.code(413).send({ error: 'Die Anfrage ist zu groß.' });
    if (e.code === 'FST_ERR_CTP_INVALID_MEDIA_TYPE') return reply.code(415).send({ error: 'Nicht unterstützter Inhaltstyp.' });
    if (e.statusCode && e.statusCode >= 400 && e.statusCode < 500) return reply.code(e.statusCode).send({ error: 'Ungültige Anfrage.' });
    if (isStorageFailure(err)) {
      storage.report(`${req.method} ${req.url.split('?')[0]}`, err);
      return reply.code(503).send({ error: STORAGE_FAILING });
    }
    req.log.error(err);
    if (!config.log) console.error(err);
    return reply.code(500).send({ error: 'Interner Serverfehler. Bitte versuche es später erneut.' });
  });
  app.setNotFoundHandler((_req, reply) => reply.code(404).send({ error: 'Diese Adresse gibt es nicht.' }));

  const hub = new Hub(db, storage, app.server as unknown as HttpServer, config.appOrigins);
  const ctx: Ctx = {
    config,
    db,
    storage,
    hub,
    answers: new SharedAnswers(db),
    aside: new AsideReader(config.dataDir),
    origin: '',
    cdragonOrigin: '',
    ddragonOrigin: '',
  };
  if (config.testHooks) {
    ctx.metrics = new ServerMetrics();
    ctx.metrics.install(app);
  }

  // Every endpoint family is its own encapsulated plugin: what one family adds (parsers, hooks) stays in it.
  const families: [RouteFamily, string][] = [
    [authRoutes, '/api'],
    [usersRoutes, '/api'],
    [socialRoutes, '/api'],
    [chatRoutes, '/api'],
    [factionRoutes, '/api'],
    [seasonRoutes, '/api'],
    [contentRoutes, '/api'],
    [questRoutes, '/api'],
    [feedbackRoutes, '/api'],
    [conquestRoutes, '/api'],
    [teamRoutes, '/api'],
    [gameRoutes, '/api'],
    ...(config.testHooks ? [[devRoutes, '/api'] as [RouteFamily, string]] : []),
    [updateRoutes, ''],
    [mediaRoutes, ''],
  ];
  for (const [family, prefix] of families) await app.register(async (scope) => family(scope, ctx), { prefix });

  const host = config.host === 'localhost' ? '127.0.0.1' : config.host;
  try {
    await app.listen({ port: config.port, host });
  } catch (e) {
    await app.close().catch(() => {});
    if ((e as NodeJS.ErrnoException).code === 'EADDRINUSE') {
      throw new StartupError(`Der Port ${config.port} auf ${host} ist schon belegt (läuft noch ein anderes Programm dort?). KORVANE_PORT wählt einen anderen.`);
    }
    throw e;
  }
  const port = (app.server.address() as AddressInfo).port;
  const scheme = config.tls ? 'https' : 'http';
  const origin = `${scheme}://localhost:${port}`;
  ctx.origin = origin;
  for (const h of new Set(['localhost', '127.0.0.1', '[::1]', config.host.includes(':') ? `[${config.host}]` : config.host]))
    selfOrigins.add(`${scheme}://${h}:${port}`);

  // "localhost" may resolve to ::1 first: forward the IPv6 loopback to the same server.
  const v6 = host === '127.0.0.1' ? await forwardIpv6(port, host) : null;

  let standIns: StandIns | null = null;
  if (config.standIns) {
    try {
      standIns = await startStandIns({ basePort: config.port === 0 ? 0 : port + 1, host, https, seed: config.seed, dataDir: config.dataDir });
    } catch (e) {
      hub.close();
      await app.close().catch(() => {});
      if (v6) await new Promise<void>((r) => v6.close(() => r()));
      if ((e as NodeJS.ErrnoException).code === 'EADDRINUSE') {
        throw new StartupError(`Die Stand-ins brauchen die Ports ${port + 1} bis ${port + 5}; einer davon ist belegt. KORVANE_STANDINS=0 startet ohne sie.`);
      }
      throw e;
    }
  }
  ctx.cdragonOrigin = standIns ? standIns.origins.cdragon : `${scheme}://localhost:${port + 3}`;
  ctx.ddragonOrigin = standIns ? standIns.origins.ddragon : `${scheme}://localhost:${port + 2}`;

  const tick = () => {
    storage.probe();
    storage.guard('Takt der Welt', () => {
      conquestTick(ctx);
      gamesTick(ctx, config.simulator ? 30_000 : 0);
    });
  };
  tick();
  const timer = setInterval(tick, 15_000);
  timer.unref();

  const simulator = config.simulator
    ? new Simulator(ctx, { tickMs: config.simulatorTickMs, log: config.simulatorLog ? (line) => console.log(line) : undefined })
    : null;
  simulator?.start();

  let closing: Promise<void> | null = null;
  return {
    app,
    ctx,
    origin,
    port,
    standIns,
    simulator,
    worldShiftMs,
    close() {
      closing ??= (async () => {
        clearInterval(timer);
        simulator?.stop();
        ctx.metrics?.close();
        hub.close();
        const drained = connections.drain(SHUTDOWN_GRACE_MS);
        await app.close().catch(() => {});
        await drained;
        if (v6) await new Promise<void>((r) => v6.close(() => r()));
        if (standIns) await standIns.close();
        await ctx.aside.close();
        db.close();
        releaseLock();
      })();
      return closing;
    },
  };
}

function validationText(e: FastifyError): string {
  const v = e.validation?.[0];
  if (!v) return 'Ungültige Eingabe.';
  const field = (v.instancePath || '').replace(/^\//, '') || (v.params as { missingProperty?: string })?.missingProperty || '';
  switch (v.keyword) {
    case 'required':
      return `Pflichtfeld fehlt: ${(v.params as { missingProperty: string }).missingProperty}.`;
    case 'maxLength':
      return `Das Feld ${field} ist zu lang (höchstens ${(v.params as { limit: number }).limit} Zeichen).`;
    case 'minLength':
      return `Das Feld ${field} ist zu kurz (mindestens ${(v.params as { limit: number }).limit} Zeichen).`;
    case 'enum':
      return `Ungültiger Wert für ${field}.`;
    case 'type':
      return `Das Feld ${field || 'Inhalt'} hat den falschen Typ.`;
    default:
      return `Ungültige Eingabe${field ? ` im Feld ${field}` : ''}.`;
  }
}

/**
 * Accepts connections on [::1]:port and pipes them to the IPv4 listener (TLS and WebSocket pass through).
 * Both hops send at once: with Nagle's algorithm a relayed small record waits for the peer's delayed
 * acknowledgement, about 40 ms for each request and answer of an HTTP/2 client that reaches us on ::1.
 */
async function forwardIpv6(port: number, target: string): Promise<{ close(cb: () => void): void } | null> {
  const open = new Set<{ destroy(): void }>();
  const srv: NetServer = createNetServer({ noDelay: true }, (client) => {
    const upstream = connect({ port, host: target, noDelay: true });
    client.pipe(upstream).pipe(client);
    open.add(client);
    open.add(upstream);
    const end = () => {
      client.destroy();
      upstream.destroy();
      open.delete(client);
      open.delete(upstream);
    };
    client.on('error', end);
    upstream.on('error', end);
    client.on('close', end);
    upstream.on('close', end);
  });
  return new Promise((resolve) => {
    srv.once('error', () => resolve(null));
    srv.listen(port, '::1', () =>
      resolve({
        close(cb) {
          for (const s of open) s.destroy();
          srv.close(() => cb());
        },
      }),
    );
  });
}

export type { DB };

import type { FastifyInstance, FastifyRequest } from 'fastify';
import { createReadStream, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Ctx } from '../context.ts';
import { ApiError, badRequest, notFound } from '../lib/errors.ts';

/**
 * Update feed of the desktop client, answered from a releases folder (KORVANE_RELEASES_DIR,
 * default `<data dir>/releases`) that `scripts/release-artifact` fills:
 *
 *   latest.json  {"version", "notes"?, "pub_date"?, "platforms": {"linux-x86_64": {"url", "signature"}}}
 *   <artifact>   the files the entries name; a relative `url` is served under /app/releases/
 *
 * The feed answers 204 when the folder holds no release newer than the caller's version or none for
 * its platform. The folder is read on every request, so a new release needs no restart.
 */
export default async function updateRoutes(app: FastifyInstance, ctx: Ctx) {
  const dir = releasesDir(ctx);

  app.get<{ Params: { target: string; arch: string; current_version: string } }>(
    '/app/update/:target/:arch/:current_version',
    async (req, reply) => {
      const { target, arch, current_version } = req.params;
      const current = parseSemver(current_version);
      if (!current) throw badRequest('Ungültige Versionsangabe.');
      const manifest = readManifest(dir);
      if (!manifest) return reply.code(204).send();
      const offered = parseSemver(manifest.version.replace(/^v/, ''));
      if (!offered) throw new ApiError(500, 'Die veröffentlichte Version ist ungültig.');
      if (compareSemver(offered, current) <= 0) return reply.code(204).send();

      // Only this platform's entries ("linux-x86_64" and "linux-x86_64-{kind}"), with absolute addresses.
      let base: URL;
      try {
        base = new URL(`${req.protocol}://${req.host}/app/releases/`);
      } catch {
        throw badRequest('Ungültiger Host.');
      }
      const prefix = `${target}-${arch}`;
      const platforms: Record<string, { url: string; signature: string }> = {};
      for (const [key, entry] of Object.entries(manifest.platforms)) {
        if (key !== prefix && !key.startsWith(`${prefix}-`)) continue;
        platforms[key] = { url: new URL(entry.url, base).toString(), signature: entry.signature };
      }
      if (Object.keys(platforms).length === 0) return reply.code(204).send();
      reply.header('cache-control', 'no-store');
      return {
        version: manifest.version,
        ...(manifest.notes !== undefined ? { notes: manifest.notes } : {}),
        ...(manifest.pub_date !== undefined ? { pub_date: manifest.pub_date } : {}),
        platforms,
      };
    },
  );

  // The artifacts. `?stream=1` leaves out the length (chunked), as some servers and proxies do.
  app.get<{ Params: { file: string }; Querystring: { stream?: string } }>('/app/releases/:file', async (req, reply) => {
    const { file } = req.params;
    if (!/^[A-Za-z0-9][A-Za-z0-9._-]*$/.test(file) || file === 'latest.json') throw notFound('Die Datei');
    const path = join(dir, file);
    let size: number;
    try {
      const st = statSync(path);
      if (!st.isFile()) throw notFound('Die Datei');
      size = st.size;
    } catch (e) {
      if (e instanceof ApiError) throw e;
      throw notFound('Die Datei');
    }
    reply.header('content-type', 'application/octet-stream').header('cache-control', 'no-store');
    if (!streamed(req)) reply.header('content-length', String(size));
    return reply.send(createReadStream(path));
  });
}

export function releasesDir(ctx: Ctx, env: NodeJS.ProcessEnv = process.env): string {
  return env.KORVANE_RELEASES_DIR || join(ctx.config.dataDir, 'releases');
}

const streamed = (req: FastifyRequest<{ Querystring: { stream?: string } }>) => req.query.stream === '1';

interface Manifest {
  version: string;
  notes?: string;
  pub_date?: string;
  platforms: Record<string, { url: string; signature: string }>;
}

/** latest.json of the folder; null when there is none. A broken file is the publisher's fault: 500. */
function readManifest(dir: string): Manifest | null {
  let text: string;
  try {
    text = readFileSync(join(dir, 'latest.json'), 'utf8');
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code === 'ENOENT' || (e as NodeJS.ErrnoException).code === 'ENOTDIR') return null;
    throw e;
  }
  const broken = new ApiError(500, 'Die Release-Beschreibung latest.json ist ungültig.');
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    throw broken;
  }
  const m = doc as Partial<Manifest>;
  if (!m || typeof m !== 'object' || typeof m.version !== 'string' || !m.platforms || typeof m.platforms !== 'object') throw broken;
  for (const entry of Object.values(m.platforms)) {
    if (!entry || typeof entry.url !== 'string' || typeof entry.signature !== 'string') throw broken;
  }
  if (m.notes !== undefined && typeof m.notes !== 'string') throw broken;
  if (m.pub_date !== undefined && typeof m.pub_date !== 'string') throw broken;
  return m as Manifest;
}

export interface Semver {
  core: [number, number, number];
  pre: string[];
}

const NUM = '(0|[1-9]\\d*)';
const PRE_ID = '(?:0|[1-9]\\d*|\\d*[A-Za-z-][0-9A-Za-z-]*)';
const SEMVER = new RegExp(`^${NUM}\\.${NUM}\\.${NUM}(?:-(${PRE_ID}(?:\\.${PRE_ID})*))?(?:\\+[0-9A-Za-z-]+(?:\\.[0-9A-Za-z-]+)*)?$`);

export function parseSemver(text: string): Semver | null {
  const m = SEMVER.exec(text);
  if (!m) return null;
  const core = [m[1], m[2], m[3]].map(Number) as [number, number, number];
  if (!core.every(Number.isSafeInteger)) return null;
  return { core, pre: m[4] ? m[4].split('.') : [] };
}

/** Semantic-version precedence (build metadata ignored): negative, 0 or positive. */
export function compareSemver(a: Semver, b: Semver): number {
  for (let i = 0; i < 3; i++) if (a.core[i] !== b.core[i]) return a.core[i] - b.core[i];
  if (!a.pre.length || !b.pre.length) return (a.pre.length ? 0 : 1) - (b.pre.length ? 0 : 1);
  for (let i = 0; i < Math.min(a.pre.length, b.pre.length); i++) {
    const x = a.pre[i];
    const y = b.pre[i];
    if (x === y) continue;
    const xn = /^\d+$/.test(x);
    const yn = /^\d+$/.test(y);
    if (xn && yn) return x.length !== y.length ? x.length - y.length : x < y ? -1 : 1;
    if (xn !== yn) return xn ? -1 : 1;
    return x < y ? -1 : 1;
  }
  return a.pre.length - b.pre.length;
}

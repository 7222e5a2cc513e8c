import type { FastifyInstance, FastifyRequest } from 'fastify';
import { createReadStream, statSync } from 'node:fs';
import { join } from 'node:path';
import type { Ctx } from '../context.ts';
import { ApiError, badRequest, notFound } from '../lib/errors.ts';
import { parseSemver } from './rules.ts';
import { newerRelease, releasesDir } from './service.ts';

export default async function updateRoutes(app: FastifyInstance, ctx: Ctx) {
  const dir = releasesDir(ctx);

  app.get<{ Params: { target: string; arch: string; current_version: string } }>('/app/update/:target/:arch/:current_version', async (req, reply) => {
    const { target, arch, current_version } = req.params;
    const current = parseSemver(current_version);
    if (!current) throw badRequest('Ungültige Versionsangabe.');
    const manifest = newerRelease(dir, current);
    if (!manifest) return reply.code(204).send();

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
  });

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

const streamed = (req: FastifyRequest<{ Querystring: { stream?: string } }>) => req.query.stream === '1';

import type { FastifyInstance } from 'fastify';
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Ctx } from '../context.ts';
import { newsCover } from '../standins/art.ts';

const COVER_W = 960;
const COVER_H = 400;
/** Part of the cache file names: a change of the drawing bumps it, and old files are not read. */
const ART_VERSION = 1;

/**
 * Pictures of the community's own content (news covers). Drawing one takes a moment, so each is
 * drawn once and kept in memory and in the data directory.
 */
export default async function mediaRoutes(app: FastifyInstance, ctx: Ctx) {
  const cache = new Map<string, Buffer>();
  const dir = join(ctx.config.dataDir, 'media');
  const load = (key: string): Buffer | undefined => {
    const hit = cache.get(key);
    if (hit) return hit;
    const file = join(dir, `news-${key}-v${ART_VERSION}.png`);
    let png: Buffer | null = null;
    try {
      png = readFileSync(file);
    } catch {
      png = newsCover(key, COVER_W, COVER_H);
      if (png) {
        mkdirSync(dir, { recursive: true });
        writeFileSync(file + '.tmp', png);
        renameSync(file + '.tmp', file);
      }
    }
    if (png) cache.set(key, png);
    return png ?? undefined;
  };
  app.get('/media/news/:file', async (req, reply) => {
    const m = /^([a-z]{1,24})\.png$/.exec((req.params as { file: string }).file);
    const png = m ? load(m[1]) : undefined;
    if (!png) return reply.code(404).send({ error: 'Dieses Bild gibt es nicht.' });
    return reply.header('content-type', 'image/png').header('cache-control', 'public, max-age=86400').send(png);
  });
}

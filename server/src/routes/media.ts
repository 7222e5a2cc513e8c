import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { newsCover } from '../standins/art.ts';

const COVER_W = 960;
const COVER_H = 400;

/** Pictures of the community's own content (news covers), drawn once per key and kept in memory. */
export default async function mediaRoutes(app: FastifyInstance, _ctx: Ctx) {
  const cache = new Map<string, Buffer>();
  app.get('/media/news/:file', async (req, reply) => {
    const m = /^([a-z]{1,24})\.png$/.exec((req.params as { file: string }).file);
    let png = m ? cache.get(m[1]) : undefined;
    if (m && !png) {
      png = newsCover(m[1], COVER_W, COVER_H) ?? undefined;
      if (png) cache.set(m[1], png);
    }
    if (!png) return reply.code(404).send({ error: 'Dieses Bild gibt es nicht.' });
    return reply.header('content-type', 'image/png').header('cache-control', 'public, max-age=86400').send(png);
  });
}

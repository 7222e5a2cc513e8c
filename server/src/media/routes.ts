import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { NewsCovers } from './service.ts';

export default async function mediaRoutes(app: FastifyInstance, ctx: Ctx) {
  const covers = new NewsCovers(ctx.config.dataDir);
  app.get('/media/news/:file', async (req, reply) => {
    const m = /^([a-z]{1,24})\.png$/.exec((req.params as { file: string }).file);
    const png = m ? covers.get(m[1]) : undefined;
    if (!png) return reply.code(404).send({ error: 'Dieses Bild gibt es nicht.' });
    return reply.header('content-type', 'image/png').header('cache-control', 'public, max-age=86400').send(png);
  });
}

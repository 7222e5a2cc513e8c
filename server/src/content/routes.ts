import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser } from '../lib/auth.ts';
import { newsItem, newsList, tournaments } from './service.ts';

export default async function contentRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;

  app.get('/news', async (req) => {
    requireUser(db, req);
    return newsList(ctx);
  });

  app.get('/news/:id', async (req) => {
    requireUser(db, req);
    return newsItem(ctx, (req.params as { id: string }).id);
  });

  app.get('/tournaments', async (req) => {
    requireUser(db, req);
    return tournaments(ctx);
  });
}

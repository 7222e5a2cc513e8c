import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser } from '../lib/auth.ts';
import { seasonArc, seasonHistory } from './service.ts';

export default async function seasonRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
  app.get('/seasons/arc', async (req) => {
    requireUser(db, req);
    return seasonArc(ctx);
  });

  app.get('/seasons/history', async (req) => {
    requireUser(db, req);
    return seasonHistory(ctx);
  });
}

import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser } from '../lib/auth.ts';
import { seasonArc, seasonHistory } from './service.ts';

export default async function seasonRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
  app.get('/seasons/arc', async (req, reply) => {
    requireUser(db, req);
    return ctx.answers.send(reply, 'seasons:arc', () => seasonArc(ctx));
  });

  app.get('/seasons/history', async (req, reply) => {
    requireUser(db, req);
    return ctx.answers.send(reply, 'seasons:history', () => seasonHistory(ctx));
  });
}

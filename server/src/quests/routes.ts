import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser } from '../lib/auth.ts';
import { questsFor } from './service.ts';

export default async function questRoutes(app: FastifyInstance, ctx: Ctx) {
  app.get('/quests', async (req) => questsFor(ctx, requireUser(ctx.db, req)));
}

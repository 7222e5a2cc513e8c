import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { liveGames } from './service.ts';

export default async function gameRoutes(app: FastifyInstance, ctx: Ctx) {
  // Public: the client asks without credentials.
  app.get('/live-games', async () => liveGames(ctx));
}

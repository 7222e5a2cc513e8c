import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';

/**
 * Update feed of the desktop client. Answers 204 (no update) until releases are published:
 * this is where a releases folder will be read and a signed manifest returned.
 */
export default async function updateRoutes(app: FastifyInstance, _ctx: Ctx) {
  app.get('/app/update/:target/:arch/:current_version', async (_req, reply) => reply.code(204).send());
}

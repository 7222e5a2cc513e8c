import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser } from '../lib/auth.ts';
import { storeFeedback, type FeedbackInput } from './service.ts';

export default async function feedbackRoutes(app: FastifyInstance, ctx: Ctx) {
  app.post(
    '/feedback',
    {
      schema: {
        body: {
          type: 'object',
          required: ['category', 'message'],
          properties: {
            category: { type: 'string', enum: ['bug', 'idee', 'sonstiges'] },
            message: { type: 'string', maxLength: 2000 },
            app_version: { type: ['string', 'null'], maxLength: 40 },
          },
        },
      },
    },
    async (req, reply) => {
      storeFeedback(ctx, requireUser(ctx.db, req), req.body as FeedbackInput);
      reply.code(201);
      return { message: 'Danke! Dein Feedback ist angekommen.' };
    },
  );
}

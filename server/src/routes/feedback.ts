import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser } from '../lib/auth.ts';
import { ApiError, badRequest } from '../lib/errors.ts';
import { HOUR } from '../lib/time.ts';

const PER_HOUR = 10;

export default async function feedbackRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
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
      const me = requireUser(db, req);
      const b = req.body as { category: string; message: string; app_version?: string | null };
      const message = b.message.trim();
      if (!message) throw badRequest('Das Feedback ist leer.');
      const recent = db
        .prepare('SELECT COUNT(*) AS n FROM feedback WHERE discord_id = ? AND created_at > ?')
        .get(me.discord_id, new Date(Date.now() - HOUR).toISOString()) as { n: number };
      if (recent.n >= PER_HOUR) throw new ApiError(429, 'Du hast in der letzten Stunde schon viel Feedback geschickt. Danke – versuch es später erneut.');
      db.prepare('INSERT INTO feedback (discord_id, category, message, app_version, created_at) VALUES (?, ?, ?, ?, ?)').run(
        me.discord_id,
        b.category,
        message,
        b.app_version ?? null,
        new Date().toISOString(),
      );
      reply.code(201);
      return { message: 'Danke! Dein Feedback ist angekommen.' };
    },
  );
}

import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { ApiError } from '../lib/errors.ts';
import { faction, postSystemMessage } from '../factions/service.ts';
import { finishGame, startGame } from '../games/service.ts';
import { getUser } from '../users/service.ts';
import { createTestPlayer, issueTokens, openSockets } from './service.ts';

const LOOPBACK = new Set(['127.0.0.1', '::1', '::ffff:127.0.0.1']);

/**
 * Test hooks for browser tests that need the world to act on cue: start and end a live game, post
 * a faction notice, create players with any name and count the open realtime connections. Only
 * registered when KORVANE_TEST_HOOKS=1, and only answered over loopback.
 */
export default async function devRoutes(app: FastifyInstance, ctx: Ctx) {
  app.addHook('onRequest', async (req) => {
    if (!LOOPBACK.has(req.socket.remoteAddress ?? '')) throw new ApiError(404, 'Diese Adresse gibt es nicht.');
  });

  const idList = { type: 'array', minItems: 1, maxItems: 10, items: { type: 'string', maxLength: 32 } } as const;

  app.post(
    '/dev/games/start',
    {
      schema: {
        body: {
          type: 'object',
          required: ['discord_ids'],
          properties: {
            discord_ids: idList,
            queue_id: { type: 'integer' },
            duration_ms: { type: 'integer', minimum: 1000, maximum: 24 * 3600 * 1000 },
          },
        },
      },
    },
    async (req) => {
      const b = req.body as { discord_ids: string[]; queue_id?: number; duration_ms?: number };
      for (const id of b.discord_ids) if (!getUser(ctx.db, id)) throw new ApiError(404, 'Diesen Spieler gibt es nicht.');
      return { game_id: startGame(ctx, b.discord_ids, b.queue_id ?? 420, b.duration_ms ?? 30 * 60 * 1000) };
    },
  );

  app.post(
    '/dev/games/finish',
    { schema: { body: { type: 'object', required: ['game_id'], properties: { game_id: { type: 'string', maxLength: 64 }, win: { type: 'boolean' } } } } },
    async (req) => {
      const b = req.body as { game_id: string; win?: boolean };
      finishGame(ctx, b.game_id, b.win ?? true);
      return { ok: true };
    },
  );

  app.post(
    '/dev/faction-system',
    {
      schema: {
        body: {
          type: 'object',
          required: ['faction_slug', 'content'],
          properties: { faction_slug: { type: 'string', maxLength: 32 }, content: { type: 'string', minLength: 1, maxLength: 500 } },
        },
      },
    },
    async (req) => {
      const b = req.body as { faction_slug: string; content: string };
      if (!faction(ctx.db, b.faction_slug)) throw new ApiError(404, 'Diese Fraktion gibt es nicht.');
      postSystemMessage(ctx, b.faction_slug, b.content);
      return { ok: true };
    },
  );

  // Any name, unlike the sign-in page: tests render hostile names through the real server.
  app.post(
    '/dev/users',
    {
      schema: {
        body: {
          type: 'object',
          required: ['name'],
          properties: { name: { type: 'string', minLength: 1, maxLength: 200 }, faction_slug: { type: ['string', 'null'], maxLength: 32 } },
        },
      },
    },
    async (req) => {
      const b = req.body as { name: string; faction_slug?: string | null };
      if (b.faction_slug && !faction(ctx.db, b.faction_slug)) throw new ApiError(404, 'Diese Fraktion gibt es nicht.');
      return createTestPlayer(ctx, b.name, b.faction_slug ?? null);
    },
  );

  app.get('/dev/realtime', async () => openSockets(ctx));

  // Sessions for many players at once: a load benchmark signs in a thousand of them.
  app.post(
    '/dev/sessions',
    {
      schema: {
        body: {
          type: 'object',
          required: ['discord_ids'],
          properties: { discord_ids: { type: 'array', minItems: 1, maxItems: 5000, items: { type: 'string', maxLength: 32 } } },
        },
      },
    },
    async (req) => ({ tokens: issueTokens(ctx, (req.body as { discord_ids: string[] }).discord_ids) }),
  );

  app.get('/dev/metrics', async () => ctx.metrics!.snapshot());
  app.post('/dev/metrics/reset', async () => {
    ctx.metrics!.reset();
    return { ok: true };
  });
}

import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser } from '../lib/auth.ts';
import { ApiError } from '../lib/errors.ts';
import { RateLimiter, TOO_FAST } from '../lib/limits.ts';
import { REQUEST_AGAIN_MS, REQUEST_BURST, REQUEST_EVERY_MS } from './rules.ts';
import { acceptFriend, addFriend, friendsOf, removeFriend, requestsTo, searchPlayers } from './service.ts';

export default async function socialRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
  /** When a player last asked another one (withdraw and ask again must not ring the bell each time). */
  const lastAsked = new Map<string, number>();
  const requests = new RateLimiter(REQUEST_BURST, REQUEST_EVERY_MS);
  const throttle = (from: string, to: string) => {
    const key = `${from}>${to}`;
    const now = Date.now();
    if ((lastAsked.get(key) ?? 0) + REQUEST_AGAIN_MS > now)
      throw new ApiError(429, 'Du hast diesem Spieler gerade erst eine Anfrage gesendet. Versuche es später erneut.');
    if (!requests.take(from)) throw new ApiError(429, TOO_FAST);
    if (lastAsked.size > 10_000) for (const [k, t] of lastAsked) if (t + REQUEST_AGAIN_MS <= now) lastAsked.delete(k);
    lastAsked.set(key, now);
  };
  const idOf = (req: { params: unknown }) => (req.params as { id: string }).id;

  app.get('/social/friends', async (req) => friendsOf(ctx, requireUser(db, req)));

  app.get('/social/requests', async (req) => requestsTo(ctx, requireUser(db, req)));

  app.get('/social/search', { schema: { querystring: { type: 'object', properties: { q: { type: 'string', maxLength: 64 } } } } }, async (req) =>
    searchPlayers(ctx, requireUser(db, req), (req.query as { q?: string }).q ?? ''),
  );

  app.post('/social/add/:id', async (req) => {
    const r = addFriend(ctx, requireUser(db, req), idOf(req), throttle);
    return { message: r === 'accepted' ? 'Ihr seid jetzt befreundet.' : 'Anfrage gesendet.' };
  });

  app.post('/social/accept/:id', async (req) => {
    acceptFriend(ctx, requireUser(db, req), idOf(req));
    return { message: 'Anfrage angenommen.' };
  });

  app.delete('/social/remove/:id', async (req) => {
    removeFriend(ctx, requireUser(db, req), idOf(req));
    return { message: 'Entfernt.' };
  });
}

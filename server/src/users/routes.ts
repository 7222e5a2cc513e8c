import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser } from '../lib/auth.ts';
import { notFound } from '../lib/errors.ts';
import { RateLimiter } from '../lib/limits.ts';
import { syncGames } from '../games/service.ts';
import { RENAME_BURST, RENAME_EVERY_MS } from './rules.ts';
import { cancelRiotLink, changeDisplayName, confirmRiotLink, getUser, openRiotProof, profileRecord, setBio, startRiotLink } from './service.ts';

const DIRECTORY = 'users';
const directory = (ctx: Ctx) => () => ctx.aside.run('users:directory');

/** Has the player directory computed while the server starts, so the first players tab does not wait for it. */
export function warmDirectory(ctx: Ctx): void {
  ctx.answers.warmAside(DIRECTORY, directory(ctx));
}

export default async function usersRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
  const renames = new RateLimiter(RENAME_BURST, RENAME_EVERY_MS);
  const historyQuery = {
    type: 'object',
    properties: { history_limit: { type: 'integer', minimum: 1, maximum: 300 } },
  } as const;

  app.get('/users/me', { schema: { querystring: historyQuery } }, async (req) => {
    const u = requireUser(db, req);
    return profileRecord(ctx, u, (req.query as { history_limit?: number }).history_limit ?? 30);
  });

  // The same for every member, and the largest read of the pages (every player): computed aside.
  app.get('/users', async (req, reply) => {
    requireUser(db, req);
    return ctx.answers.sendAside(reply, DIRECTORY, directory(ctx));
  });

  app.get('/users/:id', { schema: { querystring: historyQuery } }, async (req) => {
    requireUser(db, req);
    const u = getUser(db, (req.params as { id: string }).id);
    if (!u) throw notFound('Dieser Spieler');
    return profileRecord(ctx, u, (req.query as { history_limit?: number }).history_limit ?? 30);
  });

  app.post('/users/me/heartbeat', async (req) => {
    // The hub leaves last_seen alone while the member is invisible.
    ctx.hub.seen(requireUser(db, req).discord_id);
    return { ok: true };
  });

  app.patch(
    '/users/me/bio',
    { schema: { body: { type: 'object', required: ['bio'], properties: { bio: { type: 'string', maxLength: 200 } } } } },
    async (req) => ({ bio: setBio(db, requireUser(db, req), (req.body as { bio: string }).bio) }),
  );

  app.post(
    '/users/me/display-name',
    { schema: { body: { type: 'object', required: ['display_name'], properties: { display_name: { type: 'string', maxLength: 64 } } } } },
    async (req) => {
      const u = requireUser(db, req);
      return { display_name: changeDisplayName(db, u, (req.body as { display_name: string }).display_name, () => renames.take(u.discord_id)) };
    },
  );

  app.post(
    '/users/me/riot',
    {
      schema: {
        body: {
          type: 'object',
          required: ['summoner_name', 'tag_line'],
          properties: { summoner_name: { type: 'string', maxLength: 64 }, tag_line: { type: 'string', maxLength: 16 } },
        },
      },
    },
    async (req) => {
      const b = req.body as { summoner_name: string; tag_line: string };
      return startRiotLink(ctx, requireUser(db, req), b.summoner_name, b.tag_line);
    },
  );

  app.get('/users/me/riot/verify', async (req) => openRiotProof(ctx, requireUser(db, req)));

  app.post('/users/me/riot/verify', async (req) => ({ summoner_name: confirmRiotLink(ctx, requireUser(db, req)) }));

  app.post('/users/me/riot/cancel', async (req) => {
    cancelRiotLink(db, requireUser(db, req));
    return { message: 'Nachweis abgebrochen.' };
  });

  app.post('/users/me/sync', async (req) => {
    const n = syncGames(ctx, requireUser(db, req));
    return {
      new_matches: n,
      message: n === 0 ? 'Alles aktuell – keine neuen Spiele.' : n === 1 ? '1 neues Spiel erfasst.' : `${n} neue Spiele erfasst.`,
    };
  });
}

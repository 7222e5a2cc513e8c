import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser } from '../lib/auth.ts';
import { factionDetail, factionLeaderboard, factionList, joinFaction, playerLeaderboard } from './service.ts';

export default async function factionRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;

  app.get('/factions', async (req, reply) => {
    requireUser(db, req);
    return ctx.answers.send(reply, 'factions', () => factionList(db));
  });

  app.get('/factions/:slug', async (req, reply) => {
    requireUser(db, req);
    const slug = (req.params as { slug: string }).slug;
    return ctx.answers.send(reply, `faction:${slug}`, () => factionDetail(ctx, slug));
  });

  app.post('/factions/join/:slug', async (req) => {
    const me = requireUser(db, req);
    const slug = (req.params as { slug: string }).slug;
    joinFaction(ctx, me, slug);
    return { message: 'Erfolgreich beigetreten!', faction_slug: slug };
  });

  app.get('/leaderboard/factions', async (req, reply) => {
    requireUser(db, req);
    return ctx.answers.send(reply, 'leaderboard:factions', () => factionLeaderboard(db));
  });

  app.get('/leaderboard/players', async (req, reply) => {
    requireUser(db, req);
    return ctx.answers.send(reply, 'leaderboard:players', () => playerLeaderboard(db));
  });
}

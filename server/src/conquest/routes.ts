import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser } from '../lib/auth.ts';
import { notFound } from '../lib/errors.ts';
import {
  acceptTask,
  activateWarChest,
  activeProposal,
  battleContributions,
  cancelTask,
  conquestMap,
  factionBuffs,
  hallOfFame,
  perkVote,
  proposeInvasion,
  regionDetail,
  territoryTasks,
  votePerk,
  voteProposal,
  warChest,
} from './service.ts';
import { advanceWorld } from './world.ts';

export default async function conquestRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
  const idParam = (raw: string, what: string) => {
    if (!/^\d{1,12}$/.test(raw)) throw notFound(what);
    return Number(raw);
  };
  const rawId = (req: { params: unknown }) => (req.params as { id: string }).id;

  app.get('/conquest/map', async (req) => {
    const me = requireUser(db, req);
    advanceWorld(ctx);
    return conquestMap(ctx, me);
  });

  app.get('/invasions/active', async (req) => activeProposal(ctx, requireUser(db, req)));

  app.get('/conquest/kasse', async (req) => warChest(ctx, requireUser(db, req)));

  app.get('/conquest/perk-vote', async (req) => perkVote(ctx, requireUser(db, req)));

  app.get('/conquest/buffs', async (req) => factionBuffs(ctx, requireUser(db, req)));

  // Public: the client asks without credentials.
  app.get('/conquest/hall-of-fame', async () => hallOfFame(ctx));

  app.get('/conquest/territory/:slug/tasks', async (req) => territoryTasks(ctx, requireUser(db, req), (req.params as { slug: string }).slug));

  app.post(
    '/conquest/territory/:slug/tasks/accept',
    { schema: { body: { type: 'object', required: ['task_key'], properties: { task_key: { type: 'string', maxLength: 32 } } } } },
    async (req) => ({ message: acceptTask(ctx, requireUser(db, req), (req.params as { slug: string }).slug, (req.body as { task_key: string }).task_key) }),
  );

  app.post('/conquest/tasks/cancel', async (req) => {
    cancelTask(ctx, requireUser(db, req));
    return { message: 'Aufgabe abgebrochen — der Slot bleibt verbraucht.' };
  });

  app.post(
    '/invasions/propose',
    { schema: { body: { type: 'object', required: ['territory_slug'], properties: { territory_slug: { type: 'string', maxLength: 40 } } } } },
    async (req) => {
      const id = proposeInvasion(ctx, requireUser(db, req), (req.body as { territory_slug: string }).territory_slug);
      return { message: 'Abstimmung gestartet!', proposal_id: id };
    },
  );

  app.post(
    '/invasions/vote/:id',
    { schema: { body: { type: 'object', required: ['vote'], properties: { vote: { type: 'string', enum: ['yes', 'no'] } } } } },
    async (req) => {
      const me = requireUser(db, req);
      voteProposal(ctx, me, idParam(rawId(req), 'Diese Abstimmung'), (req.body as { vote: 'yes' | 'no' }).vote);
      return { message: 'Stimme gezählt.' };
    },
  );

  app.post(
    '/conquest/perk-vote/:id/vote',
    { schema: { body: { type: 'object', required: ['option'], properties: { option: { type: 'string', enum: ['a', 'b'] } } } } },
    async (req) => {
      const me = requireUser(db, req);
      votePerk(ctx, me, idParam(rawId(req), 'Diese Perk-Abstimmung'), (req.body as { option: 'a' | 'b' }).option);
      return { message: 'Stimme gezählt.' };
    },
  );

  app.post('/conquest/kriegskasse/activate', async (req) => {
    activateWarChest(ctx, requireUser(db, req));
    return { message: 'Kriegskasse aktiviert: ×2 SP für 72h.' };
  });

  app.get('/conquest/battle/:id/contributions', async (req) => {
    const me = requireUser(db, req);
    return battleContributions(ctx, me, idParam(rawId(req), 'Diese Schlacht'));
  });

  app.get('/regions/:region', async (req) => {
    requireUser(db, req);
    return regionDetail(ctx, (req.params as { region: string }).region);
  });
}

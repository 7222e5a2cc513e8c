import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser } from '../lib/auth.ts';
import {
  answerInvite,
  customizeTeam,
  disbandTeam,
  foundTeam,
  invitePlayer,
  kickMember,
  leaveTeam,
  myTeam,
  teamDetail,
  teamLadder,
  teamRecords,
  withdrawInvite,
  type TeamLook,
} from './service.ts';

export default async function teamRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
  const discordBody = { type: 'object', required: ['discord_id'], properties: { discord_id: { type: 'string', maxLength: 32 } } } as const;
  const teamId = (req: { params: unknown }) => (req.params as { id: string }).id;

  app.get('/teams', async (req, reply) => {
    requireUser(db, req);
    return ctx.answers.send(reply, 'teams', () => teamLadder(ctx));
  });

  app.get('/teams/me', async (req) => myTeam(ctx, requireUser(db, req)));

  app.get('/teams/records', async (req, reply) => {
    requireUser(db, req);
    return ctx.answers.send(reply, 'teams:records', () => teamRecords(ctx));
  });

  app.get('/teams/:id', async (req) => teamDetail(ctx, teamId(req), requireUser(db, req)));

  app.post(
    '/teams',
    {
      schema: {
        body: {
          type: 'object',
          required: ['name', 'tag'],
          properties: { name: { type: 'string', maxLength: 64 }, tag: { type: 'string', maxLength: 16 } },
        },
      },
    },
    async (req, reply) => {
      const me = requireUser(db, req);
      const b = req.body as { name: string; tag: string };
      const id = foundTeam(ctx, me, b.name, b.tag);
      reply.code(201);
      return { id: String(id), message: 'Team gegründet!' };
    },
  );

  const answer = (accept: boolean) => async (req: Parameters<typeof requireUser>[1]) => {
    answerInvite(ctx, requireUser(db, req), (req.params as { inviteId: string }).inviteId, accept);
    return { message: accept ? 'Willkommen im Team!' : 'Einladung abgelehnt.' };
  };
  app.post('/teams/invites/:inviteId/accept', answer(true));
  app.post('/teams/invites/:inviteId/decline', answer(false));

  app.post('/teams/:id/invite', { schema: { body: discordBody } }, async (req) => {
    invitePlayer(ctx, requireUser(db, req), teamId(req), (req.body as { discord_id: string }).discord_id);
    return { message: 'Einladung gesendet.' };
  });

  app.delete('/teams/:id/invite/:discordId', async (req) => {
    withdrawInvite(ctx, requireUser(db, req), teamId(req), (req.params as { discordId: string }).discordId);
    return { message: 'Einladung zurückgezogen.' };
  });

  app.post('/teams/:id/kick', { schema: { body: discordBody } }, async (req) => {
    kickMember(ctx, requireUser(db, req), teamId(req), (req.body as { discord_id: string }).discord_id);
    return { message: 'Mitglied entfernt.' };
  });

  app.post('/teams/:id/leave', async (req) => {
    leaveTeam(ctx, requireUser(db, req), teamId(req));
    return { message: 'Team verlassen.' };
  });

  app.delete('/teams/:id', async (req) => {
    disbandTeam(ctx, requireUser(db, req), teamId(req));
    return { message: 'Team aufgelöst.' };
  });

  app.post(
    '/teams/:id/customize',
    {
      schema: {
        body: {
          type: 'object',
          properties: {
            logo_id: { type: ['integer', 'null'] },
            logo_variant: { type: 'integer', minimum: 1, maximum: 5 },
            motto: { type: 'string', maxLength: 80 },
          },
        },
      },
    },
    async (req) => customizeTeam(ctx, requireUser(db, req), teamId(req), (req.body ?? {}) as TeamLook),
  );
}

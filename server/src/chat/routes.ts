import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { requireUser, type UserRow } from '../lib/auth.ts';
import { ApiError } from '../lib/errors.ts';
import { RateLimiter, TOO_FAST } from '../lib/limits.ts';
import { MESSAGE_BURST, messageText, parseSince } from './rules.ts';
import { channelMessages, conversation, postChat, requireChannel, requirePartner, sendDirectMessage } from './service.ts';

const sinceQuery = {
  type: 'object',
  properties: { since: { type: 'string', maxLength: 64 } },
} as const;
const contentBody = {
  type: 'object',
  required: ['content'],
  properties: { content: { type: 'string', minLength: 1, maxLength: 500 } },
} as const;

export default async function chatRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
  const messages = new RateLimiter(MESSAGE_BURST, ctx.config.messageEveryMs);
  /** The text of a new message, checked and counted against the sender's limit. */
  const acceptMessage = (me: UserRow, raw: string) => {
    const content = messageText(raw);
    if (!messages.take(me.discord_id)) throw new ApiError(429, TOO_FAST);
    return content;
  };
  const slugOf = (req: { params: unknown }) => (req.params as { slug: string }).slug;
  const idOf = (req: { params: unknown }) => (req.params as { id: string }).id;

  app.get('/chat/:slug', { schema: { querystring: sinceQuery } }, async (req, reply) => {
    const me = requireUser(db, req);
    const slug = slugOf(req);
    requireChannel(ctx, me, slug);
    const since = parseSince((req.query as { since?: string }).since);
    // The channel as it opens is the same for every member; a poll's mark is each member's own.
    if (since === null) return ctx.answers.send(reply, `chat:${slug}`, () => channelMessages(ctx, slug, null));
    return channelMessages(ctx, slug, since);
  });

  app.post('/chat/:slug', { schema: { body: contentBody } }, async (req) => {
    const me = requireUser(db, req);
    requireChannel(ctx, me, slugOf(req));
    return postChat(ctx, me, slugOf(req), acceptMessage(me, (req.body as { content: string }).content));
  });

  app.get('/dm/:id', { schema: { querystring: sinceQuery } }, async (req) => {
    const me = requireUser(db, req);
    requirePartner(ctx, me, idOf(req), false);
    return conversation(ctx, me, idOf(req), parseSince((req.query as { since?: string }).since));
  });

  app.post('/dm/:id', { schema: { body: contentBody } }, async (req) => {
    const me = requireUser(db, req);
    requirePartner(ctx, me, idOf(req), true);
    return sendDirectMessage(ctx, me, idOf(req), acceptMessage(me, (req.body as { content: string }).content));
  });
}

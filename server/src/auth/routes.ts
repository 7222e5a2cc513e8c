import type { FastifyInstance } from 'fastify';
import type { Ctx } from '../context.ts';
import { hashToken, requireUser, revokeToken, SESSION_COOKIE, shownName, TOKEN_IDLE_MS, tokenOf, type UserRow } from '../lib/auth.ts';
import { ApiError, badRequest } from '../lib/errors.ts';
import { RateLimiter } from '../lib/limits.ts';
import { hasControl } from '../lib/text.ts';
import { MINUTE } from '../lib/time.ts';
import { donePage, failedPage, loginPage, sendPage } from './pages.ts';
import {
  ACCOUNTS_BURST,
  ACCOUNTS_EVERY_MS,
  createUser,
  DesktopSignIn,
  loginChoices,
  loginPlayers,
  sessionIdOf,
  sessionUser,
  SIGN_IN_TOO_FAST,
  SIGN_INS_BURST,
  SIGN_INS_EVERY_MS,
} from './service.ts';

export default async function authRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
  const signIn = new DesktopSignIn(ctx);
  const signIns = new RateLimiter(SIGN_INS_BURST, SIGN_INS_EVERY_MS);
  const accounts = new RateLimiter(ACCOUNTS_BURST, ACCOUNTS_EVERY_MS);

  app.get('/health', async () => ({ status: 'ok', time: new Date().toISOString(), storage: ctx.storage.state() }));

  app.get('/auth/me', async (req) => sessionUser(requireUser(db, req)));

  app.post('/auth/logout', async (req, reply) => {
    const token = tokenOf(req.headers);
    if (token) {
      revokeToken(db, token);
      ctx.hub.disconnectToken(hashToken(token));
    }
    reply.header('set-cookie', `${SESSION_COOKIE}=; Path=/; Max-Age=0; HttpOnly; SameSite=Lax${ctx.config.tls ? '; Secure' : ''}`);
    return { message: 'Abgemeldet.' };
  });

  const loginQuery = {
    type: 'object',
    properties: { app: { type: 'string', maxLength: 32 }, session_id: { type: 'string', maxLength: 64 } },
  } as const;

  // The browser sign-in page. Discord cannot be reached from here, so a demo player is chosen instead.
  app.get('/auth/login', { schema: { querystring: loginQuery } }, async (req, reply) => {
    const q = req.query as { app?: string; session_id?: string };
    const sid = sessionIdOf(q.session_id);
    if (q.app === 'desktop' && !sid) throw badRequest('Ungültige Sitzungs-ID für die Desktop-Anmeldung.');
    if (sid) {
      // Every opened page with a session id is stored: one address cannot fill the table.
      if (!signIns.take(req.ip)) return sendPage(reply, failedPage(SIGN_IN_TOO_FAST), 429);
      signIn.open(sid);
    }
    return sendPage(reply, loginPage(loginChoices(ctx), sid));
  });

  const chooseBody = {
    type: 'object',
    required: ['session_id'],
    properties: {
      session_id: { type: 'string', maxLength: 64 },
      discord_id: { type: 'string', maxLength: 32 },
      username: { type: 'string', maxLength: 32 },
    },
  } as const;

  // Choosing a player (or creating one) completes the sign-in of the waiting desktop session. Only
  // this route reads form bodies: elsewhere a cross-site form cannot deliver a body at all.
  await app.register(async (page) => {
    page.addContentTypeParser('application/x-www-form-urlencoded', { parseAs: 'string', bodyLimit: 4096 }, (_req, body, done) => {
      done(null, Object.fromEntries(new URLSearchParams(String(body))));
    });
    page.post('/auth/login', { schema: { body: chooseBody } }, async (req, reply) => {
      const b = req.body as { session_id: string; discord_id?: string; username?: string };
      const sid = sessionIdOf(b.session_id);
      let choose: () => UserRow;
      if (b.discord_id) {
        const chosen = loginPlayers(ctx).find((p) => p.discord_id === b.discord_id);
        if (!chosen) return sendPage(reply, loginPage(loginChoices(ctx), sid, 'Dieser Spieler steht hier nicht zur Auswahl.'), 403);
        choose = () => chosen;
      } else {
        const name = (b.username || '').trim();
        if (hasControl(name) || !/^[\p{L}\p{N}_.\-]{2,32}$/u.test(name)) {
          return sendPage(reply, loginPage(loginChoices(ctx), sid, 'Der Name muss 2 bis 32 Zeichen lang sein (Buchstaben, Ziffern, _ . -).'), 400);
        }
        choose = () => {
          if (!accounts.take(req.ip)) throw new ApiError(429, SIGN_IN_TOO_FAST);
          return createUser(ctx, name);
        };
      }
      let user: UserRow;
      let token: string;
      try {
        if (!signIns.take(req.ip)) throw new ApiError(429, SIGN_IN_TOO_FAST);
        ({ user, token } = signIn.complete(sid, choose));
      } catch (e) {
        // A person looks at this page: the answer is a page, not JSON.
        if (e instanceof ApiError) return sendPage(reply, failedPage(e.message), e.status);
        throw e;
      }
      reply.header(
        'set-cookie',
        `${SESSION_COOKIE}=${token}; Path=/; HttpOnly; SameSite=Lax; Max-Age=${TOKEN_IDLE_MS / 1000}${ctx.config.tls ? '; Secure' : ''}`,
      );
      return sendPage(reply, donePage(shownName(user), token, !!sid));
    });
  });

  app.get('/auth/desktop-poll/:id', async (req, reply) => {
    const token = signIn.poll(String((req.params as { id: string }).id));
    if (token === null) {
      reply.code(202);
      return { status: 'pending' };
    }
    return { token };
  });

  const sweep = setInterval(() => ctx.storage.guard('Aufräumen der Sitzungen', () => signIn.sweep()), 5 * MINUTE);
  sweep.unref();
  app.addHook('onClose', async () => clearInterval(sweep));
}

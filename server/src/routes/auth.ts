import type { FastifyInstance, FastifyReply } from 'fastify';
import { randomBytes } from 'node:crypto';
import type { Ctx } from '../context.ts';
import { hashToken, issueToken, requireUser, revokeToken, SESSION_COOKIE, shownName, TOKEN_IDLE_MS, tokenOf, userForToken, type UserRow } from '../lib/auth.ts';
import { ApiError, badRequest } from '../lib/errors.ts';
import { esc } from '../lib/html.ts';
import { MINUTE } from '../lib/time.ts';
import { faction } from '../lib/services.ts';
import { hasControl } from '../lib/text.ts';
import { LOGIN_LIST_SIZE } from '../world/seed.ts';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
/** A desktop sign-in must be completed within this time. */
const LOGIN_TTL = 15 * MINUTE;
export const DEEP_LINK_SCHEME = 'korvane-fraktionen';

export function sessionUser(ctx: Ctx, u: UserRow) {
  return {
    discord_id: u.discord_id,
    username: shownName(u),
    avatar: u.avatar,
    faction_slug: u.faction_slug,
    riot_summoner_name: u.riot_name && u.riot_tag ? `${u.riot_name}#${u.riot_tag}` : null,
    discord_username: u.discord_name,
    display_name: u.display_name,
  };
}

export default async function authRoutes(app: FastifyInstance, ctx: Ctx) {
  const { db } = ctx;
  /** Tokens waiting to be picked up by the desktop poll; only ever in memory. */
  const handoff = new Map<string, { token: string; expires: number }>();

  app.get('/health', async () => ({ status: 'ok', time: new Date().toISOString(), storage: ctx.storage.state() }));

  app.get('/auth/me', async (req) => sessionUser(ctx, requireUser(db, req)));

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
    const sid = q.session_id && UUID.test(q.session_id) ? q.session_id.toLowerCase() : null;
    if (q.app === 'desktop' && !sid) throw badRequest('Ungültige Sitzungs-ID für die Desktop-Anmeldung.');
    if (sid) {
      db.prepare('INSERT OR IGNORE INTO login_requests (session_id, created_at) VALUES (?, ?)').run(sid, new Date().toISOString());
    }
    return sendPage(reply, loginPage(ctx, sid));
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
      const sid = UUID.test(b.session_id) ? b.session_id.toLowerCase() : null;
      let user: UserRow | undefined;
      if (b.discord_id) {
        user = loginPlayers(ctx).find((p) => p.discord_id === b.discord_id);
        if (!user) return sendPage(reply, loginPage(ctx, sid, 'Dieser Spieler steht hier nicht zur Auswahl.'), 403);
      } else {
        const name = (b.username || '').trim();
        if (hasControl(name) || !/^[\p{L}\p{N}_.\-]{2,32}$/u.test(name)) {
          return sendPage(reply, loginPage(ctx, sid, 'Der Name muss 2 bis 32 Zeichen lang sein (Buchstaben, Ziffern, _ . -).'), 400);
        }
        user = createUser(ctx, name);
      }
      let token: string;
      try {
        token = db.transaction(() => {
          if (sid) {
            const lr = db.prepare('SELECT * FROM login_requests WHERE session_id = ?').get(sid) as { created_at: string; chosen_at: string | null } | undefined;
            if (!lr || Date.parse(lr.created_at) + LOGIN_TTL < Date.now()) throw new ApiError(410, 'Diese Anmeldung ist abgelaufen. Starte sie in der App neu.');
            if (lr.chosen_at) throw new ApiError(409, 'Diese Anmeldung wurde bereits abgeschlossen.');
            db.prepare('UPDATE login_requests SET discord_id = ?, chosen_at = ? WHERE session_id = ?').run(user!.discord_id, new Date().toISOString(), sid);
          }
          return issueToken(db, user!.discord_id);
        })();
      } catch (e) {
        // A person looks at this page: the answer is a page, not JSON.
        if (e instanceof ApiError) return sendPage(reply, failedPage(e.message), e.status);
        throw e;
      }
      if (sid) handoff.set(sid, { token, expires: Date.now() + LOGIN_TTL });
      reply.header(
        'set-cookie',
        `${SESSION_COOKIE}=${token}; Path=/; HttpOnly; SameSite=Lax; Max-Age=${TOKEN_IDLE_MS / 1000}${ctx.config.tls ? '; Secure' : ''}`,
      );
      return sendPage(reply, donePage(user!, token, !!sid));
    });
  });

  app.get('/auth/desktop-poll/:id', async (req, reply) => {
    const id = String((req.params as { id: string }).id).toLowerCase();
    if (!UUID.test(id)) throw new ApiError(404, 'Unbekannte Anmeldung.');
    const lr = db.prepare('SELECT * FROM login_requests WHERE session_id = ?').get(id) as
      | { created_at: string; discord_id: string | null; chosen_at: string | null; consumed_at: string | null }
      | undefined;
    if (!lr || lr.consumed_at || Date.parse(lr.created_at) + LOGIN_TTL < Date.now()) throw new ApiError(404, 'Unbekannte Anmeldung.');
    if (!lr.chosen_at || !lr.discord_id) {
      reply.code(202);
      return { status: 'pending' };
    }
    const consumed = db.prepare('UPDATE login_requests SET consumed_at = ? WHERE session_id = ? AND consumed_at IS NULL').run(new Date().toISOString(), id);
    if (consumed.changes !== 1) throw new ApiError(404, 'Unbekannte Anmeldung.');
    const waiting = handoff.get(id);
    handoff.delete(id);
    // After a restart the in-memory token is gone: issue a new one for the chosen player.
    const token = waiting && waiting.expires > Date.now() && userForToken(db, waiting.token) ? waiting.token : issueToken(db, lr.discord_id);
    return { token };
  });

  const sweep = setInterval(() => ctx.storage.guard('Aufräumen der Sitzungen', () => {
    const now = Date.now();
    for (const [k, v] of handoff) if (v.expires < now) handoff.delete(k);
    db.prepare('DELETE FROM login_requests WHERE created_at < ?').run(new Date(now - 24 * 60 * MINUTE).toISOString());
    db.prepare('DELETE FROM sessions WHERE last_used_at < ? OR revoked_at < ?').run(new Date(now - TOKEN_IDLE_MS).toISOString(), new Date(now - TOKEN_IDLE_MS).toISOString());
  }), 5 * MINUTE);
  sweep.unref();
  app.addHook('onClose', async () => clearInterval(sweep));
}

/** A new player signed in without Discord: a fresh numeric id in Discord's id form. */
export function createUser(ctx: Ctx, name: string): UserRow {
  const { db } = ctx;
  let id: string;
  do {
    id = '9' + BigInt('0x' + randomBytes(7).toString('hex')).toString().padStart(17, '0').slice(0, 17);
  } while (db.prepare('SELECT 1 FROM users WHERE discord_id = ?').get(id));
  db.prepare('INSERT INTO users (discord_id, discord_name, avatar, created_at, verified) VALUES (?, ?, NULL, ?, 1)').run(id, name, new Date().toISOString());
  return db.prepare('SELECT * FROM users WHERE discord_id = ?').get(id) as UserRow;
}

function sendPage(reply: FastifyReply, html: string, status = 200) {
  reply
    .code(status)
    .header('content-type', 'text/html; charset=utf-8')
    .header('cache-control', 'no-store')
    .header('content-security-policy', "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'")
    .header('referrer-policy', 'same-origin');
  return reply.send(html);
}

const STYLE = `
body{margin:0;font-family:system-ui,sans-serif;background:#0b0f1a;color:#e5e7eb;display:flex;justify-content:center}
main{max-width:720px;width:100%;padding:32px 20px}
h1{color:#c8aa6e;letter-spacing:.04em;margin:0 0 4px}
p.note{color:#9ca3af;line-height:1.5}
.grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(200px,1fr));gap:10px;margin:16px 0}
.grid form{display:flex}
button.player{display:flex;gap:10px;align-items:center;width:100%;min-height:100%;text-align:left;background:#111827;border:1px solid #1f2937;border-left:3px solid var(--c);
 color:#e5e7eb;padding:10px 12px;border-radius:6px;cursor:pointer;font:inherit}
button.player:hover{background:#1f2937}
.dot{width:10px;height:10px;border-radius:50%;background:var(--c);flex:none}
small{color:#9ca3af;display:block}
form.new{display:flex;gap:8px;margin-top:8px}
input{flex:1;background:#111827;border:1px solid #374151;color:#e5e7eb;padding:8px;border-radius:6px;font:inherit}
.btn{background:#5865f2;color:#fff;border:0;padding:9px 16px;border-radius:6px;cursor:pointer;font:inherit;text-decoration:none;display:inline-block}
.err{color:#f87171}
.ok{color:#4ade80}`;

/** The demo players the sign-in page offers; choosing any other id is refused. */
export function loginPlayers(ctx: Ctx): UserRow[] {
  return ctx.db.prepare('SELECT * FROM users WHERE is_demo = 1 ORDER BY discord_id LIMIT ?').all(LOGIN_LIST_SIZE) as UserRow[];
}

/** What a demo account is good for showing: faction, team role and open invitations. */
function roleLine(ctx: Ctx, p: UserRow): string {
  const f = faction(ctx.db, p.faction_slug);
  const parts = [f ? `${f.emoji} ${f.name}` : 'Keine Fraktion'];
  const team = ctx.db.prepare('SELECT t.tag, t.owner_id, t.locked FROM team_members m JOIN teams t ON t.id = m.team_id WHERE m.discord_id = ?').get(p.discord_id) as
    | { tag: string; owner_id: string; locked: number }
    | undefined;
  if (team) parts.push(`${team.owner_id === p.discord_id ? 'Captain' : 'Mitglied'} [${team.tag}]${team.locked ? '' : ' · offen'}`);
  const sent = team && team.owner_id === p.discord_id ? (ctx.db.prepare('SELECT COUNT(*) AS n FROM team_invites i JOIN teams t ON t.id = i.team_id WHERE t.owner_id = ?').get(p.discord_id) as { n: number }).n : 0;
  if (sent) parts.push(`${sent} ${sent === 1 ? 'Einladung' : 'Einladungen'} offen`);
  const got = (ctx.db.prepare('SELECT COUNT(*) AS n FROM team_invites WHERE discord_id = ?').get(p.discord_id) as { n: number }).n;
  if (got) parts.push(got === 1 ? 'eingeladen' : `${got}× eingeladen`);
  if (!p.riot_name) parts.push('ohne LoL-Account');
  return parts.join(' · ');
}

function loginPage(ctx: Ctx, sid: string | null, error?: string): string {
  const players = loginPlayers(ctx);
  const hidden = sid ? `<input type="hidden" name="session_id" value="${esc(sid)}">` : '<input type="hidden" name="session_id" value="browser">';
  const rows = players
    .map((p) => {
      const f = faction(ctx.db, p.faction_slug);
      return `<form method="post" action="login">${hidden}<input type="hidden" name="discord_id" value="${esc(p.discord_id)}">
<button class="player" style="--c:${esc(f?.color ?? '#6b7280')}" type="submit"><span class="dot"></span><span>${esc(shownName(p))}<small>${esc(roleLine(ctx, p))}</small></span></button></form>`;
    })
    .join('\n');
  return `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>Korvane – Anmelden</title><meta name="viewport" content="width=device-width"><style>${STYLE}</style></head>
<body><main>
<h1>Korvane Zuriduradi</h1>
<p class="note">Dies ist der lokale Entwicklungs-Server. Die Anmeldung über Discord ist hier durch diese Seite ersetzt:
wähle einen Demo-Spieler oder lege einen neuen an. Danach meldet sich die App von selbst an.</p>
<p class="note">Hinweis: Der Server kann das Spiel nicht sehen. Beim Verknüpfen eines LoL-Accounts gilt der Icon-Nachweis als erbracht,
wenn du ihn nach kurzer Wartezeit (etwa 10 Sekunden) prüfen lässt.</p>
${error ? `<p class="err">${esc(error)}</p>` : ''}
${sid ? '' : '<p class="err">Keine Sitzungs-ID der App erkannt – die Anmeldung gilt nur für diesen Browser.</p>'}
<h2>Demo-Spieler</h2>
<div class="grid">${rows}</div>
<h2>Neuer Spieler</h2>
<form class="new" method="post" action="login">${hidden}<input name="username" maxlength="32" minlength="2" required placeholder="Name (wie auf Discord)"><button class="btn" type="submit">Anlegen &amp; anmelden</button></form>
</main></body></html>`;
}

function failedPage(message: string): string {
  return `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>Korvane – Anmeldung nicht möglich</title><style>${STYLE}</style></head>
<body><main>
<h1>Anmeldung nicht möglich</h1>
<p class="err">${esc(message)}</p>
<p class="note">Klicke in der App erneut auf „Mit Discord anmelden“; es öffnet sich eine neue Anmeldeseite.</p>
</main></body></html>`;
}

function donePage(user: UserRow, token: string, desktop: boolean): string {
  const link = `${DEEP_LINK_SCHEME}://auth?app_token=${encodeURIComponent(token)}`;
  return `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>Korvane – Angemeldet</title><style>${STYLE}</style></head>
<body><main>
<h1>Angemeldet</h1>
<p class="ok">Du bist als <strong>${esc(shownName(user))}</strong> angemeldet.</p>
${desktop ? '<p class="note">Die App übernimmt die Anmeldung in wenigen Sekunden. Du kannst dieses Fenster danach schließen.</p>' : ''}
<p class="note">Falls die App nicht reagiert, öffne sie direkt über diesen Link:</p>
<p><a class="btn" href="${esc(link)}">In der App öffnen</a></p>
</main></body></html>`;
}

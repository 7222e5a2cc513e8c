import type { FastifyReply } from 'fastify';
import { esc } from '../lib/html.ts';

/** The desktop sign-in's deep link scheme, offered on the page when the app does not react. */
export const DEEP_LINK_SCHEME = 'korvane-fraktionen';

/** A demo player as the sign-in page offers it. */
export interface LoginChoice {
  discord_id: string;
  name: string;
  /** What the account is good for showing. */
  role: string;
  color: string;
}

export function sendPage(reply: FastifyReply, html: string, status = 200) {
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

export function loginPage(players: LoginChoice[], sid: string | null, error?: string): string {
  const hidden = sid ? `<input type="hidden" name="session_id" value="${esc(sid)}">` : '<input type="hidden" name="session_id" value="browser">';
  const rows = players
    .map(
      (p) => `<form method="post" action="login">${hidden}<input type="hidden" name="discord_id" value="${esc(p.discord_id)}">
<button class="player" style="--c:${esc(p.color)}" type="submit"><span class="dot"></span><span>${esc(p.name)}<small>${esc(p.role)}</small></span></button></form>`,
    )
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

export function failedPage(message: string): string {
  return `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>Korvane – Anmeldung nicht möglich</title><style>${STYLE}</style></head>
<body><main>
<h1>Anmeldung nicht möglich</h1>
<p class="err">${esc(message)}</p>
<p class="note">Klicke in der App erneut auf „Mit Discord anmelden“; es öffnet sich eine neue Anmeldeseite.</p>
</main></body></html>`;
}

export function donePage(name: string, token: string, desktop: boolean): string {
  const link = `${DEEP_LINK_SCHEME}://auth?app_token=${encodeURIComponent(token)}`;
  return `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>Korvane – Angemeldet</title><style>${STYLE}</style></head>
<body><main>
<h1>Angemeldet</h1>
<p class="ok">Du bist als <strong>${esc(name)}</strong> angemeldet.</p>
${desktop ? '<p class="note">Die App übernimmt die Anmeldung in wenigen Sekunden. Du kannst dieses Fenster danach schließen.</p>' : ''}
<p class="note">Falls die App nicht reagiert, öffne sie direkt über diesen Link:</p>
<p><a class="btn" href="${esc(link)}">In der App öffnen</a></p>
</main></body></html>`;
}

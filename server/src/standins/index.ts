import { createServer as createHttp, type IncomingMessage, type ServerResponse } from 'node:http';
import { createSecureServer, type Http2ServerRequest, type Http2ServerResponse, type Http2Session } from 'node:http2';
import type { AddressInfo } from 'node:net';
import { join } from 'node:path';
import { esc } from '../lib/html.ts';
import { Rng } from '../lib/random.ts';
import { REGIONS } from '../world/data.ts';
import { avatar, championSquare, defaultAvatar, medal, profileIcon, teamLogo, trophy } from './art.ts';
import { sounds, type Sound } from './audio.ts';

export interface StandIns {
  origins: { discord: string; ddragon: string; cdragon: string; map: string; stats: string; champions: string };
  close(): Promise<void>;
}

type Handler = (path: string, query: URLSearchParams) => { status?: number; type: string; body: Buffer | string } | null;

const png = (body: Buffer) => ({ type: 'image/png', body });
const sizeOf = (q: URLSearchParams, dflt: number) => {
  const s = Number(q.get('size'));
  return Number.isInteger(s) && s >= 16 && s <= 512 ? s : dflt;
};

function cached(fn: Handler): Handler {
  const cache = new Map<string, ReturnType<Handler>>();
  return (path, q) => {
    const key = path + '?' + (q.get('size') ?? '');
    if (!cache.has(key)) {
      if (cache.size > 2000) cache.clear();
      cache.set(key, fn(path, q));
    }
    return cache.get(key)!;
  };
}

const discord: Handler = cached((path, q) => {
  let m = /^\/avatars\/(\d{1,24})\/([0-9a-z_]{1,64})\.(png|webp|jpg)$/i.exec(path);
  if (m) return png(avatar(m[1] + ':' + m[2], sizeOf(q, 128)));
  m = /^\/embed\/avatars\/(\d)\.png$/.exec(path);
  if (m) return png(defaultAvatar(sizeOf(q, 128)));
  return null;
});

const ddragon: Handler = cached((path) => {
  let m = /^\/cdn\/[\d.]{1,16}\/img\/champion\/([A-Za-z0-9']{1,32})\.png$/.exec(path);
  if (m) return png(championSquare(m[1], 120));
  m = /^\/cdn\/[\d.]{1,16}\/img\/profileicon\/(\d{1,6})\.png$/.exec(path);
  if (m) return png(profileIcon(Number(m[1]), 128));
  return null;
});

const cdragon: Handler = cached((path) => {
  let m = /^\/latest\/game\/assets\/challenges\/config\/00_crystals\/challengecrystal_borderversion_([a-z]+)\.png$/.exec(path);
  if (m) return png(medal(m[1], 96));
  m = /^\/latest\/plugins\/rcp-fe-lol-clash\/global\/default\/assets\/images\/hub\/trophies\/trophy_(\d{1,2})\.png$/.exec(path);
  if (m) return png(trophy(Number(m[1]), 128));
  m = /^\/latest\/plugins\/rcp-be-lol-game-data\/global\/default\/assets\/clash\/roster-logos\/(\d{1,4})\/(thumb-)?([1-5])\.png$/.exec(path);
  if (m) return png(teamLogo(Number(m[1]), Number(m[3]), m[2] ? 64 : 256));
  return null;
});

// The client takes CommunityDragon's champion squares from an origin of their own.
const champions: Handler = cached((path) => {
  const m = /^\/latest\/champion\/([A-Za-z0-9']{1,32})\/square(\.png)?$/.exec(path);
  return m ? png(championSquare(m[1], 120)) : null;
});

const PLACES: Record<string, [string, string][]> = {
  freljord: [
    ['Rakelstake', 'capital'],
    ['Frostwacht', 'city'],
    ['Lokfar', 'dot'],
    ['Heulende Schlucht', 'starCircle'],
  ],
  demacia: [
    ['Demacia', 'capital'],
    ['Hohenstein', 'city'],
    ['Jandelle', 'dot'],
  ],
  noxus: [
    ['Noxus', 'capital'],
    ['Rokrund', 'city'],
    ['Basilich', 'dot'],
  ],
  shurima: [
    ['Shurima', 'capital'],
    ['Nerimazeth', 'city'],
    ['Zuan', 'dot'],
  ],
  ionia: [
    ['Navori', 'capital'],
    ['Zhyun', 'city'],
    ['Shon-Xan', 'dot'],
    ['Hirana', 'starCircle'],
  ],
  'shadow-isles': [
    ['Helia', 'capital'],
    ['Schwarze Nebel', 'starCircle'],
  ],
  bilgewater: [
    ['Bilgewater', 'capital'],
    ['Schlachthofdocks', 'dot'],
  ],
  targon: [
    ['Berg Targon', 'starCircle'],
    ['Rakkor', 'city'],
  ],
  ixtal: [
    ['Ixaocan', 'capital'],
    ['Smaragdwald', 'dot'],
  ],
  piltover: [['Piltover', 'capital']],
  zaun: [
    ['Zaun', 'capital'],
    ['Grauzone', 'dot'],
  ],
  'bandle-city': [
    ['Bandle City', 'capital'],
    ['Pilzhain', 'dot'],
  ],
  camavor: [['Camavor', 'capital']],
  'the-void': [
    ['Icathia', 'starCircle'],
    ['Der Abgrund', 'dot'],
  ],
};

function pins(): Buffer {
  const rng = new Rng('pins');
  const out: unknown[] = [];
  for (const r of REGIONS) {
    (PLACES[r.slug] ?? []).forEach(([label, iconType], i) => {
      const ang = i === 0 ? 0 : rng.next() * Math.PI * 2;
      const dist = i === 0 ? 0 : 35 + rng.next() * 55;
      out.push({
        slug: `${r.slug}-${label.toLowerCase().replace(/[^a-z0-9]+/g, '-')}`,
        iconType,
        label,
        region: r.slug,
        position: { x: Math.round(r.x + Math.cos(ang) * dist), y: Math.round(r.y + Math.sin(ang) * dist) },
      });
    });
  }
  // Entries the map ignores: unknown icon types and unnamed pins.
  out.push({ slug: 'landmark-ancient', iconType: 'landmark', label: 'Uralte Ruine', position: { x: 120, y: -240 } });
  out.push({ slug: 'unnamed-dot', iconType: 'dot', label: '', position: { x: -40, y: 120 } });
  return Buffer.from(JSON.stringify(out));
}

function mapService(soundDir: string): Handler {
  let audio: Record<string, Sound> | null = null;
  const pinDoc = pins();
  return (path) => {
    if (path === '/loc/pins-en_us.json') return { type: 'application/json; charset=utf-8', body: pinDoc };
    const m = /^\/assets\/audio\/([a-z0-9-]+\.mp3)$/.exec(path);
    if (m) {
      audio ??= sounds(soundDir);
      const s = audio[m[1]];
      return s ? { type: s.type, body: s.body } : null;
    }
    return null;
  };
}

const statsSite: Handler = (path) => {
  const m = /^\/de\/lol\/summoners\/([a-z0-9]{2,6})\/([^/]{1,80})$/.exec(path);
  if (!m) {
    if (path === '/') return { type: 'text/html; charset=utf-8', body: page('Statistiken', '<p>Suche einen Spieler über sein Profil im Client.</p>') };
    return null;
  }
  let name: string;
  try {
    name = decodeURIComponent(m[2]);
  } catch {
    return null;
  }
  const i = name.lastIndexOf('-');
  const game = i > 0 ? name.slice(0, i) : name;
  const tag = i > 0 ? name.slice(i + 1) : '';
  const rng = new Rng('stats:' + name.toLowerCase());
  const wins = rng.int(40, 260);
  const losses = rng.int(40, 240);
  const tier = rng.pick(['Silber II', 'Gold IV', 'Gold I', 'Platin III', 'Smaragd IV', 'Diamant II']);
  const body = `<h1>${esc(game)}<span>#${esc(tag)}</span></h1><p class="reg">Region ${esc(m[1].toUpperCase())}</p>
<div class="cards"><div><b>${esc(tier)}</b><small>Ranked Solo/Duo</small></div><div><b>${wins}S ${losses}N</b><small>${Math.round((wins / (wins + losses)) * 100)} % Siegquote</small></div>
<div><b>${rng.int(2, 5)}.${rng.int(0, 9)} KDA</b><small>letzte 20 Spiele</small></div></div>
<p class="note">Lokaler Ersatz der Statistik-Seite – die Werte sind erzeugt.</p>`;
  return { type: 'text/html; charset=utf-8', body: page(`${game}#${tag}`, body) };
};

function page(title: string, body: string): string {
  return `<!doctype html><html lang="de"><head><meta charset="utf-8"><title>${esc(title)} – Statistiken</title><style>
body{margin:0;font-family:system-ui,sans-serif;background:#0f172a;color:#e2e8f0;padding:32px}h1 span{color:#94a3b8;font-weight:400}
.cards{display:flex;gap:12px}.cards div{background:#1e293b;padding:14px 18px;border-radius:8px}small{display:block;color:#94a3b8}.note{color:#64748b}</style></head>
<body>${body}</body></html>`;
}

interface StandInServer {
  listen(port: number, host: string, cb: () => void): unknown;
  once(event: 'error', cb: (e: Error) => void): unknown;
  address(): AddressInfo | string | null;
  close(cb: () => void): unknown;
  /** Ends every open connection so that closing does not wait for idle clients. */
  dropConnections(): void;
}

/**
 * With TLS the stand-ins speak HTTP/2 like the services they replace (HTTP/1.1 stays allowed): a
 * page full of avatars then shares one connection instead of opening six TLS connections per host.
 */
function serve(handler: Handler, tls: { key: Buffer; cert: Buffer } | null): StandInServer {
  const listener = (req: IncomingMessage | Http2ServerRequest, res: ServerResponse | Http2ServerResponse) => {
    const url = new URL(req.url ?? '/', 'http://x');
    res.setHeader('access-control-allow-origin', '*');
    res.setHeader('x-content-type-options', 'nosniff');
    if (req.method === 'OPTIONS') {
      res.setHeader('access-control-allow-methods', 'GET, HEAD');
      res.writeHead(204).end();
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405).end();
      return;
    }
    let r: ReturnType<Handler> = null;
    try {
      r = handler(url.pathname, url.searchParams);
    } catch {
      r = null;
    }
    if (!r) {
      res.writeHead(404, { 'content-type': 'text/plain; charset=utf-8' }).end('Nicht gefunden');
      return;
    }
    res.writeHead(r.status ?? 200, { 'content-type': r.type, 'cache-control': 'public, max-age=3600' });
    if (req.method === 'HEAD') res.end();
    else res.end(r.body);
  };
  if (!tls) {
    const srv = createHttp(listener);
    return Object.assign(srv, { dropConnections: () => srv.closeAllConnections() });
  }
  const srv = createSecureServer({ key: tls.key, cert: tls.cert, allowHTTP1: true }, listener);
  const sessions = new Set<Http2Session>();
  const sockets = new Set<{ destroy(): void }>();
  srv.on('session', (s) => {
    sessions.add(s);
    s.once('close', () => sessions.delete(s));
  });
  // HTTP/1.1 clients come in on plain TLS sockets that the HTTP/2 server does not track.
  srv.on('secureConnection', (sock) => {
    sockets.add(sock);
    sock.once('close', () => sockets.delete(sock));
  });
  return Object.assign(srv, {
    dropConnections() {
      for (const s of sessions) s.destroy();
      for (const s of sockets) s.destroy();
    },
  });
}

/** Starts the six stand-ins on consecutive ports from `basePort` (or free ports when 0). */
export async function startStandIns(opts: {
  basePort: number;
  host: string;
  https: { key: Buffer; cert: Buffer } | null;
  seed: string;
  dataDir: string;
}): Promise<StandIns> {
  const handlers: [keyof StandIns['origins'], Handler][] = [
    ['discord', discord],
    ['ddragon', ddragon],
    ['cdragon', cdragon],
    ['map', mapService(join(opts.dataDir, 'standins'))],
    ['stats', statsSite],
    ['champions', champions],
  ];
  const servers: StandInServer[] = [];
  const origins = {} as StandIns['origins'];
  const scheme = opts.https ? 'https' : 'http';
  for (let i = 0; i < handlers.length; i++) {
    const [name, h] = handlers[i];
    const srv = serve(h, opts.https);
    await new Promise<void>((resolve, reject) => {
      srv.once('error', reject);
      srv.listen(opts.basePort === 0 ? 0 : opts.basePort + i, opts.host, () => resolve());
    });
    servers.push(srv);
    origins[name] = `${scheme}://localhost:${(srv.address() as AddressInfo).port}`;
  }
  return {
    origins,
    async close() {
      await Promise.all(
        servers.map(
          (s) =>
            new Promise<void>((r) => {
              s.close(() => r());
              s.dropConnections();
            }),
        ),
      );
    },
  };
}

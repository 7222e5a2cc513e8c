// A faction of 2,000 members and 200 friends in the real social panel. The driver calls
// `bench.update()` (one "presence:update" through the panel's own handler, rendered and laid out)
// and `bench.reference()` (the same unchanged lists rendered from scratch).
import '../../src/app.css';
import { flushSync, mount, unmount } from 'svelte';
import SocialPanel from '../../src/lib/social/SocialPanel.svelte';
import { channel } from './realtime-stand-in';
import Reference from './Reference.svelte';

const MEMBERS = 2000;
const FRIENDS = 200;
const now = Date.now();

const members = Array.from({ length: MEMBERS }, (_, i) => ({
  discord_id: `m${i}`,
  discord_username: `Spieler${i}`,
  discord_avatar: null,
  season_points: (i * 7919) % 5000,
  team_tag: i % 5 === 0 ? 'TAG' : undefined,
}));
const faction = { slug: 'freljord', name: 'Freljord', color: '#7dd3fc', emoji: '❄', members };
const friends = Array.from({ length: FRIENDS }, (_, i) => ({
  discord_id: `m${i * 10}`,
  discord_username: `Spieler${i * 10}`,
  discord_avatar: null,
  last_seen: new Date(now - i * 3_600_000).toISOString(),
  last_message: i % 3 === 0 ? `Nachricht Nummer ${i} mit etwas mehr Text` : null,
  unread: i % 17 === 0 ? 1 : 0,
}));
// A third of the faction is online, a few of them away.
const initialPresence = members.filter((_, i) => i % 3 === 0).map((m, i) => ({ discord_id: m.discord_id, status: i % 10 === 0 ? 'away' : 'online' }));

const answers: Record<string, unknown> = {
  '/api/factions/freljord': faction,
  '/api/social/friends': friends,
  '/api/social/requests': [],
  '/api/live-games': { games: {}, dd_version: '14.24.1' },
};
window.fetch = async (input: RequestInfo | URL) => {
  const path = new URL(String(input)).pathname;
  return new Response(JSON.stringify(answers[path] ?? {}), { status: 200, headers: { 'content-type': 'application/json' } });
};

const user = { discord_id: 'm0', username: 'Spieler0', avatar: null, faction_slug: 'freljord', riot_summoner_name: null };
mount(SocialPanel, { target: document.getElementById('panel')!, props: { user } });

const online = new Set(initialPresence.map((p) => p.discord_id));
let step = 0;
/** The script part (handler and DOM changes) of the last update, without style and layout. */
let lastScript = 0;

function layout(): number {
  return document.body.offsetHeight;
}

async function ready(): Promise<void> {
  for (let i = 0; i < 200; i++) {
    if (document.querySelectorAll('#panel [data-player]').length >= MEMBERS + FRIENDS) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  channel.handlers.presenceInit!(initialPresence);
  flushSync();
  layout();
}

/** One presence change of a member (every tenth a friend too), applied and laid out; milliseconds. */
function update(): number {
  const i = (step * 7 + 1) % MEMBERS;
  step++;
  const id = `m${i}`;
  const goingOnline = !online.has(id);
  if (goingOnline) online.add(id);
  else online.delete(id);
  const t0 = performance.now();
  channel.handlers.presenceUpdate!({ discord_id: id, online: goingOnline, status: goingOnline ? 'online' : '' });
  flushSync();
  const t1 = performance.now();
  layout();
  const t2 = performance.now();
  lastScript = t1 - t0;
  return t2 - t0;
}

/** The same lists, unchanged, rendered from scratch and laid out; milliseconds. */
function reference(): number {
  const target = document.getElementById('reference')!;
  const presence = new Map([...online].map((id) => [id, 'online']));
  const t0 = performance.now();
  const component = mount(Reference, { target, props: { faction, friends, presence, now } });
  flushSync();
  layout();
  const t = performance.now() - t0;
  unmount(component);
  flushSync();
  return t;
}

function rows(): number {
  return document.querySelectorAll('#panel [data-player]').length;
}

Object.assign(window, { bench: { ready, update, reference, rows, script: () => lastScript } });

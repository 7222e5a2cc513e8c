// Drives the real conversation session and message list: the first load of 150 messages, polls
// that each bring 20 new ones (the list stays at 150), and a fresh render of the unchanged list as
// the reference. The server is replaced by answers generated in the page so that only the web UI's
// own work is measured.
import '$src/app.css';
import { flushSync, mount, unmount } from 'svelte';
import { createLifetime } from '$lib/core/lifetime';
import { ChatSession, type ChatTransport } from '$lib/chat/session.svelte';
import Harness from './Harness.svelte';

const LINES = [
  'Wer ist für Clash dabei?',
  'Gleich Ranked, wer kommt mit? Wir brauchen noch einen Support und einen Jungler für heute Abend.',
  'GG an alle, starke Runde.',
  'Shit, knapp verloren!',
  'Denkt an die Gebietsaufgaben heute.\nUnd an die Kasse.',
  'Targon gehört uns! 🏔️',
];
const SENDERS = ['me', 'a1', 'a2', 'a3', 'a4', 'a5'];

let next = 0;
const start = Date.now() - 2 * 86_400_000;
function batch(n: number) {
  return Array.from({ length: n }, () => {
    const i = next++;
    return {
      _id: String(i),
      discord_id: SENDERS[(i * 7) % SENDERS.length],
      discord_username: `Spieler ${(i * 7) % SENDERS.length}`,
      discord_avatar: null,
      content: LINES[i % LINES.length],
      created_at: new Date(start + i * 45_000).toISOString(),
    };
  });
}

let pending = 150;
const transport: ChatTransport = {
  load: async () => batch(pending),
  send: async () => ({ ok: false, error: 'aus' }),
};

const target = document.getElementById('app')!;
const lifetime = createLifetime();
const session = new ChatSession(lifetime, transport);
let app: ReturnType<typeof mount> | null = null;

const layout = () => document.body.offsetHeight;

async function open() {
  await session.open('faction:bench');
  app = mount(Harness, { target, props: { session } });
  flushSync();
  layout();
}

/** A fresh render of the unchanged list of 150 messages, in ms. */
function renderUnchanged(): number {
  if (app) unmount(app);
  target.textContent = '';
  layout();
  const t0 = performance.now();
  app = mount(Harness, { target, props: { session } });
  flushSync();
  layout();
  return performance.now() - t0;
}

/** One poll that brings `n` new messages, until they are laid out, in ms. */
async function poll(n = 20): Promise<number> {
  pending = n;
  const t0 = performance.now();
  await session.pollNow();
  flushSync();
  layout();
  return performance.now() - t0;
}

function state() {
  return { messages: session.messages.length, nodes: document.getElementsByTagName('*').length };
}

Object.assign(window, { chatBench: { open, renderUnchanged, poll, state } });

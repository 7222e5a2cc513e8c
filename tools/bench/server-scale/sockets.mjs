// One process of realtime clients: a Socket.IO connection per token (websocket, as the app), each
// changing its status every `everyMs` (online → away → online …, spread over the interval) while
// changing is on. Counts what arrives. Commands come over IPC from server-scale.mjs.
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../../server/package.json', import.meta.url));
const { io } = require('socket.io-client');

let sockets = [];
let timers = [];
// presence: updates heard; presenceFrames: the messages they came in (the server gathers them).
const counts = { presence: 0, presenceFrames: 0, init: 0, acks: 0, sent: 0, other: 0 };

async function connectAll({ origin, ca, tokens }) {
  sockets = tokens.map((token) => io(origin, { transports: ['websocket'], auth: { token }, ca, reconnection: false, forceNew: true }));
  for (const s of sockets) {
    s.on('presence:update', (...updates) => {
      counts.presence += updates.length;
      counts.presenceFrames++;
    });
    s.on('presence:init', () => counts.init++);
    s.on('status:ack', () => counts.acks++);
    s.onAny((event) => {
      if (!event.startsWith('presence:') && event !== 'status:ack') counts.other++;
    });
  }
  // A handful at a time: a thousand handshakes at once would measure the TLS stack, not presence.
  for (let i = 0; i < sockets.length; i += 50) {
    await Promise.all(
      sockets.slice(i, i + 50).map((s) => (s.connected ? null : new Promise((ok, fail) => (s.once('connect', ok), s.once('connect_error', fail))))),
    );
  }
}

function startChanging(everyMs) {
  sockets.forEach((s, i) => {
    let away = false;
    const start = setTimeout(
      () => {
        const t = setInterval(() => {
          away = !away;
          s.emit('status:set', away ? 'away' : 'online');
          counts.sent++;
        }, everyMs);
        timers.push(t);
      },
      (everyMs * i) / sockets.length,
    );
    timers.push(start);
  });
}

function stopChanging() {
  for (const t of timers) (clearTimeout(t), clearInterval(t));
  timers = [];
}

process.on('message', async (msg) => {
  try {
    if (msg.cmd === 'connect') await connectAll(msg);
    if (msg.cmd === 'start') startChanging(msg.everyMs);
    if (msg.cmd === 'stop') stopChanging();
    // The answer carries the counts since the last reset.
    const seen = { ...counts };
    if (msg.cmd === 'reset') for (const k of Object.keys(counts)) counts[k] = 0;
    if (msg.cmd === 'close') {
      stopChanging();
      for (const s of sockets) s.close();
    }
    process.send({ ok: true, counts: seen, connected: sockets.filter((s) => s.connected).length }, () => msg.cmd === 'close' && process.exit(0));
  } catch (e) {
    process.send({ ok: false, error: String(e) });
  }
});

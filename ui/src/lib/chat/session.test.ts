import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createLifetime, type Lifetime } from '$lib/core/lifetime';
import { ChatSession, POLL_MS, type ChatTransport } from './session.svelte';

// A small in-memory conversation store standing in for the server's answers: `since` filtering,
// strictly increasing time stamps, and requests that can be held back to cross them.
function fakeServer() {
  let clock = Date.UTC(2026, 11, 16, 10, 0, 0);
  const rows: { conv: string; m: Record<string, unknown> }[] = [];
  const gates: { release: () => void }[] = [];
  let hold = false;
  let fail = false;
  const calls = { load: [] as string[], send: [] as string[] };
  const held = async () => {
    if (!hold) return;
    await new Promise<void>((release) => gates.push({ release }));
  };
  const add = (conv: string, sender: string, content: string) => {
    clock += 1000;
    const created_at = new Date(clock).toISOString();
    const m = conv.startsWith('dm')
      ? { _id: String(rows.length + 1), sender_id: sender, sender_username: sender, sender_avatar: null, content, created_at }
      : { _id: String(rows.length + 1), discord_id: sender, discord_username: sender, discord_avatar: null, content, created_at };
    rows.push({ conv, m });
    return m;
  };
  const transport: ChatTransport = {
    async load(kind, id, since) {
      const conv = `${kind}:${id}`;
      calls.load.push(`${conv}?${since ?? ''}`);
      await held();
      return fail ? null : rows.filter((r) => r.conv === conv && (!since || (r.m.created_at as string) > since)).map((r) => r.m);
    },
    async send(kind, id, content) {
      calls.send.push(content);
      const stored = fail ? null : add(`${kind}:${id}`, 'me', content);
      await held();
      return stored ? { ok: true, data: stored } : { ok: false, error: 'Verbindungsfehler.' };
    },
  };
  return {
    transport,
    calls,
    add,
    hold: (on: boolean) => (hold = on),
    fail: (on: boolean) => (fail = on),
    releaseAll: () => gates.splice(0).forEach((g) => g.release()),
  };
}

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

let lifetime: Lifetime;
let server: ReturnType<typeof fakeServer>;
let session: ChatSession;
const contents = () => session.messages.map((m) => m.content);

beforeEach(() => {
  vi.useFakeTimers();
  lifetime = createLifetime();
  server = fakeServer();
  session = new ChatSession(lifetime, server.transport);
});
afterEach(() => {
  lifetime.end();
  vi.useRealTimers();
});

describe('chat session', () => {
  it('loads, then polls every 3 s with the mark of the newest message', async () => {
    server.add('faction:freljord', 'a', 'eins');
    await session.open('faction:freljord');
    expect(contents()).toEqual(['eins']);
    server.add('faction:freljord', 'b', 'zwei');
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(contents()).toEqual(['eins', 'zwei']);
    expect(server.calls.load).toEqual(['faction:freljord?', `faction:freljord?${session.messages[0].created_at}`]);
    expect(session.mark).toBe(session.messages[1].created_at);
  });

  it('shows an own direct message once when a poll crosses the send', async () => {
    await session.open('dm:b');
    server.hold(true);
    const poll = session.pollNow();
    session.input = 'Hallo';
    const send = session.send(); // stored at once, answered later
    server.releaseAll(); // the poll, sent before, now sees the own message
    await flush();
    await Promise.all([poll, send]);
    server.hold(false);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(contents()).toEqual(['Hallo']);
  });

  it('still shows what others wrote between the last poll and an own send', async () => {
    await session.open('faction:freljord');
    server.add('faction:freljord', 'b', 'von B');
    session.input = 'von mir';
    await session.send();
    expect(contents()).toEqual(['von mir']);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(contents()).toEqual(['von B', 'von mir']);
  });

  it('puts the text of a failed send back once, with an error line, and sends nothing twice', async () => {
    await session.open('dm:b');
    server.fail(true);
    session.input = '  Bis gleich!  ';
    const send = session.send();
    expect(session.input).toBe('');
    expect(session.sending).toBe(true);
    await session.send(); // a second Enter while the first is under way does nothing
    await send;
    expect(server.calls.send).toEqual(['Bis gleich!']);
    expect(session.input).toBe('Bis gleich!');
    expect(session.error).toBe('Nicht gesendet: Verbindungsfehler.');
    expect(session.sending).toBe(false);
    await vi.advanceTimersByTimeAsync(POLL_MS * 3);
    expect(server.calls.send).toHaveLength(1);
  });

  it('keeps what the user typed meanwhile instead of the failed text', async () => {
    await session.open('dm:b');
    server.fail(true);
    server.hold(true);
    session.input = 'erste';
    const send = session.send();
    session.input = 'zweite';
    server.releaseAll();
    await send;
    expect(session.input).toBe('zweite');
    expect(session.error).toMatch(/^Nicht gesendet/);
  });

  it('keeps a failed text for its conversation when the user switched away', async () => {
    await session.open('dm:b');
    server.fail(true);
    server.hold(true);
    session.input = 'für B';
    const send = session.send();
    const switched = session.open('dm:c');
    server.releaseAll();
    await send;
    server.releaseAll();
    await switched;
    expect(session.input).toBe('');
    server.hold(false);
    await session.open('dm:b');
    expect(session.input).toBe('für B');
  });

  it('drops answers for a conversation that is no longer open and runs one poll at a time', async () => {
    server.add('dm:b', 'b', 'an mich von B');
    server.add('dm:c', 'c', 'an mich von C');
    server.hold(true);
    const first = session.open('dm:b');
    const second = session.open('dm:c');
    server.releaseAll();
    await Promise.all([first, second]);
    server.hold(false);
    expect(contents()).toEqual(['an mich von C']);
    server.calls.load.length = 0;
    await vi.advanceTimersByTimeAsync(POLL_MS * 2);
    expect(server.calls.load.map((c) => c.split('?')[0])).toEqual(['dm:c', 'dm:c']);
  });

  it('ignores answers that are not lists, broken entries and failures', async () => {
    const answers: unknown[] = [
      [{ _id: '1', discord_id: 'a', discord_username: 'A', content: 'ok', created_at: '2026-12-16T10:00:00.000Z' }],
      { error: 'x' },
      'text',
      [
        { _id: '2', discord_id: 'a' },
        { _id: '3', discord_id: 'a', discord_username: 'A', content: 'kaputt', created_at: 'morgen' },
      ],
      [],
    ];
    const transport: ChatTransport = {
      load: async () => {
        if (answers.length === 0) throw new Error('offline');
        return answers.shift();
      },
      send: async () => ({ ok: false, error: 'x' }),
    };
    const s = new ChatSession(lifetime, transport);
    await s.open('faction:freljord');
    const mark = s.mark;
    await vi.advanceTimersByTimeAsync(POLL_MS * 5);
    expect(s.messages.map((m) => m.content)).toEqual(['ok']);
    expect(s.mark).toBe(mark);
  });

  it('keeps polling a failed first load and stops everything when its lifetime ends', async () => {
    server.fail(true);
    await session.open('faction:freljord');
    expect(contents()).toEqual([]);
    server.fail(false);
    server.add('faction:freljord', 'a', 'später');
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(contents()).toEqual(['später']);
    lifetime.end();
    const before = server.calls.load.length;
    await vi.advanceTimersByTimeAsync(POLL_MS * 3);
    expect(server.calls.load).toHaveLength(before);
  });
});

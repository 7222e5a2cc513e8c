import { describe, expect, it } from 'vitest';
import { desktopSignIn, MAX_POLLS, runDesktopSignIn, type SignInDeps } from './desktop-sign-in';

function harness(answers: (() => Response)[], opts: { refuseOpen?: boolean; leaveAfter?: number } = {}) {
  let waiting = false;
  const opened: string[] = [];
  const polled: string[] = [];
  const tokens: string[] = [];
  let sleeps = 0;
  const deps: SignInDeps = {
    open: async (id) => {
      if (opts.refuseOpen) throw new Error('Not allowed to open url');
      opened.push(id);
    },
    poll: async (id) => {
      polled.push(id);
      const next = answers.shift();
      if (!next) throw new TypeError('network');
      return next();
    },
    isWaiting: () => waiting,
    setWaiting: (v) => (waiting = v),
    onToken: async (t) => tokens.push(t),
    sleep: async () => {
      sleeps++;
      if (opts.leaveAfter !== undefined && sleeps > opts.leaveAfter) waiting = false;
    },
    uuid: () => '3f2504e0-4f89-41d3-9a0c-0305e82c3301',
  };
  return { deps, opened, polled, tokens, waiting: () => waiting, sleeps: () => sleeps };
}

const json = (status: number, body: unknown) => () => new Response(JSON.stringify(body), { status });

describe('desktop sign-in', () => {
  it('keeps polling through 202, 404, 200 {} and errors, then takes the token', async () => {
    const h = harness([json(202, {}), json(404, { error: 'x' }), json(200, {}), () => new Response('<html>'), json(200, { token: 'tok' })]);
    expect(await runDesktopSignIn(h.deps)).toBe('tok');
    expect(h.opened).toEqual(['3f2504e0-4f89-41d3-9a0c-0305e82c3301']);
    expect(h.polled).toHaveLength(5);
    expect(h.tokens).toEqual(['tok']);
    expect(h.waiting()).toBe(false);
  });

  it('gives up after 150 polls without a message', async () => {
    const h = harness(Array.from({ length: 200 }, () => json(202, {})));
    expect(await runDesktopSignIn(h.deps)).toBeNull();
    expect(h.polled).toHaveLength(MAX_POLLS);
    expect(h.waiting()).toBe(false);
  });

  it('does nothing when the host refuses to open the browser', async () => {
    const h = harness([], { refuseOpen: true });
    expect(await runDesktopSignIn(h.deps)).toBeNull();
    expect(h.polled).toHaveLength(0);
    expect(h.waiting()).toBe(false);
  });

  it('stops at the next check once the page is left', async () => {
    const h = harness(
      Array.from({ length: 10 }, () => json(202, {})),
      { leaveAfter: 3 },
    );
    expect(await runDesktopSignIn(h.deps)).toBeNull();
    expect(h.polled).toHaveLength(3);
  });

  it('a second press while waiting starts nothing', async () => {
    const h = harness([]);
    h.deps.setWaiting(true);
    expect(await runDesktopSignIn(h.deps)).toBeNull();
    expect(h.opened).toHaveLength(0);
  });

  it('a fast double click opens one browser sign-in, even before the host has answered', async () => {
    const h = harness([json(200, { token: 'tok' })]);
    let hostAnswers!: () => void;
    const open = h.deps.open;
    h.deps.open = (id) => new Promise((resolve) => (hostAnswers = () => resolve(open(id))));
    const signIn = desktopSignIn(h.deps);
    const first = signIn();
    const second = signIn();
    hostAnswers();
    expect(await second).toBeNull();
    expect(await first).toBe('tok');
    expect(h.opened).toHaveLength(1);
    // Once it is over the button works again.
    h.deps.open = open;
    void signIn();
    await new Promise((r) => setTimeout(r, 0));
    expect(h.opened).toHaveLength(2);
  });
});

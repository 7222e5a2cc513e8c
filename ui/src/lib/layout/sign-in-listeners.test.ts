import { beforeEach, describe, expect, it, vi } from 'vitest';

const host = vi.hoisted(() => ({
  closed: [] as string[],
  handler: null as ((event: { payload: string }) => void) | null,
  listening: null as ((unlisten: () => void) => void) | null,
  unlistened: 0,
  links: [] as string[],
  inits: 0,
}));
vi.mock('$lib/host/bridge', () => ({
  closeWindowByLabel: async (label: string) => void host.closed.push(label),
  listen: (_event: string, handler: (event: { payload: string }) => void) => {
    host.handler = handler;
    return new Promise((resolve) => (host.listening = resolve));
  },
}));
vi.mock('$lib/login/sign-in-link', () => ({ receiveSignInLink: async (link: string) => void host.links.push(link) }));
vi.mock('$lib/core/auth', () => ({ auth: { init: async () => void host.inits++ } }));

const { listenForSignIns } = await import('./sign-in-listeners');
const { TOKEN_KEY } = await import('$lib/core/token');

beforeEach(() => {
  Object.assign(host, { closed: [], handler: null, listening: null, unlistened: 0, links: [], inits: 0 });
});

describe('sign-ins from outside the main window', () => {
  it('a token stored by the sign-in window closes it and reads the session; other keys do nothing', () => {
    const stop = listenForSignIns();
    window.dispatchEvent(new StorageEvent('storage', { key: 'korvane_volume', newValue: '0.5' }));
    window.dispatchEvent(new StorageEvent('storage', { key: TOKEN_KEY, newValue: null }));
    expect(host.inits).toBe(0);
    window.dispatchEvent(new StorageEvent('storage', { key: TOKEN_KEY, newValue: 'tok' }));
    expect(host.closed).toEqual(['discord-auth']);
    expect(host.inits).toBe(1);
    stop();
    window.dispatchEvent(new StorageEvent('storage', { key: TOKEN_KEY, newValue: 'tok-2' }));
    expect(host.inits).toBe(1);
  });

  it('hands deep links to the sign-in link check and stops listening on stop', async () => {
    const stop = listenForSignIns();
    host.listening!(() => host.unlistened++);
    await Promise.resolve();
    host.handler!({ payload: 'korvane-fraktionen://auth?app_token=t' });
    expect(host.links).toEqual(['korvane-fraktionen://auth?app_token=t']);
    stop();
    expect(host.unlistened).toBe(1);
  });

  it('drops a deep-link listener that arrives after the stop', async () => {
    const stop = listenForSignIns();
    stop();
    host.listening!(() => host.unlistened++);
    await vi.waitFor(() => expect(host.unlistened).toBe(1));
  });
});

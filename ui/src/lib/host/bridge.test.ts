// The bridge module against a stand-in for the host's script world that speaks the same DOM-event
// protocol: handshake, calls and replies, channels, and the window helpers' argument shapes.
import { afterEach, describe, expect, it, vi } from 'vitest';

type Call = { id: number; cmd: string; args: Record<string, unknown> };

/** Answers "korvane:hello" and "korvane:call" like the host's bridge does. */
function fakeHost(answer: (call: Call) => { ok: boolean; result?: unknown; error?: string }) {
  const calls: Call[] = [];
  const hello = () => document.dispatchEvent(new CustomEvent('korvane:ready', { detail: JSON.stringify({ label: 'main' }) }));
  const onCall = (e: Event) => {
    const call = JSON.parse((e as CustomEvent).detail) as Call;
    calls.push(call);
    const a = answer(call);
    // The host answers asynchronously.
    queueMicrotask(() => document.dispatchEvent(new CustomEvent('korvane:reply', { detail: JSON.stringify({ id: call.id, ...a }) })));
  };
  document.addEventListener('korvane:hello', hello);
  document.addEventListener('korvane:call', onCall);
  return {
    calls,
    send(channel: number, message: unknown) {
      document.dispatchEvent(new CustomEvent('korvane:channel', { detail: JSON.stringify({ channel, message }) }));
    },
    remove() {
      document.removeEventListener('korvane:hello', hello);
      document.removeEventListener('korvane:call', onCall);
    },
  };
}

async function loadBridge() {
  vi.resetModules();
  return import('./bridge');
}

let host: ReturnType<typeof fakeHost> | undefined;
afterEach(() => host?.remove());

describe('without a host', () => {
  it('reports no host, an empty label, and rejects every call', async () => {
    const bridge = await loadBridge();
    expect(bridge.hostAvailable).toBe(false);
    expect(bridge.currentWindowLabel()).toBe('');
    await expect(bridge.invoke('plugin:app|version')).rejects.toThrow('no desktop host');
    await expect(bridge.playNotificationSound(0.5)).rejects.toThrow();
  });
});

describe('inside the host', () => {
  it('settles each call with its own reply, in any order of answers', async () => {
    host = fakeHost((c) => (c.cmd === 'plugin:app|version' ? { ok: true, result: '0.4.0' } : { ok: false, error: `Command ${c.cmd} not allowed by ACL` }));
    const bridge = await loadBridge();
    expect(bridge.hostAvailable).toBe(true);
    expect(bridge.currentWindowLabel()).toBe('main');
    const [version, refused] = await Promise.allSettled([bridge.appVersion(), bridge.invoke('plugin:window|show', { label: 'main' })]);
    expect(version).toEqual({ status: 'fulfilled', value: '0.4.0' });
    expect(refused.status === 'rejected' && refused.reason.message).toBe('Command plugin:window|show not allowed by ACL');
  });

  it('sends the window helpers with the label and the host argument shapes', async () => {
    host = fakeHost((c) => ({ ok: true, result: c.cmd === 'plugin:image|from_bytes' ? 7 : null }));
    const bridge = await loadBridge();
    await bridge.currentWindow.setSize(800, 600);
    await bridge.currentWindow.requestUserAttention('Informational');
    await bridge.currentWindow.requestUserAttention(null);
    await bridge.currentWindow.setOverlayIcon(new Uint8Array([137, 80, 78, 71]));
    await bridge.currentWindow.setOverlayIcon(null);
    await Promise.resolve();
    expect(host.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ['plugin:window|set_size', { label: 'main', value: { Logical: { width: 800, height: 600 } } }],
      ['plugin:window|request_user_attention', { label: 'main', value: { type: 'Informational' } }],
      ['plugin:window|request_user_attention', { label: 'main', value: null }],
      ['plugin:image|from_bytes', { bytes: [137, 80, 78, 71] }],
      ['plugin:window|set_overlay_icon', { label: 'main', value: 7 }],
      ['plugin:resources|close', { rid: 7 }],
      ['plugin:window|set_overlay_icon', { label: 'main' }],
    ]);
  });

  it('closes a window by label only when it exists', async () => {
    host = fakeHost((c) => ({ ok: true, result: c.cmd === 'plugin:window|get_all_windows' ? ['main'] : null }));
    const bridge = await loadBridge();
    await bridge.closeWindowByLabel('discord-auth');
    expect(host.calls.map((c) => c.cmd)).toEqual(['plugin:window|get_all_windows']);
  });

  it('delivers events to the listener until it stops listening', async () => {
    host = fakeHost((c) => ({ ok: true, result: c.cmd === 'plugin:event|listen' ? 3 : null }));
    const bridge = await loadBridge();
    const got: unknown[] = [];
    const stop = await bridge.listen<string>('deep-link-received', (e) => got.push(e.payload));
    const listenCall = host.calls[0];
    expect(listenCall.args.target).toEqual({ kind: 'Any' });
    const channel = (listenCall.args.handler as { __channel: number }).__channel;
    host.send(channel, { event: 'deep-link-received', id: 3, payload: 'korvane-fraktionen://a' });
    host.send(channel, { event: 'deep-link-received', id: 3, payload: 'korvane-fraktionen://b' });
    stop();
    host.send(channel, { event: 'deep-link-received', id: 3, payload: 'korvane-fraktionen://late' });
    expect(got).toEqual(['korvane-fraktionen://a', 'korvane-fraktionen://b']);
    expect(host.calls[1]).toMatchObject({ cmd: 'plugin:event|unlisten', args: { event: 'deep-link-received', eventId: 3 } });
  });

  it('ignores replies and channel messages that are not its own JSON', async () => {
    host = fakeHost(() => ({ ok: true, result: 1 }));
    const bridge = await loadBridge();
    document.dispatchEvent(new CustomEvent('korvane:reply', { detail: '{not json' }));
    document.dispatchEvent(new CustomEvent('korvane:reply', { detail: { id: 1, ok: true } }));
    document.dispatchEvent(new CustomEvent('korvane:channel', { detail: 'null' }));
    await expect(bridge.invoke('plugin:app|version')).resolves.toBe(1);
  });
});

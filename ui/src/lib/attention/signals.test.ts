import { get } from 'svelte/store';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const play = vi.fn(async (_volume: number) => {});
vi.mock('$lib/host/bridge', () => ({ hostAvailable: false, playNotificationSound: (v: number) => play(v) }));

const { soundEnabled, volume } = await import('$lib/core/preferences');
const signals = await import('./signals');

describe('notification sound', () => {
  beforeEach(() => {
    play.mockClear();
    soundEnabled.set(true);
    volume.set(1);
  });

  it.each([
    ['online at 0.35', true, 0.35, 'online', [0.35]],
    ['a stored volume above 1 goes on unchanged', true, 1.5, 'online', [1.5]],
    ['sounds off', false, 1, 'online', []],
    ['away', true, 1, 'away', []],
    ['invisible', true, 1, 'invisible', []],
    ['volume 0', true, 0, 'online', []],
  ] as const)('%s', (_name, enabled, level, status, expected) => {
    soundEnabled.set(enabled);
    volume.set(level);
    signals.notifyWithSound(status);
    expect(play.mock.calls.map((c) => c[0])).toEqual(expected);
  });

  it('a host failure is swallowed', async () => {
    play.mockRejectedValueOnce(new Error('no host'));
    expect(() => signals.notifyWithSound('online')).not.toThrow();
    await Promise.resolve();
  });
});

describe('title and badge', () => {
  it('marks unread messages and faction notices, and focus resets to the brand word', () => {
    document.title = 'Korvane Zuriduradi';
    signals.showUnreadInTitle(0);
    expect(document.title).toBe('Korvane Zuriduradi');
    signals.showUnreadInTitle(12);
    expect(document.title).toBe('(12) Korvane');
    signals.showFactionNoticeInTitle();
    expect(document.title).toBe('⚔ Korvane');
    signals.resetTitle();
    expect(document.title).toBe('Korvane');
  });

  it('remembers the badge count; 0 and below clear it', () => {
    signals.showTaskbarBadge(5);
    expect(get(signals.taskbarBadgeCount)).toBe(5);
    signals.showTaskbarBadge(-2);
    expect(get(signals.taskbarBadgeCount)).toBe(0);
  });
});

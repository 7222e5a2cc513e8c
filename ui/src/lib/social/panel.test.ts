// The social panel mounted in jsdom with the realtime channel and the host replaced, against a
// scripted server: the order of its mount steps, its timers, and what it does with events.
import '@testing-library/jest-dom/vitest';
import { fireEvent, render, screen, within } from '@testing-library/svelte';
import { tick } from 'svelte';
import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RealtimeHandlers } from '$lib/core/realtime';

const log: string[] = [];
let handlers: RealtimeHandlers = {};
const setStatus = vi.fn();
const close = vi.fn();

vi.mock('$lib/core/realtime', () => ({
  connectRealtime: (h: RealtimeHandlers) => {
    log.push('connect');
    handlers = h;
    return { setStatus, close: () => (log.push('close'), close()) };
  },
}));
const notices: string[] = [];
let clicked: ((e: { payload: unknown }) => void) | null = null;
vi.mock('$lib/host/bridge', () => ({
  hostAvailable: false,
  appVersion: () => Promise.reject(new Error('no host')),
  playNotificationSound: () => Promise.resolve(),
  NOTIFICATION_CLICKED: 'notification-clicked',
  showNotification: async (id: string, title: string, body: string) => void notices.push(`show ${id} ${title} | ${body}`),
  withdrawNotification: async (id: string) => void notices.push(`withdraw ${id}`),
  listen: async (event: string, handler: (e: { payload: unknown }) => void) => {
    if (event === 'notification-clicked') clicked = handler;
    return () => (clicked = null);
  },
}));
vi.mock('$app/navigation', () => ({ goto: vi.fn() }));

const { default: SocialPanel } = await import('./SocialPanel.svelte');
const { chatStore } = await import('$lib/core/chat-store');
const { presenceStore } = await import('$lib/core/presence');
const { liveGameStore } = await import('$lib/core/live-games');
const { taskbarBadgeCount } = await import('$lib/attention/signals');
const { auth } = await import('$lib/core/auth');

const user = { discord_id: 'me', username: 'Talmo', avatar: null, faction_slug: 'freljord', riot_summoner_name: null };

const answers: Record<string, unknown> = {
  '/factions/freljord': {
    slug: 'freljord',
    name: 'Freljord',
    color: '#7dd3fc',
    members: [
      { discord_id: 'me', discord_username: 'Talmo', season_points: 10 },
      { discord_id: 'b', discord_username: 'Bex', season_points: 900 },
    ],
  },
  '/social/friends': [{ discord_id: 'b', discord_username: 'Bex', discord_avatar: null, last_seen: null, last_message: 'Hi', unread: 2 }],
  '/social/requests': [{ discord_id: 'r1', discord_username: 'Riren', discord_avatar: null }],
  '/live-games': { games: {} },
  '/quests': [
    {
      id: '1',
      title: 'Siegeshunger',
      description: 'Gewinne 2 Spiele',
      target_value: 2,
      reward_points: 40,
      user_progress: { current_value: 1, completed: false },
    },
  ],
};

let hold: Promise<void> | null = null;
let status: Record<string, number> = {};
// Paths whose requests get no answer at all.
let unanswered = new Set<string>();

function stubServer() {
  vi.stubGlobal(
    'fetch',
    vi.fn(async (input: string, init?: RequestInit) => {
      const path = new URL(input).pathname.replace(/^\/api/, '');
      log.push(`${init?.method ?? 'GET'} ${path}`);
      if (hold) await hold;
      if (unanswered.has(path)) throw new TypeError('Failed to fetch');
      return new Response(JSON.stringify(answers[path] ?? {}), { status: status[path] ?? 200, headers: { 'content-type': 'application/json' } });
    }),
  );
}

const settle = async () => {
  for (let i = 0; i < 5; i++) {
    await vi.advanceTimersByTimeAsync(0);
    await tick();
  }
};
const requests = (entry: string) => log.filter((l) => l === entry).length;

beforeEach(() => {
  log.length = 0;
  hold = null;
  status = {};
  unanswered = new Set();
  setStatus.mockClear();
  close.mockClear();
  presenceStore.reset();
  liveGameStore.reset();
  chatStore.reset();
  vi.useFakeTimers();
  stubServer();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('social panel', () => {
  it('opens the channel before loading, then polls on its intervals; the first heartbeat comes after 180 s', async () => {
    const { unmount } = render(SocialPanel, { user });
    await settle();
    expect(log.slice(0, 1)).toEqual(['connect']);
    expect(log.slice(1).sort()).toEqual(['GET /factions/freljord', 'GET /live-games', 'GET /social/friends', 'GET /social/requests']);
    expect(screen.getByText('0.2.88')).toBeInTheDocument();
    expect(get(taskbarBadgeCount)).toBe(2);

    await vi.advanceTimersByTimeAsync(15_000);
    expect(requests('GET /social/requests')).toBe(2);
    expect(requests('GET /social/friends')).toBe(1);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(requests('GET /social/friends')).toBe(2);
    expect(requests('POST /users/me/heartbeat')).toBe(0);
    await vi.advanceTimersByTimeAsync(150_000);
    expect(requests('POST /users/me/heartbeat')).toBe(1);
    expect(requests('GET /factions/freljord')).toBe(1);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(requests('GET /factions/freljord')).toBe(2);

    unmount();
    expect(close).toHaveBeenCalledOnce();
    const before = log.length;
    await vi.advanceTimersByTimeAsync(600_000);
    expect(log.length).toBe(before);
  });

  it('behind another window rests the friends and requests polls but not the heartbeat, and reads both when looked at again', async () => {
    const { unmount } = render(SocialPanel, { user });
    await settle();
    const focus = vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    window.dispatchEvent(new Event('blur'));
    await vi.advanceTimersByTimeAsync(200_000);
    expect([requests('GET /social/friends'), requests('GET /social/requests'), requests('POST /users/me/heartbeat')]).toEqual([1, 1, 1]);
    focus.mockReturnValue(true);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect([requests('GET /social/friends'), requests('GET /social/requests')]).toEqual([2, 2]);
    unmount();
  });

  it('starts no timer when it is gone before its first loads answer', async () => {
    let release!: () => void;
    hold = new Promise((r) => (release = r));
    const { unmount } = render(SocialPanel, { user });
    await settle();
    unmount();
    release();
    await settle();
    const before = log.length;
    await vi.advanceTimersByTimeAsync(600_000);
    expect(log.length).toBe(before);
    expect(log).toContain('close');
  });

  it('cycles the status at once and moves the own presence only when the server acknowledges', async () => {
    render(SocialPanel, { user });
    await settle();
    handlers.presenceInit!([{ discord_id: 'me', status: 'online' }]);
    await tick();
    const dot = screen.getByRole('button', { name: /^Status:/ });
    const ownRow = document.querySelector('[data-player="me"]') as HTMLElement;
    expect(ownRow.tagName).toBe('DIV');
    for (const title of ['Abwesend', 'Unsichtbar', 'Online']) {
      await fireEvent.click(dot);
      expect(dot).toHaveAttribute('title', title);
    }
    expect(setStatus.mock.calls.map((c) => c[0])).toEqual(['away', 'invisible', 'online']);
    expect(within(ownRow).getByText('Online')).toBeInTheDocument();
    handlers.statusAck!('invisible');
    await tick();
    expect(within(ownRow).getByText('Offline')).toBeInTheDocument();
    expect(dot).toHaveAttribute('title', 'Unsichtbar');
  });

  it('counts a message from a non-friend into the total, and opening a conversation reads it', async () => {
    render(SocialPanel, { user });
    await settle();
    handlers.dmNew!({ from: 'stranger', unread: 3 });
    await tick();
    expect(document.querySelector('.me__unread')).toHaveTextContent('5');
    expect(document.title).toBe('(5) Korvane');
    expect(get(taskbarBadgeCount)).toBe(5);

    chatStore.openDM('b', 'Bex', null);
    await tick();
    expect(document.querySelector('.me__unread')).toHaveTextContent('3');
    expect(get(taskbarBadgeCount)).toBe(3);
    window.dispatchEvent(new Event('focus'));
    expect(document.title).toBe('Korvane');
  });

  it('signing out clears the unread title and the taskbar badge; leaving for the map keeps them', async () => {
    answers['/auth/me'] = { discord_id: 'me', username: 'Talmo' };
    const signedIn = auth.init();
    await settle();
    await signedIn;
    const first = render(SocialPanel, { user });
    await settle();
    handlers.dmNew!({ from: 'stranger', unread: 3 });
    // The panel is re-created between the map and the other routes; the account stays.
    first.unmount();
    expect(document.title).toBe('(5) Korvane');
    expect(get(taskbarBadgeCount)).toBe(5);

    const second = render(SocialPanel, { user });
    await settle();
    handlers.dmNew!({ from: 'stranger', unread: 1 });
    expect(document.title).toBe('(3) Korvane');
    const signedOut = auth.logout();
    await settle();
    await signedOut;
    second.unmount();
    expect(document.title).toBe('Korvane');
    expect(get(taskbarBadgeCount)).toBe(0);
    delete answers['/auth/me'];
  });

  it('announces messages and requests on the desktop while the window is elsewhere; a click opens them, reading withdraws', async () => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    notices.length = 0;
    const { unmount } = render(SocialPanel, { user });
    await settle();
    handlers.dmNew!({ from: 'b', unread: 3, text: 'Kommst du?', senderName: 'Server-Name' });
    handlers.dmNew!({ from: 'stranger', unread: 1, text: 'Hallo', senderName: 'Fremde' });
    answers['/social/requests'] = [...(answers['/social/requests'] as object[]), { discord_id: 'r2', discord_username: 'Neve', discord_avatar: null }];
    handlers.friendRequest!({ from: 'r2' });
    await settle();
    expect(notices).toEqual([
      'show dm:b Bex | 3 neue Nachrichten',
      'show dm:stranger Fremde | Hallo',
      'show friend-request:r2 Neve | Neve möchte mit dir befreundet sein',
    ]);

    notices.length = 0;
    clicked!({ payload: 'dm:stranger' });
    await tick();
    expect(get(chatStore)).toMatchObject({ overlayOpen: true, activeConv: 'dm:stranger' });
    expect(get(chatStore).dmMeta.get('stranger')?.username).toBe('Fremde');
    chatStore.openDM('b', 'Bex', null);
    clicked!({ payload: 'friend-request:r2' });
    clicked!({ payload: '<img src=x>' });
    await tick();
    expect(notices).toEqual(['withdraw dm:stranger', 'withdraw dm:b', 'withdraw friend-request:r2']);
    unmount();
    expect(clicked).toBeNull();
    answers['/social/requests'] = (answers['/social/requests'] as { discord_id: string }[]).filter((r) => r.discord_id !== 'r2');
  });

  it('loads the quests once, on the first opening', async () => {
    render(SocialPanel, { user });
    await settle();
    const button = screen.getByRole('button', { name: 'Quests' });
    await fireEvent.click(button);
    await settle();
    expect(screen.getByText('Siegeshunger')).toBeInTheDocument();
    expect(screen.getByText('1/2')).toBeInTheDocument();
    expect(screen.getByText('+40 SP')).toBeInTheDocument();
    await fireEvent.click(button);
    await fireEvent.click(button);
    await settle();
    expect(requests('GET /quests')).toBe(1);
  });

  it('a declined request leaves the list once answered, even when the server refuses', async () => {
    status['/social/remove/r1'] = 500;
    render(SocialPanel, { user });
    await settle();
    expect(screen.getByText('Riren')).toBeInTheDocument();
    await fireEvent.click(screen.getByRole('button', { name: 'Ablehnen' }));
    await settle();
    expect(requests('DELETE /social/remove/r1')).toBe(1);
    expect(screen.queryByText('Riren')).toBeNull();
    expect(screen.queryByText('Anfragen')).toBeNull();
  });

  it.each([
    { action: 'declining a request', name: 'Riren', path: '/social/remove/r1', act: () => fireEvent.click(screen.getByRole('button', { name: 'Ablehnen' })) },
    {
      action: 'removing a friend',
      name: 'Bex',
      path: '/social/remove/b',
      act: async () => {
        await fireEvent.contextMenu(document.querySelector('.friends [data-player="b"]')!);
        await fireEvent.click(screen.getByRole('menuitem', { name: 'Freund entfernen' }));
      },
    },
  ])('$action without an answer keeps the row and shows nothing', async ({ name, path, act }) => {
    unanswered.add(path);
    render(SocialPanel, { user });
    await settle();
    const rows = screen.getAllByText(name).length;
    await act();
    await settle();
    expect(requests(`DELETE ${path}`)).toBe(1);
    expect(screen.getAllByText(name)).toHaveLength(rows);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('follows a change of the own faction at once: the old record goes, the new one is loaded', async () => {
    answers['/factions/noxus'] = {
      slug: 'noxus',
      name: 'Noxus',
      color: '#ef4444',
      members: [
        { discord_id: 'me', discord_username: 'Talmo', season_points: 0 },
        { discord_id: 'n', discord_username: 'Nerak', season_points: 5 },
      ],
    };
    const { rerender } = render(SocialPanel, { user: { ...user, faction_slug: null } });
    await settle();
    expect(requests('GET /factions/freljord')).toBe(0);
    expect(screen.getByText('Keine Fraktion')).toBeInTheDocument();

    // Joining: the section comes with the first answer, not with the five-minute poll.
    const section = () => screen.queryByRole('region', { name: 'Fraktion' });
    await rerender({ user });
    await settle();
    expect(requests('GET /factions/freljord')).toBe(1);
    expect(within(section()!).getByText('Bex')).toBeInTheDocument();

    // Switching: while the new record is on its way, nothing of the old faction is shown.
    let release!: () => void;
    hold = new Promise((r) => (release = r));
    await rerender({ user: { ...user, faction_slug: 'noxus' } });
    await tick();
    expect(section()).toBeNull();
    expect(screen.queryByText('Freljord')).toBeNull();
    release();
    hold = null;
    await settle();
    expect(requests('GET /factions/noxus')).toBe(1);
    expect(within(section()!).getByText('Nerak')).toBeInTheDocument();
    expect(within(section()!).queryByText('Bex')).toBeNull();
    expect(document.querySelector('.me__faction-name')).toHaveTextContent('Noxus');
    await fireEvent.click(section()!.querySelector('button.room')!);
    expect(get(chatStore).activeConv).toBe('faction:noxus');
    delete answers['/factions/noxus'];
  });

  it('the chat button opens the faction room and closes an open overlay', async () => {
    render(SocialPanel, { user });
    await settle();
    const chat = screen.getByRole('button', { name: 'Chat' });
    await fireEvent.click(chat);
    expect(get(chatStore)).toMatchObject({ overlayOpen: true, activeConv: 'faction:freljord' });
    await fireEvent.click(chat);
    expect(get(chatStore)).toMatchObject({ overlayOpen: false, activeConv: 'faction:freljord' });
  });
});

// The realtime channel: one Socket.IO connection to the server origin (websocket only), opened by
// the social panel and closed when it unmounts. Every incoming payload is checked here before a
// handler sees it, so a malformed event changes nothing and throws nothing.

import { io, type ManagerOptions, type Socket, type SocketOptions } from 'socket.io-client';
import type { GameUpdate } from './live-games';
import { isOwnStatus, type OwnStatus, type PresenceEntry, type PresenceUpdate } from './presence';
import { buildConfig } from './build-config';
import { getToken } from './token';
import { isObject, isText } from './json';

/**
 * "dm:new". A server that sends the message along (`message`, a DirectMessage of the sender) lets
 * the desktop notification show its start and the sender's name without reading the conversation.
 */
export type DmNotice = { from: string; unread: number; text?: string; senderName?: string };
/** "friend:request": who asked, when the server says so. */
export type FriendRequestNotice = { from: string | null };
export type FactionNotice = { faction_slug: string };

export type RealtimeHandlers = {
  connect?: () => void;
  presenceInit?: (entries: PresenceEntry[]) => void;
  presenceUpdate?: (update: PresenceUpdate) => void;
  statusAck?: (status: OwnStatus) => void;
  friendRequest?: (notice: FriendRequestNotice) => void;
  friendAccepted?: () => void;
  dmNew?: (notice: DmNotice) => void;
  gameUpdate?: (update: GameUpdate) => void;
  gameResult?: () => void;
  factionSystem?: (notice: FactionNotice) => void;
};

export type RealtimeConnection = {
  /** Sends the chosen status; the library buffers it while the connection is down. */
  setStatus(status: OwnStatus): void;
  /** Client-side disconnect: ends the connection and its reconnection. */
  close(): void;
};

export function parsePresenceInit(payload: unknown): PresenceEntry[] | null {
  if (!Array.isArray(payload)) return null;
  return payload
    .filter((e): e is Record<string, unknown> => isObject(e) && isText(e.discord_id) && e.discord_id !== '' && isText(e.status))
    .map((e) => ({ discord_id: e.discord_id as string, status: e.status as string }));
}

export function parsePresenceUpdate(payload: unknown): PresenceUpdate | null {
  if (!isObject(payload) || !isText(payload.discord_id) || !payload.discord_id) return null;
  return {
    discord_id: payload.discord_id,
    online: payload.online === true,
    status: isText(payload.status) ? payload.status : '',
  };
}

export function parseDmNotice(payload: unknown): DmNotice | null {
  if (!isObject(payload) || !isText(payload.from) || !payload.from) return null;
  const unread = payload.unread;
  if (typeof unread !== 'number' || !Number.isFinite(unread) || unread < 0) return null;
  const notice: DmNotice = { from: payload.from, unread: Math.floor(unread) };
  const message = payload.message;
  // Only a message of this sender counts; anything else is ignored, not shown.
  if (isObject(message) && message.sender_id === payload.from) {
    if (isText(message.content)) notice.text = message.content;
    if (isText(message.sender_username) && message.sender_username) notice.senderName = message.sender_username;
  }
  return notice;
}

export function parseFriendRequest(payload: unknown): FriendRequestNotice {
  return { from: isObject(payload) && isText(payload.discord_id) && payload.discord_id ? payload.discord_id : null };
}

export function parseGameUpdate(payload: unknown): GameUpdate | null {
  if (!isObject(payload) || !isText(payload.discord_id) || !payload.discord_id) return null;
  if (typeof payload.in_game !== 'boolean') return null;
  return payload as GameUpdate;
}

export function parseFactionNotice(payload: unknown): FactionNotice | null {
  if (!isObject(payload) || !isText(payload.faction_slug)) return null;
  return { faction_slug: payload.faction_slug };
}

/** Calls the handler only with a payload that passed its check; a handler's error stays inside. */
function guarded<T>(parse: (payload: unknown) => T | null, handler: ((value: T) => void) | undefined) {
  return (payload: unknown) => {
    if (!handler) return;
    const value = parse(payload);
    if (value === null) return;
    try {
      handler(value);
    } catch (error) {
      console.error(error);
    }
  };
}

function signal(handler: (() => void) | undefined) {
  return () => {
    try {
      handler?.();
    } catch (error) {
      console.error(error);
    }
  };
}

/** Delay before a socket that the server closed on purpose tries again: the library's first step. */
export function serverDisconnectDelay(random: () => number = Math.random): number {
  return Math.round(1000 * (1 + (random() * 2 - 1) * 0.5));
}

type SocketFactory = (uri: string, options: Partial<ManagerOptions & SocketOptions>) => Socket;

/** The connection options: token read once now, cookies along, websocket only, library back-off. */
export function realtimeOptions(token: string | null): Partial<ManagerOptions & SocketOptions> {
  return {
    auth: { token: token ?? '' },
    withCredentials: true,
    transports: ['websocket'],
    reconnection: true,
    reconnectionAttempts: Infinity,
    reconnectionDelay: 1000,
    reconnectionDelayMax: 5000,
    randomizationFactor: 0.5,
    timeout: 20_000,
  };
}

/**
 * Opens the channel with every handler registered before the connection starts, so that nothing
 * that arrives with the first packets is missed.
 */
export function connectRealtime(handlers: RealtimeHandlers, factory: SocketFactory = io): RealtimeConnection {
  const socket = factory(buildConfig.serverOrigin, { ...realtimeOptions(getToken()), autoConnect: false });
  socket.on('connect', signal(handlers.connect));
  socket.on('presence:init', guarded(parsePresenceInit, handlers.presenceInit));
  // The server gathers the changes of a short moment into one message: one update per argument.
  const presenceUpdate = guarded(parsePresenceUpdate, handlers.presenceUpdate);
  socket.on('presence:update', (...updates: unknown[]) => updates.forEach((u) => presenceUpdate(u)));
  socket.on(
    'status:ack',
    guarded((p) => (isOwnStatus(p) ? p : null), handlers.statusAck),
  );
  socket.on('friend:request', guarded(parseFriendRequest, handlers.friendRequest));
  socket.on('friend:accepted', signal(handlers.friendAccepted));
  socket.on('dm:new', guarded(parseDmNotice, handlers.dmNew));
  socket.on('game:update', guarded(parseGameUpdate, handlers.gameUpdate));
  socket.on('game:result', signal(handlers.gameResult));
  socket.on('faction:system', guarded(parseFactionNotice, handlers.factionSystem));
  // A server that shuts down disconnects its clients on purpose, and the library leaves such a
  // socket closed for good. The channel has to come back with the server, so this loss retries
  // too; a failed attempt then continues with the library's own back-off.
  let retry: ReturnType<typeof setTimeout> | undefined;
  socket.on('disconnect', (reason: unknown) => {
    if (reason !== 'io server disconnect') return;
    clearTimeout(retry);
    retry = setTimeout(() => socket.connect(), serverDisconnectDelay());
  });
  socket.connect();
  return {
    setStatus(status) {
      socket.emit('status:set', status);
    },
    close() {
      clearTimeout(retry);
      socket.removeAllListeners();
      socket.disconnect();
    },
  };
}

import type { Server } from 'socket.io';

/**
 * How long presence changes gather before they go out. Within it, each socket gets the changes it
 * should hear as one "presence:update" message, and a player who changes twice counts once. A friend's
 * status dot that follows within half a second still looks prompt (nobody sees the other's click);
 * every frame less per socket and second saves the server a write to each listener: at a thousand
 * sockets, going from 250 to 500 ms halved the frames and gave the page requests 3–4 % more of the
 * thread.
 */
export const PRESENCE_WINDOW_MS = 500;
/**
 * Sockets written to in one go: a frame costs about 20 µs (mostly the encrypted write), so a window
 * for a thousand listeners goes out in slices of about a millisecond between which requests run.
 */
const SOCKETS_PER_SLICE = 50;

/**
 * A Socket.IO event packet of the default namespace ("2" + the JSON array of name and arguments),
 * written as one Engine.IO message. Plain JSON only (no binary attachments).
 */
const socketIoEvent = (nameAndArgs: unknown[]) => `2${JSON.stringify(nameAndArgs)}`;

export type PresenceUpdate = { discord_id: string; online: boolean; status: string };

interface Pending {
  /** The update, encoded once for everyone who hears it. */
  json: string;
  /** Rooms that hear it (faction and friends), fixed when the change happened. */
  rooms: string[];
}

/**
 * Presence changes on their way to the sockets that show them. A thousand players changing status
 * every two seconds give each socket about fifty changes a second; sent one by one, every change
 * costs a WebSocket frame and an encrypted write per listener, which took nearly the whole server.
 * Gathered for a short window, a socket gets one frame carrying its changes as the event's
 * arguments ("presence:update" with one update or several), built from the updates' single
 * encodings without encoding anything again.
 */
export class PresenceOutbox {
  /** By player: only the latest change of a window is sent. */
  private pending = new Map<string, Pending>();
  private timer: NodeJS.Timeout | null = null;
  /** Frames on their way, in the order of the windows (a socket never gets a later one first). */
  private frames: [sid: string, frame: string][] = [];
  private sent = 0;
  private slice: NodeJS.Immediate | null = null;

  constructor(
    private io: Server,
    private windowMs = PRESENCE_WINDOW_MS,
  ) {}

  /** Queues `update` for the sockets in `rooms`, except the player's own ones. */
  add(update: PresenceUpdate, rooms: string[]): void {
    // Deleted first so that the latest change of a player goes out after the changes before it.
    this.pending.delete(update.discord_id);
    this.pending.set(update.discord_id, { json: JSON.stringify(update), rooms });
    this.timer ??= setTimeout(() => this.flush(), this.windowMs);
  }

  /**
   * An event for every connected socket (a game that starts or ends), encoded once and written in
   * the same slices, after the presence frames already on their way. Emitted at once, each such
   * event held the thread for a write to every socket: at a thousand sockets, a simulator step
   * that starts a few games stalled everything else for 15 ms.
   */
  toAll(event: string, payload?: unknown): void {
    const frame = socketIoEvent(payload === undefined ? [event] : [event, payload]);
    for (const sid of this.io.sockets.sockets.keys()) this.frames.push([sid, frame]);
    this.slice ??= setImmediate(() => this.writeSlice());
  }

  /** Sends what is pending now. */
  flush(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    if (this.pending.size === 0) return;
    const rooms = this.io.sockets.adapter.rooms;
    const bySocket = new Map<string, string[]>();
    for (const [id, { json, rooms: audience }] of this.pending) {
      const own = rooms.get(`user:${id}`);
      for (const room of audience) {
        for (const sid of rooms.get(room) ?? []) {
          if (own?.has(sid)) continue;
          let parts = bySocket.get(sid);
          if (!parts) bySocket.set(sid, (parts = []));
          // A socket in several of the rooms (a friend in the same faction) hears the change once.
          if (parts[parts.length - 1] !== json) parts.push(json);
        }
      }
    }
    this.pending.clear();
    // The packet of `socketIoEvent`, joined from the updates' own encodings.
    for (const [sid, parts] of bySocket) this.frames.push([sid, `2["presence:update",${parts.join(',')}]`]);
    this.slice ??= setImmediate(() => this.writeSlice());
  }

  private writeSlice(): void {
    this.slice = null;
    const end = Math.min(this.frames.length, this.sent + SOCKETS_PER_SLICE);
    for (; this.sent < end; this.sent++) {
      const [sid, frame] = this.frames[this.sent];
      this.io.sockets.sockets.get(sid)?.conn.write(frame);
    }
    if (this.sent < this.frames.length) {
      this.slice = setImmediate(() => this.writeSlice());
    } else {
      this.frames = [];
      this.sent = 0;
    }
  }

  /** Drops what is pending (the server stops). */
  close(): void {
    if (this.timer) clearTimeout(this.timer);
    if (this.slice) clearImmediate(this.slice);
    this.timer = null;
    this.slice = null;
    this.pending.clear();
    this.frames = [];
    this.sent = 0;
  }
}

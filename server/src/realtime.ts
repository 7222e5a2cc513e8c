import type { Server as HttpServer } from 'node:http';
import { Server, type Socket } from 'socket.io';
import type { DB } from './db/index.ts';
import { hashToken, tokenOf, userForToken } from './lib/auth.ts';
import { RateLimiter } from './lib/limits.ts';

export type Status = 'online' | 'away' | 'invisible';
const STATUSES = new Set<Status>(['online', 'away', 'invisible']);
/**
 * The client reconnects on every switch between the map and the other pages: a chosen status
 * outlives the last connection by this long, so that "invisible" stays invisible.
 */
export const KEEP_STATUS_MS = 10 * 60_000;
/** "status:set" per connection: a few at once, then about three a second; the rest is ignored. */
const STATUS_BURST = 4;
const STATUS_EVERY_MS = 300;
/** "Last seen" of connected players is written this often, all at once (a write per status change would not scale). */
const SEEN_FLUSH_MS = 1000;

interface Presence {
  sockets: Set<string>;
  status: Status;
}

/**
 * The realtime channel: authenticated Socket.IO connections, presence with a chosen status, and
 * pushes to single users or groups of users. Every socket joins the room "user:{discord_id}".
 */
export class Hub {
  readonly io: Server;
  private presence = new Map<string, Presence>();
  /** Statuses of users whose last connection closed recently. */
  private kept = new Map<string, { status: Status; until: number }>();
  /** Demo players that the simulator shows as online or away (never a connected user). */
  private simulated = new Map<string, 'online' | 'away'>();
  /** Players seen since the last write of "last seen". */
  private seen = new Set<string>();
  private seenTimer: NodeJS.Timeout;

  constructor(
    private db: DB,
    server: HttpServer,
    allowedOrigins: string[],
  ) {
    this.io = new Server(server, {
      transports: ['websocket'],
      cors: { origin: allowedOrigins, credentials: true },
      allowRequest: (req, cb) => {
        const origin = req.headers.origin;
        cb(null, !origin || allowedOrigins.includes(origin));
      },
      serveClient: false,
    });
    this.io.use((socket, next) => {
      const authToken = (socket.handshake.auth as { token?: unknown } | undefined)?.token;
      const token = typeof authToken === 'string' && authToken ? authToken : tokenOf(socket.handshake.headers);
      const user = userForToken(this.db, token);
      if (!user) return next(new Error('Nicht angemeldet.'));
      socket.data.discordId = user.discord_id;
      socket.data.tokenHash = hashToken(token!);
      next();
    });
    this.io.on('connection', (socket) => this.onConnect(socket));
    this.seenTimer = setInterval(() => this.writeSeen(), SEEN_FLUSH_MS);
    this.seenTimer.unref();
  }

  private onConnect(socket: Socket): void {
    const id: string = socket.data.discordId;
    socket.join(`user:${id}`);
    let p = this.presence.get(id);
    const cameOnline = !p;
    if (!p) {
      const k = this.kept.get(id);
      this.kept.delete(id);
      p = { sockets: new Set(), status: k && k.until > Date.now() ? k.status : 'online' };
      this.presence.set(id, p);
    }
    const wasSimulated = this.simulated.delete(id);
    p.sockets.add(socket.id);
    this.touch(id);
    socket.emit('presence:init', this.snapshot());
    socket.emit('status:ack', p.status);
    if (cameOnline || wasSimulated) this.broadcastPresence(id, socket.id);

    const limit = new RateLimiter(STATUS_BURST, STATUS_EVERY_MS);
    socket.on('status:set', (status: unknown) => {
      if (typeof status !== 'string' || !STATUSES.has(status as Status)) return;
      if (!limit.take('status')) return;
      const cur = this.presence.get(id);
      if (!cur) return;
      cur.status = status as Status;
      this.touch(id);
      this.io.to(`user:${id}`).emit('status:ack', status);
      this.broadcastPresence(id);
    });

    socket.on('disconnect', () => {
      const cur = this.presence.get(id);
      if (!cur) return;
      cur.sockets.delete(socket.id);
      if (cur.sockets.size === 0) {
        // Going offline is what "last seen" shows: written at once.
        this.seen.delete(id);
        this.db.prepare('UPDATE users SET last_seen = ? WHERE discord_id = ?').run(new Date().toISOString(), id);
        const wasVisible = cur.status !== 'invisible';
        this.presence.delete(id);
        const now = Date.now();
        for (const [k, v] of this.kept) if (v.until <= now) this.kept.delete(k);
        this.kept.set(id, { status: cur.status, until: now + KEEP_STATUS_MS });
        if (wasVisible) this.io.except(`user:${id}`).emit('presence:update', { discord_id: id, online: false, status: '' });
      }
    });
  }

  private touch(id: string): void {
    this.seen.add(id);
  }

  private writeSeen(): void {
    if (this.seen.size === 0) return;
    const ids = [...this.seen];
    this.seen.clear();
    const at = new Date().toISOString();
    const st = this.db.prepare('UPDATE users SET last_seen = ? WHERE discord_id = ?');
    this.db.transaction(() => {
      for (const id of ids) st.run(at, id);
    })();
  }

  /** Everyone visible online, as presence:init lists them. */
  snapshot(): { discord_id: string; status: string }[] {
    const out: { discord_id: string; status: string }[] = [];
    for (const [discord_id, p] of this.presence) if (p.status !== 'invisible') out.push({ discord_id, status: p.status });
    for (const [discord_id, status] of this.simulated) if (!this.presence.has(discord_id)) out.push({ discord_id, status });
    return out;
  }

  /**
   * Shows a demo player online, away or (null) offline, with the same events a real client causes.
   * Connected users are real and never simulated. Returns whether anything changed.
   */
  simulate(id: string, status: 'online' | 'away' | null): boolean {
    if (!this.setSimulated(id, status)) return false;
    this.io.emit('presence:update', status ? { discord_id: id, online: true, status } : { discord_id: id, online: false, status: '' });
    return true;
  }

  /**
   * Shows many demo players at once (the simulator's first crowd): one "presence:init" with the
   * new list to every connection instead of a "presence:update" per player to each of them.
   */
  simulateMany(entries: [string, 'online' | 'away'][]): number {
    let changed = 0;
    for (const [id, status] of entries) if (this.setSimulated(id, status)) changed++;
    if (changed) this.io.emit('presence:init', this.snapshot());
    return changed;
  }

  private setSimulated(id: string, status: 'online' | 'away' | null): boolean {
    if (this.presence.has(id)) return false;
    if ((this.simulated.get(id) ?? null) === status) return false;
    if (status) this.simulated.set(id, status);
    else this.simulated.delete(id);
    this.touch(id);
    return true;
  }

  simulatedStatus(id: string): 'online' | 'away' | null {
    return this.simulated.get(id) ?? null;
  }

  simulatedUsers(): string[] {
    return [...this.simulated.keys()];
  }

  /** Closes every realtime connection opened with this token (after logout). */
  disconnectToken(tokenHash: string): void {
    for (const s of this.io.sockets.sockets.values()) if (s.data.tokenHash === tokenHash) s.disconnect(true);
  }

  private broadcastPresence(id: string, exceptSocket?: string): void {
    const p = this.presence.get(id);
    const visible = p && p.status !== 'invisible';
    const payload = visible ? { discord_id: id, online: true, status: p!.status } : { discord_id: id, online: false, status: '' };
    let target = this.io.except(`user:${id}`);
    if (exceptSocket) target = target.except(exceptSocket);
    target.emit('presence:update', payload);
  }

  /** Whether a user has an open connection and is not invisible. */
  isVisibleOnline(id: string): boolean {
    const p = this.presence.get(id);
    return p ? p.status !== 'invisible' : this.simulated.has(id);
  }

  isConnected(id: string): boolean {
    return this.presence.has(id);
  }

  connectedUsers(): string[] {
    return [...this.presence.keys()];
  }

  toUser(id: string, event: string, payload?: unknown): void {
    this.io.to(`user:${id}`).emit(event, payload);
  }

  toUsers(ids: string[], event: string, payload?: unknown): void {
    if (ids.length === 0) return;
    this.io.to(ids.map((i) => `user:${i}`)).emit(event, payload);
  }

  toAll(event: string, payload?: unknown): void {
    this.io.emit(event, payload);
  }

  close(): Promise<void> {
    clearInterval(this.seenTimer);
    this.writeSeen();
    return new Promise((resolve) => {
      this.io.close(() => resolve());
    });
  }
}

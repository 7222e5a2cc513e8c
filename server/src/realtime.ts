import type { Server as HttpServer } from 'node:http';
import { Server, type Socket } from 'socket.io';
import type { DB } from './db/index.ts';
import type { StorageHealth } from './db/health.ts';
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
/**
 * Open connections per token: a client window holds one, and a reconnect may briefly overlap the
 * old one; a few windows of the development UI in a browser share the cookie's token.
 */
export const MAX_SOCKETS_PER_TOKEN = 5;
/**
 * Largest realtime message a client may send, in bytes. The only inbound event is a short status
 * ('42["status:set","invisible"]'); the handshake carries the token (at most 512 characters).
 */
export const MAX_MESSAGE_BYTES = 1024;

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

  constructor(
    private db: DB,
    private storage: StorageHealth,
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
      maxHttpBufferSize: MAX_MESSAGE_BYTES,
    });
    this.io.use((socket, next) => {
      const authToken = (socket.handshake.auth as { token?: unknown } | undefined)?.token;
      const token = typeof authToken === 'string' && authToken ? authToken : tokenOf(socket.handshake.headers);
      let user: ReturnType<typeof userForToken> = null;
      try {
        user = userForToken(this.db, token);
      } catch (e) {
        this.storage.report('Anmeldung einer Echtzeit-Verbindung', e);
        return next(new Error('Der Server ist gerade gestört. Bitte versuche es später erneut.'));
      }
      if (!user) return next(new Error('Nicht angemeldet.'));
      const tokenHash = hashToken(token!);
      let open = 0;
      for (const s of this.io.sockets.sockets.values()) if (s.data.tokenHash === tokenHash) open++;
      if (open >= MAX_SOCKETS_PER_TOKEN) return next(new Error('Zu viele Echtzeit-Verbindungen mit dieser Anmeldung. Schließe andere Fenster.'));
      socket.data.discordId = user.discord_id;
      socket.data.tokenHash = tokenHash;
      next();
    });
    this.io.on('connection', (socket) => this.onConnect(socket));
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
    this.seen(id, 'Echtzeit „connect“');
    socket.emit('presence:init', this.snapshot());
    socket.emit('status:ack', p.status);
    if (cameOnline || wasSimulated) this.broadcastPresence(id, socket.id);

    const limit = new RateLimiter(STATUS_BURST, STATUS_EVERY_MS);
    socket.on('status:set', (status: unknown) => {
      if (typeof status !== 'string' || !STATUSES.has(status as Status)) return;
      if (!limit.take('status')) return;
      const cur = this.presence.get(id);
      if (!cur) return;
      // Going invisible is the last moment others saw the user; coming back is seen at once.
      const wasHidden = cur.status === 'invisible';
      cur.status = status as Status;
      if (!wasHidden || status !== 'invisible') this.recordSeen(id, 'Echtzeit „status:set“');
      this.io.to(`user:${id}`).emit('status:ack', status);
      this.broadcastPresence(id);
    });

    socket.on('disconnect', () => {
      const cur = this.presence.get(id);
      if (!cur) return;
      cur.sockets.delete(socket.id);
      this.seen(id, 'Echtzeit „disconnect“');
      if (cur.sockets.size === 0) {
        const wasVisible = cur.status !== 'invisible';
        this.presence.delete(id);
        const now = Date.now();
        for (const [k, v] of this.kept) if (v.until <= now) this.kept.delete(k);
        this.kept.set(id, { status: cur.status, until: now + KEEP_STATUS_MS });
        if (wasVisible) this.io.except(`user:${id}`).emit('presence:update', { discord_id: id, online: false, status: '' });
      }
    });
  }

  /**
   * Records that a user is active now (connection, status, heartbeat), unless the user is
   * invisible: friends read `last_seen` and must not tell an invisible user from one who is away.
   */
  seen(id: string, what: string): void {
    if (!this.isHidden(id)) this.recordSeen(id, what);
  }

  /** A database that cannot be written costs only this record. */
  private recordSeen(id: string, what: string): void {
    this.storage.guard(`${what}: zuletzt gesehen`, () => {
      this.db.prepare('UPDATE users SET last_seen = ? WHERE discord_id = ?').run(new Date().toISOString(), id);
    });
  }

  /** Invisible now, or between two connections with the kept status invisible. */
  private isHidden(id: string): boolean {
    const p = this.presence.get(id);
    if (p) return p.status === 'invisible';
    const k = this.kept.get(id);
    return !!k && k.status === 'invisible' && k.until > Date.now();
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
    if (this.presence.has(id)) return false;
    if ((this.simulated.get(id) ?? null) === status) return false;
    if (status) this.simulated.set(id, status);
    else this.simulated.delete(id);
    this.seen(id, 'Simulator-Präsenz');
    this.io.emit('presence:update', status ? { discord_id: id, online: true, status } : { discord_id: id, online: false, status: '' });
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

  /**
   * Tells every client that the server goes and ends the realtime engine. The HTTP server itself is
   * closed by its owner, which also ends the connections that a client keeps open.
   */
  close(): void {
    this.io.disconnectSockets(true);
    this.io.engine.close();
  }
}

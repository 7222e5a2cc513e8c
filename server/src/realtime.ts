import type { Server as HttpServer } from 'node:http';
import { Server, type Socket } from 'socket.io';
import type { DB } from './db/index.ts';
import { tokenOf, userForToken } from './lib/auth.ts';

export type Status = 'online' | 'away' | 'invisible';
const STATUSES = new Set<Status>(['online', 'away', 'invisible']);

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
      p = { sockets: new Set(), status: 'online' };
      this.presence.set(id, p);
    }
    p.sockets.add(socket.id);
    this.touch(id);
    socket.emit('presence:init', this.snapshot());
    if (cameOnline) this.broadcastPresence(id, socket.id);

    socket.on('status:set', (status: unknown) => {
      if (typeof status !== 'string' || !STATUSES.has(status as Status)) return;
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
      this.touch(id);
      if (cur.sockets.size === 0) {
        const wasVisible = cur.status !== 'invisible';
        this.presence.delete(id);
        if (wasVisible) this.io.except(`user:${id}`).emit('presence:update', { discord_id: id, online: false, status: '' });
      }
    });
  }

  private touch(id: string): void {
    this.db.prepare('UPDATE users SET last_seen = ? WHERE discord_id = ?').run(new Date().toISOString(), id);
  }

  /** Everyone visible online, as presence:init lists them. */
  snapshot(): { discord_id: string; status: string }[] {
    const out: { discord_id: string; status: string }[] = [];
    for (const [discord_id, p] of this.presence) if (p.status !== 'invisible') out.push({ discord_id, status: p.status });
    return out;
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
    return !!p && p.status !== 'invisible';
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
    return new Promise((resolve) => {
      this.io.close(() => resolve());
    });
  }
}

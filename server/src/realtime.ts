import type { Server as HttpServer } from 'node:http';
import { Server, type Socket } from 'socket.io';
import type { DB } from './db/index.ts';
import type { StorageHealth } from './db/health.ts';
import { hashToken, tokenOf, userForToken } from './lib/auth.ts';
import { RateLimiter } from './lib/limits.ts';
import { presenceAudienceIds, presenceShownIds } from './social/service.ts';
import { PresenceOutbox, type PresenceUpdate } from './presence-outbox.ts';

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

const offline = (id: string): PresenceUpdate => ({ discord_id: id, online: false, status: '' });

/** Room of a faction's members ("faction:" alone for the players without a faction). */
const factionRoom = (slug: string | null) => `faction:${slug ?? ''}`;

/**
 * The realtime channel: authenticated Socket.IO connections, presence with a chosen status, and
 * pushes to single users or groups of users. Every socket joins the rooms "user:{discord_id}" and
 * its faction's room. A player's presence reaches the players who show it: the own faction's
 * members, the friends and the players written to (to everybody, a thousand players changing status
 * would mean a million messages). Changes go out through the presence outbox: each encoded once, gathered for a short
 * window into one message per listening socket.
 */
export class Hub {
  readonly io: Server;
  private presence = new Map<string, Presence>();
  /** Statuses of users whose last connection closed recently. */
  private kept = new Map<string, { status: Status; until: number }>();
  /** Demo players that the simulator shows as online or away (never a connected user). */
  private simulated = new Map<string, 'online' | 'away'>();
  /** Faction of every player online (connected or simulated): their presence goes to its room. */
  private factionOf = new Map<string, string | null>();
  /** Players seen since the last write of "last seen". */
  private seenSince = new Set<string>();
  private seenTimer: NodeJS.Timeout;
  private outbox: PresenceOutbox;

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
    this.outbox = new PresenceOutbox(this.io);
    this.io.on('connection', (socket) => this.onConnect(socket));
    this.seenTimer = setInterval(() => this.writeSeen(), SEEN_FLUSH_MS);
    this.seenTimer.unref();
  }

  private onConnect(socket: Socket): void {
    const id: string = socket.data.discordId;
    const faction = this.lookUpFaction(id);
    // The in-memory adapter joins at once; only a cluster adapter would make this wait.
    void socket.join([`user:${id}`, factionRoom(faction)]);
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
    this.seen(id);
    socket.emit('presence:init', this.snapshot(id));
    socket.emit('status:ack', p.status);
    if (cameOnline || wasSimulated) this.broadcastPresence(id);

    const limit = new RateLimiter(STATUS_BURST, STATUS_EVERY_MS);
    socket.on('status:set', (status: unknown) => {
      if (typeof status !== 'string' || !STATUSES.has(status as Status)) return;
      if (!limit.take('status')) return;
      const cur = this.presence.get(id);
      if (!cur) return;
      const wasHidden = cur.status === 'invisible';
      cur.status = status as Status;
      // Going invisible is the last moment others saw the user, and coming back is seen: both are
      // written at once (they are rare); other changes wait for the next batch.
      if (wasHidden !== (status === 'invisible')) this.writeSeenNow(id, 'Echtzeit „status:set“');
      else if (!wasHidden) this.seenSince.add(id);
      this.io.to(`user:${id}`).emit('status:ack', status);
      this.broadcastPresence(id);
    });

    socket.on('disconnect', () => {
      const cur = this.presence.get(id);
      if (!cur) return;
      cur.sockets.delete(socket.id);
      if (cur.sockets.size === 0) {
        // Going offline is what "last seen" shows: written at once (not for an invisible user, whom
        // friends must not tell from one who is away).
        if (cur.status !== 'invisible') this.writeSeenNow(id, 'Echtzeit „disconnect“');
        else this.seenSince.delete(id);
        const wasVisible = cur.status !== 'invisible';
        this.presence.delete(id);
        const audience = this.audience(id);
        this.factionOf.delete(id);
        const now = Date.now();
        for (const [k, v] of this.kept) if (v.until <= now) this.kept.delete(k);
        this.kept.set(id, { status: cur.status, until: now + KEEP_STATUS_MS });
        if (wasVisible) this.outbox.add(offline(id), audience);
      }
    });
  }

  /**
   * Records that a user is active now (connection, heartbeat, the simulator), unless the user is
   * invisible: friends read `last_seen` and must not tell an invisible user from one who is away.
   */
  seen(id: string): void {
    if (!this.isHidden(id)) this.seenSince.add(id);
  }

  /** Invisible now, or between two connections with the kept status invisible. */
  private isHidden(id: string): boolean {
    const p = this.presence.get(id);
    if (p) return p.status === 'invisible';
    const k = this.kept.get(id);
    return !!k && k.status === 'invisible' && k.until > Date.now();
  }

  private writeSeenNow(id: string, what: string): void {
    this.seenSince.delete(id);
    this.storage.guard(`${what}: zuletzt gesehen`, () => {
      this.db.prepare('UPDATE users SET last_seen = ? WHERE discord_id = ?').run(new Date().toISOString(), id);
    });
  }

  /** A database that cannot be written costs only these records. */
  private writeSeen(): void {
    if (this.seenSince.size === 0) return;
    const ids = [...this.seenSince];
    this.seenSince.clear();
    const at = new Date().toISOString();
    this.storage.guard('Echtzeit: zuletzt gesehen', () => {
      const st = this.db.prepare('UPDATE users SET last_seen = ? WHERE discord_id = ?');
      this.db.transaction(() => {
        for (const id of ids) st.run(at, id);
      })();
    });
  }

  private lookUpFaction(id: string): string | null {
    const row = this.db.prepare('SELECT faction_slug FROM users WHERE discord_id = ?').get(id) as { faction_slug: string | null } | undefined;
    const faction = row?.faction_slug ?? null;
    this.factionOf.set(id, faction);
    return faction;
  }

  /** The rooms that hear of a player's presence: the faction's, each friend's and each written-to player's. */
  private audience(id: string): string[] {
    return [factionRoom(this.factionOf.get(id) ?? null), ...presenceAudienceIds(this.db, id).map((f) => `user:${f}`)];
  }

  /** Everyone visible online whom `forId` is shown (faction, friends, who wrote to `forId`), as presence:init lists them. */
  snapshot(forId: string): { discord_id: string; status: string }[] {
    const faction = this.factionOf.get(forId) ?? null;
    const contacts = new Set(presenceShownIds(this.db, forId));
    const shown = (id: string) => id !== forId && ((this.factionOf.get(id) ?? null) === faction || contacts.has(id));
    const out: { discord_id: string; status: string }[] = [];
    for (const [discord_id, p] of this.presence)
      if (p.status !== 'invisible' && (discord_id === forId || shown(discord_id))) out.push({ discord_id, status: p.status });
    for (const [discord_id, status] of this.simulated) if (!this.presence.has(discord_id) && shown(discord_id)) out.push({ discord_id, status });
    return out;
  }

  /** A player joined or switched faction: their sockets move rooms and get the new faction's presence. */
  moveFaction(id: string): void {
    const old = this.factionOf.get(id);
    if (old === undefined) return;
    const faction = this.lookUpFaction(id);
    if (faction === old) return;
    this.io.in(`user:${id}`).socketsLeave(factionRoom(old));
    this.io.in(`user:${id}`).socketsJoin(factionRoom(faction));
    if (this.presence.has(id)) {
      this.io.to(`user:${id}`).emit('presence:init', this.snapshot(id));
      this.broadcastPresence(id);
    }
  }

  /** Two players just became friends: each hears of the other's presence from now on. */
  introduce(a: string, b: string): void {
    this.showTo(a, b);
    this.showTo(b, a);
  }

  /** `to` hears of `who`'s presence from now on (a friendship, a first direct message): here is the current one. */
  showTo(who: string, to: string): void {
    const status = this.visibleStatus(who);
    if (status) this.toUser(to, 'presence:update', { discord_id: who, online: true, status });
  }

  private visibleStatus(id: string): string | null {
    const p = this.presence.get(id);
    if (p) return p.status === 'invisible' ? null : p.status;
    return this.simulated.get(id) ?? null;
  }

  /**
   * Shows a demo player online, away or (null) offline, with the same events a real client causes.
   * Connected users are real and never simulated. Returns whether anything changed.
   */
  simulate(id: string, status: 'online' | 'away' | null): boolean {
    if (this.presence.has(id) || (this.simulated.get(id) ?? null) === status) return false;
    if (!this.factionOf.has(id)) this.lookUpFaction(id);
    const audience = this.audience(id);
    this.setSimulated(id, status);
    if (!status) this.factionOf.delete(id);
    this.outbox.add(status ? { discord_id: id, online: true, status } : offline(id), audience);
    return true;
  }

  /**
   * Shows many demo players at once (the simulator's first crowd): one "presence:init" with the
   * new list to every connection instead of a "presence:update" per player to each of them.
   */
  simulateMany(entries: [string, 'online' | 'away'][]): number {
    let changed = 0;
    for (const [id, status] of entries) {
      if (!this.factionOf.has(id) && !this.presence.has(id)) this.lookUpFaction(id);
      if (this.setSimulated(id, status)) changed++;
    }
    if (changed) for (const id of this.presence.keys()) this.io.to(`user:${id}`).emit('presence:init', this.snapshot(id));
    return changed;
  }

  private setSimulated(id: string, status: 'online' | 'away' | null): boolean {
    if (this.presence.has(id)) return false;
    if ((this.simulated.get(id) ?? null) === status) return false;
    if (status) this.simulated.set(id, status);
    else this.simulated.delete(id);
    this.seen(id);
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

  /** Tells the audience a connected player's presence (the player's own sockets excepted). */
  private broadcastPresence(id: string): void {
    const p = this.presence.get(id);
    this.outbox.add(p && p.status !== 'invisible' ? { discord_id: id, online: true, status: p.status } : offline(id), this.audience(id));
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

  /** To every connected socket, in slices between which requests run (see the outbox). */
  toAll(event: string, payload?: unknown): void {
    this.outbox.toAll(event, payload);
  }

  /**
   * Writes the pending "last seen", tells every client that the server goes and ends the realtime
   * engine. The HTTP server itself is closed by its owner, which also ends the connections that a
   * client keeps open.
   */
  close(): void {
    clearInterval(this.seenTimer);
    this.outbox.close();
    this.writeSeen();
    this.io.disconnectSockets(true);
    this.io.engine.close();
  }
}

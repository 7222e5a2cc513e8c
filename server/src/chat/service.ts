import type { Ctx } from '../context.ts';
import { shownName, type UserRow } from '../lib/auth.ts';
import { badRequest, forbidden, notFound } from '../lib/errors.ts';
import { stamp } from '../lib/time.ts';
import { faction } from '../factions/service.ts';
import { awardPoints } from '../points/service.ts';
import { bumpQuest } from '../quests/service.ts';
import { getUser } from '../users/service.ts';
import { ACTIVITY_INTERVAL_MS, CHAT_PAGE } from './rules.ts';

interface ChatRow {
  id: number;
  discord_id: string;
  content: string;
  faction_color: string | null;
  created_at: string;
  discord_name: string | null;
  display_name: string | null;
  avatar: string | null;
}

export function chatMessage(r: ChatRow) {
  const system = r.discord_id === 'system';
  return {
    _id: String(r.id),
    discord_id: r.discord_id,
    discord_username: system ? 'System' : shownName({ display_name: r.display_name ?? '', discord_name: r.discord_name ?? 'Unbekannt' }),
    discord_avatar: system ? null : r.avatar,
    content: r.content,
    created_at: r.created_at,
    ...(system ? { faction_color: r.faction_color ?? '#ef4444' } : {}),
  };
}

const lastActivity = new Map<string, number>();

/** Stores a faction chat message of a player (also used by the simulator). */
export function postChat(ctx: Ctx, user: UserRow, slug: string, content: string) {
  const { db } = ctx;
  const id = db.transaction(() => {
    const r = db
      .prepare('INSERT INTO chat_messages (faction_slug, discord_id, content, created_at) VALUES (?, ?, ?, ?)')
      .run(slug, user.discord_id, content, stamp());
    const now = Date.now();
    if ((lastActivity.get(user.discord_id) ?? 0) + ACTIVITY_INTERVAL_MS <= now) {
      lastActivity.set(user.discord_id, now);
      const rekrut = db.prepare("SELECT 1 FROM buffs WHERE faction_slug = ? AND type = 'rekrutierung' AND expires_at > ?").get(slug, new Date().toISOString());
      awardPoints(db, user.discord_id, 'discord_activity', rekrut ? 3 : 1, 'Nachricht im Fraktions-Chat');
      db.prepare('UPDATE users SET discord_active = discord_active + 1 WHERE discord_id = ?').run(user.discord_id);
    }
    bumpQuest(ctx, user.discord_id, 'messages', 1);
    return Number(r.lastInsertRowid);
  })();
  return chatMessage(
    db
      .prepare('SELECT c.*, u.discord_name, u.display_name, u.avatar FROM chat_messages c LEFT JOIN users u ON u.discord_id = c.discord_id WHERE c.id = ?')
      .get(id) as ChatRow,
  );
}

export function directMessage(r: {
  id: number;
  sender_id: string;
  content: string;
  created_at: string;
  discord_name: string;
  display_name: string;
  avatar: string | null;
}) {
  return {
    _id: String(r.id),
    sender_id: r.sender_id,
    sender_username: shownName(r),
    sender_avatar: r.avatar,
    content: r.content,
    created_at: r.created_at,
  };
}

/** Stores a direct message and tells the recipient with "dm:new", the unread count and the message. */
export function sendDirectMessage(ctx: Ctx, from: UserRow, to: string, content: string) {
  const { db } = ctx;
  const { id, unread, first } = db.transaction(() => {
    const first = !db.prepare('SELECT 1 FROM direct_messages WHERE sender_id = ? AND recipient_id = ? LIMIT 1').get(from.discord_id, to);
    const r = db
      .prepare('INSERT INTO direct_messages (sender_id, recipient_id, content, created_at) VALUES (?, ?, ?, ?)')
      .run(from.discord_id, to, content, stamp());
    const n = db.prepare('SELECT COUNT(*) AS n FROM direct_messages WHERE sender_id = ? AND recipient_id = ? AND read_at IS NULL').get(from.discord_id, to) as {
      n: number;
    };
    return { id: Number(r.lastInsertRowid), unread: n.n, first };
  })();
  // Writing to somebody shows them the writer's presence in the conversation (see presenceAudienceIds).
  if (first) ctx.hub.showTo(from.discord_id, to);
  const row = db
    .prepare('SELECT d.*, u.discord_name, u.display_name, u.avatar FROM direct_messages d JOIN users u ON u.discord_id = d.sender_id WHERE d.id = ?')
    .get(id) as Parameters<typeof directMessage>[0];
  const message = directMessage(row);
  // The message travels along so that the recipient's client can show its start in a desktop
  // notification without reading the conversation (which would mark it read).
  ctx.hub.toUser(to, 'dm:new', { from: from.discord_id, unread, message });
  return message;
}

/** The member's own faction channel; anybody else is refused. */
export function requireChannel(ctx: Ctx, me: UserRow, slug: string): void {
  if (!faction(ctx.db, slug)) throw notFound('Diese Fraktion');
  if (me.faction_slug !== slug) throw forbidden('Nur Mitglieder dieser Fraktion können ihren Chat lesen und schreiben.');
}

/** The newest messages of a faction channel after `since`, oldest first. */
export function channelMessages(ctx: Ctx, slug: string, since: string | null) {
  const rows = ctx.db
    .prepare(
      `SELECT * FROM (
         SELECT c.*, u.discord_name, u.display_name, u.avatar FROM chat_messages c LEFT JOIN users u ON u.discord_id = c.discord_id
         WHERE c.faction_slug = ? AND c.created_at > ? ORDER BY c.created_at DESC, c.id DESC LIMIT ?
       ) ORDER BY created_at, id`,
    )
    .all(slug, since ?? '', CHAT_PAGE) as ChatRow[];
  return rows.map(chatMessage);
}

/** The other player of a conversation; refuses unknown players (and oneself when writing). */
export function requirePartner(ctx: Ctx, me: UserRow, id: string, writing: boolean): void {
  if (writing && id === me.discord_id) throw badRequest('Du kannst dir nicht selbst schreiben.');
  if (!getUser(ctx.db, id)) throw notFound('Dieser Spieler');
}

/** The newest direct messages between two players after `since`, oldest first; marks the other's messages read. */
export function conversation(ctx: Ctx, me: UserRow, other: string, since: string | null) {
  const { db } = ctx;
  const rows = db.transaction(() => {
    db.prepare('UPDATE direct_messages SET read_at = ? WHERE sender_id = ? AND recipient_id = ? AND read_at IS NULL').run(
      new Date().toISOString(),
      other,
      me.discord_id,
    );
    return db
      .prepare(
        `SELECT * FROM (
           SELECT d.*, u.discord_name, u.display_name, u.avatar FROM direct_messages d JOIN users u ON u.discord_id = d.sender_id
           WHERE ((d.sender_id = @me AND d.recipient_id = @other) OR (d.sender_id = @other AND d.recipient_id = @me)) AND d.created_at > @since
           ORDER BY d.created_at DESC, d.id DESC LIMIT @limit
         ) ORDER BY created_at, id`,
      )
      .all({ me: me.discord_id, other, since: since ?? '', limit: CHAT_PAGE });
  })() as Parameters<typeof directMessage>[0][];
  return rows.map(directMessage);
}

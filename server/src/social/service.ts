import type { Ctx } from '../context.ts';
import type { DB } from '../db/index.ts';
import { shownName, type UserRow } from '../lib/auth.ts';
import { ApiError, badRequest, conflict, notFound } from '../lib/errors.ts';
import { getUser } from '../users/service.ts';
import { pair } from './rules.ts';

/** Everybody a player is friends with. */
export function friendIds(db: DB, id: string): string[] {
  return (
    db.prepare('SELECT b_id AS id FROM friendships WHERE a_id = ? UNION ALL SELECT a_id FROM friendships WHERE b_id = ?').all(id, id) as { id: string }[]
  ).map((r) => r.id);
}

/**
 * Players who hear of `id`'s presence besides the faction: the friends, and those `id` has written a
 * direct message to (so that the conversation shows whether `id` is there). Writing to somebody
 * never reveals the recipient: a stranger who writes first learns nothing until answered.
 */
export function presenceAudienceIds(db: DB, id: string): string[] {
  return (
    db
      .prepare(
        'SELECT b_id AS id FROM friendships WHERE a_id = @id UNION SELECT a_id FROM friendships WHERE b_id = @id UNION SELECT recipient_id FROM direct_messages WHERE sender_id = @id',
      )
      .all({ id }) as { id: string }[]
  ).map((r) => r.id);
}

/** The other way round: players whose presence `id` is shown besides the faction's (friends, and who wrote to `id`). */
export function presenceShownIds(db: DB, id: string): string[] {
  return (
    db
      .prepare(
        'SELECT b_id AS id FROM friendships WHERE a_id = @id UNION SELECT a_id FROM friendships WHERE b_id = @id UNION SELECT sender_id FROM direct_messages WHERE recipient_id = @id',
      )
      .all({ id }) as { id: string }[]
  ).map((r) => r.id);
}

export function areFriends(ctx: Ctx, a: string, b: string): boolean {
  const [x, y] = pair(a, b);
  return !!ctx.db.prepare('SELECT 1 FROM friendships WHERE a_id = ? AND b_id = ?').get(x, y);
}

/** Makes two players friends and clears requests between them (inside the caller's transaction). */
export function befriend(ctx: Ctx, a: string, b: string): void {
  const [x, y] = pair(a, b);
  ctx.db.prepare('INSERT OR IGNORE INTO friendships (a_id, b_id, created_at) VALUES (?, ?, ?)').run(x, y, new Date().toISOString());
  ctx.db.prepare('DELETE FROM friend_requests WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)').run(a, b, b, a);
  ctx.hub.introduce(a, b);
}

/**
 * Sends a friend request; when the other side already asked, the two become friends. The other
 * side hears of it once: a request that is already pending changes nothing and tells nobody.
 */
export function sendFriendRequest(ctx: Ctx, from: string, to: string): 'requested' | 'accepted' | 'pending' {
  const { db } = ctx;
  const result = db.transaction(() => {
    if (db.prepare('SELECT 1 FROM friend_requests WHERE from_id = ? AND to_id = ?').get(to, from)) {
      befriend(ctx, from, to);
      return 'accepted' as const;
    }
    const r = db.prepare('INSERT OR IGNORE INTO friend_requests (from_id, to_id, created_at) VALUES (?, ?, ?)').run(from, to, new Date().toISOString());
    return r.changes > 0 ? ('requested' as const) : ('pending' as const);
  })();
  if (result !== 'pending') ctx.hub.toUser(to, result === 'accepted' ? 'friend:accepted' : 'friend:request', { discord_id: from });
  return result;
}

export function friendsOf(ctx: Ctx, me: UserRow) {
  // Only the columns shown: a whole user row is wide, and reading it made up half of this query.
  const rows = ctx.db
    .prepare(
      `SELECT u.discord_id, u.discord_name, u.display_name, u.avatar, u.last_seen,
         (SELECT content FROM direct_messages d
            WHERE (d.sender_id = u.discord_id AND d.recipient_id = @me) OR (d.sender_id = @me AND d.recipient_id = u.discord_id)
            ORDER BY d.created_at DESC, d.id DESC LIMIT 1) AS last_message,
         (SELECT MAX(created_at) FROM direct_messages d
            WHERE (d.sender_id = u.discord_id AND d.recipient_id = @me) OR (d.sender_id = @me AND d.recipient_id = u.discord_id)) AS last_at,
         (SELECT COUNT(*) FROM direct_messages d WHERE d.sender_id = u.discord_id AND d.recipient_id = @me AND d.read_at IS NULL) AS unread
       FROM friendships f JOIN users u ON u.discord_id = CASE WHEN f.a_id = @me THEN f.b_id ELSE f.a_id END
       WHERE f.a_id = @me OR f.b_id = @me`,
    )
    .all({ me: me.discord_id }) as (Pick<UserRow, 'discord_id' | 'discord_name' | 'display_name' | 'avatar' | 'last_seen'> & {
    last_message: string | null;
    last_at: string | null;
    unread: number;
  })[];
  rows.sort((a, b) => (b.last_at ?? '').localeCompare(a.last_at ?? '') || shownName(a).localeCompare(shownName(b), 'de'));
  return rows.map((r) => ({
    discord_id: r.discord_id,
    discord_username: shownName(r),
    discord_avatar: r.avatar,
    last_seen: r.last_seen,
    last_message: r.last_message,
    unread: r.unread,
  }));
}

export function requestsTo(ctx: Ctx, me: UserRow) {
  const rows = ctx.db
    .prepare('SELECT u.* FROM friend_requests r JOIN users u ON u.discord_id = r.from_id WHERE r.to_id = ? ORDER BY r.created_at')
    .all(me.discord_id) as UserRow[];
  return rows.map((r) => ({ discord_id: r.discord_id, discord_username: shownName(r), discord_avatar: r.avatar }));
}

/** Players whose name contains the query, names that start with it first. */
export function searchPlayers(ctx: Ctx, me: UserRow, raw: string) {
  const q = raw.trim();
  if (q.length < 2) return [];
  const like = '%' + q.toLowerCase().replace(/[\\%_]/g, (c) => '\\' + c) + '%';
  const rows = ctx.db
    .prepare(
      `SELECT * FROM users WHERE discord_id <> ? AND (lower(discord_name) LIKE ? ESCAPE '\\' OR lower(display_name) LIKE ? ESCAPE '\\')
       ORDER BY CASE WHEN lower(COALESCE(NULLIF(display_name, ''), discord_name)) LIKE ? ESCAPE '\\' THEN 0 ELSE 1 END,
                lower(COALESCE(NULLIF(display_name, ''), discord_name)) LIMIT 20`,
    )
    .all(me.discord_id, like, like, like.slice(1)) as UserRow[];
  return rows.map((r) => ({ discord_id: r.discord_id, discord_username: shownName(r), discord_avatar: r.avatar, faction_slug: r.faction_slug }));
}

/**
 * A member's friend request from the social panel. `throttle` is asked only for a request that
 * would really be new (not for answering one the other side sent, nor for one already pending) and
 * throws when it is refused.
 */
export function addFriend(ctx: Ctx, me: UserRow, id: string, throttle: (from: string, to: string) => void): 'requested' | 'accepted' | 'pending' {
  const { db } = ctx;
  if (id === me.discord_id) throw badRequest('Du kannst dir nicht selbst eine Anfrage senden.');
  if (!getUser(db, id)) throw notFound('Dieser Spieler');
  if (areFriends(ctx, me.discord_id, id)) throw conflict('Ihr seid bereits befreundet.');
  const theyAsked = !!db.prepare('SELECT 1 FROM friend_requests WHERE from_id = ? AND to_id = ?').get(id, me.discord_id);
  if (!theyAsked) {
    // Asking again while the request is pending changes nothing and tells nobody: it is simply sent.
    if (db.prepare('SELECT 1 FROM friend_requests WHERE from_id = ? AND to_id = ?').get(me.discord_id, id)) return 'pending';
    throttle(me.discord_id, id);
  }
  return sendFriendRequest(ctx, me.discord_id, id);
}

export function acceptFriend(ctx: Ctx, me: UserRow, id: string): void {
  const { db } = ctx;
  const ok = db.transaction(() => {
    if (!db.prepare('SELECT 1 FROM friend_requests WHERE from_id = ? AND to_id = ?').get(id, me.discord_id)) return false;
    befriend(ctx, me.discord_id, id);
    return true;
  })();
  if (!ok) throw new ApiError(404, 'Diese Freundschaftsanfrage gibt es nicht.');
  ctx.hub.toUser(id, 'friend:accepted', { discord_id: me.discord_id });
}

/** Ends a friendship or withdraws or declines a request, whichever there is. */
export function removeFriend(ctx: Ctx, me: UserRow, id: string): void {
  const { db } = ctx;
  const [x, y] = pair(me.discord_id, id);
  const changes = db.transaction(() => {
    let n = db
      .prepare('DELETE FROM friend_requests WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?)')
      .run(id, me.discord_id, me.discord_id, id).changes;
    n += db.prepare('DELETE FROM friendships WHERE a_id = ? AND b_id = ?').run(x, y).changes;
    return n;
  })();
  if (changes === 0) throw new ApiError(404, 'Keine Freundschaft oder Anfrage mit diesem Spieler.');
}

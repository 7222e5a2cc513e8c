import type { Ctx } from '../context.ts';
import { issueToken } from '../lib/auth.ts';
import { ApiError } from '../lib/errors.ts';
import { createUser } from '../auth/service.ts';

/** A player with any name (hostile ones included) and a token, for tests that render names. */
export function createTestPlayer(ctx: Ctx, name: string, factionSlug: string | null) {
  const user = createUser(ctx, 'x');
  ctx.db
    .prepare('UPDATE users SET discord_name = ?, faction_slug = ?, faction_joined_at = ? WHERE discord_id = ?')
    .run(name, factionSlug, factionSlug ? new Date().toISOString() : null, user.discord_id);
  return { discord_id: user.discord_id, token: issueToken(ctx.db, user.discord_id) };
}

/** Open realtime connections, in all and per player. */
export function openSockets(ctx: Ctx) {
  const users: Record<string, number> = {};
  let sockets = 0;
  for (const socket of ctx.hub.io.of('/').sockets.values()) {
    const id = String(socket.data.discordId);
    users[id] = (users[id] ?? 0) + 1;
    sockets++;
  }
  return { sockets, users };
}

/** A token for each existing player, in the order asked; unknown players are refused. */
export function issueTokens(ctx: Ctx, ids: string[]): string[] {
  const known = ctx.db.prepare('SELECT 1 FROM users WHERE discord_id = ?');
  return ctx.db.transaction(() =>
    ids.map((id) => {
      if (!known.get(id)) throw new ApiError(404, 'Diesen Spieler gibt es nicht.');
      return issueToken(ctx.db, id);
    }),
  )();
}

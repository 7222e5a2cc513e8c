import type { Ctx } from '../context.ts';
import type { UserRow } from '../lib/auth.ts';
import { ApiError, badRequest } from '../lib/errors.ts';
import { HOUR } from '../lib/time.ts';

/** Feedback messages per member and hour. */
const PER_HOUR = 10;

export interface FeedbackInput {
  category: string;
  message: string;
  app_version?: string | null;
}

export function storeFeedback(ctx: Ctx, me: UserRow, b: FeedbackInput): void {
  const { db } = ctx;
  const message = b.message.trim();
  if (!message) throw badRequest('Das Feedback ist leer.');
  const recent = db
    .prepare('SELECT COUNT(*) AS n FROM feedback WHERE discord_id = ? AND created_at > ?')
    .get(me.discord_id, new Date(Date.now() - HOUR).toISOString()) as { n: number };
  if (recent.n >= PER_HOUR) throw new ApiError(429, 'Du hast in der letzten Stunde schon viel Feedback geschickt. Danke – versuch es später erneut.');
  db.prepare('INSERT INTO feedback (discord_id, category, message, app_version, created_at) VALUES (?, ?, ?, ?, ?)').run(
    me.discord_id,
    b.category,
    message,
    b.app_version ?? null,
    new Date().toISOString(),
  );
}

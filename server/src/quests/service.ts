import type { Ctx } from '../context.ts';
import type { UserRow } from '../lib/auth.ts';
import { dayStart, weekStart } from '../lib/time.ts';
import { awardFaction, awardPoints, currentSeasonId } from '../points/service.ts';
import { getUser } from '../users/service.ts';

interface QuestRow {
  id: number;
  type: string;
  name: string;
  description: string;
  reward_points: number;
  faction_bonus_points: number;
  condition_value: number;
  condition_label: string;
  metric: string;
}

/** The progress period of a quest: the day for daily quests, the week for weekly ones, else the season. */
export function questPeriod(db: Ctx['db'], type: string, now = Date.now()): string {
  if (type === 'daily') return new Date(dayStart(now)).toISOString().slice(0, 10);
  if (type === 'weekly') return 'w' + new Date(weekStart(now)).toISOString().slice(0, 10);
  return 's' + currentSeasonId(db);
}

/**
 * Adds progress to every active quest of a metric; a quest reaching its goal pays its reward
 * and the faction bonus to every other member of the player's faction. Runs in the caller's transaction.
 */
export function bumpQuest(ctx: Ctx, discordId: string, metric: string, amount: number): void {
  if (amount <= 0) return;
  const { db } = ctx;
  const quests = db.prepare('SELECT * FROM quests WHERE active = 1 AND metric = ?').all(metric) as QuestRow[];
  for (const q of quests) {
    const period = questPeriod(db, q.type);
    db.prepare('INSERT OR IGNORE INTO quest_progress (quest_id, discord_id, progress, period) VALUES (?, ?, 0, ?)').run(q.id, discordId, period);
    const row = db
      .prepare('SELECT progress, completed_at FROM quest_progress WHERE quest_id = ? AND discord_id = ? AND period = ?')
      .get(q.id, discordId, period) as {
      progress: number;
      completed_at: string | null;
    };
    if (row.completed_at) continue;
    const progress = row.progress + amount;
    const done = progress >= q.condition_value;
    db.prepare('UPDATE quest_progress SET progress = ?, completed_at = ? WHERE quest_id = ? AND discord_id = ? AND period = ?').run(
      progress,
      done ? new Date().toISOString() : null,
      q.id,
      discordId,
      period,
    );
    if (done) {
      awardPoints(db, discordId, 'quest_reward', q.reward_points, `Quest „${q.name}“ abgeschlossen`);
      const u = getUser(db, discordId);
      if (q.faction_bonus_points > 0 && u?.faction_slug) {
        awardFaction(db, u.faction_slug, discordId, 'faction_quest_bonus', q.faction_bonus_points, `Fraktions-Bonus: „${q.name}“`);
      }
    }
  }
}

/** The active quests with the member's progress in each quest's current period. */
export function questsFor(ctx: Ctx, me: UserRow) {
  const { db } = ctx;
  const quests = db.prepare('SELECT * FROM quests WHERE active = 1 ORDER BY sort').all() as QuestRow[];
  const prog = db.prepare('SELECT progress, completed_at FROM quest_progress WHERE quest_id = ? AND discord_id = ? AND period = ?');
  return quests.map((q) => {
    const p = prog.get(q.id, me.discord_id, questPeriod(db, q.type)) as { progress: number; completed_at: string | null } | undefined;
    const progress = p?.progress ?? 0;
    const completed = !!p?.completed_at;
    return {
      id: String(q.id),
      type: q.type,
      name: q.name,
      title: q.name,
      description: q.description,
      reward_points: q.reward_points,
      faction_bonus_points: q.faction_bonus_points,
      progress,
      condition_value: q.condition_value,
      target_value: q.condition_value,
      ...(q.condition_label ? { condition_label: q.condition_label } : {}),
      completed,
      user_progress: { current_value: progress, completed },
    };
  });
}

// The quests popup of the social panel: the user's active quests from GET /quests, one line each.

import { formatNumber } from '$lib/core/format';
import type { QuestRecord } from '$lib/quests/quests';
import { isObject, num, text } from '$lib/core/json';

export type QuestLine = {
  title: string;
  description: string;
  completed: boolean;
  /** "✓" when done, else "{current}/{target}". */
  progress: string;
  /** "+{reward_points} SP" */
  reward: string;
};

/**
 * The quests as popup lines, or null when there is no list. Records are read field by field: the
 * server's answer is only shaped like its type.
 */
export function toQuestLines(body: readonly QuestRecord[] | unknown): QuestLine[] | null {
  if (!Array.isArray(body)) return null;
  return body.filter(isObject).map((q) => {
    const progress = isObject(q.user_progress) ? q.user_progress : {};
    const completed = progress.completed === true;
    return {
      title: text(q.title, ''),
      description: text(q.description, ''),
      completed,
      progress: completed ? '✓' : `${formatNumber(num(progress.current_value, 0))}/${formatNumber(num(q.target_value, 0))}`,
      reward: `+${formatNumber(num(q.reward_points, 0))} SP`,
    };
  });
}

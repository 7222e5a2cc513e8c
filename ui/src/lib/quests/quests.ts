// The quest board's rules: sections by cadence, progress, and the completion ring.

import { apiLoadArray } from '$lib/core/api';
import { formatNumber } from '$lib/core/format';
import { num } from '$lib/core/json';

/** One active quest of the signed-in user (GET /quests). The server fills two sets of names. */
export type QuestRecord = {
  type: string;
  name: string;
  description?: string | null;
  reward_points: number;
  faction_bonus_points?: number | null;
  progress: number;
  condition_value: number;
  condition_label?: string | null;
  completed: boolean;
  title: string;
  target_value: number;
  user_progress?: { current_value?: number; completed?: boolean } | null;
};

export type QuestType = { label: string; color: string; icon: string };

const KNOWN: Record<string, QuestType> = {
  daily: { label: 'Täglich', color: '#60a5fa', icon: '◈' },
  weekly: { label: 'Wöchentlich', color: '#a78bfa', icon: '◆' },
  season: { label: 'Season', color: '#c8aa6e', icon: '★' },
  seasonal: { label: 'Season', color: '#c8aa6e', icon: '★' },
  special: { label: 'Special', color: '#fb7185', icon: '⭐' },
};
const KNOWN_ORDER = ['daily', 'weekly', 'season', 'seasonal', 'special'];

export function questType(type: string): QuestType {
  return KNOWN[type] ?? { label: type, color: '#a78bfa', icon: '◈' };
}

export type QuestSection = { type: string; info: QuestType; quests: QuestRecord[]; completed: number };

/** Known cadences first in their fixed order, then other types in order of first appearance. */
export function questSections(quests: readonly QuestRecord[]): QuestSection[] {
  const groups = new Map<string, QuestRecord[]>();
  for (const quest of quests) {
    const key = typeof quest.type === 'string' ? quest.type : '';
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key)!.push(quest);
  }
  const order = [...KNOWN_ORDER.filter((t) => groups.has(t)), ...[...groups.keys()].filter((t) => !KNOWN_ORDER.includes(t))];
  return order.map((type) => {
    const list = groups.get(type)!;
    return { type, info: questType(type), quests: list, completed: list.filter((q) => q.completed === true).length };
  });
}

/**
 * Percentage of the goal, capped at 100. A goal of 0 (or less) has no share to show: such a quest
 * reads 100 % once it is complete and 0 % before.
 */
export function questPercent(quest: Pick<QuestRecord, 'progress' | 'condition_value' | 'completed'>): number {
  const goal = num(quest.condition_value, 0);
  if (goal <= 0) return quest.completed ? 100 : 0;
  return Math.max(0, Math.min(100, Math.round((num(quest.progress, 0) / goal) * 100)));
}

/** "{progress} / {condition_value}", followed by the condition's label when it has one. */
export function progressLine(quest: Pick<QuestRecord, 'progress' | 'condition_value' | 'condition_label'>): string {
  const line = `${formatNumber(num(quest.progress, 0))} / ${formatNumber(num(quest.condition_value, 0))}`;
  return quest.condition_label ? `${line} ${quest.condition_label}` : line;
}

export const RING_RADIUS = 22;
export const RING_CIRCUMFERENCE = 2 * Math.PI * RING_RADIUS;

/** Dash offset of the completion ring: the drawn arc is the completed share. */
export function ringOffset(completed: number, total: number): number {
  if (total <= 0) return RING_CIRCUMFERENCE;
  return RING_CIRCUMFERENCE * (1 - Math.min(1, completed / total));
}

/** Cards come in one after another across the sections. */
export function cardDelayMs(sectionIndex: number, cardIndex: number): number {
  return (sectionIndex * 5 + cardIndex) * 40;
}

export function loadQuests(): Promise<QuestRecord[] | null> {
  return apiLoadArray<QuestRecord>('/quests');
}

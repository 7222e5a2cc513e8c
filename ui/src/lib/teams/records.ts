// The all-time records of every team, this week's movers and the new teams.

import { formatDayMonth, formatNumber, parseTime } from '$lib/core/format';
import { durationText } from './history';
import type { TeamRecords, TeamRef } from './types';

export type RecordCard = { title: string; value: string; team: TeamRef; date: string | null };

/** Whether there is anything for the records view: a streak, a fastest win or a kill record. */
export function hasRecords(records: TeamRecords): boolean {
  return !!(records.longest_streak || records.fastest_win || records.most_kills);
}

const dayMonth = (date: string | null) => (parseTime(date) === null ? '—' : formatDayMonth(date as string));

/** The rank part of a label such as "Smaragd III — 45 LP". */
export const peakRank = (label: string) => label.split(' — ')[0];

/** Up to four cards, each only when its record is there, in a fixed order. */
export function recordCards(records: TeamRecords): RecordCard[] {
  const cards: RecordCard[] = [];
  const { longest_streak: streak, fastest_win: fastest, most_kills: kills, peak_lp: peak } = records;
  if (streak) cards.push({ title: 'Längste Siegesserie', value: `${formatNumber(streak.value)} Siege`, team: streak.team, date: dayMonth(streak.date) });
  if (fastest) cards.push({ title: 'Schnellster Sieg', value: durationText(fastest.value), team: fastest.team, date: dayMonth(fastest.date) });
  if (kills) cards.push({ title: 'Meiste Team-Kills', value: `${formatNumber(kills.value)} Kills`, team: kills.team, date: dayMonth(kills.date) });
  if (peak) cards.push({ title: 'Höchster Rang', value: peakRank(peak.label), team: peak.team, date: null });
  return cards;
}

export const teamName = (team: TeamRef) => `[${team.tag}] ${team.name}`;

export const foundedText = (createdAt: string | null) => dayMonth(createdAt);

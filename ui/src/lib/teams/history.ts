// Match history: games grouped by calendar day, KDA, the best player of a game, names of players
// who have left, and the game's length and time.

import { avatarUrl, DEFAULT_AVATAR } from '$lib/core/avatar';
import { formatElapsed, formatTime, formatWeekdayDayMonth, parseTime } from '$lib/core/format';
import type { MatchParticipant, TeamMatch, TeamMember } from './types';

const DAY_MS = 24 * 3600_000;

function sameCalendarDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "Heute", "Gestern", "Montag, 14.12." or "Unbekannt", in local time. */
export function dayLabel(playedAt: string | null, now: number = Date.now()): string {
  const ms = parseTime(playedAt);
  if (ms === null) return 'Unbekannt';
  const day = new Date(ms);
  if (sameCalendarDay(day, new Date(now))) return 'Heute';
  if (sameCalendarDay(day, new Date(now - DAY_MS))) return 'Gestern';
  return formatWeekdayDayMonth(day);
}

export type DayGroup = { label: string; header: string; matches: TeamMatch[] };

/** Consecutive games with the same day label form one group, in the order received. */
export function groupByDay(matches: readonly TeamMatch[], now: number = Date.now()): DayGroup[] {
  const groups: { label: string; matches: TeamMatch[] }[] = [];
  for (const match of matches) {
    const label = dayLabel(match.played_at, now);
    const last = groups[groups.length - 1];
    if (last && last.label === label) last.matches.push(match);
    else groups.push({ label, matches: [match] });
  }
  return groups.map((g) => ({ ...g, header: `${g.label} · ${g.matches.length} ${g.matches.length === 1 ? 'Game' : 'Games'}` }));
}

export const kdaText = (p: Pick<MatchParticipant, 'kills' | 'deaths' | 'assists'>) => `${p.kills}/${p.deaths}/${p.assists}`;

/** "Team-KDA": the sums over all players as "{kills} / {deaths} / {assists}". */
export function teamKda(participants: readonly MatchParticipant[]): string {
  const sum = participants.reduce((s, p) => ({ k: s.k + p.kills, d: s.d + p.deaths, a: s.a + p.assists }), { k: 0, d: 0, a: 0 });
  return `${sum.k} / ${sum.d} / ${sum.a}`;
}

const kdaRatio = (p: MatchParticipant) => (p.kills + p.assists) / Math.max(1, p.deaths);

/** The best player: highest (kills + assists) ÷ max(1, deaths); the earlier one wins a tie. */
export function bestParticipant(participants: readonly MatchParticipant[]): MatchParticipant | null {
  let best: MatchParticipant | null = null;
  for (const p of participants) if (!best || kdaRatio(p) > kdaRatio(best)) best = p;
  return best;
}

export type PlayerLook = { name: string; avatar: string };

/** Name and avatar of a player of a game; one who has left the team is "Ehemalig". */
export function playerLook(discordId: string, members: readonly TeamMember[]): PlayerLook {
  const member = members.find((m) => m.discord_id === discordId);
  if (!member) return { name: 'Ehemalig', avatar: DEFAULT_AVATAR };
  return { name: member.discord_username, avatar: avatarUrl(member.discord_id, member.discord_avatar) };
}

/** Game length as "25:05", "—" without one. */
export function durationText(seconds: number | null): string {
  return seconds === null ? '—' : formatElapsed(0, seconds * 1000);
}

/** "18:39 Uhr", "—" without a time. */
export function clockText(playedAt: string | null): string {
  return parseTime(playedAt) === null ? '—' : `${formatTime(playedAt as string)} Uhr`;
}

/** The tooltip of a player's cell. */
export function participantTitle(name: string, p: MatchParticipant): string {
  return `${name} · ${p.champion || '?'} · ${kdaText(p)}`;
}

import { describe, expect, it } from 'vitest';
import { DEFAULT_AVATAR } from '$lib/core/avatar';
import { bestParticipant, clockText, dayLabel, durationText, groupByDay, playerLook, teamKda } from './history';
import type { MatchParticipant, TeamMatch } from './types';

const at = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo - 1, d, h, mi).toISOString();
const match = (played_at: string | null, extra: Partial<TeamMatch> = {}): TeamMatch => ({
  match_id: String(played_at),
  win: true,
  lp_delta: 20,
  played_at,
  duration: 1500,
  participants: [],
  ...extra,
});
const p = (discord_id: string, kills: number, deaths: number, assists: number, champion = 'Jinx'): MatchParticipant => ({
  discord_id,
  champion,
  kills,
  deaths,
  assists,
});

describe('day groups', () => {
  const now = new Date(2026, 11, 16, 0, 30).getTime(); // Wednesday, just after midnight

  it('puts yesterday 23:50 and today 00:10 into "Gestern" and "Heute"', () => {
    expect(dayLabel(at(2026, 12, 16, 0, 10), now)).toBe('Heute');
    expect(dayLabel(at(2026, 12, 15, 23, 50), now)).toBe('Gestern');
    expect(dayLabel(at(2026, 12, 14, 18, 39), now)).toBe('Montag, 14.12.');
    expect(dayLabel(null, now)).toBe('Unbekannt');
    expect(dayLabel('kein Datum', now)).toBe('Unbekannt');
  });

  it('groups consecutive games by label and counts them in the header', () => {
    const groups = groupByDay(
      [
        match(at(2026, 12, 16, 0, 10)),
        match(at(2026, 12, 15, 23, 50)),
        match(at(2026, 12, 15, 20, 0)),
        match(null),
        match(at(2026, 12, 14, 18, 39)),
        match(null),
      ],
      now,
    );
    expect(groups.map((g) => g.header)).toEqual(['Heute · 1 Game', 'Gestern · 2 Games', 'Unbekannt · 1 Game', 'Montag, 14.12. · 1 Game', 'Unbekannt · 1 Game']);
    expect(groupByDay([], now)).toEqual([]);
  });
});

describe('match figures', () => {
  it('sums the team KDA and finds the best player, the first one on a tie', () => {
    const players = [p('a', 5, 2, 5), p('b', 10, 2, 0), p('c', 1, 0, 0)];
    expect(teamKda(players)).toBe('16 / 4 / 5');
    expect(bestParticipant(players)?.discord_id).toBe('a');
    expect(bestParticipant([p('a', 0, 0, 3), p('b', 6, 2, 0)])?.discord_id).toBe('a');
    expect(bestParticipant([p('a', 1, 5, 1), p('b', 2, 0, 0)])?.discord_id).toBe('b');
    expect(bestParticipant([])).toBeNull();
    expect(teamKda([])).toBe('0 / 0 / 0');
  });

  it('names players who left "Ehemalig" with the default avatar', () => {
    const members = [{ discord_id: 'a', discord_username: 'Talmo', discord_avatar: null, is_owner: true, riot_linked: true }];
    expect(playerLook('a', members).name).toBe('Talmo');
    expect(playerLook('gone', members)).toEqual({ name: 'Ehemalig', avatar: DEFAULT_AVATAR });
  });

  it.each([
    [1505, '25:05'],
    [59, '0:59'],
    [null, '—'],
  ])('a length of %s seconds reads %s', (s, text) => expect(durationText(s)).toBe(text));

  it('writes the time with "Uhr" and "—" without one', () => {
    expect(clockText(at(2026, 12, 14, 8, 5))).toBe('08:05 Uhr');
    expect(clockText(null)).toBe('—');
  });
});

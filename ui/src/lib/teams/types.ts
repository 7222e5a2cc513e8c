// The Team Ranked records as the pages read them, and the checks that turn the server's JSON into
// them. Anything missing or of the wrong kind becomes the empty value of its field, so a sparse
// or damaged record renders its empty states instead of breaking the page.

import { filledText, idText, int, isObject, mapRecords, type JsonObject } from '$lib/core/json';

export type TeamRank = { tier: string; division: string; lp: number; label: string };

export type TeamSummary = {
  id: string;
  position: number;
  tag: string;
  name: string;
  rank: TeamRank;
  wins: number;
  losses: number;
  streak: number;
  complete: boolean;
  member_count: number;
  motto: string;
  logo_id: number | null;
  logo_variant: number;
};

export type TeamMember = {
  discord_id: string;
  discord_username: string;
  discord_avatar: string | null;
  is_owner: boolean;
  riot_linked: boolean;
};

export type MatchParticipant = { discord_id: string; champion: string; kills: number; deaths: number; assists: number };

export type TeamMatch = {
  match_id: string;
  win: boolean;
  lp_delta: number;
  played_at: string | null;
  duration: number | null;
  participants: MatchParticipant[];
};

export type TeamTrophy = { tier: string; split_label: string; games: number };

export type PendingInvite = { id: string; discord_id: string; discord_username: string };

export type TeamDetail = TeamSummary & {
  members: TeamMember[];
  matches: TeamMatch[];
  trophies: TeamTrophy[];
  pending_invites: PendingInvite[];
  is_owner: boolean;
  locked: boolean;
};

export type TeamInvite = {
  id: string;
  team: { tag: string; name: string; rank: TeamRank; member_count: number };
  invited_by: string;
};

export type TeamRef = { tag: string; name: string };
export type ValueRecord = { value: number; team: TeamRef; date: string | null };

export type TeamRecords = {
  longest_streak: ValueRecord | null;
  fastest_win: ValueRecord | null;
  most_kills: ValueRecord | null;
  peak_lp: { label: string; team: TeamRef } | null;
  weekly: (TeamRef & { lp_delta: number })[];
  new_teams: (TeamRef & { member_count: number; created_at: string | null })[];
};

type Raw = JsonObject;

export function toRank(v: unknown): TeamRank {
  const raw = isObject(v) ? v : {};
  return { tier: idText(raw.tier, ''), division: idText(raw.division, ''), lp: int(raw.lp, 0), label: idText(raw.label, '') };
}

export function toSummary(raw: unknown): TeamSummary | null {
  if (!isObject(raw)) return null;
  const id = idText(raw.id, '');
  if (!id) return null;
  const logo = typeof raw.logo_id === 'number' && Number.isInteger(raw.logo_id) ? raw.logo_id : null;
  const variant = int(raw.logo_variant, 0);
  return {
    id,
    position: int(raw.position, 0),
    tag: idText(raw.tag, ''),
    name: idText(raw.name, ''),
    rank: toRank(raw.rank),
    wins: Math.max(0, int(raw.wins, 0)),
    losses: Math.max(0, int(raw.losses, 0)),
    streak: int(raw.streak, 0),
    complete: raw.complete === true,
    member_count: Math.max(0, int(raw.member_count, 0)),
    motto: idText(raw.motto, ''),
    logo_id: logo,
    logo_variant: variant >= 1 && variant <= 5 ? variant : 1,
  };
}

export function toLadder(body: unknown): TeamSummary[] | null {
  if (!Array.isArray(body)) return null;
  return body.map(toSummary).filter((t): t is TeamSummary => t !== null);
}

function toParticipant(raw: Raw): MatchParticipant {
  return {
    discord_id: idText(raw.discord_id, ''),
    champion: idText(raw.champion, ''),
    kills: Math.max(0, int(raw.kills, 0)),
    deaths: Math.max(0, int(raw.deaths, 0)),
    assists: Math.max(0, int(raw.assists, 0)),
  };
}

function toMatch(raw: Raw): TeamMatch {
  const duration = typeof raw.duration === 'number' && Number.isFinite(raw.duration) && raw.duration >= 0 ? Math.round(raw.duration) : null;
  return {
    match_id: idText(raw.match_id, ''),
    win: raw.win === true,
    lp_delta: int(raw.lp_delta, 0),
    played_at: filledText(raw.played_at, null),
    duration,
    participants: mapRecords(raw.participants, toParticipant, []),
  };
}

export function toDetail(body: unknown): TeamDetail | null {
  const summary = toSummary(body);
  if (!summary || !isObject(body)) return null;
  return {
    ...summary,
    members: mapRecords(
      body.members,
      (m) => {
        const discord_id = idText(m.discord_id, '');
        if (!discord_id) return null;
        return {
          discord_id,
          discord_username: idText(m.discord_username, '') || discord_id,
          discord_avatar: filledText(m.discord_avatar, null),
          is_owner: m.is_owner === true,
          riot_linked: m.riot_linked === true,
        };
      },
      [],
    ),
    matches: mapRecords(body.matches, toMatch, []),
    trophies: mapRecords(body.trophies, (t) => ({ tier: idText(t.tier, ''), split_label: idText(t.split_label, ''), games: int(t.games, 0) }), []),
    pending_invites: mapRecords(
      body.pending_invites,
      (i) => {
        const discord_id = idText(i.discord_id, '');
        return discord_id ? { id: idText(i.id, ''), discord_id, discord_username: idText(i.discord_username, '') || discord_id } : null;
      },
      [],
    ),
    is_owner: body.is_owner === true,
    locked: body.locked === true,
  };
}

export type OwnTeam = { team: TeamSummary | null; invites: TeamInvite[] };

export function toOwnTeam(body: unknown): OwnTeam | null {
  if (!isObject(body)) return null;
  return {
    team: toSummary(body.team),
    invites: mapRecords(
      body.invites,
      (i) => {
        const id = idText(i.id, '');
        if (!id) return null;
        const team = isObject(i.team) ? i.team : {};
        return {
          id,
          team: { tag: idText(team.tag, ''), name: idText(team.name, ''), rank: toRank(team.rank), member_count: Math.max(0, int(team.member_count, 0)) },
          invited_by: idText(i.invited_by, ''),
        };
      },
      [],
    ),
  };
}

const toRef = (v: unknown): TeamRef => (isObject(v) ? { tag: idText(v.tag, ''), name: idText(v.name, '') } : { tag: '', name: '' });

function toValueRecord(v: unknown): ValueRecord | null {
  if (!isObject(v)) return null;
  return { value: int(v.value, 0), team: toRef(v.team), date: filledText(v.date, null) };
}

export function toRecords(body: unknown): TeamRecords | null {
  if (!isObject(body)) return null;
  const peak = isObject(body.peak_lp) ? { label: idText(body.peak_lp.label, ''), team: toRef(body.peak_lp.team) } : null;
  return {
    longest_streak: toValueRecord(body.longest_streak),
    fastest_win: toValueRecord(body.fastest_win),
    most_kills: toValueRecord(body.most_kills),
    peak_lp: peak,
    weekly: mapRecords(body.weekly, (w) => ({ ...toRef(w), lp_delta: int(w.lp_delta, 0) }), []),
    new_teams: mapRecords(
      body.new_teams,
      (n) => ({ ...toRef(n), member_count: Math.max(0, int(n.member_count, 0)), created_at: filledText(n.created_at, null) }),
      [],
    ),
  };
}

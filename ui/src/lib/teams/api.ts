// The Team Ranked endpoints. Loads answer null on any failure; actions either report the server's
// German error (founding, inviting, customising) or only whether an answer came at all, because
// the page reloads the server's state after those whatever the status.

import { apiAction, apiFetch, apiLoad, type ActionResult } from '$lib/core/api';
import type { CustomizeBody } from './roster';
import { toDetail, toLadder, toOwnTeam, toRecords, type OwnTeam, type TeamDetail, type TeamRecords, type TeamSummary } from './types';

const CONNECTION_FAILED = 'Verbindung fehlgeschlagen';
const texts = { noAnswer: CONNECTION_FAILED, notJson: CONNECTION_FAILED };
const seg = encodeURIComponent;

export type TeamsData = { ladder: TeamSummary[] } & OwnTeam;

/** The ladder and the own team together; null when either fails. */
export async function loadTeamsData(): Promise<TeamsData | null> {
  const [ladderBody, ownBody] = await Promise.all([apiLoad<unknown>('/teams'), apiLoad<unknown>('/teams/me')]);
  const ladder = toLadder(ladderBody);
  const own = toOwnTeam(ownBody);
  return ladder && own ? { ladder, ...own } : null;
}

export async function loadTeamDetail(id: string): Promise<TeamDetail | null> {
  return toDetail(await apiLoad<unknown>(`/teams/${seg(id)}`));
}

export async function loadRecords(): Promise<TeamRecords | null> {
  return toRecords(await apiLoad<unknown>('/teams/records'));
}

export function foundTeam(name: string, tag: string): Promise<ActionResult> {
  return apiAction('/teams', { body: { name, tag } }, 'Fehler beim Gründen', texts);
}

export function invitePlayer(teamId: string, discordId: string): Promise<ActionResult> {
  return apiAction(`/teams/${seg(teamId)}/invite`, { body: { discord_id: discordId } }, 'Einladung fehlgeschlagen', texts);
}

export function customizeTeam(teamId: string, body: CustomizeBody): Promise<ActionResult> {
  return apiAction(`/teams/${seg(teamId)}/customize`, { body }, 'Speichern fehlgeschlagen', texts);
}

/** True when the server answered (any status); false when the request could not be made. */
async function answered(path: string, method: string, body?: unknown): Promise<boolean> {
  try {
    await apiFetch(path, { method, body });
    return true;
  } catch {
    return false;
  }
}

export const answerInvite = (inviteId: string, accept: boolean) => answered(`/teams/invites/${seg(inviteId)}/${accept ? 'accept' : 'decline'}`, 'POST');
export const withdrawInvite = (teamId: string, discordId: string) => answered(`/teams/${seg(teamId)}/invite/${seg(discordId)}`, 'DELETE');
export const removeMember = (teamId: string, discordId: string) => answered(`/teams/${seg(teamId)}/kick`, 'POST', { discord_id: discordId });
export const leaveTeam = (teamId: string) => answered(`/teams/${seg(teamId)}/leave`, 'POST');
export const disbandTeam = (teamId: string) => answered(`/teams/${seg(teamId)}`, 'DELETE');

// Roster rules of the own team: founding, the limits, who may invite, remove or leave, and the
// texts of the confirmations. The server decides; these only decide what the page offers.

import type { TeamDetail, TeamInvite, TeamMember, TeamSummary } from './types';

export const NAME_MAX = 24;
export const TAG_MAX = 4;
export const MOTTO_MAX = 80;
export const ROSTER_MAX = 8;
export const ROSTER_COUNTED = 5;
/** Searches for players to invite start this long after the last keystroke. */
export const INVITE_SEARCH_DELAY_MS = 300;

export function canFound(name: string, tag: string, busy: boolean): boolean {
  return !busy && name.trim().length >= 3 && tag.trim().length >= 2;
}

/** The query of the invitation search, or null when it is too short to send. */
export function inviteQuery(text: string): string | null {
  const q = text.trim();
  return q.length >= 2 ? q : null;
}

/** "Roster · 3/8", the note for a team that does not count yet, and whether the lock shows. */
export function rosterHeading(team: Pick<TeamSummary, 'member_count' | 'complete'>, locked: boolean) {
  const missing = ROSTER_COUNTED - team.member_count;
  return {
    count: `Roster · ${team.member_count}/${ROSTER_MAX}`,
    missing: !team.complete && missing > 0 ? `· noch ${missing} bis das Team wertet` : null,
    locked,
  };
}

/** The captain may invite while the roster is open and members plus open invitations leave room. */
export function canInvite(detail: Pick<TeamDetail, 'locked' | 'pending_invites'>, memberCount: number): boolean {
  return !detail.locked && memberCount + detail.pending_invites.length < ROSTER_MAX;
}

/** One "Slot frei" card for each member missing to five, none on a locked roster. */
export function freeSlots(detail: Pick<TeamDetail, 'locked' | 'members'>): number {
  return detail.locked ? 0 : Math.max(0, ROSTER_COUNTED - detail.members.length);
}

/** Only the captain's view of another member of an open roster has the remove button. */
export function canRemove(detail: Pick<TeamDetail, 'is_owner' | 'locked'>, member: TeamMember): boolean {
  return detail.is_owner && !detail.locked && !member.is_owner;
}

export function canLeave(detail: Pick<TeamDetail, 'is_owner' | 'locked'>): boolean {
  return !detail.is_owner && !detail.locked;
}

export const removeQuestion = (member: Pick<TeamMember, 'discord_username'>) => `${member.discord_username} wirklich aus dem Team entfernen?`;
export const LEAVE_QUESTION = 'Team wirklich verlassen?';
export const disbandQuestion = (team: Pick<TeamSummary, 'tag' | 'name'>) =>
  `Team [${team.tag}] ${team.name} wirklich auflösen? Rang und Match-History gehen verloren.`;

export function inviteLine(invite: TeamInvite): string {
  return `${invite.team.rank.label} · ${invite.team.member_count}/${ROSTER_MAX} Mitglieder · eingeladen von ${invite.invited_by}`;
}

export type CustomizeBody = { logo_id?: number | null; logo_variant?: number; motto?: string };

export const removeLogoBody = (): CustomizeBody => ({ logo_id: null });
export const setLogoBody = (logoId: number, variant: number): CustomizeBody => ({ logo_id: logoId, logo_variant: variant });
export const mottoBody = (motto: string): CustomizeBody => ({ motto });

export const mottoPlaceholder = (motto: string) => motto || 'Team-Motto (max. 80 Zeichen)...';

/**
 * Whether "Speichern" has a motto to send: not the motto the team already has, and not an empty
 * field nobody typed in (its placeholder shows the stored motto, so sending it would erase that).
 */
export function mottoToSend(text: string, edited: boolean, stored: string): boolean {
  if (text === stored) return false;
  return text !== '' || edited;
}

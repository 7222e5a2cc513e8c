import { describe, expect, it } from 'vitest';
import { canFound, canInvite, canLeave, canRemove, disbandQuestion, freeSlots, inviteLine, inviteQuery, rosterHeading } from './roster';
import type { TeamMember } from './types';

const member = (id: string, is_owner = false): TeamMember => ({ discord_id: id, discord_username: id, discord_avatar: null, is_owner, riot_linked: true });
const members = (n: number) => Array.from({ length: n }, (_, i) => member(`m${i}`, i === 0));
const invites = (n: number) => Array.from({ length: n }, (_, i) => ({ id: String(i), discord_id: `i${i}`, discord_username: `i${i}` }));

describe('founding and search', () => {
  it.each([
    ['ab', 'KRV', false],
    ['abc', 'a', false],
    ['   ', 'KRV', false],
    [' ab ', 'KRV', false],
    ['abc', ' K ', false],
    ['abc', 'KR', true],
  ])('name %j with tag %j can be founded: %s', (name, tag, ok) => {
    expect(canFound(name, tag, false)).toBe(ok);
  });

  it('is never enabled while busy', () => expect(canFound('Korvane Legends', 'KRV', true)).toBe(false));

  it('searches from two characters on', () => {
    expect(inviteQuery('a')).toBeNull();
    expect(inviteQuery('  a ')).toBeNull();
    expect(inviteQuery(' ta ')).toBe('ta');
  });
});

describe('roster', () => {
  it('a team of 3 shows two free slots and "noch 2 bis das Team wertet"', () => {
    expect(rosterHeading({ member_count: 3, complete: false }, false)).toEqual({
      count: 'Roster · 3/8',
      missing: '· noch 2 bis das Team wertet',
      locked: false,
    });
    expect(freeSlots({ locked: false, members: members(3) })).toBe(2);
    expect(rosterHeading({ member_count: 6, complete: true }, true).missing).toBeNull();
    expect(freeSlots({ locked: false, members: members(6) })).toBe(0);
  });

  it('6 members with 2 open invitations leave no room to invite; withdrawing one brings it back', () => {
    expect(canInvite({ locked: false, pending_invites: invites(2) }, 6)).toBe(false);
    expect(canInvite({ locked: false, pending_invites: invites(1) }, 6)).toBe(true);
  });

  it('a locked roster offers no invitation, removal, leaving or free slots', () => {
    const locked = { locked: true, is_owner: true, members: members(3), pending_invites: [] };
    expect(canInvite(locked, 3)).toBe(false);
    expect(freeSlots(locked)).toBe(0);
    expect(canRemove(locked, member('x'))).toBe(false);
    expect(canLeave({ locked: true, is_owner: false })).toBe(false);
  });

  it('only the captain removes, never the captain, and only members leave', () => {
    const open = { locked: false, is_owner: true };
    expect(canRemove(open, member('x'))).toBe(true);
    expect(canRemove(open, member('cap', true))).toBe(false);
    expect(canRemove({ locked: false, is_owner: false }, member('x'))).toBe(false);
    expect(canLeave(open)).toBe(false);
    expect(canLeave({ locked: false, is_owner: false })).toBe(true);
  });

  it('writes the confirmation and the invitation line', () => {
    expect(disbandQuestion({ tag: 'FRST', name: 'Frostbiss' })).toBe('Team [FRST] Frostbiss wirklich auflösen? Rang und Match-History gehen verloren.');
    expect(
      inviteLine({
        id: '1',
        invited_by: 'Talmo',
        team: { tag: 'YRD', name: 'Bandle', member_count: 4, rank: { tier: 'Eisen', division: 'IV', lp: 0, label: 'Eisen IV — 0 LP' } },
      }),
    ).toBe('Eisen IV — 0 LP · 4/8 Mitglieder · eingeladen von Talmo');
  });
});

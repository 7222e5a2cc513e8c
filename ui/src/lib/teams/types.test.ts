import { describe, expect, it } from 'vitest';
import { toDetail, toLadder, toOwnTeam, toSummary } from './types';

describe('records from the server', () => {
  it('fills a sparse team with empty values and variant 1', () => {
    expect(toSummary({ id: 7, tag: 'ZAP', name: 'Zaun' })).toEqual({
      id: '7',
      position: 0,
      tag: 'ZAP',
      name: 'Zaun',
      rank: { tier: '', division: '', lp: 0, label: '' },
      wins: 0,
      losses: 0,
      streak: 0,
      complete: false,
      member_count: 0,
      motto: '',
      logo_id: null,
      logo_variant: 1,
    });
  });

  it.each([null, 'x', [], {}, { id: '' }, { id: null }])('drops a team without identity: %j', (raw) => expect(toSummary(raw)).toBeNull());

  it('keeps only usable ladder entries, and refuses a ladder that is no list', () => {
    expect(toLadder([{ id: '1' }, null, 'x', { tag: 'NO' }])?.map((t) => t.id)).toEqual(['1']);
    expect(toLadder({ teams: [] })).toBeNull();
  });

  it('counts missing figures of a game as 0 and a missing date or length as absent', () => {
    const detail = toDetail({
      id: '1',
      members: [{ discord_id: 'a' }, { discord_username: 'no id' }],
      matches: [{ match_id: 'm', win: 1, participants: [{ discord_id: 'a', kills: '3' }], duration: 'long' }],
      trophies: 'none',
    })!;
    expect(detail.members).toEqual([{ discord_id: 'a', discord_username: 'a', discord_avatar: null, is_owner: false, riot_linked: false }]);
    expect(detail.matches[0]).toEqual({
      match_id: 'm',
      win: false,
      lp_delta: 0,
      played_at: null,
      duration: null,
      participants: [{ discord_id: 'a', champion: '', kills: 0, deaths: 0, assists: 0 }],
    });
    expect(detail.trophies).toEqual([]);
    expect(detail.pending_invites).toEqual([]);
    expect(detail.locked).toBe(false);
  });

  it('reads the own team and the invitations', () => {
    expect(toOwnTeam({ team: null })).toEqual({ team: null, invites: [] });
    expect(toOwnTeam({ team: null, invites: [{ id: 3, invited_by: 'Ari', team: { tag: 'YRD' } }] })?.invites[0]).toMatchObject({
      id: '3',
      invited_by: 'Ari',
      team: { tag: 'YRD', member_count: 0 },
    });
    expect(toOwnTeam('nope')).toBeNull();
  });
});

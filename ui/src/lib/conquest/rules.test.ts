import { describe, expect, it } from 'vitest';
import {
  attackCost,
  costBadge,
  attackKind,
  attackShare,
  attackerLeads,
  battleEnd,
  canPropose,
  formatCountdown,
  formatDateTime,
  formatDaysLeft,
  formatPoints,
  formatSp,
  holdRatio,
  ownerAndChallenger,
  perkLabel,
  pointsNeeded,
  raceClaim,
  roleIn,
} from './rules';
import type { ConquestMap, InvasionRecord, TerritoryState } from './types';

const NOW = Date.parse('2026-12-16T12:00:00Z');
const later = (ms: number) => new Date(NOW + ms).toISOString();

function world(overrides: Partial<ConquestMap> = {}): ConquestMap {
  return {
    control: {
      demacia: { slug: 'demacia', name: 'Demacia', emoji: '🛡', color: '#60a5fa' },
      noxus: { slug: 'noxus', name: 'Noxus', emoji: '⚔', color: '#ef4444' },
      ionia: { slug: 'ionia', name: 'Ionia', emoji: '🌸', color: '#f472b6' },
      targon: { slug: 'noxus', name: 'Noxus' },
    },
    territories: [
      { slug: 'freljord', home_faction_slug: 'freljord', is_home: true },
      { slug: 'demacia', home_faction_slug: 'demacia', is_home: true },
      { slug: 'noxus', home_faction_slug: 'noxus', is_home: true },
      { slug: 'ionia', home_faction_slug: 'ionia', is_home: true },
      { slug: 'targon', home_faction_slug: null },
      { slug: 'ixtal', home_faction_slug: null },
      { slug: 'shurima', home_faction_slug: 'shurima', is_home: true },
    ],
    standings: [
      { slug: 'demacia', territory_count: 2 },
      { slug: 'noxus', territory_count: 1 },
    ],
    factions: [{ slug: 'freljord' }, { slug: 'noxus' }, { slug: 'shurima' }, { slug: 'demacia', locked: false }],
    invasions: [],
    ...overrides,
  };
}

describe('attack kind and cost', () => {
  it.each([
    ['no selection', null, 'freljord', null],
    ['no faction', 'targon', null, null],
    ['unknown territory', 'atlantis', 'freljord', null],
    ['own capital', 'freljord', 'freljord', null],
    ['territory the faction controls', 'targon', 'noxus', null],
    ['controlled territory without home faction', 'targon', 'freljord', 'conquest'],
    ['neutral territory', 'ixtal', 'freljord', 'neutral'],
    ['capital whose faction still holds two territories', 'demacia', 'freljord', 'hq_blocked'],
    ['capital whose faction holds one territory', 'noxus', 'freljord', 'hq'],
    ['capital whose faction is missing from the standings', 'ionia', 'freljord', 'hq_blocked'],
  ] as const)('%s', (_name, selected, faction, expected) => {
    expect(attackKind(world(), selected, faction)).toBe(expected);
  });

  it('gives no kind without a map', () => {
    expect(attackKind(null, 'targon', 'freljord')).toBeNull();
  });

  it.each([
    ['conquest', 500],
    ['hq', 150],
    ['neutral', 0],
    ['hq_blocked', 0],
    [null, 0],
  ] as const)('%s costs %i SP', (kind, cost) => {
    expect(attackCost(kind)).toBe(cost);
  });

  it('names the cost on the badge', () => {
    expect(costBadge('conquest')).toBe('⚔ Eroberungskrieg — 500 SP aus Kasse');
    expect(costBadge('hq')).toBe('👑 Hauptstadtangriff — 150 SP aus Kasse');
    expect(costBadge('hq_blocked')).toBe('🔒 Hauptstadt noch geschützt');
    expect(costBadge('neutral')).toBe('');
  });
});

describe('race claim and proposing', () => {
  const finished = (winner: string, expires: string | null): TerritoryState => ({
    slug: 'targon',
    race: { status: 'finished', winner_faction_slug: winner, claim_expires_at: expires },
  });

  it.each([
    ['won and running', finished('freljord', later(60_000)), true],
    ['won by another faction', finished('noxus', later(60_000)), false],
    ['expired', finished('freljord', later(-1)), false],
    ['expiring exactly now', finished('freljord', later(0)), false],
    ['without expiry', finished('freljord', null), false],
    ['with an expiry that does not parse', finished('freljord', 'bald'), false],
    ['race still active', { slug: 'targon', race: { status: 'active', winner_faction_slug: 'freljord', claim_expires_at: later(60_000) } }, false],
  ] as const)('a claim %s', (_name, t, present) => {
    expect(raceClaim(t as TerritoryState, 'freljord', NOW) !== null).toBe(present);
  });

  it('an expired claim is ignored once the clock has stepped past it', () => {
    const t = finished('freljord', later(10_000));
    expect(raceClaim(t, 'freljord', NOW)).not.toBeNull();
    expect(raceClaim(t, 'freljord', NOW + 30_000)).toBeNull();
  });

  const claimed = (slug: string): ConquestMap => {
    const w = world();
    w.territories = w.territories!.map((t) =>
      t.slug === slug ? { ...t, race: { status: 'finished', winner_faction_slug: 'freljord', claim_expires_at: later(3_600_000) } } : t,
    );
    return w;
  };

  it.each([
    ['a controlled territory with a claim', claimed('targon'), 'targon', false, true],
    ['a capital that can fall, with a claim', claimed('noxus'), 'noxus', false, true],
    ['while a proposal runs', claimed('targon'), 'targon', true, false],
    ['a neutral territory (races conquer it)', claimed('ixtal'), 'ixtal', false, false],
    ['a protected capital', claimed('demacia'), 'demacia', false, false],
    ['a locked faction', claimed('shurima'), 'shurima', false, false],
    ['without a claim', world(), 'targon', false, false],
  ] as const)('proposing on %s', (_name, map, selected, hasProposal, expected) => {
    expect(canPropose({ map, selected, faction: 'freljord', hasProposal, now: NOW })).toBe(expected);
  });

  it('a territory already under attack cannot be proposed', () => {
    const map = claimed('targon');
    map.invasions = [{ id: 1, territory_slug: 'targon', status: 'pending' }];
    expect(canPropose({ map, selected: 'targon', faction: 'freljord', hasProposal: false, now: NOW })).toBe(false);
  });
});

describe('war', () => {
  const war = (attack: number | undefined, defence: number | undefined, type = 'conquest'): InvasionRecord => ({
    id: 1,
    territory_slug: 'targon',
    status: 'active',
    invasion_type: type,
    attack_pts: attack,
    defense_pts: defence,
  });

  it.each([
    ['defence 80 against 100 (tie after the bonus)', war(100, 80), false],
    ['defence 80 against 101', war(101, 80), true],
    ['no attack points, no defence', war(0, 0), false],
    ['no attack points at all', war(undefined, undefined), false],
    ['capital: 70 against 100', war(100, 70, 'hq'), false],
    ['capital: 70 against 101', war(101, 70, 'hq'), true],
    ['attacker alone', war(1, undefined), true],
  ])('%s: attacker leads = %s', (_name, inv, leads) => {
    expect(attackerLeads(inv)).toBe(leads);
  });

  it.each([
    [80, 'conquest', 100.5],
    [70, 'hq', 100.5],
    [0, 'conquest', 0.5],
    [40, 'conquest', 50.5],
    [12.3, 'conquest', 15.5],
  ])('defence %s on %s needs %s', (defence, type, needed) => {
    expect(pointsNeeded(defence, holdRatio({ invasion_type: type }))).toBe(needed);
  });

  it.each([
    [war(0, 0), 50, 50],
    [war(75, 25), 75, 25],
    [war(1, 2), 33, 67],
    [war(undefined, 10), 0, 100],
  ])('attack share %#', (inv, attacker, defender) => {
    expect(attackShare(inv)).toEqual({ attacker, defender });
  });

  it.each([
    ['end date wins', { battle_end_date: '2026-12-20T00:00:00Z', battle_start_date: '2026-12-10T00:00:00Z' }, Date.parse('2026-12-20T00:00:00Z')],
    ['start + 3.5 days', { battle_start_date: '2026-12-10T00:00:00Z' }, Date.parse('2026-12-13T12:00:00Z')],
    [
      'an end that does not parse falls back to the start',
      { battle_end_date: 'nie', battle_start_date: '2026-12-10T00:00:00Z' },
      Date.parse('2026-12-13T12:00:00Z'),
    ],
    ['neither date', {}, null],
  ])('battle end: %s', (_name, dates, expected) => {
    expect(battleEnd({ id: 1, territory_slug: 'x', status: 'active', ...dates })).toBe(expected);
  });

  it('the role comes from the record, else from the territory, and needs a faction', () => {
    const inv: InvasionRecord = { id: 1, territory_slug: 'targon', status: 'active', attacker_slug: 'noxus' };
    const t: TerritoryState = { slug: 'targon', invasion: { attacker: { slug: 'noxus' }, defender: { slug: 'freljord' } } };
    expect(roleIn(inv, t, 'noxus')).toBe('attacker');
    expect(roleIn(inv, t, 'freljord')).toBe('defender');
    expect(roleIn(inv, null, 'freljord')).toBeNull();
    expect(roleIn(inv, t, 'ionia')).toBeNull();
    expect(roleIn(inv, t, null)).toBeNull();
  });

  it('owner is the controller (else the home faction), challenger the first other share', () => {
    const influence = [
      { faction_slug: 'noxus', name: 'Noxus', pct: 45 },
      { faction_slug: 'demacia', name: 'Demacia', pct: 55 },
    ];
    expect(ownerAndChallenger({ slug: 'x', controlling_faction: { slug: 'demacia' }, influence })).toEqual({
      owner: influence[1],
      challenger: influence[0],
    });
    expect(ownerAndChallenger({ slug: 'x', home_faction_slug: 'noxus', influence }).owner).toBe(influence[0]);
    expect(ownerAndChallenger({ slug: 'x', influence: null })).toEqual({ owner: null, challenger: null });
  });
});

describe('formatters', () => {
  it.each([
    [0, 'jeden Moment'],
    [-5_000, 'jeden Moment'],
    [59_999, 'in 0min'],
    [60_000, 'in 1min'],
    [59 * 60_000, 'in 59min'],
    [60 * 60_000, 'in 1h 0min'],
    [(23 * 60 + 59) * 60_000, 'in 23h 59min'],
    [24 * 3_600_000, 'in 1 Tag 0h'],
    [(24 + 5) * 3_600_000, 'in 1 Tag 5h'],
    [(48 + 3) * 3_600_000 + 59_000, 'in 2 Tagen 3h'],
  ])('countdown %i ms → %s', (left, text) => {
    expect(formatCountdown(later(left), NOW)).toBe(text);
  });

  it('a countdown to a date that does not parse is absent', () => {
    expect(formatCountdown('morgen', NOW)).toBeNull();
    expect(formatCountdown(undefined, NOW)).toBeNull();
  });

  it.each([
    [1, '1T'],
    [86_400_000, '1T'],
    [86_400_001, '2T'],
    [0, 'abgelaufen'],
    [-86_400_000, 'abgelaufen'],
  ])('days left %i ms → %s', (left, text) => {
    expect(formatDaysLeft(later(left), NOW)).toBe(text);
  });

  it('date and time read as a German weekday line with "Uhr"', () => {
    const text = formatDateTime('2026-12-16T14:30:00');
    expect(text).toBe('Mi. 16.12., 14:30 Uhr');
    expect(formatDateTime('kein Datum')).toBeNull();
  });

  it.each([
    [0, '0 SP'],
    [1500, '1.500 SP'],
    [1234567, '1.234.567 SP'],
    [undefined, '0 SP'],
  ])('SP %s → %s', (value, text) => {
    expect(formatSp(value)).toBe(text);
  });

  it.each([
    [12.5, '12,5'],
    [100.5, '100,5'],
    [1000, '1.000'],
    [null, '0'],
  ])('points %s → %s', (value, text) => {
    expect(formatPoints(value)).toBe(text);
  });

  it('perk keys carry their labels; unknown keys show as themselves', () => {
    expect(perkLabel('kriegskasse')).toBe('💰 Kriegskasse — ×2 SP, 72h');
    expect(perkLabel('trophae')).toBe('🏺 Trophäe — Fraktions-Symbol');
    expect(perkLabel('unbekannt')).toBe('unbekannt');
  });
});

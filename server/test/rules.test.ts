import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { attackerLeads, influenceShares } from '../src/conquest/rules.ts';
import { isFull } from '../src/factions/rules.ts';
import { applyGame, rankFromLp } from '../src/teams/rules.ts';
import { normalisedName } from '../src/lib/text.ts';
import { validateDisplayName } from '../src/users/rules.ts';

describe('balance rule', () => {
  const f = (slug: string, member_count: number, locked = false) => ({ slug, member_count, locked });
  it('closes factions more than 2 above the smallest open one', () => {
    const all = [f('a', 10), f('b', 12), f('c', 13), f('l', 0, true)];
    assert.equal(isFull(all[1], all), false, 'exactly min + 2 is open');
    assert.equal(isFull(all[2], all), true);
    assert.equal(isFull(all[3], all), false, 'locked factions are never full and do not count');
    const locked = [f('x', 5, true), f('y', 50, true)];
    assert.equal(isFull(locked[1], locked), false, 'all locked: nothing is full');
  });
});

describe('team ladder', () => {
  it('maps total LP to tiers and divisions', () => {
    const cases: [number, string, string, number][] = [
      [0, 'Eisen', 'IV', 0],
      [135, 'Eisen', 'III', 35],
      [400, 'Bronze', 'IV', 0],
      [1250, 'Gold', 'IV', 50],
      [1399, 'Gold', 'III', 99],
      [2799, 'Diamant', 'I', 99],
      [2800, 'Meister', '', 0],
      [3050, 'Meister', '', 250],
      [3100, 'Großmeister', '', 300],
      [3500, 'Herausforderer', '', 700],
    ];
    for (const [lp, tier, division, rest] of cases) {
      const r = rankFromLp(lp);
      assert.deepEqual([r.tier, r.division, r.lp], [tier, division, rest], `LP ${lp}`);
    }
    assert.equal(rankFromLp(1250).label, 'Gold IV — 50 LP');
  });
  it('+20 for a win, −15 for a loss, never below 0', () => {
    assert.deepEqual(applyGame(100, true), { total: 120, delta: 20 });
    assert.deepEqual(applyGame(100, false), { total: 85, delta: -15 });
    assert.deepEqual(applyGame(5, false), { total: 0, delta: -5 });
  });
});

describe('war hold ratios', () => {
  it('keeps the defender in front at 80 % (capital 70 %)', () => {
    const cases: [string, number, number, boolean][] = [
      ['conquest', 100, 80, false],
      ['conquest', 101, 80, true],
      ['hq', 100, 70, false],
      ['hq', 100, 69, true],
      ['conquest', 0, 0, false],
      ['neutral', 10, 0, true],
    ];
    for (const [type, a, d, leads] of cases) assert.equal(attackerLeads(type, a, d), leads, `${type} ${a}:${d}`);
  });
});

describe('influence shares', () => {
  it('add up to 100 and come largest first', () => {
    const s = influenceShares([
      { faction_slug: 'a', points: 1 },
      { faction_slug: 'b', points: 1 },
      { faction_slug: 'c', points: 1 },
      { faction_slug: 'z', points: 0 },
    ]);
    assert.equal(
      s.reduce((x, y) => x + y.pct, 0),
      100,
    );
    assert.equal(s.length, 3);
    assert.deepEqual(influenceShares([]), []);
  });
});

describe('display names', () => {
  it('take 3 to 16 characters', () => {
    for (const ok of ['Ana', 'Sechzehn Zeichen', 'Über_Mensch-1']) assert.equal(validateDisplayName(ok), null, ok);
    for (const bad of ['ab', 'x'.repeat(17), '<script>', 'a  b']) assert.notEqual(validateDisplayName(bad), null, bad);
  });
});

describe('name twins', () => {
  it('folds case, width, compatibility forms and invisible characters, and nothing more', () => {
    const twins = [
      ['ÄRGER', 'ärger'],
      ['Straße', 'STRASSE'],
      ['ẞ', 'ss'],
      ['Bandle\u200B Brigade', 'bandle brigade'],
      ['ＦＲＳＴ', 'frst'],
      ['ﬁre', 'FIRE'],
      ['ΟΔΟΣ', 'οδοσ'],
      ['A\u0308rger', 'ärger'],
      [' a \u2003 b ', 'A B'],
    ];
    for (const [a, b] of twins) assert.equal(normalisedName(a), normalisedName(b), `${a} ~ ${b}`);
    const distinct = [
      ['ı', 'i'],
      ['Ärger', 'Arger'],
      ['Bandle', 'Bundle'],
    ];
    for (const [a, b] of distinct) assert.notEqual(normalisedName(a), normalisedName(b), `${a} ≠ ${b}`);
  });
});

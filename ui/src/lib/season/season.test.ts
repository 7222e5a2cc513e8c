import { describe, expect, it } from 'vitest';
import { formatShortDate } from '$lib/core/format';
import { rankBadge, rankTier } from '$lib/core/ranks';
import { barPercent, finalScore, rivalryShare, runningSeason, shownRivalry, shownStandings, type SeasonArc } from './season';

const standing = (slug: string, total = 100, extra = {}) => ({ slug, name: slug, color: '#fff', total_points: total, ...extra });

describe('season arc', () => {
  it('hides locked factions and renumbers the rest', () => {
    const shown = shownStandings({ standings: [standing('noxus'), standing('shurima'), standing('ionia'), standing('demacia', 5, { locked: true })] });
    expect(shown.map((s) => s.slug)).toEqual(['noxus', 'ionia']);
    expect([rankBadge(1), rankBadge(2), rankBadge(3), rankBadge(4)]).toEqual(['⬡', '◈', '◇', '#4']);
    expect(rankTier(2)).toBe('silver');
  });

  it.each([
    [300, 100, 75],
    [0, 0, 50],
    [undefined, 40, 0],
    [1, 2, 33],
  ])('rivalry %s vs %s gives side a %i%', (a, b, share) => expect(rivalryShare(a, b)).toBe(share));

  it('shows no rivalry with a locked side or a broken record', () => {
    const rivalry = { a: standing('noxus'), b: standing('bilgewater'), gap: 3 };
    expect(shownRivalry({ rivalry })).toBeNull();
    expect(shownRivalry({ rivalry: { ...rivalry, b: standing('ionia') } })).not.toBeNull();
    expect(shownRivalry({ rivalry: { a: null, b: standing('ionia') } } as unknown as SeasonArc)).toBeNull();
  });

  it('measures bars against the leader and copes with broken records', () => {
    expect(barPercent(50, 200)).toBe(25);
    expect(barPercent(50, 0)).toBe(0);
    expect(shownStandings({ standings: 'x' } as unknown as SeasonArc)).toEqual([]);
    expect(runningSeason({ season: { daysLeft: 3 } } as unknown as SeasonArc)).toBeNull();
    expect(runningSeason({ season: { name: 'S1', daysLeft: 0 } })?.daysLeft).toBe(0);
  });

  it('reads final scores and short dates', () => {
    expect(finalScore({ total_sum: 1234 })).toBe(1234);
    expect(finalScore({ score: 0, total_sum: 9 })).toBe(0);
    expect(formatShortDate('2026-12-14T10:00:00Z')).toBe('14. Dez. 2026');
    expect(formatShortDate('irgendwann')).toBeNull();
  });
});

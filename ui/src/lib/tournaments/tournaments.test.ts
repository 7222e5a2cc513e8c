import { describe, expect, it } from 'vitest';
import { formatWeekdayDate } from '$lib/core/format';
import { results, shownPoints, splitTournaments, statusBarColor, statusLabel, type TournamentRecord } from './tournaments';

const t = (name: string, status?: string, extra: Partial<TournamentRecord> = {}): TournamentRecord => ({ name, status, ...extra });

describe('tournaments', () => {
  it('puts running ones first and keeps the order of the rest', () => {
    const { running, others } = splitTournaments([t('a', 'planned'), t('b', 'active'), t('c'), t('d', 'completed'), t('e', 'active')]);
    expect(running.map((x) => x.name)).toEqual(['b', 'e']);
    expect(others.map((x) => x.name)).toEqual(['a', 'c', 'd']);
  });

  it.each([
    ['completed', 'Abgeschlossen'],
    ['active', 'Läuft jetzt'],
    [undefined, 'Geplant'],
    ['cancelled', 'Geplant'],
  ])('status %s reads %s', (status, label) => expect(statusLabel({ status })).toBe(label));

  it('gives a completed finale the faint completed bar', () => {
    expect(statusBarColor({ status: 'completed', is_finale: true })).toBe(statusBarColor({ status: 'completed' }));
    expect(statusBarColor({ is_finale: true })).toBe('var(--pink)');
  });

  it('hides absent and zero amounts and skips broken results', () => {
    expect([shownPoints(0), shownPoints(undefined), shownPoints('5'), shownPoints(1500)]).toEqual([null, null, null, 1500]);
    expect(results(t('x', 'completed', { results: [null as never, { placement: 1 }] }))).toEqual([{ placement: 1 }]);
    expect(results(t('x', 'completed', { results: 'none' as never }))).toEqual([]);
  });

  it('writes dates with the full weekday and month', () => {
    expect(formatWeekdayDate('2026-12-14T12:00:00Z')).toBe('Montag, 14. Dezember 2026');
    expect(formatWeekdayDate('bald')).toBeNull();
  });
});

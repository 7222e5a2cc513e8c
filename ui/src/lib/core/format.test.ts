import { describe, expect, it } from 'vitest';
import {
  formatAgo,
  formatBadgeCount,
  formatDate,
  formatDayMonth,
  formatDayMonthTime,
  formatElapsed,
  formatLongDate,
  formatTime,
  formatWeekdayDayMonth,
} from './format';

describe('formats', () => {
  it.each([
    [3725, '62:05'],
    [4503, '75:03'],
    [59, '0:59'],
    [0, '0:00'],
    [-5, '0:00'],
  ])('%i seconds of game read %s', (seconds, text) => {
    expect(formatElapsed(0, seconds * 1000)).toBe(text);
  });

  const now = Date.parse('2026-12-16T12:00:00Z');
  it.each([
    [59, 'vor 59m'],
    [60, 'vor 1h'],
    [23 * 60 + 59, 'vor 23h'],
    [47 * 60, 'vor 1d'],
    [0, 'vor 0m'],
    [-30, 'vor 0m'],
  ])('%i minutes ago read %s', (minutes, text) => {
    expect(formatAgo(new Date(now - minutes * 60_000).toISOString(), now)).toBe(text);
  });

  it('gives null for times that do not parse', () => {
    expect(formatAgo('gestern', now)).toBeNull();
    expect(formatAgo(null, now)).toBeNull();
  });

  it.each([
    [0, '0'],
    [99, '99'],
    [100, '99+'],
  ])('badge %i reads %s', (n, text) => expect(formatBadgeCount(n)).toBe(text));

  it('writes times and short dates in the two-digit German form', () => {
    expect(formatTime(new Date(2026, 0, 3, 9, 5))).toBe('09:05');
    expect(formatDayMonth(new Date(2026, 11, 14, 23, 59))).toBe('14.12.');
    expect(formatDayMonth(new Date(2026, 2, 1))).toBe('01.03.');
    expect(formatDate(new Date(2026, 11, 16))).toBe('16.12.2026');
    expect(formatLongDate(new Date(2026, 11, 16).getTime())).toBe('16. Dezember 2026');
    expect(formatTime('kein Datum')).toBe('Invalid Date');
  });

  it('writes day and month with two digits, with the weekday or the time of day', () => {
    const monday = new Date(2026, 11, 14, 8, 5);
    expect(formatDayMonth(monday)).toBe('14.12.');
    expect(formatDayMonth(new Date(2026, 0, 3))).toBe('03.01.');
    expect(formatDayMonthTime(monday)).toBe('14.12., 08:05');
    expect(formatWeekdayDayMonth(monday)).toBe('Montag, 14.12.');
  });
});

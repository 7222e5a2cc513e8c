import { describe, expect, it } from 'vitest';
import { formatAgo, formatBadgeCount, formatElapsed } from './format';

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

  it.each([[0, '0'], [99, '99'], [100, '99+']])('badge %i reads %s', (n, text) => expect(formatBadgeCount(n)).toBe(text));
});

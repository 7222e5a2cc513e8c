import { describe, expect, it, vi } from 'vitest';
import { feedTime, headerGradient, homeBarPercent, loadFullPatchNotes, patchLogLine, sidebarNews, standingPoints, type NewsItem } from './home';

const item = (_id: string, type: string): NewsItem => ({ _id, type, title: `T${_id}` });

describe('home rules', () => {
  it('orders the sidebar preseason, news, announcements and leaves patch notes out', () => {
    const list = [item('1', 'announcement'), item('2', 'news'), item('3', 'patch_notes'), item('4', 'preseason'), item('5', 'news')];
    expect(sidebarNews(list).map((n) => n._id)).toEqual(['4', '2', '5', '1']);
    expect(sidebarNews([item('3', 'patch_notes')])).toEqual([]);
  });

  const now = Date.parse('2026-12-16T12:00:00Z');
  it.each([
    [59, '59m'],
    [90, '1h'],
    [3 * 24 * 60, '72h'],
  ])('a gain %i minutes old reads %s', (minutes, text) => {
    expect(feedTime(new Date(now - minutes * 60_000).toISOString(), now)).toBe(text);
  });

  it('reads points and bars with fallbacks', () => {
    expect([standingPoints({ season_points: 0, total_points: 9 }), standingPoints({ total_points: 9 }), standingPoints({})]).toEqual([0, 9, 0]);
    expect([homeBarPercent(1, 3), homeBarPercent(5, 0)]).toEqual([33, 0]);
    expect([patchLogLine(1), patchLogLine(3)]).toEqual(['1 Version · neueste zuerst', '3 Versionen · neueste zuerst']);
    expect(headerGradient('patch_notes')).toBe('radial-gradient(ellipse at 35% 50%, #3d2c00 0%, #0f0800 70%)');
  });

  it('replaces patch summaries by full items, keeps a summary on a refusal and gives up without an answer', async () => {
    const summaries = [item('a', 'patch_notes'), item('b', 'patch_notes')];
    const full = { ...item('a', 'patch_notes'), content: '## Neu' };
    const answers = vi.fn(async (id: string) => (id === 'a' ? Response.json(full) : new Response('{}', { status: 404 })));
    expect(await loadFullPatchNotes(summaries, answers)).toEqual([full, summaries[1]]);
    const offline = vi.fn(async (id: string) => {
      if (id === 'b') throw new TypeError('offline');
      return Response.json(full);
    });
    expect(await loadFullPatchNotes(summaries, offline)).toBeNull();
  });
});

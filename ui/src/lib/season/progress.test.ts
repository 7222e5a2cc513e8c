// The season's progress as the home page's hero and the season page show it: text and bar agree.
import { render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('$app/navigation', () => ({ goto: vi.fn() }));

const { default: HomePage } = await import('$lib/home/HomePage.svelte');
const { default: SeasonPage } = await import('./SeasonPage.svelte');

function serveArc(progress: number) {
  const arc = { season: { name: 'Saison der Asche', progress, daysLeft: 12 }, standings: [], recentActivity: [] };
  vi.spyOn(globalThis, 'fetch').mockImplementation(async (input) => {
    const path = new URL(String(input instanceof Request ? input.url : input)).pathname.replace(/^\/api/, '');
    const body = path === '/seasons/arc' ? arc : [];
    return new Response(JSON.stringify(body), { headers: { 'content-type': 'application/json' } });
  });
}

afterEach(() => vi.restoreAllMocks());

describe('season progress', () => {
  it.each([
    [42.66, '42,7%'],
    [7, '7%'],
    [0.04, '0%'],
    [99.96, '100%'],
    [140, '100%'],
  ])('%d reads "%s" on both pages', async (progress, text) => {
    for (const page of [HomePage, SeasonPage]) {
      serveArc(progress);
      const { unmount } = render(page);
      const bar = await screen.findByRole('progressbar', { name: 'Season-Fortschritt' });
      expect(bar.parentElement!.textContent).toContain(text);
      expect(bar.getAttribute('aria-valuenow')).toBe(String(Math.min(100, progress)));
      unmount();
      vi.restoreAllMocks();
    }
  });
});

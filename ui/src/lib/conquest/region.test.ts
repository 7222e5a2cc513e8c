import { render } from '@testing-library/svelte';
import { describe, expect, it, vi } from 'vitest';
import { auth } from '$lib/core/auth';
import { battleStartText, colorWithAlpha, readRegionDetail, shapeFor } from './region';

vi.mock('$app/navigation', () => ({ goto: vi.fn() }));
const { default: RegionPage } = await import('./RegionPage.svelte');

describe('region drawing', () => {
  it.each([
    ['#ef4444', 0.55, 'rgba(239,68,68,0.55)'],
    ['#0A0b0C', 1, 'rgba(10,11,12,1)'],
    ['red', 0.55, 'rgba(139,92,246,0.55)'],
    [null, 0.3, 'rgba(139,92,246,0.3)'],
    ['#zz', 0.5, 'rgba(139,92,246,0.5)'],
  ])('%s at %s → %s', (color, alpha, out) => {
    expect(colorWithAlpha(color, alpha)).toBe(out);
  });

  it('only the Ionia sub-territories have shapes', () => {
    expect(shapeFor('ionia-navori')).toMatchObject({ x: 380, y: 390 });
    expect(shapeFor('noxus-basilich')).toBeUndefined();
  });

  it.each([
    [1, 'Kampfbeginn in 1 Tag'],
    [2, 'Kampfbeginn in 2 Tagen'],
    [0, 'Kampfbeginn in 0 Tagen'],
    [undefined, 'Kampfbeginn in ? Tagen'],
  ])('battle start for %s days', (days, text) => {
    expect(battleStartText(days)).toBe(text);
  });

  it('drops records without a slug and refuses bodies without a list', () => {
    expect(readRegionDetail({ territories: [{ slug: 'a' }, null, { name: 'x' }, 3] })).toEqual({ territories: [{ slug: 'a' }] });
    expect(readRegionDetail({ error: 'nope' })).toBeNull();
    expect(readRegionDetail('text')).toBeNull();
  });
});

describe('region page', () => {
  it('leaves no listener on the session behind when it goes', () => {
    let listening = 0;
    const subscribe = auth.subscribe;
    const spy = vi.spyOn(auth, 'subscribe').mockImplementation((run) => {
      listening++;
      const stop = subscribe(run);
      return () => {
        listening--;
        stop();
      };
    });
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response('{}', { status: 404 }));
    for (let visit = 0; visit < 3; visit++) {
      const { unmount } = render(RegionPage, { region: 'ionia' });
      expect(listening).toBeLessThanOrEqual(1);
      unmount();
    }
    expect(listening).toBe(0);
    spy.mockRestore();
    vi.restoreAllMocks();
  });
});

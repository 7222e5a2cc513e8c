import { render, screen } from '@testing-library/svelte';
import { afterEach, describe, expect, it, vi } from 'vitest';
import QuestsPage from './QuestsPage.svelte';
import { questPercent, questSections, ringOffset, RING_CIRCUMFERENCE, type QuestRecord } from './quests';

const quest = (type: string, completed = false, extra: Partial<QuestRecord> = {}) =>
  ({ type, name: type, completed, progress: 0, condition_value: 1, reward_points: 10, ...extra }) as QuestRecord;

describe('quest sections', () => {
  it('puts known cadences first, then other keys in order of appearance', () => {
    const sections = questSections([quest('weekly'), quest('event'), quest('daily'), quest('zeta'), quest('seasonal'), quest('season')]);
    expect(sections.map((s) => s.info.label)).toEqual(['Täglich', 'Wöchentlich', 'Season', 'Season', 'event', 'zeta']);
    expect(sections.map((s) => s.type)).toEqual(['daily', 'weekly', 'season', 'seasonal', 'event', 'zeta']);
  });

  it('keeps the received order inside a section and counts completions', () => {
    const [daily] = questSections([quest('daily', true, { name: 'b' }), quest('daily', false, { name: 'a' }), quest('daily', true, { name: 'c' })]);
    expect(daily.quests.map((q) => q.name)).toEqual(['b', 'a', 'c']);
    expect(daily.completed).toBe(2);
  });
});

describe('quest progress', () => {
  it.each([
    [7, 5, false, 100],
    [1, 3, false, 33],
    [2, 3, false, 67],
    [0, 0, false, 0],
    [0, 0, true, 100],
    [-2, 4, false, 0],
  ])('%i of %i (done %s) is %i%', (progress, goal, completed, percent) => {
    expect(questPercent({ progress, condition_value: goal, completed })).toBe(percent);
  });

  it('draws three quarters of the ring for 3 of 4', () => {
    expect(ringOffset(3, 4)).toBeCloseTo(RING_CIRCUMFERENCE / 4);
    expect(ringOffset(0, 0)).toBeCloseTo(RING_CIRCUMFERENCE);
  });
});

describe('quest board', () => {
  afterEach(() => vi.restoreAllMocks());

  it('writes the progress of large goals with German grouping', async () => {
    const quest = {
      type: 'weekly',
      name: 'Schadensmeister',
      reward_points: 1200,
      progress: 1500,
      condition_value: 5000,
      condition_label: 'Schaden',
      completed: false,
    };
    vi.spyOn(globalThis, 'fetch').mockResolvedValue(new Response(JSON.stringify([quest]), { headers: { 'content-type': 'application/json' } }));
    render(QuestsPage);
    expect(await screen.findByText('1.500 / 5.000 Schaden')).toBeInTheDocument();
    expect(screen.getByText('30%')).toBeInTheDocument();
    expect(screen.getByText('+1.200')).toBeInTheDocument();
  });

  it('offers a retry after a failed load and shows the quests it then gets', async () => {
    const quest = { type: 'daily', name: 'Erster Sieg', progress: 0, condition_value: 1, completed: false };
    const fetch = vi.spyOn(globalThis, 'fetch').mockResolvedValueOnce(new Response('', { status: 503 }));
    render(QuestsPage);
    expect(await screen.findByText('Die Quests konnten nicht geladen werden. Prüfe deine Verbindung und versuch es erneut.')).toBeInTheDocument();
    fetch.mockResolvedValueOnce(new Response(JSON.stringify([quest]), { headers: { 'content-type': 'application/json' } }));
    screen.getByRole('button', { name: 'Erneut versuchen' }).click();
    expect(await screen.findByText('Erster Sieg')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { createLifetime } from '$lib/core/lifetime';
import { ConquestState, NETWORK_ERROR, PROPOSAL_SUCCESS } from './state.svelte';
import type { ConquestMap } from './types';

type Reply = { status?: number; body?: unknown; raw?: string } | 'offline';
type Route = (url: string, init: RequestInit) => Reply;

const calls: { method: string; path: string; body?: unknown; credentials?: string }[] = [];

function serve(route: Route) {
  vi.stubGlobal('fetch', async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = new URL(String(input));
    const path = url.pathname.replace(/^\/api/, '');
    const method = init.method ?? 'GET';
    calls.push({ method, path, body: init.body ? JSON.parse(String(init.body)) : undefined, credentials: init.credentials });
    const reply = route(path, { ...init, method });
    if (reply === 'offline') throw new TypeError('Failed to fetch');
    const text = reply.raw ?? JSON.stringify(reply.body ?? {});
    return new Response(text, { status: reply.status ?? 200 });
  });
}

afterEach(() => {
  vi.unstubAllGlobals();
  calls.length = 0;
});

const CLAIM = new Date(Date.now() + 3_600_000).toISOString();
const MAP: ConquestMap = {
  control: { targon: { slug: 'noxus', name: 'Noxus' } },
  territories: [{ slug: 'targon', race: { status: 'finished', winner_faction_slug: 'freljord', claim_expires_at: CLAIM } }, { slug: 'ixtal' }],
  invasions: [{ id: 7, territory_slug: 'ixtal', status: 'active', attacker_slug: 'freljord', attack_pts: 3 }],
  standings: [],
  factions: [],
  active_proposal: null,
};

function happyWorld(overrides: Partial<Record<string, Reply>> = {}): Route {
  return (path, init) => {
    const key = `${init.method} ${path}`;
    if (key in overrides) return overrides[key]!;
    if (path === '/conquest/map') return { body: MAP };
    if (path === '/invasions/active') return { body: { proposal: null } };
    if (path === '/conquest/kasse') return { body: { balance: 900, last_dividend_at: null } };
    if (path === '/conquest/perk-vote') return { body: { vote: { _id: '3', option_a: 'kriegskasse', option_b: 'trophae' } } };
    if (path === '/conquest/buffs') return { body: { buffs: [{ type: 'festungswall' }], trophies: [] } };
    if (path.endsWith('/tasks')) return { body: { tasks: [{ key: 'wins', label: 'Gewinne 2', influence: 5 }] } };
    if (path.includes('/contributions')) return { body: { contributions: [{ discord_username: 'a', wins: 1, points: 3 }] } };
    if (path === '/conquest/hall-of-fame') return { body: [{ name: 'Season 1' }] };
    return { body: { message: 'ok' } };
  };
}

async function mounted(faction: string | null = 'freljord', route = happyWorld()) {
  serve(route);
  const state = new ConquestState(faction);
  const life = createLifetime();
  await state.mount(life);
  life.end();
  return state;
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe('loading', () => {
  it('loads the map, the proposal and the faction data on mount', async () => {
    const s = await mounted();
    expect(s.loading).toBe(false);
    expect(s.map?.territories).toHaveLength(2);
    expect(s.warChest?.balance).toBe(900);
    expect(s.perkVote?._id).toBe('3');
    expect(s.buffs).toHaveLength(1);
    expect(calls.map((c) => c.path)).toEqual(
      expect.arrayContaining(['/conquest/map', '/invasions/active', '/conquest/kasse', '/conquest/perk-vote', '/conquest/buffs']),
    );
  });

  it('a user without a faction never asks for the faction data', async () => {
    const s = await mounted(null);
    expect(s.warChest).toBeNull();
    expect(calls.some((c) => ['/conquest/kasse', '/conquest/perk-vote', '/conquest/buffs'].includes(c.path))).toBe(false);
  });

  it('a refused map body is still stored; no answer or no JSON leaves the map empty', async () => {
    expect((await mounted('freljord', happyWorld({ 'GET /conquest/map': { status: 500, body: { territories: [] } } }))).map).not.toBeNull();
    expect((await mounted('freljord', happyWorld({ 'GET /conquest/map': 'offline' }))).map).toBeNull();
    expect((await mounted('freljord', happyWorld({ 'GET /conquest/map': { raw: '<html>' } }))).map).toBeNull();
  });

  it('failing faction data leave their records empty', async () => {
    const s = await mounted('freljord', happyWorld({ 'GET /conquest/kasse': { status: 403, body: { error: 'nein' } }, 'GET /conquest/buffs': 'offline' }));
    expect(s.warChest).toBeNull();
    expect(s.buffs).toEqual([]);
    expect(s.perkVote).not.toBeNull();
  });

  it('the hall of fame is asked for once, without credentials, even after a failure', async () => {
    const s = await mounted('freljord', happyWorld({ 'GET /conquest/hall-of-fame': 'offline' }));
    s.showTab('hof');
    await flush();
    s.showTab('ops');
    s.showTab('hof');
    await flush();
    const hof = calls.filter((c) => c.path === '/conquest/hall-of-fame');
    expect(hof).toHaveLength(1);
    expect(hof[0].credentials).toBe('omit');
    expect(s.hallOfFame).toEqual([]);
  });
});

describe('selection', () => {
  it('selecting loads the tasks; the same slug again clears it', async () => {
    const s = await mounted();
    s.proposalError = 'alt';
    s.select('targon');
    expect(s.proposalError).toBe('');
    await flush();
    expect(s.tasks?.tasks).toHaveLength(1);
    s.select('targon');
    expect(s.selected).toBeNull();
  });

  it('contributions load only for an active war the faction takes part in', async () => {
    const s = await mounted();
    s.select('ixtal');
    await flush();
    expect(s.contributionsFor).toBe('7');
    expect(s.contributions).toHaveLength(1);
    s.select('targon');
    expect(s.contributionsFor).toBeNull();
    expect(s.contributions).toEqual([]);
    const outsider = await mounted('ionia');
    outsider.select('ixtal');
    await flush();
    expect(outsider.contributionsFor).toBeNull();
    expect(outsider.contributions).toEqual([]);
  });
});

describe('actions', () => {
  it('a proposal shows the success text and reloads map, proposal and faction data', async () => {
    const s = await mounted();
    s.select('targon');
    s.confirmOpen = true;
    calls.length = 0;
    await s.propose();
    expect(s.proposalSuccess).toBe(PROPOSAL_SUCCESS);
    expect(s.confirmOpen).toBe(false);
    expect(calls[0]).toMatchObject({ method: 'POST', path: '/invasions/propose', body: { territory_slug: 'targon' } });
    expect(calls.map((c) => c.path)).toEqual(expect.arrayContaining(['/conquest/map', '/invasions/active', '/conquest/kasse']));
  });

  it.each([
    ['the server error', { status: 400, body: { error: 'Zu wenig SP in der Kasse.' } }, 'Zu wenig SP in der Kasse.'],
    ['"Fehler" without one', { status: 500, body: {} }, 'Fehler'],
    ['"Netzwerkfehler" without answer', 'offline', NETWORK_ERROR],
    ['"Netzwerkfehler" for a body that is not JSON', { status: 200, raw: 'ok' }, NETWORK_ERROR],
  ] as const)('a failed proposal shows %s', async (_name, reply, text) => {
    const s = await mounted('freljord', happyWorld({ 'POST /invasions/propose': reply as Reply }));
    s.select('targon');
    await s.propose();
    expect(s.proposalError).toBe(text);
    expect(s.proposalSuccess).toBe('');
    expect(s.map).not.toBeNull();
  });

  it('votes report into the proposal error; perk vote and war chest into the operations error', async () => {
    const s = await mounted(
      'freljord',
      happyWorld({
        'POST /invasions/vote/9': 'offline',
        'POST /conquest/perk-vote/3/vote': { status: 409, body: { error: 'Du hast schon abgestimmt.' } },
        'POST /conquest/kriegskasse/activate': { status: 400, body: {} },
      }),
    );
    s.proposal = { _id: 9, territory_slug: 'targon' };
    await s.vote('yes');
    expect(s.proposalError).toBe(NETWORK_ERROR);
    await s.votePerk('b');
    expect(s.opsError).toBe('Du hast schon abgestimmt.');
    expect(calls.find((c) => c.path === '/conquest/perk-vote/3/vote')?.body).toEqual({ option: 'b' });
    await s.activateWarChest();
    expect(s.opsError).toBe('Fehler');
  });

  it('a counted vote reloads the proposal', async () => {
    const s = await mounted();
    s.proposal = { _id: 9, territory_slug: 'targon' };
    calls.length = 0;
    await s.vote('no');
    expect(calls.map((c) => `${c.method} ${c.path}`)).toEqual(['POST /invasions/vote/9', 'GET /invasions/active']);
    expect(calls[0].body).toEqual({ vote: 'no' });
    expect(s.proposal).toBeNull();
  });

  it.each([
    ['the server error', { status: 400, body: { error: 'Keine Slots mehr.' } }, 'Keine Slots mehr.'],
    ['its own fallback, also for an unreadable body', { status: 500, raw: 'kaputt' }, 'Fehler beim Annehmen'],
    ['"Verbindungsfehler" without answer', 'offline', 'Verbindungsfehler'],
  ] as const)('a refused task shows %s', async (_name, reply, text) => {
    const s = await mounted('freljord', happyWorld({ 'POST /conquest/territory/targon/tasks/accept': reply as Reply }));
    s.select('targon');
    await s.acceptTask('wins');
    expect(s.taskError).toBe(text);
  });

  it('an accepted task counts even with an unreadable body, and reloads the tasks', async () => {
    const s = await mounted('freljord', happyWorld({ 'POST /conquest/territory/targon/tasks/accept': { raw: '' } }));
    s.select('targon');
    await flush();
    calls.length = 0;
    await s.acceptTask('wins');
    expect(s.taskError).toBe('');
    expect(calls.map((c) => c.path)).toEqual(['/conquest/territory/targon/tasks/accept', '/conquest/territory/targon/tasks']);
  });

  it('cancelling a task is silent when it fails', async () => {
    const s = await mounted('freljord', happyWorld({ 'POST /conquest/tasks/cancel': 'offline' }));
    s.select('targon');
    await s.cancelTask();
    expect(s.taskError).toBe('');
    expect(s.taskBusy).toBe(false);
  });
});

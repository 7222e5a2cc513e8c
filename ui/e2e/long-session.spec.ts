// Long sessions: rounds through every route (the 3D map and a region page among them) with the
// router's own navigation, as a member clicks through the client for hours. After each round the
// garbage is collected through the DevTools protocol and what is still alive is counted: DOM
// nodes (detached ones included), event listeners and the JS heap must come back to the figures of
// the first counted round. A round before the counted ones loads every page's code and fills the
// caches that are meant to stay (images, fonts, modules).
import { expect, test, type CDPSession, type Page } from '@playwright/test';
import { SERVER_ORIGIN } from './env';
import { followLink, signIn } from './helpers';

// Software rendering of the map on a shared machine is slow.
test.describe.configure({ timeout: 600_000 });

const ROUTES = ['/zuriduradi', '/leaderboard', '/conquest', '/conquest/ionia', '/quests', '/turniere', '/season', '/teams', '/mystery', '/profil', '/'];
const ROUNDS = 4;

type Counts = { nodes: number; listeners: number; heapMiB: number; documents: number };

/** Goes to a route with the router's own navigation and waits for its first loads. */
async function go(page: Page, path: string) {
  await followLink(page, path);
  if (path === '/conquest') {
    await expect
      .poll(
        () =>
          page.evaluate(
            () =>
              (
                document.querySelector('.map3d') as unknown as { mapDiagnostics?: { stats(): { masks: number; frames: number } } } | null
              )?.mapDiagnostics?.stats().masks ?? 0,
          ),
        { timeout: 120_000 },
      )
      .toBe(14);
  }
  // Each page's first loads answer within this on the test server.
  await page.waitForTimeout(700);
}

async function counts(cdp: CDPSession): Promise<Counts> {
  // Several passes: a collection can make more garbage collectable (finalisers, weak maps).
  for (let i = 0; i < 4; i++) await cdp.send('HeapProfiler.collectGarbage');
  const dom = (await cdp.send('Memory.getDOMCounters')) as { documents: number; nodes: number; jsEventListeners: number };
  const heap = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number };
  return { nodes: dom.nodes, listeners: dom.jsEventListeners, documents: dom.documents, heapMiB: heap.usedSize / 2 ** 20 };
}

test('rounds through every route leave no DOM nodes, listeners or heap behind', async ({ page }) => {
  await signIn(page);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.enable');
  const rounds: Counts[] = [];
  for (let round = 0; round <= ROUNDS; round++) {
    for (const path of ROUTES) await go(page, path);
    // The home page's own loads and the social panel's first answers.
    await expect(page.locator('.titlebar .names__user')).toBeVisible();
    await page.waitForTimeout(1500);
    if (round > 0) rounds.push(await counts(cdp));
  }
  console.log(
    rounds.map((r, i) => `round ${i + 1}: ${r.nodes} nodes, ${r.listeners} listeners, ${r.documents} documents, ${r.heapMiB.toFixed(2)} MiB heap`).join('\n'),
  );
  const [first, ...later] = rounds;
  for (const r of later) {
    expect(r.documents).toBe(first.documents);
    // A few nodes come and go with the text of times ("5m") and the live feed.
    expect(r.nodes).toBeLessThanOrEqual(first.nodes * 1.02 + 20);
    expect(r.listeners).toBeLessThanOrEqual(first.listeners + 10);
    // The engine's own caches (compiled code, computed styles, the inspector's network buffer) still
    // grow by a few hundred KiB a round; one map left behind holds more than a MiB of vertices.
    expect(r.heapMiB).toBeLessThanOrEqual(first.heapMiB * 1.1 + 0.5);
  }
});

test('endless decorations stop after a quiet spell and run on with the next input', async ({ page }) => {
  await signIn(page);
  const endless = () =>
    page.evaluate(
      () =>
        document.getAnimations().filter((a) => a.playState === 'running' && (a.effect as KeyframeEffect).getComputedTiming().iterations === Infinity).length,
    );
  // The home page's live dots and the social panel's pulsing room dot.
  await expect.poll(endless).toBeGreaterThan(0);
  await expect.poll(endless, { timeout: 20_000 }).toBe(0);
  await expect(page.locator('html')).toHaveClass(/resting/);
  // A row that fades in while resting still arrives: animations that run a set number of times
  // play to their end.
  const arrived = await page.evaluate(
    () =>
      new Promise<boolean>((resolve) => {
        const style = document.createElement('style');
        style.textContent = '@keyframes row-arrives { from { opacity: 0; } }';
        const row = document.createElement('div');
        row.style.animation = 'row-arrives 0.2s both';
        row.textContent = 'neu';
        row.addEventListener('animationend', () => resolve(true));
        setTimeout(() => resolve(false), 5000);
        document.head.append(style);
        document.body.append(row);
      }),
  );
  expect(arrived).toBe(true);
  await page.mouse.move(200, 200);
  await expect.poll(endless).toBeGreaterThan(0);
  await expect(page.locator('html')).not.toHaveClass(/resting/);
});

test('the decorations that loop while a member plays move only what the compositor moves', async ({ page }) => {
  // A player in a game: the home page's live dots, the social panel's room dot and the in-game banner.
  const dev = async (path: string, body: unknown) =>
    (await fetch(`${SERVER_ORIGIN}/api${path}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) })).json();
  const player = await dev('/dev/users', { name: `Loop${Date.now().toString(36)}`, faction_slug: 'ionia' });
  await dev('/dev/games/start', { discord_ids: [player.discord_id], queue_id: 420 });
  await page.goto(`/?app_token=${encodeURIComponent(player.token)}`);
  await expect(page.locator('.slot-ingame-banner')).toBeVisible({ timeout: 15_000 });
  await expect(page.locator('.social-docked .pulse-dot')).toBeVisible();
  await expect(page.locator('.slot-ingame-banner .pulse-dot')).toBeVisible();
  // A loading placeholder of the root style sheet shimmers too.
  await page.evaluate(() => {
    const placeholder = document.createElement('div');
    placeholder.className = 'skel';
    placeholder.style.cssText = 'width: 300px; height: 40px';
    document.body.append(placeholder);
  });
  const loops = await endlessLoops(page, '.slot-ingame-banner, .social-docked, .skel, main');
  const where = loops.map((l) => l.where);
  // The banner's and the room's dot: one block, two running rings.
  expect(where.filter((w) => /^pulse-dot/.test(w)).length).toBeGreaterThanOrEqual(2);
  expect(where).toContain('skel::after');
  expectCompositorOnly(loops);
});

test("the pages' own endless glows, pulses and blinks move only what the compositor moves", async ({ page }) => {
  await signIn(page, undefined, '/turniere');
  // The running tournament's card glows and its dot pulses.
  await expect(page.locator('article.live').first()).toBeVisible();
  const tournaments = await endlessLoops(page, 'main');
  expect(tournaments.map((l) => l.where)).toContainEqual(expect.stringMatching(/live/));
  expectCompositorOnly(tournaments);

  // The own faction's card pulses in the faction colour.
  await go(page, '/zuriduradi');
  await expect(page.locator('.cell.own')).toBeVisible();
  const factions = await endlessLoops(page, 'main');
  expect(factions.map((l) => l.where)).toContainEqual(expect.stringMatching(/cell/));
  expectCompositorOnly(factions);

  // The map tab's legend blinks while an invasion runs; the operations tab's active race pulses.
  await go(page, '/conquest');
  await expect(page.getByText('Invasion aktiv')).toBeVisible({ timeout: 60_000 });
  const map = await endlessLoops(page, 'main');
  expect(map.map((l) => l.where)).toContainEqual(expect.stringMatching(/dot--war/));
  expectCompositorOnly(map);
  await page.getByRole('tab', { name: /Operationen/ }).click();
  await expect(page.locator('.item--live').first()).toBeVisible();
  const operations = await endlessLoops(page, 'main');
  expect(operations.map((l) => l.where)).toContainEqual(expect.stringMatching(/item--live/));
  expectCompositorOnly(operations);

  // On the region page a selected territory under invasion pulses its stroke and glows red.
  await go(page, '/conquest/ionia');
  await page.getByRole('button', { name: "Qael'in" }).click();
  const region = await endlessLoops(page, 'main');
  const where = region.map((l) => l.where);
  expect(where).toContainEqual(expect.stringMatching(/war/));
  expect(where).toContainEqual(expect.stringMatching(/sel/));
  expectCompositorOnly(region);
});

type Loop = { where: string; moved: string[] };

/** Every endless animation on the page: where it runs (prefixed "elsewhere" outside `inside`) and which properties its keyframes change. */
function endlessLoops(page: Page, inside: string): Promise<Loop[]> {
  return page.evaluate(
    (inside) =>
      document
        .getAnimations()
        .filter((a) => (a.effect as KeyframeEffect).getComputedTiming().iterations === Infinity)
        .map((a) => {
          const effect = a.effect as KeyframeEffect;
          const target = effect.target as Element;
          const moved = new Set(effect.getKeyframes().flatMap((k) => Object.keys(k)));
          for (const timing of ['offset', 'computedOffset', 'easing', 'composite']) moved.delete(timing);
          const name = `${target.getAttribute('class') ?? target.localName}${effect.pseudoElement ?? ''}`;
          return { where: `${target.closest(inside) ? '' : 'elsewhere '}${name}`, moved: [...moved].sort() };
        }),
    inside,
  );
}

function expectCompositorOnly(loops: Loop[]) {
  for (const loop of loops)
    expect(
      loop.moved.filter((p) => p !== 'opacity' && p !== 'transform'),
      loop.where,
    ).toEqual([]);
}

// The conquest page and the region page against the real development server and its demo world.
import AxeBuilder from '@axe-core/playwright';
import { expect as baseExpect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { DEMO_PLAYER, SERVER_ORIGIN } from './env';
import { startServerAgain, stopServer } from './server-control';

const SHOTS = resolve(import.meta.dirname, '../../build/screenshots/conquest');
mkdirSync(SHOTS, { recursive: true });

// A shared two-core machine: the accessibility scans alone can take half a minute, and the 3D map
// drawn in software beside the panels slows every answer the page waits for.
test.describe.configure({ timeout: 150_000 });
const expect = baseExpect.configure({ timeout: 30_000 });

const tokens = new Map<string, string>();
function tokenFor(discordId: string): string {
  let token = tokens.get(discordId);
  if (!token) {
    token = execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts', discordId], {
      cwd: resolve(import.meta.dirname, '../../server'),
      env: { ...process.env, KORVANE_DATA_DIR: process.env.KORVANE_E2E_DATA_DIR },
    })
      .toString()
      .trim();
    tokens.set(discordId, token);
  }
  return token;
}

async function api(discordId: string, path: string, body?: unknown) {
  const res = await fetch(`${SERVER_ORIGIN}/api${path}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'X-App-Token': tokenFor(discordId), ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json().catch(() => null) };
}

async function openConquest(page: Page, discordId = DEMO_PLAYER) {
  await page.goto(`/?app_token=${encodeURIComponent(tokenFor(discordId))}`);
  await expect(page.locator('.titlebar .names__user')).toBeVisible({ timeout: 30_000 });
  await page.locator('.pagebar a', { hasText: 'Conquest' }).click();
  await expect(page.getByRole('heading', { name: 'Conquest' })).toBeVisible();
  await expect(page.getByText('Verbinde mit Korvane...')).toHaveCount(0, { timeout: 30_000 });
}

const territory = (page: Page, name: string) => page.locator('.board .cell', { hasText: name });

async function expectNoSeriousA11yFindings(page: Page) {
  // The page's own area; the shell around it has its own checks.
  const result = await new AxeBuilder({ page }).include('main').analyze();
  const serious = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  expect(serious.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`)).toEqual([]);
}

test('a vote on the open invasion is counted and the banner shows the own vote', async ({ page }) => {
  await openConquest(page);
  const banner = page.getByRole('region', { name: 'Laufende Abstimmung' });
  await expect(banner).toContainText('⚔ ABSTIMMUNG LÄUFT');
  await expect(banner).toContainText('2 ✅');
  await banner.getByRole('button', { name: '✅ Ja' }).click();
  await expect(banner).toContainText('3 ✅');
  await expect(banner).toContainText('Deine Stimme: ✅ Ja');
  await expect(banner.getByRole('button', { name: '✅ Ja' })).toHaveCount(0);
});

test('the intel panel of a war territory, tasks accepted and cancelled', async ({ page }) => {
  await openConquest(page);
  await territory(page, 'Targon').click();
  const panel = page.getByRole('complementary', { name: 'Intel-Bericht' });
  await expect(panel).toContainText('INTEL REPORT');
  await expect(panel).toContainText('⚔ INVASION AKTIV');
  // The role tag belongs to the war's banner, not to the panel's labels.
  await expect(panel).not.toContainText('IHR GREIFT AN');
  await expect(page.getByRole('button', { name: /KRIEG LÄUFT.*Targon/ })).toContainText('IHR GREIFT AN');
  await expect(panel).toContainText('🛡 Verteidiger-Bonus: hält mit 80% der Angreifer-Punkte');
  await expect(panel).toContainText('EURE KAMPF-BEITRÄGE');
  await expect(panel).toContainText('⚔ Hier tobt eine Schlacht');
  await expect(panel).toContainText('Dieses Territorium wird bereits angegriffen');
  await page.screenshot({ path: `${SHOTS}/map-war-intel.png` });
  await expectNoSeriousA11yFindings(page);

  await territory(page, 'Bandle City').click();
  await expect(panel).toContainText('🏁 RACE ANGEKÜNDIGT');
  const accept = panel.getByRole('button', { name: 'Annehmen' }).first();
  await expect(accept).toBeVisible();
  await accept.click();
  const cancel = panel.getByRole('button', { name: 'Abbrechen — Slot bleibt verbraucht' });
  await expect(cancel).toBeVisible();
  await expect(panel).toContainText(/\d+\/\d+ · \+\d+ Einfluss/);
  const mine = await api(DEMO_PLAYER, '/conquest/territory/bandle-city/tasks');
  expect(mine.body.my_task?.territory_slug).toBe('bandle-city');
  await cancel.click();
  await expect(cancel).toHaveCount(0);
  const after = await api(DEMO_PLAYER, '/conquest/territory/bandle-city/tasks');
  expect(after.body.my_task ?? null).toBeNull();

  await page.getByRole('button', { name: '✕ Schließen' }).click();
  await expect(panel).toHaveCount(0);
});

test("a refused vote shows the server's German error", async ({ page }) => {
  const open = (await api(DEMO_PLAYER, '/invasions/active')).body.proposal;
  const voted = new Set<string>([...open.votes_yes, ...open.votes_no, DEMO_PLAYER].map(String));
  const members: { discord_id: string }[] = (await api(DEMO_PLAYER, '/factions/freljord')).body.members;
  const member = members.find((m) => !voted.has(m.discord_id))!.discord_id;
  await openConquest(page, member);
  const banner = page.getByRole('region', { name: 'Laufende Abstimmung' });
  const yes = banner.getByRole('button', { name: '✅ Ja' });
  await expect(yes).toBeVisible();
  // The same member votes elsewhere first; this page still offers the buttons.
  await api(member, `/invasions/vote/${open._id}`, { vote: 'no' });
  await yes.click();
  await expect(banner.getByRole('alert')).toHaveText('Du hast bereits abgestimmt.');
  await expect(banner).toContainText('⚔ ABSTIMMUNG LÄUFT');
});

test('operations tab: races, contested territories, wars, the treasury and the perk vote', async ({ page }) => {
  await openConquest(page);
  await page.getByRole('tab', { name: /Operationen/ }).click();
  await expect(page.getByRole('heading', { name: '🏁 Races' })).toBeVisible();
  await expect(page.getByRole('heading', { name: '⚔ Aktive Kriege' })).toBeVisible();
  await expect(page.getByText('1.850 SP', { exact: true })).toBeVisible();
  await expect(page.getByText('IHR GREIFT AN').first()).toBeVisible();
  await expect(page.getByRole('button', { name: '⚡ Kriegskasse aktivieren (×2 SP · 72h)' })).toBeVisible();
  await expect(page.getByText('⏳ Kampfbeginn:')).toBeVisible();
  await page.screenshot({ path: `${SHOTS}/operations.png`, fullPage: true });
  await expectNoSeriousA11yFindings(page);

  await page.getByRole('button', { name: /^A: 💰 Kriegskasse/ }).click();
  await expect(page.getByText('Abgestimmt:')).toBeVisible();
  await expect(page.getByText('A: 2', { exact: true })).toBeVisible();

  // A card leads to the map with its territory selected.
  await page
    .getByRole('button', { name: /^Camavor/ })
    .first()
    .click();
  await expect(page.getByRole('tab', { name: '🗺 Karte' })).toHaveAttribute('aria-selected', 'true');
  await expect(page.getByRole('complementary', { name: 'Intel-Bericht' })).toContainText('Camavor');
});

test('the hall of fame is loaded once per visit', async ({ page }) => {
  await openConquest(page);
  const requests: string[] = [];
  page.on('request', (r) => {
    if (r.url().includes('/conquest/hall-of-fame')) requests.push(r.url());
  });
  await page.getByRole('tab', { name: '🏛 Hall of Fame' }).click();
  await expect(page.getByRole('heading', { name: 'Hall of Fame' })).toBeVisible();
  await expect(page.getByText('MVP').first()).toBeVisible();
  await page.screenshot({ path: `${SHOTS}/hall-of-fame.png` });
  await page.getByRole('tab', { name: /Operationen/ }).click();
  await page.getByRole('tab', { name: '🏛 Hall of Fame' }).click();
  await expect(page.getByText('MVP').first()).toBeVisible();
  expect(requests).toHaveLength(1);
  await expectNoSeriousA11yFindings(page);
});

test('a proposal after the running vote failed starts a new vote', async ({ page }) => {
  // The faction votes the running proposal down, which frees the way for a new one.
  const open = (await api(DEMO_PLAYER, '/invasions/active')).body.proposal;
  if (open) {
    const voted = new Set<string>([...open.votes_yes, ...open.votes_no, DEMO_PLAYER].map(String));
    const members: { discord_id: string }[] = (await api(DEMO_PLAYER, '/factions/freljord')).body.members;
    for (const m of members) {
      if (voted.has(m.discord_id)) continue;
      await api(m.discord_id, `/invasions/vote/${open._id}`, { vote: 'no' });
      if (!(await api(DEMO_PLAYER, '/invasions/active')).body.proposal) break;
    }
  }
  expect((await api(DEMO_PLAYER, '/invasions/active')).body.proposal).toBeNull();

  await openConquest(page);
  await territory(page, 'Camavor').click();
  const panel = page.getByRole('complementary', { name: 'Intel-Bericht' });
  await expect(panel).toContainText('🏆 Freljord hält das exklusive Angriffsrecht');
  await panel.getByRole('button', { name: '⚔ INVASION VORSCHLAGEN' }).click();
  await expect(panel).toContainText('⚔ Eroberungskrieg — 500 SP aus Kasse');
  await expect(panel).toContainText('Kasse: 1.850 SP');
  await panel.getByRole('button', { name: '⚔ ABSTIMMUNG STARTEN' }).click();
  await expect(panel).toContainText('✅ Abstimmung gestartet! Schaut in den Fraktions-Chat.');
  const banner = page.getByRole('region', { name: 'Laufende Abstimmung' });
  await expect(banner).toContainText('Camavor');
  await expect(banner).toContainText('Deine Stimme: ✅ Ja');
  await page.getByRole('tab', { name: /Operationen/ }).click();
  await expect(page.getByText('Du hast diese Abstimmung gestartet')).toBeVisible();
});

test('the region page draws the sub-territories and opens the panel', async ({ page }) => {
  await openConquest(page);
  await page.goto('/conquest/ionia');
  await expect(page.getByRole('heading', { name: 'Ionia' })).toBeVisible();
  const shape = page.getByRole('button', { name: "Qael'in" });
  await shape.click();
  const panel = page.getByRole('complementary', { name: 'Sub-Territorium' });
  await expect(panel).toContainText('SUB-TERRITORIUM · IONIA');
  await expect(panel).toContainText('⏳ VORBEREITUNG');
  await expect(panel).toContainText('Kampfbeginn in');
  await page.screenshot({ path: `${SHOTS}/region-ionia.png` });
  await expectNoSeriousA11yFindings(page);
  // Selected and under invasion: the shape is on the pulsing stroke layer and on the red glow layer.
  const d = await shape.getAttribute('d');
  for (const [layer, animation] of [
    ['.map__sel', /sel$/],
    ['.map__war', /war$/],
  ] as const) {
    const drawn = page.locator(layer);
    expect(await drawn.evaluate((el, d) => [...el.querySelectorAll('path')].map((p) => p.getAttribute('d')).filter((p) => p === d).length, d)).toBe(1);
    expect(await drawn.evaluate((el) => getComputedStyle(el).animationName)).toMatch(animation);
  }
  await shape.press('Enter');
  await expect(panel).toHaveCount(0);

  await page.goto('/conquest/atlantis');
  await expect(page.getByText('Region nicht gefunden')).toBeVisible();
  await expect(page.getByRole('heading', { name: 'atlantis' })).toBeVisible();
});

test('an action without answer shows "Netzwerkfehler" and the page keeps its data', async ({ page }) => {
  await openConquest(page);
  await territory(page, 'Targon').click();
  const panel = page.getByRole('complementary', { name: 'Intel-Bericht' });
  await expect(panel).toContainText('KONTROLLE');
  await page.getByRole('tab', { name: /Operationen/ }).click();
  const target = page.getByRole('button', { name: '⚡ Kriegskasse aktivieren (×2 SP · 72h)' });
  await expect(target).toBeVisible();
  await stopServer();
  try {
    await target.click();
    await expect(page.getByRole('alert')).toHaveText('Netzwerkfehler');
    await expect(page.getByRole('heading', { name: '⚔ Aktive Kriege' })).toBeVisible();
  } finally {
    await startServerAgain();
  }
});

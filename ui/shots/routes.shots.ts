// Every route signed in as the demo player, each tab of a page's tab bar, the settings dialog, the
// sign-in page and a player menu: one PNG each in KORVANE_SHOTS_OUT (default
// build/screenshots/routes/current). CSS animations are finished and the caret hidden, so that two
// runs of the same tree differ only where the data or the 3D map does.
import { expect, test, type Page } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { followLink, signIn } from '../e2e/helpers';

const OUT = resolve(process.env.KORVANE_SHOTS_OUT || resolve(import.meta.dirname, '../../build/screenshots/routes/current'));
const ROUTES: [string, string][] = [
  ['home', '/'],
  ['zuriduradi', '/zuriduradi'],
  ['leaderboard', '/leaderboard'],
  ['conquest', '/conquest'],
  ['region', '/conquest/ionia'],
  ['quests', '/quests'],
  ['turniere', '/turniere'],
  ['season', '/season'],
  ['teams', '/teams'],
  ['mystery', '/mystery'],
  ['profil', '/profil'],
  ['profil-other', '/profil?id=100000000000000002'],
];

async function shoot(page: Page, name: string) {
  // Lazy images and the first answers of a page.
  await page.waitForLoadState('networkidle').catch(() => {});
  await page.waitForTimeout(800);
  await page.screenshot({ path: join(OUT, `${name}.png`), animations: 'disabled', caret: 'hide' });
}

test('every route and tab', async ({ page }) => {
  mkdirSync(OUT, { recursive: true });
  await signIn(page);
  for (const [name, path] of ROUTES) {
    await followLink(page, path);
    await shoot(page, name);
    const tabs = page.locator('main [role="tab"], main .subnav__tabs button');
    const count = await tabs.count();
    for (let i = 1; i < count; i++) {
      const label = ((await tabs.nth(i).textContent()) ?? `${i}`)
        .trim()
        .toLowerCase()
        .replace(/[^a-zäöüß]+/g, '-')
        .replace(/^-|-$/g, '');
      await tabs.nth(i).click();
      await shoot(page, `${name}--${label}`);
    }
  }
  await followLink(page, '/');
  await page.locator('.titlebar').getByRole('button', { name: 'Einstellungen' }).click();
  await expect(page.getByRole('dialog')).toBeVisible();
  await shoot(page, 'settings');
  await page.keyboard.press('Escape');
  const player = page.locator('.social-panel button.row[data-player]').nth(2);
  if (await player.count()) {
    await player.click({ button: 'right' });
    await shoot(page, 'player-menu');
    await page.keyboard.press('Escape');
  }
  await page.context().clearCookies();
  await page.goto('/login');
  await shoot(page, 'login');
});

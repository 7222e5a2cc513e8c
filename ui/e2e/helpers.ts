// Shared steps of the browser tests: app tokens from the real server, signing in through the page
// address, and the accessibility check every page goes through.
import AxeBuilder from '@axe-core/playwright';
import { expect, type Locator, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';
import { DEMO_PLAYER } from './env';

/** A fresh app token for a player of the test server's database. */
export function tokenFor(discordId: string = DEMO_PLAYER): string {
  return execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts', discordId], {
    cwd: resolve(import.meta.dirname, '../../server'),
    env: { ...process.env, KORVANE_DATA_DIR: process.env.KORVANE_E2E_DATA_DIR },
  })
    .toString()
    .trim();
}

/** Signs a player in through the page address and waits for the signed-in shell on `path`. */
export async function signIn(page: Page, discordId: string = DEMO_PLAYER, path = '/'): Promise<string> {
  const token = tokenFor(discordId);
  await page.goto(`${path}?app_token=${encodeURIComponent(token)}`);
  await expect(page.locator('.titlebar .names__user')).toBeVisible();
  return token;
}

/** No serious or critical accessibility finding on the page as it is now. */
export async function expectAccessible(page: Page, exclude: string[] = []): Promise<void> {
  let builder = new AxeBuilder({ page });
  for (const selector of exclude) builder = builder.exclude(selector);
  const { violations } = await builder.analyze();
  const serious = violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  expect(serious.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`)).toEqual([]);
}

/** Waits for the element's own animations to finish, such as the transition it entered with. */
export async function animationsDone(locator: Locator): Promise<void> {
  await locator.evaluate((el) => Promise.all(el.getAnimations().map((a) => a.finished)));
}

/** Follows a link inside the page, so the router navigates without a reload; `path` may carry a query. */
export async function followLink(page: Page, path: string): Promise<void> {
  await page.evaluate((to) => {
    const link = document.createElement('a');
    link.href = to;
    document.body.append(link);
    link.click();
    link.remove();
  }, path);
  await page.waitForURL((url) => url.pathname + url.search === path);
}

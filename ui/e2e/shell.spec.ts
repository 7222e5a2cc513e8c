// The root layout's frames and the accessibility of the login page and the main shell, in a real
// browser against the development server.
import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Page } from '@playwright/test';
import { DEMO_PLAYER } from './env';
import { tokenFor } from './tokens';

const SHOTS = '../build/screenshots/shell';

/** Serious and critical findings of axe-core on what the page shows now. */
async function seriousFindings(page: Page) {
  const result = await new AxeBuilder({ page }).analyze();
  return result.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) }));
}

/**
 * Records, from the first script of the document on, whether an element matching `selector` with
 * `text` ever appeared, however briefly.
 */
async function watchFor(page: Page, selector: string, text: string) {
  await page.addInitScript(
    ([sel, txt]) => {
      const w = window as unknown as { __seen: boolean };
      w.__seen = false;
      const check = () => {
        for (const el of document.querySelectorAll(sel)) if (el.textContent?.includes(txt)) w.__seen = true;
      };
      new MutationObserver(check).observe(document, { childList: true, subtree: true, characterData: true });
    },
    [selector, text],
  );
  return () => page.evaluate(() => (window as unknown as { __seen: boolean }).__seen);
}

test('a signed-out start on "/" never mounts the home page behind the login', async ({ page }) => {
  const sawHome = await watchFor(page, '.scale-root .page-title', 'Dashboard');
  await page.goto('/');
  await expect(page).toHaveURL(/\/login$/);
  await expect(page.getByRole('heading', { name: 'Anmelden' })).toBeVisible();
  expect(await sawHome()).toBe(false);
});

test('signing in on the login page never shows the login page inside the main shell', async ({ page }) => {
  const sawLoginInMain = await watchFor(page, '.body-row', 'Mit Discord anmelden');
  await page.goto(`/login?app_token=${encodeURIComponent(tokenFor(DEMO_PLAYER))}`);
  await expect(page.locator('.titlebar .names__user')).toBeVisible();
  await expect(page).toHaveURL(/\/$/);
  expect(await sawLoginInMain()).toBe(false);
});

test('the login page has no serious accessibility findings and shows keyboard focus', async ({ page }) => {
  await page.goto('/login');
  await expect(page.getByRole('button', { name: 'Mit Discord anmelden' })).toBeEnabled();
  expect(await seriousFindings(page)).toEqual([]);

  // The title bar's window buttons come first; Tab reaches each with a visible ring.
  await page.keyboard.press('Tab');
  const focused = page.locator(':focus');
  await expect(focused).toHaveAccessibleName('Minimieren');
  expect(await focused.evaluate((el) => getComputedStyle(el).outlineStyle)).toBe('solid');
  await page.screenshot({ path: `${SHOTS}/login-focus.png` });
});

test('the main shell has no serious accessibility findings, names its icon controls and marks the current page', async ({ page }) => {
  await page.goto(`/?app_token=${encodeURIComponent(tokenFor(DEMO_PLAYER))}`);
  await expect(page.locator('.titlebar .names__user')).toBeVisible();
  await expect(page.locator('.points__value')).toBeVisible();
  expect(await seriousFindings(page)).toEqual([]);
  await page.screenshot({ path: `${SHOTS}/main-shell.png` });

  for (const name of ['Discord', 'Aktualisieren', 'Einstellungen', 'Minimieren', 'Maximieren', 'Schließen']) {
    await expect(page.getByRole('banner').getByRole(name === 'Discord' ? 'link' : 'button', { name, exact: true })).toBeVisible();
  }
  await expect(page.getByRole('link', { name: /^\?\?\?/ })).toHaveAttribute('title', 'Bald...');
  await expect(page.getByRole('button', { name: 'Fraktionskrieg' })).toHaveAttribute('aria-current', 'page');
  await expect(page.getByRole('navigation', { name: 'Seiten' }).getByRole('link', { name: 'Dashboard' })).toHaveAttribute('aria-current', 'page');

  await page.getByRole('link', { name: 'Team Ranked' }).click();
  await expect(page).toHaveURL(/\/teams$/);
  await expect(page.getByRole('link', { name: 'Team Ranked' })).toHaveAttribute('aria-current', 'page');
  await expect(page.getByRole('button', { name: 'Fraktionskrieg' })).not.toHaveAttribute('aria-current', /.*/);
  expect(await seriousFindings(page)).toEqual([]);

  await page.goto('/conquest');
  await expect(page.getByRole('navigation', { name: 'Seiten' }).getByRole('link', { name: 'Conquest' })).toHaveAttribute('aria-current', 'page');
  expect(await seriousFindings(page)).toEqual([]);
});

test('the page keeps its width when the social panel arrives after the first frame', async ({ page }) => {
  // The content area's share of the shell's width in the first frame that has it, however briefly
  // that frame lasts (a share, because the shell's zoom may still change).
  await page.addInitScript(() => {
    const w = window as unknown as { __firstShare: number | null };
    w.__firstShare = null;
    const observer = new MutationObserver(() => {
      const content = document.querySelector('main.content');
      const root = document.querySelector('.scale-root');
      if (!content || !root) return;
      w.__firstShare = content.getBoundingClientRect().width / root.getBoundingClientRect().width;
      observer.disconnect();
    });
    observer.observe(document, { childList: true, subtree: true });
  });
  await page.goto(`/?app_token=${encodeURIComponent(tokenFor(DEMO_PLAYER))}`);
  await expect(page.locator('.social-panel')).toBeVisible();
  await expect(page.locator('.social-placeholder')).toHaveCount(0);
  const first = await page.evaluate(() => (window as unknown as { __firstShare: number | null }).__firstShare);
  const now = await page
    .locator('main.content')
    .evaluate((el) => el.getBoundingClientRect().width / document.querySelector('.scale-root')!.getBoundingClientRect().width);
  expect(first).not.toBeNull();
  expect(now).toBeCloseTo(first!, 3);
});

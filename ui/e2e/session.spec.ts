// Session, sign-in, title bar, page bar and offline banner against the real development server.
import { expect, test, type Page } from '@playwright/test';
import { DEMO_PLAYER, SERVER_ORIGIN, UI_PORT } from './env';
import { tokenFor } from './tokens';

async function signInWithToken(page: Page, token: string) {
  // The page-address path of the token intake.
  await page.goto(`/?app_token=${encodeURIComponent(token)}`);
  await expect(page.locator('.titlebar .names__user')).toBeVisible();
}

test('a signed-out user is sent to the login page', async ({ page }) => {
  await page.goto('/season');
  await expect(page).toHaveURL(/\/login$/);
  await expect(page.getByRole('heading', { name: 'Anmelden' })).toBeVisible();
  await expect(page.getByRole('button', { name: 'Mit Discord anmelden' })).toBeEnabled();
  await expect(page.getByText('Anderen Account anmelden')).toHaveCount(0);
  await page.screenshot({ path: 'test-results/login.png' });
});

test('desktop sign-in through the browser page and the poll lands on the dashboard', async ({ page, context }) => {
  await page.goto('/login');
  const popupPromise = context.waitForEvent('page');
  await page.getByRole('button', { name: 'Mit Discord anmelden' }).click();
  const signInPage = await popupPromise;
  await signInPage.waitForLoadState();
  expect(signInPage.url()).toContain('/api/auth/login?app=desktop&session_id=');
  await expect(page.getByText('Warte auf Login…')).toBeVisible();
  await expect(page.getByText('Browser geöffnet — melde dich dort an.')).toBeVisible();

  await signInPage.locator('button.player').first().click();
  await expect(page).toHaveURL(new RegExp(`localhost:${UI_PORT}/$`), { timeout: 15_000 });
  await expect(page.locator('.titlebar .names__user')).not.toBeEmpty();
  const token = await page.evaluate(() => localStorage.getItem('korvane_app_token'));
  expect(token && token.length).toBeGreaterThan(40);
});

test('the title bar shows the user block from /users/me and the page bar marks exact matches', async ({ page }) => {
  const token = tokenFor(DEMO_PLAYER);
  await signInWithToken(page, token);
  await expect(page).toHaveURL(new RegExp(`localhost:${UI_PORT}/$`));
  expect(new URL(page.url()).search).toBe('');

  const me = await (await fetch(`${SERVER_ORIGIN}/api/users/me`, { headers: { 'X-App-Token': token } })).json();
  const points = new Intl.NumberFormat('de-DE').format(me.season_points);
  await expect(page.locator('.points__value')).toContainText(points);
  await expect(page.locator('.names__faction')).toHaveText(me.faction_name);
  await expect(page.locator('.avatar__badge')).toHaveText(me.faction_name.slice(0, 3).toUpperCase());

  const active = page.locator('.pagebar a.active');
  await expect(active).toHaveText('Dashboard');
  await page.locator('.pagebar a', { hasText: 'Conquest' }).click();
  await expect(active).toHaveText('Conquest');
  await page.goto('/conquest/ionia');
  await expect(page.locator('.pagebar')).toBeVisible();
  await expect(active).toHaveCount(0);
  await page.locator('.modes a', { hasText: 'Team Ranked' }).click();
  await expect(page).toHaveURL(/\/teams$/);
  await expect(page.locator('.pagebar')).toHaveCount(0);
  await expect(page.locator('.mode.active')).toHaveText('Team Ranked');
  await page.screenshot({ path: 'test-results/main-shell.png' });
});

test('a stored token the server rejects shows the login page with "Anderen Account anmelden"', async ({ page }) => {
  await page.goto('/login');
  await page.evaluate(() => localStorage.setItem('korvane_app_token', 'no-such-token'));
  await page.goto('/');
  await expect(page).toHaveURL(/\/login$/);
  const other = page.getByRole('button', { name: 'Anderen Account anmelden' });
  await expect(other).toBeVisible();
  await other.click();
  await expect(other).toHaveCount(0);
  expect(await page.evaluate(() => localStorage.getItem('korvane_app_token'))).toBeNull();
});

test('garbage in local storage never breaks the start', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('/login');
  await page.evaluate(() => {
    localStorage.setItem('app_window_size', '{not json');
    localStorage.setItem('korvane_volume', 'laut');
    localStorage.setItem('korvane_sound', '');
    localStorage.setItem('korvane_chat_filter', '[]');
  });
  await page.reload();
  await expect(page.getByRole('heading', { name: 'Anmelden' })).toBeVisible();
  expect(errors).toEqual([]);
});

test('the interface zooms to the window width within 0.5 to 1.5', async ({ browser }) => {
  const token = tokenFor(DEMO_PLAYER);
  for (const [width, zoom] of [
    [1000, 0.5556],
    [700, 0.5],
    [3000, 1.5],
  ] as const) {
    const page = await browser.newPage({ viewport: { width, height: 900 } });
    await signInWithToken(page, token);
    const applied = await page.locator('.scale-root').evaluate((el) => Number((el as HTMLElement).style.zoom));
    expect(applied).toBeCloseTo(zoom, 3);
    await page.screenshot({ path: `test-results/zoom-${width}.png` });
    await page.close();
  }
});

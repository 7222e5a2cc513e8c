// The offline banner follows the real server going away and coming back.
import { expect, test } from '@playwright/test';
import { SERVER_ORIGIN } from './env';
import { stopServer, startServerAgain } from './server-control';

test('the offline banner appears when the server stops and goes when it returns', async ({ page }) => {
  test.setTimeout(90_000);
  await page.goto('/login');
  const banner = page.getByText('Keine Verbindung zum Server');
  await expect(banner).toHaveCount(0);

  await stopServer();
  await expect(banner).toBeVisible({ timeout: 25_000 });
  await expect(page.getByText('· Wiederverbindung läuft...')).toBeVisible();
  await page.waitForTimeout(400); // let the banner finish sliding in before the picture
  await page.screenshot({ path: 'test-results/offline.png' });

  await startServerAgain();
  expect((await fetch(`${SERVER_ORIGIN}/api/health`)).ok).toBe(true);
  await expect(banner).toHaveCount(0, { timeout: 25_000 });
});

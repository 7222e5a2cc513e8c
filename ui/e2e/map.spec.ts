// The 3D conquest map in Chromium (WebGL through SwiftShader) against the development server and
// its map-service stand-in: rendering, hover, selection, camera flights, labels, pins, context loss.
import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { DEMO_PLAYER } from './env';

const SHOTS = resolve(import.meta.dirname, '../../build/screenshots/map');
mkdirSync(SHOTS, { recursive: true });

type Diagnostics = {
  view(): { panX: number; panY: number; distance: number; zoomedIn: boolean; tilt: number };
  setView(panX: number, panY: number, distance: number): void;
  stats(): { frames: number; landmarks: number; masks: number; longestFrameMs: number; contextLost: boolean };
};

let token = '';
test.beforeAll(() => {
  token = execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts', DEMO_PLAYER], {
    cwd: resolve(import.meta.dirname, '../../server'),
    env: { ...process.env, KORVANE_DATA_DIR: process.env.KORVANE_E2E_DATA_DIR },
  })
    .toString()
    .trim();
});

async function openMap(page: Page) {
  await page.goto(`/?app_token=${encodeURIComponent(token)}`);
  await expect(page.locator('.titlebar .names__user')).toBeVisible();
  await page.goto('/conquest');
  await expect(page.locator('.map3d canvas.c3d')).toBeVisible();
  // Ready: the loop runs, all fourteen masks are in and the textures have had time to arrive.
  await page.waitForFunction(() => {
    const d = (document.querySelector('.map3d') as unknown as { mapDiagnostics?: Diagnostics }).mapDiagnostics;
    return !!d && d.stats().masks === 14 && d.stats().frames > 20;
  }, undefined, { timeout: 30_000 });
}

function diag<T>(page: Page, fn: (d: Diagnostics) => T): Promise<T> {
  return page.evaluate(
    (body) => {
      const d = (document.querySelector('.map3d') as unknown as { mapDiagnostics: Diagnostics }).mapDiagnostics;
      return new Function('d', `return (${body})(d)`)(d);
    },
    fn.toString()
  ) as Promise<T>;
}

async function settle(page: Page, frames = 30) {
  const start = await diag(page, (d) => d.stats().frames);
  await page.waitForFunction(
    (n) => (document.querySelector('.map3d') as unknown as { mapDiagnostics: Diagnostics }).mapDiagnostics.stats().frames > n,
    start + frames,
    { timeout: 30_000 }
  );
}

test('the map renders the world with labels', async ({ page }) => {
  test.setTimeout(120_000);
  await openMap(page);
  await settle(page);
  await page.screenshot({ path: `${SHOTS}/distance-1200.png` });

  await diag(page, (d) => d.setView(-150, 80, 600));
  await settle(page, 60);
  await page.screenshot({ path: `${SHOTS}/distance-600.png` });

  await diag(page, (d) => d.setView(-400, 60, 200));
  await page.waitForFunction(() => (document.querySelector('.map3d') as unknown as { mapDiagnostics: Diagnostics }).mapDiagnostics.stats().landmarks >= 10, undefined, { timeout: 30_000 });
  await settle(page, 40);
  await page.screenshot({ path: `${SHOTS}/distance-200.png` });
});

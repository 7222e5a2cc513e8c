// The 3D conquest map in Chromium (WebGL through SwiftShader) against the development server and
// its map-service stand-in: rendering, hover, selection, camera flights, labels, pins, context loss.
import AxeBuilder from '@axe-core/playwright';
import { expect, test, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { decodePng } from '../src/lib/map/fixtures/png';
import { DEMO_PLAYER } from './env';

const SHOTS = resolve(import.meta.dirname, '../../build/screenshots/map');
mkdirSync(SHOTS, { recursive: true });

// Software rendering on a shared machine is slow: a frame can take a second.
test.describe.configure({ timeout: 300_000 });

type View = { panX: number; panY: number; distance: number; zoomedIn: boolean; tilt: number };
type Stats = { frames: number; landmarks: number; masks: number; longestFrameMs: number; contextLost: boolean; heights: boolean; layerFiles: string[] };

let token = '';
test.beforeAll(() => {
  token = execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts', DEMO_PLAYER], {
    cwd: resolve(import.meta.dirname, '../../server'),
    env: { ...process.env, KORVANE_DATA_DIR: process.env.KORVANE_E2E_DATA_DIR },
  })
    .toString()
    .trim();
});

const map = (page: Page) => page.locator('.map3d');

function stats(page: Page): Promise<Stats> {
  return page.evaluate(() => (document.querySelector('.map3d') as unknown as { mapDiagnostics: { stats(): Stats } }).mapDiagnostics.stats());
}

function view(page: Page): Promise<View> {
  return page.evaluate(() => (document.querySelector('.map3d') as unknown as { mapDiagnostics: { view(): View } }).mapDiagnostics.view());
}

async function setView(page: Page, panX: number, panY: number, distance: number) {
  await page.evaluate(
    ([x, y, d]) => (document.querySelector('.map3d') as unknown as { mapDiagnostics: { setView(...a: number[]): void } }).mapDiagnostics.setView(x, y, d),
    [panX, panY, distance],
  );
  await frames(page, 3);
}

/** Waits until the loop has drawn `n` more frames. */
async function frames(page: Page, n: number) {
  const start = (await stats(page)).frames;
  await expect.poll(async () => (await stats(page)).frames, { timeout: 120_000 }).toBeGreaterThanOrEqual(start + n);
}

async function openMap(page: Page) {
  await page.goto(`/?app_token=${encodeURIComponent(token)}`);
  await expect(page.locator('.titlebar .names__user')).toBeVisible();
  await page.goto('/conquest');
  await expect(map(page).locator('canvas.c3d')).toBeVisible({ timeout: 30_000 });
  await expect
    .poll(async () => await page.evaluate(() => !!(document.querySelector('.map3d') as unknown as { mapDiagnostics?: object } | null)?.mapDiagnostics), {
      timeout: 60_000,
    })
    .toBe(true);
  await expect.poll(async () => (await stats(page)).masks, { timeout: 120_000 }).toBe(14);
  await frames(page, 3);
}

/** How much of the canvas shows something other than the dark scene background. */
async function paintedShare(page: Page): Promise<number> {
  const png = await map(page).locator('canvas.c3d').screenshot({ timeout: 120_000 });
  const { rgba } = await decodePng(new Uint8Array(png));
  let painted = 0;
  for (let i = 0; i < rgba.length; i += 4) if (Math.max(rgba[i], rgba[i + 1], rgba[i + 2]) > 40) painted++;
  return painted / (rgba.length / 4);
}

/** A point of the canvas over open sea (no region under it). */
async function seaPoint(page: Page) {
  const box = (await map(page).locator('canvas.c3d').boundingBox())!;
  for (const [fx, fy] of [
    [0.03, 0.97],
    [0.97, 0.97],
    [0.03, 0.5],
    [0.97, 0.5],
    [0.5, 0.97],
    [0.03, 0.1],
    [0.97, 0.1],
  ]) {
    const p = { x: box.x + box.width * fx, y: box.y + box.height * fy };
    await page.mouse.move(p.x, p.y);
    await page.waitForTimeout(100);
    if ((await map(page).getAttribute('data-hovered')) === '') return p;
  }
  throw new Error('no open sea on screen');
}

/** A point of the canvas over `slug` where the canvas itself takes the click (pins take the pointer). */
async function regionPoint(page: Page, slug: string) {
  const box = (await map(page).locator('canvas.c3d').boundingBox())!;
  for (const [fx, fy] of [
    [0.5, 0.5],
    [0.45, 0.5],
    [0.55, 0.5],
    [0.5, 0.42],
    [0.5, 0.58],
    [0.42, 0.42],
    [0.58, 0.58],
    [0.42, 0.58],
    [0.58, 0.42],
  ]) {
    const p = { x: box.x + box.width * fx, y: box.y + box.height * fy };
    const onCanvas = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.classList.contains('c3d') ?? false, [p.x, p.y]);
    if (!onCanvas) continue;
    await page.mouse.move(p.x, p.y);
    await page.waitForTimeout(100);
    if ((await map(page).getAttribute('data-hovered')) === slug) return p;
  }
  throw new Error(`no free point of ${slug} on screen`);
}

async function labelCentre(page: Page, slug: string) {
  const box = (await map(page).locator(`.rlabel[data-slug="${slug}"]`).boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test('the map renders the world, tilts and hazes as it zooms, and loads the landmarks close up', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await openMap(page);
  await frames(page, 5);
  expect(await paintedShare(page)).toBeGreaterThan(0.5);
  await expect.poll(async () => (await stats(page)).heights, { timeout: 60_000 }).toBe(true);
  await expect(map(page).locator('.rlabel')).toHaveCount(14);
  await expect(map(page).locator('.rlabel[data-slug="noxus"] .rn')).toHaveText('NOXUS');
  await page.screenshot({ path: `${SHOTS}/distance-1200.png`, timeout: 120_000 });

  // No landmark is fetched from distance 800 up.
  await setView(page, 61, 47, 800);
  await frames(page, 3);
  expect((await stats(page)).landmarks).toBe(0);

  await setView(page, -200, 150, 600);
  await frames(page, 5);
  await page.screenshot({ path: `${SHOTS}/distance-600.png`, timeout: 120_000 });

  await expect.poll(async () => (await stats(page)).landmarks, { timeout: 120_000 }).toBe(10);
  await setView(page, 333, -382, 200);
  await frames(page, 5);
  expect(await paintedShare(page)).toBeGreaterThan(0.5);
  await page.screenshot({ path: `${SHOTS}/distance-200-ixaocan.png`, timeout: 120_000 });
  await setView(page, -215, 399, 200);
  await frames(page, 5);
  await page.screenshot({ path: `${SHOTS}/distance-200-frostguard.png`, timeout: 120_000 });

  // Zooming out again keeps them.
  await setView(page, 0, 0, 1200);
  expect((await stats(page)).landmarks).toBe(10);
  // Where the GPU samples S3TC blocks, every texture with a compressed copy comes from it.
  const s3tc = await page.evaluate(() => !!document.createElement('canvas').getContext('webgl2')?.getExtension('WEBGL_compressed_texture_s3tc'));
  const files = (await stats(page)).layerFiles;
  expect(files).toHaveLength(13);
  expect(files.filter((f) => f.endsWith('.bin'))).toHaveLength(s3tc ? 12 : 0);
  expect(errors).toEqual([]);
});

test('hovering a region names it, clicking flies there and selects it, double click and "← Übersicht" fly back', async ({ page }) => {
  const sounds: string[] = [];
  page.on('request', (r) => {
    if (r.url().includes('/assets/audio/')) sounds.push(r.url().split('/').pop()!);
  });
  await openMap(page);
  const canvas = map(page).locator('canvas.c3d');

  // Hover: cursor, hover callback (the page's hover info) and the glow.
  const noxus = await labelCentre(page, 'noxus');
  await page.mouse.move(noxus.x, noxus.y);
  await expect(map(page)).toHaveAttribute('data-hovered', 'noxus');
  await expect(canvas).toHaveCSS('cursor', 'pointer');
  await expect(page.locator('.hover-info__name')).toHaveText('Noxus');
  await frames(page, 2);
  await page.screenshot({ path: `${SHOTS}/hovered-noxus.png`, timeout: 120_000 });

  // Leaving the map for the page below it lets go of the region.
  const box = (await canvas.boundingBox())!;
  await page.mouse.move(noxus.x, box.y + box.height + 30);
  await expect(map(page)).toHaveAttribute('data-hovered', '');
  await expect(page.locator('.hover-info')).toHaveCount(0);

  // The sea is no region.
  await page.mouse.move(box.x + 30, box.y + box.height - 30);
  await expect(map(page)).toHaveAttribute('data-hovered', '');
  await expect(canvas).toHaveCSS('cursor', 'default');
  await expect(page.locator('.hover-info')).toHaveCount(0);

  // Click: fly to the region's centre at distance 550 and select it.
  const ionia = await labelCentre(page, 'ionia');
  await page.mouse.click(ionia.x, ionia.y);
  await expect(map(page)).toHaveAttribute('data-selected', 'ionia');
  await expect(page.getByRole('complementary', { name: 'Intel-Bericht' })).toContainText('Ionia');
  await expect(page.getByRole('button', { name: '← Übersicht' })).toBeVisible();
  await expect.poll(() => view(page), { timeout: 60_000 }).toMatchObject({ panX: 522, panY: 230, distance: 550, zoomedIn: true });
  await frames(page, 3);
  await page.screenshot({ path: `${SHOTS}/selected-ionia.png`, timeout: 120_000 });
  expect(sounds).toEqual(expect.arrayContaining(['sfx-ui-click-region-01.mp3', 'sfx-trans-zoom-toplevel-01.mp3']));

  // A second click on the selected region deselects it but still flies there.
  const again = await regionPoint(page, 'ionia');
  await page.mouse.click(again.x, again.y);
  await expect(map(page)).toHaveAttribute('data-selected', '');

  // Clicking the sea deselects without moving the camera. (The closed intel panel gave the map
  // its width back, so the region is looked up again.)
  await frames(page, 2);
  const third = await regionPoint(page, 'ionia');
  await page.mouse.click(third.x, third.y);
  await expect(map(page)).toHaveAttribute('data-selected', 'ionia');
  const before = await view(page);
  const sea = await seaPoint(page);
  await page.mouse.click(sea.x, sea.y);
  await expect(map(page)).toHaveAttribute('data-selected', '');
  await expect(page.getByRole('complementary', { name: 'Intel-Bericht' })).toHaveCount(0);
  expect(await view(page)).toEqual(before);

  // "← Übersicht" flies back to the overview.
  await page.getByRole('button', { name: '← Übersicht' }).click();
  await expect.poll(() => view(page), { timeout: 60_000 }).toMatchObject({ panX: 0, panY: 0, distance: 1200, zoomedIn: false });
  await expect(page.getByRole('button', { name: '← Übersicht' })).toHaveCount(0);

  // A double click on a region: click, click, then the flight out; it ends with no selection.
  const demacia = await labelCentre(page, 'demacia');
  await page.mouse.dblclick(demacia.x, demacia.y);
  await expect.poll(() => view(page), { timeout: 60_000 }).toMatchObject({ panX: 0, panY: 0, distance: 1200, zoomedIn: false });
  await expect(map(page)).toHaveAttribute('data-selected', '');
});

test('the territory board below the map selects from the keyboard and the map follows', async ({ page }) => {
  await openMap(page);
  // By its name: other cells name Noxus as their controller.
  const cell = page.locator('.board .cell', { has: page.locator('.cell__name', { hasText: 'Noxus' }) });
  await cell.focus();
  await expect(page.locator('.hover-info__name')).toHaveText('Noxus');
  await page.keyboard.press('Enter');
  await expect(map(page)).toHaveAttribute('data-selected', 'noxus');
  await expect(page.getByRole('complementary', { name: 'Intel-Bericht' })).toContainText('Noxus');
  // Choosing from the board keeps the camera where it is.
  expect(await view(page)).toMatchObject({ panX: 0, panY: 0, distance: 1200, zoomedIn: false });
  // The focus stays on the cell; a second Enter lets the territory go again.
  await expect(cell).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(map(page)).toHaveAttribute('data-selected', '');
  await expect(page.getByRole('complementary', { name: 'Intel-Bericht' })).toHaveCount(0);
});

test('wheel zooms, a drag pans without selecting, labels follow the terrain and pins show only close up', async ({ page }) => {
  await openMap(page);
  const canvas = map(page).locator('canvas.c3d');
  const box = (await canvas.boundingBox())!;
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;

  await page.mouse.move(cx, cy);
  await page.mouse.wheel(0, -100);
  await expect.poll(async () => (await view(page)).distance).toBeCloseTo(1100, 5);
  await page.mouse.wheel(0, 100);
  await expect.poll(async () => (await view(page)).distance).toBeCloseTo(1191.67, 1);

  // A drag moves the map with the pointer and the click that ends it selects nothing.
  await page.mouse.down();
  await page.mouse.move(cx + 40, cy + 20, { steps: 4 });
  await page.mouse.move(cx + 80, cy + 40, { steps: 4 });
  await page.mouse.up();
  const dragged = await view(page);
  expect(dragged.panX).toBeLessThan(-100);
  expect(dragged.panY).toBeGreaterThan(50);
  await expect(map(page)).toHaveAttribute('data-selected', '');
  expect(dragged.zoomedIn).toBe(false);

  // Labels sit on their regions at any tilt: the region under a label's anchor is that region.
  for (const [x, y, d] of [
    [0, 0, 1200],
    [-150, 120, 820],
  ]) {
    await setView(page, x, y, d);
    for (const slug of ['freljord', 'noxus', 'demacia']) {
      const c = await labelCentre(page, slug);
      await page.mouse.move(c.x, c.y);
      await expect(map(page)).toHaveAttribute('data-hovered', slug);
    }
  }

  // Labels fade out while zooming in and are back from distance 800.
  await setView(page, 61, 47, 200);
  await expect(map(page).locator('.rlabel[data-slug="noxus"]')).toHaveCSS('opacity', '0');
  await setView(page, 61, 47, 800);
  await expect(map(page).locator('.rlabel[data-slug="noxus"]')).toHaveCSS('opacity', '1');

  // Pins: a dot near the centre shows below 500 and not from 500 up; pins far away never show.
  const pin = (slug: string) => map(page).locator(`.map-pin[data-slug="${slug}"]`);
  await expect(pin('ionia-shon-xan')).toHaveCount(1);
  await setView(page, 522, 230, 450);
  await expect(pin('ionia-shon-xan')).toHaveCSS('opacity', '1');
  await expect(pin('ionia-navori')).toHaveCSS('opacity', '1');
  await expect(pin('freljord-rakelstake')).toHaveCSS('opacity', '0');
  await expect(pin('ionia-navori').locator('.mp-label')).toHaveText('Navori');
  await page.screenshot({ path: `${SHOTS}/pins-ionia-450.png`, timeout: 120_000 });
  await setView(page, 522, 230, 500);
  await expect(pin('ionia-shon-xan')).toHaveCSS('opacity', '0');
  await expect(pin('ionia-navori')).toHaveCSS('opacity', '1');
  // Entries the map ignores never become pins.
  await expect(pin('landmark-ancient')).toHaveCount(0);
  await expect(pin('unnamed-dot')).toHaveCount(0);
});

test('labels stay on their regions when the map changes size while the view stands still', async ({ page }) => {
  await openMap(page);
  // A narrower box without a window resize, as when a panel opens beside the map.
  await map(page).evaluate((el) => (el.style.width = '70%'));
  await frames(page, 5);
  for (const slug of ['ionia', 'freljord', 'shurima']) {
    const c = await labelCentre(page, slug);
    await page.mouse.move(c.x, c.y);
    await expect(map(page)).toHaveAttribute('data-hovered', slug);
  }
});

test('the loop draws fewer frames once the map is left alone and every frame again when it is touched', async ({ page }) => {
  await openMap(page);
  const interval = async () => ((await stats(page)) as Stats & { drawIntervalMs: number }).drawIntervalMs;
  await expect.poll(interval, { timeout: 30_000 }).toBe(100);
  // Drawn frames against animation frames over two seconds.
  const { drawn, animationFrames } = await page.evaluate(async () => {
    const d = (document.querySelector('.map3d') as unknown as { mapDiagnostics: { stats(): Stats } }).mapDiagnostics;
    const before = d.stats().frames;
    let animationFrames = 0;
    const end = performance.now() + 2000;
    await new Promise<void>((resolve) => {
      const step = () => {
        animationFrames++;
        if (performance.now() < end) requestAnimationFrame(step);
        else resolve();
      };
      requestAnimationFrame(step);
    });
    return { drawn: d.stats().frames - before, animationFrames };
  });
  expect(drawn).toBeGreaterThan(0);
  expect(drawn).toBeLessThanOrEqual(22);
  expect(animationFrames).toBeGreaterThan(drawn);
  // The camera where it was, and the next touch draws at full rate at once.
  expect(await view(page)).toMatchObject({ panX: 0, panY: 0, distance: 1200 });
  const box = (await map(page).locator('canvas.c3d').boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await expect.poll(interval).toBe(0);
});

test('a lost WebGL context is restored where the camera was', async ({ page }) => {
  await openMap(page);
  await setView(page, 300, -200, 700);
  await frames(page, 3);
  await page.evaluate(() => {
    const gl = (document.querySelector('canvas.c3d') as HTMLCanvasElement).getContext('webgl2')!;
    (window as unknown as { lose: WEBGL_lose_context }).lose = gl.getExtension('WEBGL_lose_context')!;
    (window as unknown as { lose: WEBGL_lose_context }).lose.loseContext();
  });
  await expect.poll(async () => (await stats(page)).contextLost, { timeout: 30_000 }).toBe(true);
  const stopped = (await stats(page)).frames;
  await page.waitForTimeout(1500);
  expect((await stats(page)).frames).toBe(stopped);

  await page.evaluate(() => (window as unknown as { lose: WEBGL_lose_context }).lose.restoreContext());
  await expect.poll(async () => (await stats(page)).contextLost, { timeout: 30_000 }).toBe(false);
  await frames(page, 5);
  expect(await view(page)).toMatchObject({ panX: 300, panY: -200, distance: 700 });
  await expect.poll(async () => (await stats(page)).masks, { timeout: 120_000 }).toBe(14);
  await frames(page, 3);
  expect(await paintedShare(page)).toBeGreaterThan(0.5);
  await page.screenshot({ path: `${SHOTS}/after-context-restore.png`, timeout: 120_000 });
});

test('a missing mask, model and texture, a broken pins document and a malformed control map leave only their own layer out', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const context = page.context();
  await context.route('**/map-assets/regions/noxus.png', (r) => r.fulfill({ status: 404, body: 'weg' }));
  await context.route('**/map-assets/regions/ionia.png', (r) => r.fulfill({ status: 200, contentType: 'image/png', body: 'kein Bild' }));
  await context.route('**/map-assets/landmarks/frostguard.obj', (r) => r.fulfill({ status: 404, body: '' }));
  // A texture is missing only when neither its image nor its block-compressed copy arrives.
  await context.route(/\/map-assets\/landmarks\/sun-disc\.(jpg|bc1\.bin)$/, (r) => r.fulfill({ status: 500, body: '' }));
  await context.route(/\/map-assets\/clouds\.(jpg|bc1\.bin)$/, (r) => r.fulfill({ status: 404, body: '' }));
  // A broken or missing compressed copy gives way to its image.
  await context.route('**/map-assets/terrain_z1.bc1.bin', (r) =>
    r.fulfill({ status: 200, contentType: 'application/octet-stream', body: Buffer.from('KBC1\x00\x08\x00\x00kaputt') }),
  );
  await context.route('**/map-assets/landmarks/ixaocan.bc3.bin', (r) => r.fulfill({ status: 404, body: '' }));
  await context.route('**/loc/pins-en_us.json', (r) => r.fulfill({ status: 200, contentType: 'application/json', body: '[{"slug": ' }));
  await context.route('**/api/conquest/map', (r) =>
    r.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ control: ['#ff0000'] }) }),
  );
  await context.route('**/map-assets/depth_z1.jpg', (r) => r.fulfill({ status: 200, contentType: 'image/jpeg', body: 'kein Bild' }));

  await page.goto(`/?app_token=${encodeURIComponent(token)}`);
  await expect(page.locator('.titlebar .names__user')).toBeVisible();
  await page.goto('/conquest');
  await expect
    .poll(async () => await page.evaluate(() => !!(document.querySelector('.map3d') as unknown as { mapDiagnostics?: object } | null)?.mapDiagnostics), {
      timeout: 60_000,
    })
    .toBe(true);
  await expect.poll(async () => (await stats(page)).masks, { timeout: 180_000 }).toBe(12);
  await frames(page, 3);
  expect(await paintedShare(page)).toBeGreaterThan(0.5);
  // A broken height map leaves the terrain flat.
  expect((await stats(page)).heights).toBe(false);

  // Without its mask Noxus is still found by its pick radius around the table centre.
  const noxus = await labelCentre(page, 'noxus');
  await page.mouse.move(noxus.x, noxus.y);
  await expect(map(page)).toHaveAttribute('data-hovered', 'noxus');
  await expect(page.locator('.hover-info__owner')).toHaveText('Neutral');
  await expect(map(page).locator('.rlabel[data-slug="noxus"] .rn')).not.toHaveAttribute('style', /color/);

  await setView(page, 0, 0, 450);
  await expect.poll(async () => (await stats(page)).landmarks, { timeout: 180_000 }).toBe(8);
  await expect(map(page).locator('.map-pin')).toHaveCount(0);
  const files = (await stats(page)).layerFiles;
  expect(files).toEqual(expect.arrayContaining(['terrain_z1.jpg', 'landmarks/ixaocan.png']));
  expect(files.filter((f) => /^(clouds|terrain_z1)\.|sun-disc|ixaocan\.bc3/.test(f))).toEqual(['terrain_z1.jpg']);
  const s3tc = await page.evaluate(() => !!document.createElement('canvas').getContext('webgl2')?.getExtension('WEBGL_compressed_texture_s3tc'));
  if (s3tc) expect(files).toEqual(expect.arrayContaining(['fog.bc1.bin', 'landmarks/ixaocan_shadow.bc3.bin']));
  expect(errors).toEqual([]);
});

test('the map page has no serious accessibility findings', async ({ page }) => {
  await openMap(page);
  const results = await new AxeBuilder({ page }).analyze();
  const serious = results.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  expect(serious.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
});

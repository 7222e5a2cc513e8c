// The quest board, the tournaments and the teaser against the real development server.
import { expect, test } from '@playwright/test';
import { expectAccessible, signIn } from './helpers';
import { startServerAgain, stopServer } from './server-control';
import { SERVER_ORIGIN } from './env';
import { readFileSync } from 'node:fs';

// Sign-in, page load and the accessibility scan together take longer than the default on two busy cores.
test.describe.configure({ timeout: 150_000 });

test('the quest board groups the quests and fills the ring', async ({ page }) => {
  await signIn(page, undefined, '/quests');
  await expect(page.getByRole('heading', { name: 'Quest-Board' })).toBeVisible();
  const sections = page.locator('section.section h2 .section__label');
  await expect(sections.first()).toHaveText('Täglich');
  const labels = await sections.allTextContents();
  expect(labels.indexOf('Täglich')).toBeLessThan(labels.indexOf('Wöchentlich'));
  const cards = page.locator('article.card');
  const done = page.locator('article.card--done');
  const ring = page.getByRole('img', { name: /Quests abgeschlossen/ });
  await expect(ring).toHaveAccessibleName(`${await done.count()} von ${await cards.count()} Quests abgeschlossen`);
  await expect(done.first().getByText('ABGESCHLOSSEN')).toBeVisible();
  await expectAccessible(page);
  await page.screenshot({ path: 'test-results/quests.png' });
});

test('tournaments: running first, then the rest with status and results', async ({ page }) => {
  await signIn(page, undefined, '/turniere');
  await expect(page.getByRole('heading', { name: 'Fraktions-Turniere' })).toBeVisible();
  const live = page.locator('article.live');
  await expect(live.first()).toBeVisible();
  await expect(live.first().getByText('Läuft jetzt')).toBeVisible();
  await expect(page.getByText('Weitere Turniere')).toBeVisible();
  const others = page.locator('.others article');
  expect(await others.count()).toBeGreaterThan(0);
  for (const badge of await others.locator('.badge').allTextContents()) expect(['Geplant', 'Abgeschlossen']).toContain(badge);
  await expect(page.locator('.card--finale').first()).toBeVisible();
  await expectAccessible(page);
  await page.screenshot({ path: 'test-results/tournaments.png' });
});

test('a failed load shows the failure state and the retry brings the page back', async ({ page }) => {
  test.setTimeout(90_000);
  await signIn(page, undefined, '/');
  await stopServer();
  try {
    for (const [path, text] of [
      ['/quests', 'Die Quests konnten nicht geladen werden.'],
      ['/turniere', 'Die Turniere konnten nicht geladen werden.'],
      ['/season', 'Die Season-Daten konnten nicht geladen werden.'],
    ]) {
      await page.getByRole('link', { name: { '/quests': 'Quests', '/turniere': 'Turniere', '/season': 'Season' }[path], exact: true }).click();
      await expect(page.getByText('Verbindung fehlgeschlagen')).toBeVisible({ timeout: 15_000 });
      await expect(page.getByText(text, { exact: false })).toBeVisible();
    }
  } finally {
    await startServerAgain();
  }
  await page.getByRole('button', { name: 'Erneut versuchen' }).click();
  await expect(page.locator('[aria-labelledby="standings-title"] li').first()).toBeVisible();
});

async function devApi(path: string, body: unknown) {
  const res = await fetch(`${SERVER_ORIGIN}/api${path}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  expect(res.ok).toBe(true);
  return res.json();
}

test('the teaser scene is at least the window height minus 140 px high', async ({ browser }) => {
  // A player in a game also has the in-game banner above the page.
  const player = await devApi('/dev/users', { name: `Teaser${Date.now().toString(36)}`, faction_slug: 'ionia' });
  const game = await devApi('/dev/games/start', { discord_ids: [player.discord_id], queue_id: 420 });
  const cases = [
    { viewport: { width: 1800, height: 900 }, who: undefined },
    { viewport: { width: 1600, height: 900 }, who: undefined },
    { viewport: { width: 1280, height: 720 }, who: undefined },
    { viewport: { width: 1800, height: 900 }, who: player.discord_id },
  ];
  for (const { viewport, who } of cases) {
    const context = await browser.newContext({ viewport });
    const page = await context.newPage();
    await signIn(page, who, '/mystery');
    const scene = page.locator('.scene');
    await expect(scene).toBeVisible();
    if (who) await expect(page.locator('.slot-ingame-banner')).toBeVisible({ timeout: 15_000 });
    // In the layout's own pixels: the window is drawn at the zoom of its width against 1800.
    const zoom = Math.min(1.5, Math.max(0.5, viewport.width / 1800));
    const height = (await scene.boundingBox())!.height / zoom;
    expect(height).toBeGreaterThanOrEqual(viewport.height / zoom - 140 - 0.5);
    await context.close();
  }
  await devApi('/dev/games/finish', { game_id: game.game_id });
});

test('the teaser shows its hints at once with reduced motion', async ({ browser }) => {
  const context = await browser.newContext({ reducedMotion: 'reduce' });
  const page = await context.newPage();
  await signIn(page, undefined, '/mystery');
  await expect(page.getByRole('heading', { name: 'Ein neuer Spielmodus nähert sich.' })).toBeVisible();
  for (const hint of ['Etwas wird gebaut.', 'Etwas wird verteidigt.', 'Mehr als ein Spiel.']) {
    await expect(page.getByText(hint)).toHaveCSS('opacity', '1', { timeout: 200 });
  }
  await expectAccessible(page);
  await page.screenshot({ path: 'test-results/mystery.png' });
  await context.close();
});

// The factions that are locked unless the server says otherwise, from the one region table.
const DEFAULT_LOCKED: string[] = JSON.parse(readFileSync(new URL('../src/lib/core/regions.json', import.meta.url), 'utf8')).locked;

test('the season arc: standings without locked factions, rivalry, feed and the hall of fame', async ({ page, request }) => {
  const token = await signIn(page, undefined, '/season');
  const arc = await (await request.get(`${SERVER_ORIGIN}/api/seasons/arc`, { headers: { 'X-App-Token': token } })).json();
  await expect(page.getByRole('heading', { level: 1 })).toHaveText(arc.season.name);
  const shown = arc.standings.filter((s: { slug: string; locked?: boolean }) => (typeof s.locked === 'boolean' ? !s.locked : !DEFAULT_LOCKED.includes(s.slug)));
  const rows = page.locator('[aria-labelledby="standings-title"] li');
  await expect(rows).toHaveCount(shown.length);
  await expect(rows.nth(1).locator('.rank')).toHaveText('◈');
  await expect(rows.nth(1).locator('.name')).toHaveText(shown[1].name);
  await expect(page.locator('[aria-labelledby="feed-title"] li')).toHaveCount(Math.min(15, arc.recentActivity.length));
  await expect(page.getByText('Rivalität der Season')).toBeVisible();
  await page.screenshot({ path: 'test-results/season.png' });
  await expectAccessible(page);

  await page.getByRole('button', { name: '🏆 Hall of Fame' }).click();
  await expect(page.getByText('Season-MVP').first()).toBeVisible();
  await expect(page.getByText(/^Sieger:/).first()).toBeVisible();
  await page.screenshot({ path: 'test-results/season-hall-of-fame.png' });
  await page.getByRole('button', { name: 'Aktuelle Season' }).click();
  await expect(rows.first()).toBeVisible();
});

test('the home page: standings, live feed with the player menu, an article and the patch log', async ({ page }) => {
  await signIn(page, undefined, '/');
  await expect(page.getByRole('heading', { name: 'Fraktions-Standings' })).toBeVisible();
  const feed = page.locator('[aria-labelledby="home-feed"] li');
  await expect(feed.first()).toBeVisible();
  // The days left stand above their two lines "Tage" and "verbleibend".
  const days = page.locator('.hero__days');
  const number = (await days.locator('strong').boundingBox())!;
  const words = (await days.locator('span').boundingBox())!;
  expect(number.y + number.height).toBeLessThanOrEqual(words.y + 1);
  expect(await days.locator('span').innerText()).toMatch(/^Tage\s*\n\s*verbleibend$/i);
  await page.screenshot({ path: 'test-results/home.png' });

  const other = feed.filter({ hasNot: page.locator('text=Talmo') }).first();
  await other.click({ button: 'right' });
  await expect(page.getByRole('menu')).toBeVisible();
  await expect(page.getByRole('menuitem', { name: 'Profil anzeigen' })).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.getByRole('menu')).toHaveCount(0);

  await page.getByRole('button', { name: 'Season 1 hat begonnen' }).click();
  await expect(page.getByRole('heading', { level: 2, name: 'Willkommen in Season 1' })).toBeVisible();
  await expect(page.locator('.news-content strong').first()).toHaveText('Runeterra');
  await page.screenshot({ path: 'test-results/home-article.png' });
  await page.getByRole('button', { name: 'Patch Notes' }).click();
  await expect(page.getByText(/Versionen · neueste zuerst/)).toBeVisible();
  await page.screenshot({ path: 'test-results/home-patches.png' });
  await page.getByRole('button', { name: 'Übersicht' }).click();
  await expect(page.getByRole('heading', { name: 'Fraktions-Standings' })).toBeVisible();
  await expectAccessible(page);
});

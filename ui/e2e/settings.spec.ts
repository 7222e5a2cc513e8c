// The settings dialog against the real development server: both openers, the preferences, the
// feedback form with the server's answers, and the account flows with the server's real ownership
// proof (its check passes 500 ms after the proof was asked for in the test server).
import { expect, test, type Locator, type Page } from '@playwright/test';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { SERVER_ORIGIN } from './env';
import { animationsDone, expectAccessible } from './helpers';

const SHOTS = resolve(import.meta.dirname, '../../build/screenshots/settings');
mkdirSync(SHOTS, { recursive: true });

type Player = { discord_id: string; token: string; name: string };

let serial = 0;
const unique = (prefix: string) => `${prefix}${Date.now().toString(36).slice(-5)}${serial++}`;

async function api(method: string, path: string, token?: string, body?: unknown) {
  const headers: Record<string, string> = {};
  if (body !== undefined) headers['content-type'] = 'application/json';
  if (token) headers['x-app-token'] = token;
  const res = await fetch(`${SERVER_ORIGIN}/api${path}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: res.status, body: await res.json().catch(() => null) };
}

/** A fresh player, so rename limits and linked accounts of one test never reach another. */
async function makePlayer(prefix = 'Set'): Promise<Player> {
  const name = unique(prefix);
  const made = await api('POST', '/dev/users', undefined, { name, faction_slug: 'demacia' });
  expect(made.status).toBe(200);
  return { ...made.body, name };
}

async function signInAs(page: Page, player: Player) {
  await page.goto(`/?app_token=${encodeURIComponent(player.token)}`);
  await expect(page.locator('.titlebar .names__user')).toBeVisible({ timeout: 15_000 });
}

const dialog = (page: Page) => page.getByRole('dialog');

async function openFromTitleBar(page: Page): Promise<Locator> {
  await page.locator('.titlebar').getByRole('button', { name: 'Einstellungen' }).click();
  await expect(dialog(page)).toBeVisible();
  // The dialog and its backdrop fade in; a contrast check while they do sees them half transparent.
  await animationsDone(page.locator('.modal-backdrop'));
  await animationsDone(dialog(page));
  return dialog(page);
}

async function openSection(page: Page, name: string): Promise<Locator> {
  const box = dialog(page);
  await box.getByRole('navigation').getByRole('button', { name }).click();
  return box;
}

test('both openers share the preferences; each section passes the accessibility scan and is photographed', async ({ page }) => {
  test.setTimeout(300_000);
  const player = await makePlayer();
  await signInAs(page, player);

  const box = await openFromTitleBar(page);
  await expect(box.getByRole('heading', { level: 2 })).toHaveText(/CLIENT\s*\/\s*ALLGEMEIN/);
  await box.getByRole('button', { name: /1600 × 900/ }).click();
  await expect(box.getByRole('button', { name: /1600 × 900/ })).toHaveAttribute('aria-pressed', 'true');
  expect(JSON.parse((await page.evaluate(() => localStorage.getItem('app_window_size')))!)).toEqual({ label: '1600 × 900', w: 1600, h: 900 });
  await expectAccessible(page);
  await page.screenshot({ path: `${SHOTS}/allgemein.png` });

  await openSection(page, 'Chat & Freunde');
  await box.getByRole('checkbox', { name: 'Sprachfilter aktivieren' }).uncheck();
  await expectAccessible(page);
  await page.screenshot({ path: `${SHOTS}/chat.png` });

  await openSection(page, 'Benachrichtigungen');
  const slider = box.getByRole('slider', { name: 'Lautstärke' });
  await slider.fill('35');
  await expect(box.getByText('35%')).toBeVisible();
  await expect(box.getByText('🔉')).toBeVisible();
  await expect(box.getByRole('checkbox', { name: 'Desktop-Benachrichtigungen' })).toBeChecked();
  await expect(box.getByRole('checkbox', { name: 'Nachrichtenvorschau anzeigen' })).toBeChecked();
  await expectAccessible(page);
  await page.screenshot({ path: `${SHOTS}/benachrichtigungen.png` });
  await page.keyboard.press('Escape');
  await expect(dialog(page)).toHaveCount(0);

  // The social panel's own dialog shows the same preferences, starting at its own first section.
  await page.locator('.social-panel').getByRole('button', { name: 'Einstellungen' }).click();
  await expect(dialog(page).getByRole('heading', { level: 2 })).toHaveText(/ALLGEMEIN/);
  await openSection(page, 'Chat & Freunde');
  await expect(dialog(page).getByRole('checkbox', { name: 'Sprachfilter aktivieren' })).not.toBeChecked();
  await openSection(page, 'Benachrichtigungen');
  await expect(dialog(page).getByText('35%')).toBeVisible();
  await dialog(page).getByRole('checkbox', { name: 'Sound bei neuer Nachricht' }).uncheck();
  await expect(dialog(page).getByRole('slider', { name: 'Lautstärke' })).toBeDisabled();
  await dialog(page).getByRole('button', { name: 'Fertig' }).click();

  // The title bar's dialog kept its section and sees the sound switched off.
  await openFromTitleBar(page);
  await expect(dialog(page).getByRole('heading', { level: 2 })).toHaveText(/BENACHRICHTIGUNGEN/);
  await expect(dialog(page).getByRole('checkbox', { name: 'Sound bei neuer Nachricht' })).not.toBeChecked();
  expect(
    await page.evaluate(() => [localStorage.getItem('korvane_chat_filter'), localStorage.getItem('korvane_sound'), localStorage.getItem('korvane_volume')]),
  ).toEqual(['false', 'false', '0.35']);

  await openSection(page, 'Feedback');
  await expectAccessible(page);
  await page.screenshot({ path: `${SHOTS}/feedback.png` });
  await openSection(page, 'Konto');
  await expect(dialog(page).getByText('League of Legends')).toBeVisible();
  await expectAccessible(page);
  await page.screenshot({ path: `${SHOTS}/konto.png` });
  // A click on the backdrop closes it too.
  await page.mouse.click(20, 880);
  await expect(dialog(page)).toHaveCount(0);
});

test('feedback is thanked; a refusal of the server shows its text and keeps the input', async ({ page }) => {
  const player = await makePlayer();
  await signInAs(page, player);
  const box = await openFromTitleBar(page);
  await openSection(page, 'Feedback');
  await box.getByRole('button', { name: '💡 Idee' }).click();
  const area = box.getByRole('textbox', { name: 'Feedback senden' });
  await expect(area).toHaveAttribute('placeholder', 'Was wünschst du dir?');
  await area.fill('   ');
  await expect(box.getByRole('button', { name: 'Absenden' })).toBeDisabled();
  // 2000 characters fit, the 2001st is not taken.
  await area.fill('y'.repeat(2000));
  await area.press('End');
  await area.press('z');
  await expect(area).toHaveValue('y'.repeat(2000));
  await expect(box.getByText('2000/2000')).toBeVisible();

  await area.fill('Eine Karte mit mehr Nebel wäre schön.');
  await box.getByRole('button', { name: 'Absenden' }).click();
  await expect(box.getByText('✓ Danke! Dein Feedback ist angekommen.')).toBeVisible();
  await expect(area).toHaveValue('');
  await page.screenshot({ path: `${SHOTS}/feedback-gesendet.png` });

  // The server takes ten an hour; the eleventh is refused with its own words.
  for (let i = 0; i < 9; i++) expect((await api('POST', '/feedback', player.token, { category: 'bug', message: `Nr. ${i}` })).status).toBe(201);
  await area.fill('Noch eine Idee');
  await box.getByRole('button', { name: 'Absenden' }).click();
  await expect(box.getByText(/^Du hast in der letzten Stunde schon viel Feedback geschickt/)).toBeVisible();
  await expect(box.getByText('✓ Danke! Dein Feedback ist angekommen.')).toHaveCount(0);
  await expect(area).toHaveValue('Noch eine Idee');
  await expect(box.getByRole('button', { name: '💡 Idee' })).toHaveAttribute('aria-pressed', 'true');
  await page.screenshot({ path: `${SHOTS}/feedback-fehler.png` });
});

test('a display name shows in the title bar; a refused one keeps the input; reset brings back the Discord name', async ({ page }) => {
  const player = await makePlayer('Disc');
  await signInAs(page, player);
  const userBlock = page.locator('.titlebar .names__user');
  await expect(userBlock).toHaveText(player.name.toUpperCase());
  const box = await openFromTitleBar(page);
  await openSection(page, 'Konto');
  const input = box.getByRole('textbox', { name: 'Anzeigename' });
  await expect(input).toHaveAttribute('placeholder', player.name);

  await input.fill('ab');
  await box.getByRole('button', { name: 'Speichern' }).click();
  await expect(box.getByText('Der Anzeigename muss 3 bis 16 Zeichen lang sein.')).toBeVisible();
  await expect(input).toHaveValue('ab');

  const chosen = unique('Neu');
  await input.fill(chosen);
  await input.press('Enter');
  await expect(box.getByText('✓ Anzeigename gespeichert')).toBeVisible();
  await expect(userBlock).toHaveText(chosen.toUpperCase());
  await expect(box.getByRole('button', { name: 'Speichern' })).toBeDisabled();
  await page.screenshot({ path: `${SHOTS}/konto-anzeigename.png` });

  await box.getByRole('button', { name: 'Zurücksetzen' }).click();
  await expect(box.getByText('✓ Zurückgesetzt — dein Discord-Name wird angezeigt')).toBeVisible();
  await expect(userBlock).toHaveText(player.name.toUpperCase());
  await expect(input).toHaveValue('');
  await expect(box.getByRole('button', { name: 'Zurücksetzen' })).toHaveCount(0);
});

test('linking with the icon proof: too early is refused and kept, after the wait it links; then the sync answers', async ({ page }) => {
  const player = await makePlayer();
  await signInAs(page, player);
  const box = await openFromTitleBar(page);
  await openSection(page, 'Konto');

  await box.getByRole('button', { name: '↻ Riot-Sync starten' }).click();
  await expect(box.getByText('✗ Verknüpfe zuerst deinen LoL-Account.')).toBeVisible();

  const riot = box.getByRole('textbox', { name: 'Riot-ID' });
  await riot.fill('TALMO');
  await box.getByRole('button', { name: 'Verknüpfen' }).click();
  await expect(box.getByText('Format: SummonerName#TAG (z.B. TALMO#EUW)')).toBeVisible();

  const account = unique('Lk');
  await riot.fill(`${account}#EUW`);
  await box.getByRole('button', { name: 'Verknüpfen' }).click();
  await expect(box.getByRole('img', { name: 'Verifizierungs-Icon' })).toBeVisible();
  await expect(box.getByText(`Beweise, dass ${account}#EUW dir gehört`)).toBeVisible();
  await expect(riot).toHaveCount(0);
  await page.screenshot({ path: `${SHOTS}/konto-nachweis.png` });

  // The server's check passes only some time after the proof was asked for: a check that comes
  // too early is refused and leaves the proof on screen (on a slow machine the first one may
  // already come late enough).
  const verified = box.getByText(`✓ ${account}#EUW verifiziert & verknüpft!`);
  const tooEarly = box.getByText(/^Das Icon ist noch nicht erkannt/);
  await box.getByRole('button', { name: '✓ Überprüfen' }).click();
  await expect(verified.or(tooEarly)).toBeVisible();
  if (await tooEarly.isVisible()) {
    await expect(box.getByRole('img', { name: 'Verifizierungs-Icon' })).toBeVisible();
    await page.waitForTimeout(600);
    await box.getByRole('button', { name: '✓ Überprüfen' }).click();
  }
  await expect(box.getByText(`✓ ${account}#EUW verifiziert & verknüpft!`)).toBeVisible();
  await expect(box.getByRole('img', { name: 'Verifizierungs-Icon' })).toHaveCount(0);
  // The refreshed session shows the linked account.
  await expect(box.locator('.linked')).toContainText(`${account}#EUW`);
  await expect(box.locator('.linked')).toContainText('Verknüpft');

  await box.getByRole('button', { name: '↻ Riot-Sync starten' }).click();
  await expect(box.locator('.row--sync .ok')).toHaveText(/^✓ (Alles aktuell – keine neuen Spiele\.|1 neues Spiel erfasst\.|\d+ neue Spiele erfasst\.)$/);
  await expectAccessible(page);
  await page.screenshot({ path: `${SHOTS}/konto-verknuepft.png` });
});

test('a proof the server has dropped answers 410: its text shows and the link input returns; a proof left open is shown again', async ({ page }) => {
  const player = await makePlayer();
  // Asked for before the dialog opens: the section finds it on its first showing.
  const asked = await api('POST', '/users/me/riot', player.token, { summoner_name: unique('Dr'), tag_line: 'EUW' });
  expect(asked.status).toBe(200);
  await signInAs(page, player);
  const box = await openFromTitleBar(page);
  await openSection(page, 'Konto');
  await expect(box.getByRole('img', { name: 'Verifizierungs-Icon' })).toBeVisible();

  expect((await api('POST', '/users/me/riot/cancel', player.token)).status).toBe(200);
  await box.getByRole('button', { name: '✓ Überprüfen' }).click();
  await expect(box.getByText('Kein offener Nachweis – starte die Verknüpfung neu.')).toBeVisible();
  await expect(box.getByRole('img', { name: 'Verifizierungs-Icon' })).toHaveCount(0);
  await expect(box.getByRole('textbox', { name: 'Riot-ID' })).toBeVisible();

  // "Abbrechen" drops it on screen at once and on the server.
  await box.getByRole('textbox', { name: 'Riot-ID' }).fill(`${unique('Ab')}#EUW`);
  await box.getByRole('button', { name: 'Verknüpfen' }).click();
  await box.getByRole('button', { name: 'Abbrechen' }).click();
  await expect(box.getByRole('textbox', { name: 'Riot-ID' })).toBeVisible();
  await expect.poll(async () => (await api('GET', '/users/me/riot/verify', player.token)).body).toEqual({ verify: null });
});

test('signing out closes the dialog and shows the login page', async ({ page }) => {
  const player = await makePlayer();
  await signInAs(page, player);
  const box = await openFromTitleBar(page);
  await openSection(page, 'Konto');
  await box.getByRole('button', { name: 'Abmelden' }).click();
  await expect(dialog(page)).toHaveCount(0);
  await expect(page).toHaveURL(/\/login$/);
  expect(await page.evaluate(() => localStorage.getItem('korvane_app_token'))).toBeNull();
});

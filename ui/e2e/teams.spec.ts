// Team Ranked against the real development server: two players in two browser contexts found,
// invite, accept, remove, leave and disband through the page; the demo world's locked team, the
// ladder, the statistics and the records; refusals, limits and hostile names.
import AxeBuilder from '@axe-core/playwright';
import { expect as baseExpect, test, type Browser, type BrowserContext, type Page } from '@playwright/test';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { DEMO_PLAYER, SERVER_ORIGIN } from './env';

// Two browser contexts and a real server on a busy two-core machine: give the page time.
const expect = baseExpect.configure({ timeout: 20_000 });
test.describe.configure({ timeout: 180_000 });

const SHOTS = resolve(import.meta.dirname, '../../build/screenshots/teams');
mkdirSync(SHOTS, { recursive: true });

type Player = { id: string; name: string; token: string };

const suffix = () => String(Date.now() % 100000) + String(Math.floor(Math.random() * 90 + 10));

function tokenFor(discordId: string): string {
  return execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts', discordId], {
    cwd: resolve(import.meta.dirname, '../../server'),
    env: { ...process.env, KORVANE_DATA_DIR: process.env.KORVANE_E2E_DATA_DIR },
  })
    .toString()
    .trim();
}

/** A new player through the server's own sign-in form; the session cookie carries the token. */
async function newPlayer(name: string): Promise<Player> {
  const res = await fetch(`${SERVER_ORIGIN}/api/auth/login`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ session_id: 'e2e', username: name }),
  });
  expect(res.status).toBe(200);
  const token = /korvane_session=([^;]+)/.exec(res.headers.get('set-cookie') ?? '')?.[1];
  expect(token).toBeTruthy();
  const me = await api<{ discord_id: string }>(token!, '/auth/me');
  return { id: me.discord_id, name, token: token! };
}

async function existingPlayer(discordId: string): Promise<Player> {
  const token = tokenFor(discordId);
  const me = await api<{ discord_id: string; username: string }>(token, '/auth/me');
  return { id: me.discord_id, name: me.username, token };
}

async function api<T>(token: string, path: string): Promise<T> {
  const res = await fetch(`${SERVER_ORIGIN}/api${path}`, { headers: { 'X-App-Token': token } });
  expect(res.ok, `${path} answered ${res.status}`).toBe(true);
  return (await res.json()) as T;
}

type Watched = { page: Page; context: BrowserContext; problems: string[] };

/** A signed-in page of its own browser context, with page errors, console errors and dialogs recorded. */
async function open(browser: Browser, player: Player): Promise<Watched> {
  const context = await browser.newContext();
  await context.addInitScript((token) => localStorage.setItem('korvane_app_token', token), player.token);
  const page = await context.newPage();
  const problems: string[] = [];
  page.on('pageerror', (e) => problems.push(`pageerror: ${e.message}`));
  page.on('console', (m) => {
    // A refused request is logged by the browser itself; the page shows the refusal.
    if (m.type() === 'error' && !/^Failed to load resource: the server responded with a status of 4\d\d/.test(m.text())) problems.push(`console: ${m.text()}`);
  });
  page.on('dialog', (d) => {
    problems.push(`dialog: ${d.message()}`);
    void d.dismiss();
  });
  await page.goto('/teams');
  await expect(page.locator('.subnav')).toBeVisible();
  await expect(page.locator('.skeleton')).toHaveCount(0);
  return { page, context, problems };
}

const tab = (page: Page, name: string) => page.locator('.subnav [role="tab"]', { hasText: name });

async function reload(page: Page) {
  await page.reload();
  await expect(page.locator('.subnav')).toBeVisible();
  await expect(page.locator('.skeleton')).toHaveCount(0);
}

async function shot(page: Page, name: string) {
  // The content area scrolls inside the shell: grow the window to the content so one image holds it.
  await page.waitForTimeout(700);
  const height = await page.evaluate(() => {
    const main = document.querySelector('main.content') as HTMLElement;
    const zoom = Number((document.querySelector('.scale-root') as HTMLElement).style.zoom) || 1;
    return Math.ceil((main.scrollHeight - main.clientHeight) * zoom) + window.innerHeight;
  });
  const viewport = page.viewportSize()!;
  await page.setViewportSize({ width: viewport.width, height: Math.min(2600, Math.max(viewport.height, height)) });
  await page.waitForTimeout(400);
  await page.screenshot({ path: `${SHOTS}/${name}.png` });
  await page.setViewportSize(viewport);
}

async function expectAccessible(page: Page) {
  // The title bar belongs to the shell and is checked with it.
  const result = await new AxeBuilder({ page }).exclude('.titlebar').analyze();
  const serious = result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  expect(serious.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)).toEqual([]);
}

async function inviteByName(page: Page, player: Player) {
  const manage = page.getByRole('button', { name: 'Team verwalten' });
  if ((await manage.getAttribute('aria-expanded')) !== 'true') await manage.click();
  const search = page.getByPlaceholder('Spielername suchen...');
  await search.fill(player.name);
  await page.getByRole('button', { name: `${player.name} einladen` }).click();
  await expect(search).toHaveValue('');
  await expect(page.locator('.pending__name', { hasText: player.name })).toBeVisible();
}

async function confirm(page: Page, question: string | RegExp, button: string) {
  const dialog = page.getByRole('dialog');
  await expect(dialog).toContainText(question);
  await dialog.getByRole('button', { name: button, exact: true }).click();
  await expect(dialog).toHaveCount(0);
}

test('two players: found, invite found by name, accept, remove, invite again, leave, disband', async ({ browser }) => {
  const s = suffix();
  // The second player carries a name from the list of naughty strings (letters of another script).
  const [a, b] = await Promise.all([newPlayer(`Anker${s}`), newPlayer(`田中さんにあげて下さい${s}`)]);
  const A = await open(browser, a);
  const B = await open(browser, b);
  const tag = `Q${s.slice(-3)}`;
  const name = `Probe ${s}`;

  // A founds a team from the empty summary.
  await expect(A.page.getByText('Der Thron ist leer.')).toBeVisible();
  await A.page.locator('.summary').getByRole('button', { name: 'Team gründen' }).click();
  await expect(tab(A.page, 'Mein Team')).toHaveAttribute('aria-selected', 'true');
  await A.page.getByPlaceholder('z.B. Korvane Legends').fill(name);
  await A.page.getByPlaceholder('KRV').fill(tag.toLowerCase());
  await A.page.locator('form.found').getByRole('button', { name: 'Team gründen' }).click();
  await expect(A.page.locator('.summary__name')).toHaveText(name);
  await expect(A.page.locator('.summary .team-tag')).toHaveText(`[${tag}]`);
  await expect(A.page.locator('#roster-title')).toContainText('Roster · 1/8');
  await expect(A.page.getByText('· noch 4 bis das Team wertet')).toBeVisible();
  await expect(A.page.getByText('Slot frei')).toHaveCount(4);

  // A invites B, found by name.
  await inviteByName(A.page, b);

  // B sees the invitation (badge and card) on the next load and accepts it.
  await reload(B.page);
  await expect(tab(B.page, 'Mein Team').locator('.subnav__badge')).toHaveText('1');
  await tab(B.page, 'Mein Team').click();
  await expect(B.page.locator('.invite__line')).toHaveText(`Eisen IV — 0 LP · 1/8 Mitglieder · eingeladen von ${a.name}`);
  await B.page.getByRole('button', { name: 'Annehmen' }).click();
  await expect(B.page.locator('#roster-title')).toContainText('Roster · 2/8');
  await expect(B.page.locator('.member__name')).toHaveText([a.name, b.name]);
  await expect(B.page.getByRole('button', { name: 'Team verwalten' })).toHaveCount(0);
  await expect(B.page.getByRole('button', { name: 'Team verlassen' })).toBeVisible();
  await shot(B.page, 'myteam-member-unlocked');

  // A sees B on the next load and removes B after confirming.
  await reload(A.page);
  await tab(A.page, 'Mein Team').click();
  await expect(A.page.locator('.member__name')).toHaveText([a.name, b.name]);
  await A.page.getByRole('button', { name: `${b.name} entfernen` }).click();
  await confirm(A.page, `${b.name} wirklich aus dem Team entfernen?`, 'Entfernen');
  await expect(A.page.locator('#roster-title')).toContainText('Roster · 1/8');
  await reload(B.page);
  await tab(B.page, 'Mein Team').click();
  await expect(B.page.getByText('Gründe dein Team')).toBeVisible();

  // Invited again, B accepts and then leaves after confirming.
  await A.page.getByRole('button', { name: 'Team verwalten' }).click();
  await inviteByName(A.page, b);
  await reload(B.page);
  await tab(B.page, 'Mein Team').click();
  await B.page.getByRole('button', { name: 'Annehmen' }).click();
  await expect(B.page.locator('#roster-title')).toContainText('Roster · 2/8');
  await B.page.getByRole('button', { name: 'Team verlassen' }).click();
  await confirm(B.page, 'Team wirklich verlassen?', 'Verlassen');
  await expect(B.page.getByText('Gründe dein Team')).toBeVisible();
  await expect(B.page.getByText('Der Thron ist leer.')).toBeVisible();

  // A sees the roster of one and disbands after confirming; "Abbrechen" first changes nothing.
  await reload(A.page);
  await tab(A.page, 'Mein Team').click();
  await expect(A.page.locator('.member__name')).toHaveText([a.name]);
  await A.page.getByRole('button', { name: 'Team verwalten' }).click();
  await A.page.getByRole('button', { name: 'Team auflösen' }).click();
  await confirm(A.page, `Team [${tag}] ${name} wirklich auflösen? Rang und Match-History gehen verloren.`, 'Abbrechen');
  await A.page.getByRole('button', { name: 'Team auflösen' }).click();
  await confirm(A.page, `Team [${tag}] ${name} wirklich auflösen?`, 'Auflösen');
  await expect(A.page.getByText('Der Thron ist leer.')).toBeVisible();
  const ladder = await api<{ tag: string }[]>(a.token, '/teams');
  expect(ladder.some((t) => t.tag === tag)).toBe(false);

  expect([...A.problems, ...B.problems]).toEqual([]);
  await A.context.close();
  await B.context.close();
});

test('a locked team offers no roster actions to its captain or its members', async ({ browser }) => {
  const captain = await existingPlayer(DEMO_PLAYER);
  const own = await api<{ team: { id: string } }>(captain.token, '/teams/me');
  const team = await api<{ members: { discord_id: string; is_owner: boolean }[]; locked: boolean }>(captain.token, `/teams/${own.team.id}`);
  expect(team.locked).toBe(true);

  const C = await open(browser, captain);
  await tab(C.page, 'Mein Team').click();
  await expect(C.page.locator('.roster__locked')).toContainText('Roster gesperrt');
  await expect(C.page.locator('.roster__locked')).toHaveAttribute(
    'title',
    'Seit dem ersten gewerteten Game sind Wechsel nur auf Anfrage beim Korvane-Team möglich',
  );
  await expect(C.page.locator('.member')).toHaveCount(team.members.length);
  await expect(C.page.getByText('Slot frei')).toHaveCount(0);
  await expect(C.page.getByRole('button', { name: /entfernen$/ })).toHaveCount(0);
  await shot(C.page, 'myteam-captain-locked');
  await C.page.getByRole('button', { name: 'Team verwalten' }).click();
  await expect(C.page.getByPlaceholder('Spielername suchen...')).toHaveCount(0);
  await expect(C.page.getByRole('button', { name: 'Logo wählen' })).toBeVisible();
  await expect(C.page.getByRole('button', { name: 'Team auflösen' })).toBeVisible();
  await C.page.getByRole('button', { name: 'Logo wählen' }).click();
  await expect(C.page.locator('.picker__grid button')).toHaveCount(33);
  await expectAccessible(C.page);

  const other = await existingPlayer(team.members.find((m) => !m.is_owner)!.discord_id);
  const M = await open(browser, other);
  await tab(M.page, 'Mein Team').click();
  await expect(M.page.locator('.roster__locked')).toBeVisible();
  await expect(M.page.getByRole('button', { name: 'Team verlassen' })).toHaveCount(0);
  await expect(M.page.getByRole('button', { name: 'Team verwalten' })).toHaveCount(0);
  await shot(M.page, 'myteam-member-locked');

  expect([...C.problems, ...M.problems]).toEqual([]);
  await C.context.close();
  await M.context.close();
});

test('the captain of an unlocked demo team sees the roster actions and the open invitations', async ({ browser }) => {
  const demo = await existingPlayer(DEMO_PLAYER);
  const ladder = await api<{ id: string; member_count: number }[]>(demo.token, '/teams');
  let found: { id: string; detail: { members: { discord_id: string; discord_username: string; is_owner: boolean }[] } } | null = null;
  for (const t of ladder) {
    const d = await api<{ locked: boolean; members: { discord_id: string; discord_username: string; is_owner: boolean }[] }>(demo.token, `/teams/${t.id}`);
    if (!d.locked && d.members.length >= 2) {
      found = { id: t.id, detail: d };
      break;
    }
  }
  expect(found, 'the demo world has an unlocked team of two or more').not.toBeNull();
  const captain = await existingPlayer(found!.detail.members.find((m) => m.is_owner)!.discord_id);
  // Open invitations are shown to the team's own members only.
  const pending = (await api<{ pending_invites: unknown[] }>(captain.token, `/teams/${found!.id}`)).pending_invites;
  const C = await open(browser, captain);
  await tab(C.page, 'Mein Team').click();
  const others = found!.detail.members.filter((m) => !m.is_owner);
  for (const m of others) await expect(C.page.getByRole('button', { name: `${m.discord_username} entfernen` })).toBeVisible();
  await expect(C.page.getByText('Slot frei')).toHaveCount(Math.max(0, 5 - found!.detail.members.length));
  await C.page.getByRole('button', { name: 'Team verwalten' }).click();
  await expect(C.page.locator('.pending')).toHaveCount(pending.length);
  await expect(C.page.getByPlaceholder('Spielername suchen...')).toBeVisible();
  await shot(C.page, 'myteam-captain-unlocked');
  await expectAccessible(C.page);
  expect(C.problems).toEqual([]);
  await C.context.close();
});

test('the ladder shows the podium and rows, finds a team by name and by tag, and opens its details', async ({ browser }) => {
  const demo = await existingPlayer(DEMO_PLAYER);
  const ladder = await api<{ id: string; position: number; tag: string; name: string; rank: { label: string } }[]>(demo.token, '/teams');
  expect(ladder.length).toBeGreaterThan(3);
  const P = await open(browser, demo);

  await expect(P.page.locator('.podium .card__name')).toHaveText([ladder[1].name, ladder[0].name, ladder[2].name]);
  await expect(P.page.locator('.podium__slot--1 .card__label')).toHaveText(ladder[0].rank.label);
  await expect(P.page.locator('.rows .row__name')).toHaveText(ladder.slice(3).map((t) => t.name));
  await expect(P.page.locator('.row.own, .card.own')).toHaveCount(1);
  await shot(P.page, 'ladder');
  await expectAccessible(P.page);

  // By name, ignoring case, with the real position.
  const target = ladder[ladder.length - 1];
  const search = P.page.getByPlaceholder('Team suchen (Name oder Tag)...');
  await search.fill(target.name.toUpperCase());
  await expect(P.page.locator('.rows .row')).toHaveCount(1);
  await expect(P.page.locator('.rows .row .row__pos')).toHaveText(String(target.position));
  // By tag.
  await search.fill(target.tag.toLowerCase());
  await expect(P.page.locator('.rows .row', { hasText: `[${target.tag}]` })).toBeVisible();
  await search.fill('gibt es nicht xyz');
  await expect(P.page.getByText('Kein Team gefunden für „gibt es nicht xyz"')).toBeVisible();
  // Escape in the field is no command to empty it (the engine's own reaction to it is stopped).
  await search.press('Escape');
  await expect(search).toHaveValue('gibt es nicht xyz');

  // Details, closed by Escape with the search kept.
  await search.fill(target.tag);
  await P.page.locator('.rows .row', { hasText: `[${target.tag}]` }).click();
  await expect(P.page.locator('#team-detail-title')).toHaveText(`[${target.tag}] ${target.name}`);
  const detail = await api<{ members: { discord_username: string }[] }>(demo.token, `/teams/${target.id}`);
  await expect(P.page.locator('.detail .member__name')).toHaveText(detail.members.map((m) => m.discord_username));
  await P.page.keyboard.press('Escape');
  await expect(P.page.locator('#team-detail-title')).toHaveCount(0);
  await expect(search).toHaveValue(target.tag);

  // The top team's details with trophies and its games.
  await search.fill('');
  await P.page.locator('.podium__slot--1 .card').click();
  await expect(P.page.locator('.detail .game').first()).toBeVisible();
  expect(await P.page.locator('.detail .game').count()).toBeLessThanOrEqual(10);
  await shot(P.page, 'ladder-detail');
  await P.page.getByRole('button', { name: '← Zurück zur Rangliste' }).click();
  await expect(P.page.locator('.podium')).toBeVisible();

  expect(P.problems).toEqual([]);
  await P.context.close();
});

test('history, statistics and records show the demo team and the demo world', async ({ browser }) => {
  const demo = await existingPlayer(DEMO_PLAYER);
  const own = await api<{ team: { id: string; rank: { label: string } } }>(demo.token, '/teams/me');
  const team = await api<{ matches: { win: boolean; lp_delta: number }[] }>(demo.token, `/teams/${own.team.id}`);
  const records = await api<{ longest_streak: { value: number; team: { tag: string; name: string } } | null }>(demo.token, '/teams/records');
  expect(team.matches.length).toBeGreaterThan(1);
  const P = await open(browser, demo);

  await tab(P.page, 'Match-History').click();
  await expect(P.page.locator('.match')).toHaveCount(team.matches.length);
  await expect(P.page.locator('.match.win')).toHaveCount(team.matches.filter((m) => m.win).length);
  const headers = await P.page.locator('.day__header h3').allTextContents();
  expect(headers.every((h) => / · \d+ Games?$/.test(h))).toBe(true);
  await expect(P.page.locator('.match').first().locator('.player')).toHaveCount(5);
  const champion = P.page.locator('.match').first().locator('.player__champ img').first();
  await expect.poll(() => champion.evaluate((img) => (img as HTMLImageElement).naturalWidth)).toBeGreaterThan(0);
  await shot(P.page, 'history');
  await expectAccessible(P.page);

  await tab(P.page, 'Statistiken').click();
  await expect(P.page.getByRole('heading', { name: `LP-Verlauf · letzte ${team.matches.length} Games` })).toBeVisible();
  const chart = P.page.getByRole('img', { name: 'LP-Verlauf des Teams' });
  await expect(P.page.locator('.readout')).toContainText(`· ${own.team.rank.label}`);
  const box = (await chart.boundingBox())!;
  await P.page.mouse.move(box.x + box.width - 2, box.y + box.height / 2);
  const newest = team.matches[0];
  await expect(P.page.locator('.readout')).toContainText(newest.win ? 'Sieg' : 'Niederlage');
  await expect(P.page.locator('.chart .dot')).toHaveCount(1);
  await P.page.mouse.move(box.x + 1, box.y + box.height / 2);
  await expect(P.page.locator('.readout')).toHaveText('Start · 0 LP');
  await P.page.mouse.move(box.x + box.width / 2, box.y + box.height + 200);
  await expect(P.page.locator('.chart .dot')).toHaveCount(0);
  await expect(P.page.locator('.bar-row')).not.toHaveCount(0);
  await shot(P.page, 'statistics');
  await expectAccessible(P.page);

  await tab(P.page, 'Rekorde').click();
  await expect(P.page.getByText('Ewige Bestenliste')).toBeVisible();
  if (records.longest_streak) {
    const card = P.page.locator('.card', { hasText: 'Längste Siegesserie' });
    await expect(card.locator('.card__value')).toHaveText(`${records.longest_streak.value} Siege`);
    await expect(card.locator('.card__team')).toContainText(`[${records.longest_streak.team.tag}] ${records.longest_streak.team.name} · `);
  }
  await shot(P.page, 'records');
  await expectAccessible(P.page);

  expect(P.problems).toEqual([]);
  await P.context.close();
});

test('refused actions show the server German error and keep the input; names at their limits', async ({ browser }) => {
  const s = suffix();
  const founder = await newPlayer(`Grenze${s}`);
  const F = await open(browser, founder);
  await tab(F.page, 'Mein Team').click();
  const name = F.page.getByPlaceholder('z.B. Korvane Legends');
  const tag = F.page.getByPlaceholder('KRV');
  const submit = F.page.locator('form.found').getByRole('button', { name: 'Team gründen' });

  // Too short for the button.
  await name.fill('ab');
  await tag.fill('KR');
  await expect(submit).toBeDisabled();

  // A tag that is taken.
  const demo = await existingPlayer(DEMO_PLAYER);
  const taken = (await api<{ tag: string }[]>(demo.token, '/teams'))[0].tag;
  await name.fill(`Vergeben ${s}`);
  await tag.fill(taken);
  await submit.click();
  await expect(F.page.locator('.found .error')).toHaveText(`✗ Das Tag [${taken}] ist bereits vergeben.`);
  await expect(name).toHaveValue(`Vergeben ${s}`);
  await expect(tag).toHaveValue(taken);

  // Control characters in the name or the tag.
  await name.fill('Kälte\u0007team');
  await tag.fill(`C${s.slice(-3)}`);
  await submit.click();
  await expect(F.page.locator('.found .error')).toHaveText('✗ Der Teamname darf keine Steuerzeichen enthalten.');
  await expect(name).toHaveValue('Kälte\u0007team');
  await name.fill(`Vergeben ${s}`);
  await tag.fill('K\u0007');
  await submit.click();
  await expect(F.page.locator('.found .error')).toHaveText('✗ Das Tag darf keine Steuerzeichen enthalten.');
  await expect(tag).toHaveValue('K\u0007');
  // A tag of other signs.
  await tag.fill('K-1');
  await submit.click();
  await expect(F.page.locator('.found .error')).toHaveText('✗ Das Tag muss 2 bis 4 Buchstaben oder Ziffern lang sein.');

  // The fields take at most 24 and 4 characters; beyond the field's limit the server refuses.
  await name.fill('x'.repeat(30));
  await expect(name).toHaveValue('x'.repeat(24));
  await tag.fill('ABCDEFG');
  await expect(tag).toHaveValue('ABCD');
  await name.evaluate((el) => el.removeAttribute('maxlength'));
  await name.fill(`Zu lang ${'y'.repeat(20)}`);
  await tag.fill(`L${s.slice(-3)}`);
  await submit.click();
  await expect(F.page.locator('.found .error')).toHaveText('✗ Der Teamname muss 3 bis 24 Zeichen lang sein.');
  await expect(name).toHaveValue(`Zu lang ${'y'.repeat(20)}`);

  // A name of exactly 24 characters is founded.
  const full = `Limit ${s}`.padEnd(24, 'z');
  await name.fill(full);
  await submit.click();
  await expect(F.page.locator('.summary__name')).toHaveText(full);

  // Inviting a player who already has a team: the server's error, the search text kept.
  await F.page.getByRole('button', { name: 'Team verwalten' }).click();
  const search = F.page.getByPlaceholder('Spielername suchen...');
  await search.fill(demo.name);
  await F.page.getByRole('button', { name: `${demo.name} einladen` }).click();
  await expect(F.page.locator('.manage .error')).toHaveText('✗ Dieser Spieler ist bereits in einem Team.');
  await expect(search).toHaveValue(demo.name);

  // The motto: 80 characters are saved; beyond the field's limit the server refuses.
  const motto = F.page.getByLabel('Team-Motto');
  const eighty = `Motto ${s} `.padEnd(80, 'm');
  await motto.fill(eighty + 'ÜBER');
  await expect(motto).toHaveValue(eighty);
  await F.page.getByRole('button', { name: 'Speichern' }).click();
  await expect(F.page.locator('.summary__motto')).toHaveText(`„${eighty}"`);
  await motto.fill('Frost\u0008Feuer');
  await F.page.getByRole('button', { name: 'Speichern' }).click();
  await expect(F.page.locator('.manage .error').last()).toHaveText('✗ Das Motto darf keine Steuerzeichen enthalten.');
  await expect(motto).toHaveValue('Frost\u0008Feuer');
  await motto.evaluate((el) => el.removeAttribute('maxlength'));
  await motto.fill(eighty + '!');
  await F.page.getByRole('button', { name: 'Speichern' }).click();
  await expect(F.page.locator('.manage .error').last()).toHaveText('✗ Das Feld motto ist zu lang (höchstens 80 Zeichen).');
  await expect(motto).toHaveValue(eighty + '!');

  expect(F.problems).toEqual([]);
  await F.context.close();
});

test('hostile team names, mottos and player names are shown as text to other players', async ({ browser }) => {
  const s = suffix();
  const [a, b] = await Promise.all([newPlayer(`hasOwnProperty${s}`), newPlayer(`𠜎𠜱𠝹𠱓${s}`)]);
  const A = await open(browser, a);
  const teamName = '<svg onload=alert(1)>';
  const motto = `<img src=x onerror="window.__pwned=1">`;
  await tab(A.page, 'Mein Team').click();
  await A.page.getByPlaceholder('z.B. Korvane Legends').fill(teamName);
  await A.page.getByPlaceholder('KRV').fill(`H${s.slice(-3)}`);
  await A.page.locator('form.found').getByRole('button', { name: 'Team gründen' }).click();
  await expect(A.page.locator('.summary__name')).toHaveText(teamName);
  await A.page.getByRole('button', { name: 'Team verwalten' }).click();
  await A.page.getByLabel('Team-Motto').fill(motto);
  await A.page.getByRole('button', { name: 'Speichern' }).click();
  await expect(A.page.locator('.summary__motto')).toHaveText(`„${motto}"`);
  await inviteByName(A.page, b);

  // The other player sees all of it as text: in the invitation, on the ladder and in the details.
  const B = await open(browser, b);
  await tab(B.page, 'Mein Team').click();
  await expect(B.page.locator('.invite__team')).toHaveText(`[H${s.slice(-3)}] ${teamName}`);
  await expect(B.page.locator('.invite__line')).toContainText(`eingeladen von ${a.name}`);
  await tab(B.page, 'Rangliste').click();
  await B.page.getByPlaceholder('Team suchen (Name oder Tag)...').fill('<svg');
  await B.page.locator('.rows .row', { hasText: teamName }).click();
  await expect(B.page.locator('#team-detail-title')).toHaveText(`[H${s.slice(-3)}] ${teamName}`);
  await expect(B.page.locator('.detail__motto')).toHaveText(`„${motto}"`);
  await expect(B.page.locator('.detail .member__name')).toHaveText([a.name]);
  await B.page.keyboard.press('Escape');
  await tab(B.page, 'Rekorde').click();
  await expect(B.page.locator('.list__team', { hasText: teamName })).toBeVisible();

  for (const page of [A.page, B.page]) {
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(await page.locator('main svg[onload], main img[src="x"]').count()).toBe(0);
  }
  expect([...A.problems, ...B.problems]).toEqual([]);
  await A.context.close();
  await B.context.close();
});

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeServer, json, text } from './fixtures/server';

const host = {
  version: vi.fn(async (): Promise<string> => '0.4.0'),
  scale: vi.fn(async () => 2),
  setSize: vi.fn(async (_w: number, _h: number) => {}),
  center: vi.fn(async () => {}),
};
vi.mock('$lib/host/bridge', () => ({
  hostAvailable: false,
  appVersion: () => host.version(),
  currentWindow: { scaleFactor: () => host.scale(), setSize: (w: number, h: number) => host.setSize(w, h), center: () => host.center() },
}));

const actions = await import('./actions');

afterEach(() => vi.restoreAllMocks());

describe('window size', () => {
  beforeEach(() => {
    localStorage.clear();
    host.scale.mockResolvedValue(2);
    host.setSize.mockClear();
    host.center.mockClear();
  });

  it('stores the preset and sets the logical size, then centres', async () => {
    await actions.applyWindowSize({ label: '1600 × 900', w: 1600, h: 900 });
    expect(JSON.parse(localStorage.getItem('app_window_size')!)).toEqual({ label: '1600 × 900', w: 1600, h: 900 });
    expect(host.setSize).toHaveBeenCalledWith(800, 450);
    expect(host.center).toHaveBeenCalledTimes(1);
  });

  it('a host that fails still leaves the size stored for the next start', async () => {
    host.scale.mockRejectedValueOnce(new Error('no window'));
    await expect(actions.applyWindowSize({ label: '1024 × 576', w: 1024, h: 576 })).resolves.toBeUndefined();
    expect(JSON.parse(localStorage.getItem('app_window_size')!).w).toBe(1024);
    expect(host.center).not.toHaveBeenCalled();
  });
});

describe('feedback', () => {
  it('sends the trimmed text with the category and the host version', async () => {
    const server = fakeServer({ 'POST /feedback': json({ message: 'egal' }, 201) });
    expect(await actions.sendFeedback('idee', '  Mehr Karten  ')).toEqual({ ok: true, text: '✓ Danke! Dein Feedback ist angekommen.' });
    expect(server.bodiesOf('POST /feedback')).toEqual([{ category: 'idee', message: 'Mehr Karten', app_version: '0.4.0' }]);
  });

  it('without a host the version is null', async () => {
    host.version.mockRejectedValueOnce(new Error('no desktop host'));
    const server = fakeServer({ 'POST /feedback': json({}, 201) });
    await actions.sendFeedback('bug', 'x');
    expect(server.bodiesOf('POST /feedback')[0]).toMatchObject({ app_version: null });
  });

  it.each([
    [
      'the server refuses',
      json({ error: 'Du hast in der letzten Stunde schon viel Feedback geschickt.' }, 429),
      'Du hast in der letzten Stunde schon viel Feedback geschickt.',
    ],
    ['a refusal without text', json({}, 400), 'Senden fehlgeschlagen.'],
    ['a body that is not JSON', text('<html>Bad Gateway</html>', 502), 'Senden fehlgeschlagen.'],
    ['no answer', 'offline' as const, 'Verbindungsfehler.'],
  ])('%s', async (_name, answer, expected) => {
    fakeServer({ 'POST /feedback': answer });
    expect(await actions.sendFeedback('bug', 'kaputt')).toEqual({ ok: false, text: expected });
  });
});

describe('display name', () => {
  it.each([
    ['saved', 'Talmo', json({ display_name: 'Talmo' }), { ok: true, displayName: 'Talmo', text: '✓ Anzeigename gespeichert' }],
    ['saved without the stored name in the answer', 'Talmo', json({}), { ok: true, displayName: '', text: '✓ Anzeigename gespeichert' }],
    ['reset', '', json({ display_name: '' }), { ok: true, displayName: '', text: '✓ Zurückgesetzt — dein Discord-Name wird angezeigt' }],
    ['taken', 'Talmo', json({ error: 'Dieser Anzeigename ist bereits vergeben.' }, 409), { ok: false, text: 'Dieser Anzeigename ist bereits vergeben.' }],
    ['refused without text', 'Talmo', json({}, 500), { ok: false, text: 'Speichern fehlgeschlagen.' }],
    ['reset refused without text', '', text('nope', 500), { ok: false, text: 'Zurücksetzen fehlgeschlagen.' }],
    ['no answer', 'Talmo', 'offline' as const, { ok: false, text: 'Verbindungsfehler.' }],
  ])('%s', async (_name, name, answer, expected) => {
    const server = fakeServer({ 'POST /users/me/display-name': answer });
    expect(await actions.saveDisplayName(name)).toEqual(expected);
    expect(server.bodiesOf('POST /users/me/display-name')).toEqual([{ display_name: name }]);
  });
});

describe('game account', () => {
  const proof = { icon_url: 'http://cdn/icon/7.png', summoner_name: 'TALMO#EUW' };
  it.each([
    ['a proof is needed', json({ verify: proof }), { kind: 'proof', proof }],
    ['linked at once', json({ summoner_name: 'TALMO#EUW' }), { kind: 'linked', text: '✓ TALMO#EUW verknüpft!' }],
    ['2xx with neither', json({}), { kind: 'error', text: 'Fehler beim Verknüpfen.' }],
    ['2xx with a broken proof', json({ verify: { icon_url: 3 } }), { kind: 'error', text: 'Fehler beim Verknüpfen.' }],
    [
      'refused',
      json({ error: 'Der Tag muss 2 bis 5 Buchstaben oder Ziffern lang sein (z.B. EUW).' }, 400),
      { kind: 'error', text: 'Der Tag muss 2 bis 5 Buchstaben oder Ziffern lang sein (z.B. EUW).' },
    ],
    ['no answer', 'offline' as const, { kind: 'error', text: 'Verbindungsfehler.' }],
  ])('%s', async (_name, answer, expected) => {
    const server = fakeServer({ 'POST /users/me/riot': answer });
    expect(await actions.linkGameAccount('TALMO', 'EUW')).toEqual(expected);
    expect(server.bodiesOf('POST /users/me/riot')).toEqual([{ summoner_name: 'TALMO', tag_line: 'EUW' }]);
  });

  it.each([
    ['passed', json({ summoner_name: 'TALMO#EUW' }), { ok: true, text: '✓ TALMO#EUW verifiziert & verknüpft!', dropProof: true }],
    [
      'not yet (400) keeps the proof',
      json({ error: 'Das Icon ist noch nicht erkannt.' }, 400),
      { ok: false, text: 'Das Icon ist noch nicht erkannt.', dropProof: false },
    ],
    [
      'gone (410) drops it',
      json({ error: 'Der Nachweis ist abgelaufen – starte die Verknüpfung neu.' }, 410),
      { ok: false, text: 'Der Nachweis ist abgelaufen – starte die Verknüpfung neu.', dropProof: true },
    ],
    ['gone without JSON', text('', 410), { ok: false, text: 'Prüfung fehlgeschlagen.', dropProof: true }],
    ['no answer keeps it', 'offline' as const, { ok: false, text: 'Verbindungsfehler.', dropProof: false }],
  ])('proof check: %s', async (_name, answer, expected) => {
    fakeServer({ 'POST /users/me/riot/verify': answer });
    expect(await actions.checkProof()).toEqual(expected);
  });

  it('the first load takes an open proof and the stored name, and shrugs off failures', async () => {
    fakeServer({ 'GET /users/me/riot/verify': json({ verify: proof }), 'GET /users/me': json({ display_name: 'Talmo' }) });
    expect(await actions.loadAccount()).toEqual({ proof, displayName: 'Talmo' });
    vi.restoreAllMocks();
    fakeServer({ 'GET /users/me/riot/verify': json({ verify: null }), 'GET /users/me': 'offline' });
    expect(await actions.loadAccount()).toEqual({ proof: null, displayName: null });
  });

  it.each([
    ['new games', json({ new_matches: 2, message: '2 neue Spiele erfasst.' }), '✓ 2 neue Spiele erfasst.'],
    [
      'too soon',
      json({ error: 'Gerade erst synchronisiert – bitte warte ein paar Sekunden.' }, 429),
      '✗ Gerade erst synchronisiert – bitte warte ein paar Sekunden.',
    ],
    ['a body that is not JSON', text('<html>', 502), '✗ Verbindungsfehler'],
    ['a 2xx body that is not JSON', text('ok', 200), '✗ Verbindungsfehler'],
    ['no answer', 'offline' as const, '✗ Verbindungsfehler'],
  ])('sync: %s', async (_name, answer, expected) => {
    fakeServer({ 'POST /users/me/sync': answer });
    expect(await actions.syncGames()).toBe(expected);
  });
});

// The notification sound through the real program: SDL's disk driver captures the mixed output,
// so overlap and volume are measured on what would have reached the speakers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { startDisplay, startDriver, userEnv, waitFor } from './harness.mjs';
import { BRIDGE } from './bridge-page.mjs';
import { RATE, diskCapture, leftChannel, peak, segments } from './audio-capture.mjs';

/**
 * Finds the copies of `clip` that were added into `mix`: repeatedly takes the first sample that is
 * still loud as the start of a copy and subtracts the clip there. Returns the start offsets and
 * what is left over.
 */
function copies(mix, clip, max = 5) {
  const rest = Float64Array.from(mix);
  const starts = [];
  for (let n = 0; n < max; n++) {
    const first = rest.findIndex((v) => Math.abs(v) > 40);
    if (first < 0) break;
    // The clip's first loud sample lines up with the copy's.
    const lead = clip.findIndex((v) => Math.abs(v) > 40);
    const at = first - lead;
    starts.push(at);
    for (let i = 0; i < clip.length && at + i < rest.length; i++) if (at + i >= 0) rest[at + i] -= clip[i];
  }
  return { starts, left: peak(rest) };
}

test('overlapping requests mix, volume scales the samples, 0 and below play nothing, strings are refused', async () => {
  const display = await startDisplay();
  const user = userEnv();
  const audio = diskCapture(user);
  const capture = audio.file;
  const driver = await startDriver({ display: display.display, env: { ...user.env, ...audio.env } });
  const s = await driver.newSession();
  let r;
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const audioPasses = (seconds) => audio.passes(seconds);
    await waitFor('the audio output', () => audio.written() > 0);
    const play = (v) => s.run(`${BRIDGE} return settle(inv('play_notification_sound', arguments[0]))`, v);
    r = {};
    r.one = await play({ volume: 0.5 });
    await audioPasses(1.6);
    r.three = await s.run(`${BRIDGE}
      const out = [];
      for (let i = 0; i < 3; i++) { out.push(await settle(inv('play_notification_sound', { volume: 0.5 }))); await new Promise((res) => setTimeout(res, 60)); }
      return out;`);
    await audioPasses(1.8);
    r.quiet = await play({ volume: 0.35 });
    await audioPasses(1.6);
    r.zero = await play({ volume: 0 });
    r.negative = await play({ volume: -2 });
    r.text = await play({ volume: 'laut' });
    r.loud = await play({ volume: 1.7 });
    await audioPasses(1.6);
    r.absent = await play({});
    await audioPasses(1.6);
  } finally {
    await s.end();
    driver.stop();
    display.stop();
  }
  for (const k of ['one', 'quiet', 'zero', 'negative', 'loud', 'absent']) assert.deepEqual(r[k], { ok: null }, k);
  assert.deepEqual(r.three, [{ ok: null }, { ok: null }, { ok: null }]);
  assert.match(r.text.err, /^invalid args `volume` for command `play_notification_sound`: invalid type: string "laut"/);

  assert.ok(existsSync(capture), 'the disk driver wrote the output');
  const samples = leftChannel(capture);
  const segs = segments(samples);
  // single 0.5, the overlapping three, 0.35, then 1.7 (played at 1.0) and the absent volume (1.0);
  // 0, -2 and the string played nothing.
  assert.equal(segs.length, 5, JSON.stringify(segs));
  const clipAtHalf = samples.slice(...segs[0]);
  const clipLength = clipAtHalf.length / RATE;
  assert.ok(clipLength > 0.9 && clipLength < 1.3, `clip length ${clipLength}`);

  const three = copies(samples.slice(segs[1][0] - 100, segs[1][1] + 100), clipAtHalf);
  assert.equal(three.starts.length, 3, JSON.stringify(three));
  const gaps = [three.starts[1] - three.starts[0], three.starts[2] - three.starts[1]].map((d) => d / RATE);
  // Sent 60 ms apart (a lagging output may start them closer together, even in the same buffer);
  // each starts long before the previous one has ended (1.1 s), so they overlap.
  assert.ok(
    gaps.every((g) => g >= 0 && g < 0.3),
    `gaps ${gaps}`,
  );
  assert.ok(three.left < 10, `residue ${three.left}`);

  // The mixer's volume has 129 steps: 0.35 → 45/128, 0.5 → 64/128, 1.0 → 128/128.
  const ratio = (seg) => peak(samples.slice(...seg)) / peak(clipAtHalf);
  assert.ok(Math.abs(ratio(segs[2]) - 45 / 64) < 0.02, `0.35: ${ratio(segs[2])}`);
  assert.ok(Math.abs(ratio(segs[3]) - 2) < 0.03, `1.7: ${ratio(segs[3])}`);
  assert.ok(Math.abs(ratio(segs[4]) - 2) < 0.03, `absent: ${ratio(segs[4])}`);
});

test('without any audio driver every call still resolves with null', async () => {
  const display = await startDisplay();
  const driver = await startDriver({ display: display.display, env: { ...userEnv().env, SDL_AUDIODRIVER: 'no-such-driver' } });
  const s = await driver.newSession();
  try {
    await s.waitUntil('boot', `return document.readyState === 'complete'`);
    const r = await s.run(`${BRIDGE}
      const out = [];
      for (const volume of [1, 0.5, 0, 3]) out.push(await settle(inv('play_notification_sound', { volume })));
      out.push(await settle(inv('plugin:app|version')));
      return out;`);
    assert.deepEqual(r, [{ ok: null }, { ok: null }, { ok: null }, { ok: null }, { ok: '0.4.0' }]);
  } finally {
    await s.end();
    driver.stop();
    display.stop();
  }
});

// The program's mixed audio as SDL's disk driver writes it (raw S16LE stereo at 48 kHz), read back
// so that tests measure what would have reached the speakers.
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from './harness.mjs';

export const RATE = 48000;

/** The environment that sends the program's audio into a file under `user.base`, and its readers. */
export function diskCapture(user) {
  const file = join(user.base, 'audio.raw');
  const written = () => (existsSync(file) ? statSync(file).size : 0);
  return {
    file,
    env: { SDL_AUDIODRIVER: 'disk', SDL_DISKAUDIOFILE: file },
    written,
    /**
     * The disk driver writes in audio time, which runs behind the wall clock on a busy machine:
     * waiting for the capture to grow gives each group of sounds its own stretch.
     */
    passes: (seconds, ms = 30000) => {
      const target = written() + seconds * RATE * 4;
      return waitFor(`${seconds} s of captured audio`, () => written() >= target, ms, 50);
    },
  };
}

/** Left channel of the raw S16LE stereo capture. */
export function leftChannel(file) {
  const buf = readFileSync(file);
  const frames = Math.floor(buf.length / 4);
  const out = new Int16Array(frames);
  for (let i = 0; i < frames; i++) out[i] = buf.readInt16LE(i * 4);
  return out;
}

/** Runs of sound separated by at least `gap` seconds of silence: [start, end) sample indexes. */
export function segments(samples, gap = 0.25) {
  const out = [];
  let start = -1,
    lastLoud = -1;
  for (let i = 0; i < samples.length; i++) {
    if (Math.abs(samples[i]) > 2) {
      if (start < 0) start = i;
      lastLoud = i;
    } else if (start >= 0 && i - lastLoud > gap * RATE) {
      out.push([start, lastLoud + 1]);
      start = -1;
    }
  }
  if (start >= 0) out.push([start, lastLoud + 1]);
  return out;
}

export const peak = (a) => a.reduce((m, v) => Math.max(m, Math.abs(v)), 0);

import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const RATE = 48000;

function wav(samples: Float32Array): Buffer {
  const data = Buffer.alloc(samples.length * 4);
  for (let i = 0; i < samples.length; i++) {
    const s = Math.max(-1, Math.min(1, samples[i]));
    data.writeInt16LE(Math.round(s * 32767), i * 4);
    data.writeInt16LE(Math.round(s * 32767), i * 4 + 2);
  }
  const h = Buffer.alloc(44);
  h.write('RIFF', 0);
  h.writeUInt32LE(36 + data.length, 4);
  h.write('WAVEfmt ', 8);
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(2, 22);
  h.writeUInt32LE(RATE, 24);
  h.writeUInt32LE(RATE * 4, 28);
  h.writeUInt16LE(4, 32);
  h.writeUInt16LE(16, 34);
  h.write('data', 36);
  h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

/** A short soft click. */
function click(): Float32Array {
  const n = Math.round(RATE * 0.09);
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const t = i / RATE;
    out[i] = 0.5 * Math.exp(-t * 55) * (Math.sin(2 * Math.PI * 1320 * t) + 0.4 * Math.sin(2 * Math.PI * 2640 * t));
  }
  return out;
}

/** A rising airy whoosh for camera flights. */
function zoom(): Float32Array {
  const n = Math.round(RATE * 0.7);
  const out = new Float32Array(n);
  let seed = 12345;
  let lp = 0;
  let phase = 0;
  for (let i = 0; i < n; i++) {
    const t = i / RATE;
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    const noise = seed / 0x3fffffff - 1;
    lp += (noise - lp) * (0.02 + 0.1 * (t / 0.7));
    phase += (2 * Math.PI * (180 + 520 * (t / 0.7))) / RATE;
    const env = Math.sin(Math.PI * Math.min(1, t / 0.7)) ** 1.5;
    out[i] = env * (0.55 * lp + 0.18 * Math.sin(phase));
  }
  return out;
}

export interface Sound {
  body: Buffer;
  type: string;
}

/** The two sounds of the map service: MP3 when `lame` is installed (cached), else WAV. */
export function sounds(cacheDir: string): Record<string, Sound> {
  const clips: Record<string, Float32Array> = {
    'sfx-ui-click-region-01.mp3': click(),
    'sfx-trans-zoom-toplevel-01.mp3': zoom(),
  };
  const out: Record<string, Sound> = {};
  mkdirSync(cacheDir, { recursive: true });
  for (const [name, clip] of Object.entries(clips)) {
    const mp3 = join(cacheDir, name);
    const w = wav(clip);
    if (!existsSync(mp3)) {
      const tmp = join(cacheDir, name.replace(/\.mp3$/, '.wav'));
      writeFileSync(tmp, w);
      try {
        execFileSync('lame', ['--cbr', '-b', '128', '-m', 'j', '--silent', tmp, mp3], { stdio: 'ignore' });
      } catch {
        /* lame missing: serve WAV below */
      }
    }
    out[name] = existsSync(mp3) ? { body: readFileSync(mp3), type: 'audio/mpeg' } : { body: w, type: 'audio/wav' };
  }
  return out;
}

import { Rng } from '../lib/random.ts';
import { cover, hexColor, hsl, mix, renderPng, type Pixel } from './png.ts';

/** Generated artwork of the stand-in services: small, deterministic, quiet colours. */

export function avatar(key: string, size: number): Buffer {
  const rng = new Rng('avatar:' + key);
  const hue = rng.int(0, 359);
  const bg = hsl(hue, 0.45, 0.32);
  const bg2 = hsl((hue + 40) % 360, 0.5, 0.18);
  const fg = hsl((hue + 180) % 360, 0.55, 0.72);
  const cells: boolean[] = [];
  for (let i = 0; i < 15; i++) cells.push(rng.chance(0.5));
  return renderPng(size, size, (u, v) => {
    const base = mix(bg, bg2, Math.hypot(u - 0.3, v - 0.25));
    const gx = Math.floor((u - 0.15) / 0.14);
    const gy = Math.floor((v - 0.15) / 0.14);
    if (gx >= 0 && gx < 5 && gy >= 0 && gy < 5) {
      const col = gx < 3 ? gx : 4 - gx;
      if (cells[gy * 3 + col]) {
        const cu = (u - 0.15) / 0.14 - gx - 0.5;
        const cv = (v - 0.15) / 0.14 - gy - 0.5;
        const d = Math.max(Math.abs(cu), Math.abs(cv)) - 0.42;
        const c = cover(d * 0.14, 1 / size);
        return [...mix(base, fg, c), 255] as Pixel;
      }
    }
    return [...base, 255] as Pixel;
  });
}

export function defaultAvatar(size: number): Buffer {
  const blurple: [number, number, number] = [88, 101, 242];
  return renderPng(size, size, (u, v) => {
    const head = Math.hypot(u - 0.5, v - 0.4) - 0.16;
    const body = Math.hypot((u - 0.5) / 1.4, v - 0.86) - 0.2;
    const c = Math.max(cover(head, 1 / size), cover(body, 1 / size));
    return [...mix(blurple, [255, 255, 255], c * 0.9), 255] as Pixel;
  });
}

export function championSquare(name: string, size: number): Buffer {
  const rng = new Rng('champ:' + name.toLowerCase());
  const hue = rng.int(0, 359);
  const a = hsl(hue, 0.55, 0.42);
  const b = hsl((hue + 50) % 360, 0.6, 0.14);
  const rim = hsl((hue + 20) % 360, 0.7, 0.7);
  const sides = rng.int(3, 6);
  const rot = rng.next() * Math.PI;
  return renderPng(size, size, (u, v) => {
    const base = mix(a, b, (u + v) / 2);
    const x = u - 0.5;
    const y = v - 0.5;
    const ang = Math.atan2(y, x) + rot;
    const seg = (2 * Math.PI) / sides;
    const r = Math.cos(Math.PI / sides) / Math.cos(((ang % seg) + seg) % seg - seg / 2);
    const d = Math.hypot(x, y) - 0.26 * r;
    const ring = Math.abs(d) - 0.02;
    let col = mix(base, mix(rim, base, 0.4), cover(d, 1.5 / size) * 0.6);
    col = mix(col, rim, cover(ring, 1.5 / size));
    const frame = Math.max(Math.abs(x), Math.abs(y)) - 0.47;
    col = mix(col, [200, 170, 110], cover(-frame, 1.5 / size) * 0.8);
    return [...col, 255] as Pixel;
  });
}

const MEDAL_COLORS: Record<string, [string, string]> = {
  silver: ['#e2e8f0', '#64748b'],
  gold: ['#fde68a', '#b45309'],
  challenger: ['#bae6fd', '#c8aa6e'],
};

export function medal(kind: string, size: number): Buffer {
  const [light, dark] = MEDAL_COLORS[kind] ?? MEDAL_COLORS.silver;
  const L = hexColor(light);
  const D = hexColor(dark);
  return renderPng(size, size, (u, v) => {
    const x = u - 0.5;
    const y = v - 0.5;
    const dist = Math.hypot(x, y);
    // A faceted crystal inside a ring.
    const diamond = Math.abs(x) / 0.22 + Math.abs(y) / 0.32 - 1;
    const ring = Math.abs(dist - 0.4) - 0.05;
    const alpha = Math.max(cover(ring, 1.5 / size), cover(diamond * 0.2, 1.5 / size));
    const shade = x < 0 ? mix(L, D, 0.15 + (y + 0.5) * 0.3) : mix(L, D, 0.5 + (y + 0.5) * 0.3);
    return [...shade, alpha * 255] as Pixel;
  });
}

export function trophy(n: number, size: number): Buffer {
  const tone = n >= 16 ? '#a78bfa' : n >= 8 ? '#ffd76a' : n >= 4 ? '#cbd5e1' : '#d8a47f';
  const C = hexColor(tone);
  return renderPng(size, size, (u, v) => {
    const x = u - 0.5;
    const bowl = v > 0.18 && v < 0.55 ? Math.abs(x) - (0.28 - (v - 0.18) * 0.45) : 1;
    const stem = v >= 0.55 && v < 0.75 ? Math.abs(x) - 0.05 : 1;
    const base = v >= 0.75 && v < 0.85 ? Math.abs(x) - 0.2 : 1;
    const handles = v > 0.22 && v < 0.42 ? Math.abs(Math.hypot(Math.abs(x) - 0.28, v - 0.32) - 0.08) - 0.025 : 1;
    const d = Math.min(bowl, stem, base, handles);
    const a = cover(d, 1.5 / size);
    const lit = mix(C, [255, 255, 255], Math.max(0, 0.35 - Math.abs(x + 0.1)));
    return [...lit, a * 255] as Pixel;
  });
}

const VARIANTS = ['#c8aa6e', '#60a5fa', '#ef4444', '#34d399', '#a78bfa'];

export function teamLogo(id: number, variant: number, size: number): Buffer {
  const rng = new Rng('logo:' + id);
  const C = hexColor(VARIANTS[(variant - 1 + 5) % 5] ?? VARIANTS[0]);
  const dark: [number, number, number] = [16, 20, 34];
  const spikes = rng.int(3, 8);
  const inner = 0.08 + rng.next() * 0.08;
  return renderPng(size, size, (u, v) => {
    const x = u - 0.5;
    const y = v - 0.45;
    // Shield: a rounded top and a point at the bottom.
    const shield = y < 0.1 ? Math.max(Math.abs(x) - 0.36, -y - 0.36) : Math.abs(x) + (y - 0.1) * 0.9 - 0.36;
    const ang = Math.atan2(y, x);
    const star = Math.hypot(x, y) - (inner + 0.08 * (0.5 + 0.5 * Math.cos(ang * spikes)));
    const a = cover(shield, 1.5 / size);
    const rim = cover(Math.abs(shield + 0.03) - 0.015, 1.5 / size);
    let col = mix(dark, C, 0.25);
    col = mix(col, C, cover(star, 1.5 / size));
    col = mix(col, C, rim);
    return [...col, a * 255] as Pixel;
  });
}

export function profileIcon(id: number, size: number): Buffer {
  const hue = (id * 47) % 360;
  const a = hsl(hue, 0.6, 0.5);
  const b = hsl((hue + 200) % 360, 0.5, 0.2);
  const rings = (id % 4) + 2;
  return renderPng(size, size, (u, v) => {
    const d = Math.hypot(u - 0.5, v - 0.5);
    const band = Math.floor(d * rings * 2) % 2 === 0;
    return [...(band ? a : b), 255] as Pixel;
  });
}

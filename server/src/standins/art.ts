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
    const r = Math.cos(Math.PI / sides) / Math.cos((((ang % seg) + seg) % seg) - seg / 2);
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

type Rgb = [number, number, number];
const NEWS_THEMES: Record<string, { sky: [string, string]; hills: [string, string]; glow: string; emblem: 'sun' | 'swords' | 'cup' | 'laurel' | 'grid' }> = {
  season: { sky: ['#1b0f3d', '#c8aa6e'], hills: ['#120a26', '#2a1850'], glow: '#ffd98a', emblem: 'sun' },
  war: { sky: ['#1a0606', '#b2412e'], hills: ['#0d0b12', '#2b1d2c'], glow: '#ff8a5c', emblem: 'swords' },
  cup: { sky: ['#06162b', '#5fa8d3'], hills: ['#0a1424', '#1d3350'], glow: '#dff3ff', emblem: 'cup' },
  preseason: { sky: ['#04170d', '#4ade80'], hills: ['#03110a', '#0f3a22'], glow: '#d9ffb0', emblem: 'laurel' },
  map: { sky: ['#070b1a', '#3b4a8c'], hills: ['#060914', '#141c3a'], glow: '#a5b4fc', emblem: 'grid' },
};

/** A wide header picture for a news item: sky, mountain ridges and the theme's emblem. */
export function newsCover(key: string, width: number, height: number): Buffer | null {
  const th = NEWS_THEMES[key];
  if (!th) return null;
  const rng = new Rng('news:' + key);
  const skyTop = hexColor(th.sky[0]);
  const skyLow = hexColor(th.sky[1]);
  const glow = hexColor(th.glow);
  const far = hexColor(th.hills[1]);
  const near = hexColor(th.hills[0]);
  // Three ridges, each a sum of sines with its own phases.
  const ridges = [0, 1, 2].map((i) => ({
    base: 0.52 + i * 0.12,
    amp: 0.09 - i * 0.02,
    f: [rng.int(2, 4), rng.int(5, 9), rng.int(11, 17)],
    p: [rng.next() * 6.28, rng.next() * 6.28, rng.next() * 6.28],
    col: mix(far, near, i / 2),
  }));
  // Stars: at most one per cell of a coarse grid, placed by a hash of the cell.
  const cells = 64;
  const starSeed = rng.int(1, 1 << 20);
  const cellHash = (cx: number, cy: number) => {
    let h = Math.imul(cx * 374761393 + cy * 668265263 + starSeed, 1274126177);
    h ^= h >>> 13;
    return ((Math.imul(h, 1103515245) >>> 0) % 10007) / 10007;
  };
  const aspect = width / height;
  const px = 1.5 / height;
  return renderPng(width, height, (u, v) => {
    const x = (u - 0.5) * aspect;
    let col: Rgb = mix(skyTop, skyLow, Math.pow(v, 1.4));
    const halo = Math.max(0, 1 - Math.hypot(x - 0.15 * aspect, v - 0.42) / 0.55);
    col = mix(col, glow, halo * halo * 0.55);
    if (v < 0.5) {
      const cx = Math.floor(u * cells);
      const cy = Math.floor(v * cells * 0.4);
      const h = cellHash(cx, cy);
      if (h < 0.35) {
        const sx = (cx + cellHash(cy, cx)) / cells;
        const sy = (cy + h / 0.35) / (cells * 0.4);
        const d = Math.hypot((u - sx) * aspect, v - sy);
        if (d < 0.004) col = mix(col, [255, 255, 255], (1 - d / 0.004) * 0.4 * (0.4 + h));
      }
    }
    col = emblem(th.emblem, col, glow, x - 0.15 * aspect, v - (th.emblem === 'sun' ? 0.4 : 0.32), px);
    for (const r of ridges) {
      const h = r.base + r.amp * (0.6 * Math.sin(u * r.f[0] + r.p[0]) + 0.3 * Math.sin(u * r.f[1] + r.p[1]) + 0.1 * Math.sin(u * r.f[2] + r.p[2]));
      const c = cover(h - v, px);
      if (c > 0) col = mix(col, mix(r.col, glow, Math.max(0, 0.12 - (v - h) * 0.6)), c);
    }
    const vignette = Math.min(1, Math.hypot(u - 0.5, (v - 0.5) * 0.8) * 1.25);
    col = mix(col, [4, 6, 12], vignette * vignette * 0.55);
    return [...col, 255] as Pixel;
  });
}

function emblem(kind: string, col: Rgb, glow: Rgb, x: number, y: number, px: number): Rgb {
  const ring = (r: number, w: number) => cover(Math.abs(Math.hypot(x, y) - r) - w, px);
  switch (kind) {
    case 'sun': {
      const disc = cover(Math.hypot(x, y) - 0.16, px);
      const rays = Math.max(0, Math.cos(Math.atan2(y, x) * 12)) * cover(Math.hypot(x, y) - 0.3, px * 8) * (1 - disc);
      return mix(mix(mix(col, glow, disc * 0.9), glow, rays * 0.25), glow, ring(0.22, 0.006));
    }
    case 'swords': {
      const bar = (a: number) => {
        const c = Math.cos(a);
        const s = Math.sin(a);
        const along = x * c + y * s;
        const across = -x * s + y * c;
        return cover(Math.max(Math.abs(across) - 0.012, Math.abs(along) - 0.26), px);
      };
      // The cross-guards sit near the lower ends: the hilts point down.
      const guard = (a: number, end: number) => {
        const c = Math.cos(a);
        const s = Math.sin(a);
        const along = x * c + y * s;
        const across = -x * s + y * c;
        return cover(Math.max(Math.abs(along - end * 0.15) - 0.01, Math.abs(across) - 0.055), px);
      };
      const a = Math.max(bar(Math.PI / 4), bar(-Math.PI / 4), guard(Math.PI / 4, 1), guard(-Math.PI / 4, -1));
      return mix(col, glow, a * 0.9);
    }
    case 'cup': {
      const bowl = y > -0.2 && y < 0.05 ? Math.abs(x) - (0.15 - (y + 0.2) * 0.35) : 1;
      const stem = y >= 0.05 && y < 0.15 ? Math.abs(x) - 0.025 : 1;
      const foot = y >= 0.15 && y < 0.19 ? Math.abs(x) - 0.09 : 1;
      const handles = y > -0.17 && y < -0.03 ? Math.abs(Math.hypot(Math.abs(x) - 0.15, y + 0.1) - 0.05) - 0.012 : 1;
      return mix(col, glow, cover(Math.min(bowl, stem, foot, handles), px) * 0.9);
    }
    case 'laurel': {
      const ang = Math.atan2(y, x);
      const leaf = Math.abs(Math.sin(ang * 9)) * cover(Math.abs(Math.hypot(x, y) - 0.2) - 0.035, px) * (Math.abs(ang - Math.PI / 2) > 0.5 ? 1 : 0);
      return mix(mix(col, glow, leaf * 0.8), glow, cover(Math.hypot(x, y) - 0.07, px) * 0.8);
    }
    default: {
      const gx = Math.abs(((x * 12) % 1) + 1) % 1;
      const gy = Math.abs(((y * 12) % 1) + 1) % 1;
      const line = Math.min(gx, 1 - gx, gy, 1 - gy) < 0.03 ? 0.18 : 0;
      return mix(mix(col, glow, line * Math.max(0, 1 - Math.hypot(x, y) * 1.4)), glow, ring(0.18, 0.004) + ring(0.1, 0.003));
    }
  }
}

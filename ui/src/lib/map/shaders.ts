// GLSL of the map's custom materials and passes. The constants here shape the look (brightness of
// the terrain, fog density, mist colour, haze) and are tuned together with the generated artwork.
// No shader converts to sRGB on output: the picture is shown as the passes compute it.

/** Texture coordinate of a cropped mask for the whole map's coordinate (see masks.ts). */
const CROP = /* glsl */ `
uniform vec4 maskRect;
vec2 cropUv(vec2 uv) { return uv * maskRect.xy + maskRect.zw; }
`;

// The terrain's and the overlays' vertices carry their heights already (scene.ts lifts them from
// the height map once), so the vertex shaders only project.
const LIFTED_VERTEX = /* glsl */ `
  varying vec2 vUv;
  void main() {
    vUv = uv;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
  }
`;

export const terrainShader = {
  vertexShader: LIFTED_VERTEX,
  fragmentShader: /* glsl */ `
    uniform sampler2D tDiffuse;
    uniform float opacity;
    varying vec2 vUv;
    void main() {
      gl_FragColor = vec4(texture2D(tDiffuse, vUv).rgb * 1.6, opacity);
    }
  `,
};

/** An overlay counts as controlled above this `ctrl` and as glowing from this `glow` on. */
export const OVERLAY_CTRL_MIN = 0.5;
export const OVERLAY_GLOW_MIN = 0.01;

/** Whether the overlay shader lets any fragment through; with neither, every one is discarded. */
export function overlayShows(ctrl: number, glow: number): boolean {
  return ctrl > OVERLAY_CTRL_MIN || glow >= OVERLAY_GLOW_MIN;
}

export const overlayShader = {
  vertexShader: LIFTED_VERTEX,
  fragmentShader: /* glsl */ `
    uniform sampler2D tMask;
    // A single-colour mask is uploaded as its alpha alone: its colour comes from maskTint.
    uniform vec3 maskTint;
    uniform float tinted;
    uniform vec4 alphaChannel;
    uniform vec3 color;
    uniform float ctrl;
    uniform float glow;
    varying vec2 vUv;
    ${CROP}
    void main() {
      vec4 t = texture2D(tMask, cropUv(vUv));
      vec4 m = vec4(mix(t.rgb, maskTint, tinted), dot(t, alphaChannel));
      if (m.a < 0.05) discard;
      vec3 c = mix(m.rgb * 0.7, color, ctrl * 0.65 + glow * 0.25);
      float a = m.a * (ctrl > ${OVERLAY_CTRL_MIN.toFixed(2)} ? 0.65 : 0.0) + m.a * (glow >= ${OVERLAY_GLOW_MIN.toFixed(2)} ? 1.0 : 0.0) * 0.35;
      if (a < 0.01) discard;
      gl_FragColor = vec4(c + glow * 0.15, clamp(a, 0.0, 1.0));
    }
  `,
};

const PASS_VERTEX = /* glsl */ `
  varying vec2 vUv;
  void main() {
    vUv = uv;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
  }
`;

export const fogShader = {
  vertexShader: PASS_VERTEX,
  fragmentShader: /* glsl */ `
    uniform sampler2D tMap;
    uniform sampler2D tAlphaMap;
    // Picks the mask's channel: green of the image, or the only channel of its one-channel copy.
    uniform vec4 alphaChannel;
    uniform vec2 mapOffset;
    uniform float uOpacity;
    varying vec2 vUv;
    const float MAP_REPEAT = 6.0;
    void main() {
      // The texture repeats by itself; wrapping the coordinate by hand would break the mip level
      // selection along every seam and draw a grid of thin lines.
      vec3 c = texture2D(tMap, vUv * MAP_REPEAT + mapOffset).rgb;
      float a = max(0.0, dot(texture2D(tAlphaMap, vUv), alphaChannel) - 0.2) * uOpacity;
      gl_FragColor = vec4(c, a);
    }
  `,
};

export const mistShader = {
  vertexShader: PASS_VERTEX,
  fragmentShader: /* glsl */ `
    uniform sampler2D tMaskMap;
    uniform vec4 alphaChannel;
    uniform float uTime;
    uniform float uOpacity;
    varying vec2 vUv;
    ${CROP}

    vec4 wrap289(vec4 x) { return x - floor(x / 289.0) * 289.0; }
    vec4 shuffle(vec4 x) { return wrap289((x * 34.0 + 1.0) * x); }

    // Classic gradient noise on a square lattice, about −1…1.
    float gradientNoise(vec2 p) {
      vec4 cell = wrap289(floor(p.xyxy) + vec4(0.0, 0.0, 1.0, 1.0));
      vec4 f = fract(p.xyxy) - vec4(0.0, 0.0, 1.0, 1.0);
      vec4 fx = f.xzxz;
      vec4 fy = f.yyww;
      vec4 h = shuffle(shuffle(cell.xzxz) + cell.yyww);
      vec4 gx = fract(h / 41.0) * 2.0 - 1.0;
      vec4 gy = abs(gx) - 0.5;
      gx -= floor(gx + 0.5);
      vec4 lenSq = gx * gx + gy * gy;
      vec4 k = 1.79284291400159 - 0.85373472095314 * lenSq;
      gx *= k;
      gy *= k;
      vec4 n = gx * fx + gy * fy;
      vec2 t = f.xy;
      vec2 s = t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
      vec2 nx = mix(n.xz, n.yw, s.x);
      return 2.3 * mix(nx.x, nx.y, s.y);
    }

    float noise(vec2 p) { return 0.4 * gradientNoise(p); }

    const mat2 TURN = mat2(0.8, -0.6, 0.6, 0.8);

    float fbm(vec2 p) {
      float f = 0.5 * noise(p);
      p = TURN * p * 2.02;
      f += 0.25 * noise(p);
      p = TURN * p * 2.03;
      f += 0.125 * noise(p);
      p = TURN * p * 2.01;
      f += 0.0625 * noise(p);
      return f / 0.9375;
    }

    float pattern(vec2 p, float time) {
      vec2 q = vec2(9.0, fbm(p + vec2(time, -time)));
      vec2 r = vec2(fbm(p + 4.0 * q + vec2(1.7, 9.2)), 0.0);
      return fbm(p + 4.0 * r);
    }

    void main() {
      float mask = dot(texture2D(tMaskMap, cropUv(vUv)), alphaChannel);
      // Nothing to draw outside the isles: skip the noise where the result would be zero anyway.
      if (mask * uOpacity <= 0.0) discard;
      float mist = clamp(pattern(vUv * 3.0, uTime * 0.00005) * 3.5, 0.0, 1.0);
      gl_FragColor = vec4(0.441, 0.953, 0.921, mist * mask * uOpacity);
    }
  `,
};

export const contrastShader = {
  uniforms: { tDiffuse: { value: null }, contrast: { value: 0.05 } },
  vertexShader: PASS_VERTEX,
  fragmentShader: /* glsl */ `
    uniform sampler2D tDiffuse;
    uniform float contrast;
    varying vec2 vUv;
    void main() {
      vec4 c = texture2D(tDiffuse, vUv);
      gl_FragColor = vec4((c.rgb - 0.5) * max(1.0 + contrast, 0.0) + 0.5 + contrast * 0.5, c.a);
    }
  `,
};

export const tiltShader = {
  uniforms: {
    tDiffuse: { value: null },
    v: { value: 0 },
    r: { value: 0.5 },
    zNorm: { value: 0 },
    blueAmount: { value: 0.35 },
  },
  vertexShader: PASS_VERTEX,
  fragmentShader: /* glsl */ `
    uniform sampler2D tDiffuse;
    uniform float v;
    uniform float r;
    uniform float zNorm;
    uniform float blueAmount;
    varying vec2 vUv;
    void main() {
      float d = abs(r - vUv.y) * 2.0;
      float dy = v * d * d;
      vec4 sum = texture2D(tDiffuse, vec2(vUv.x, vUv.y - 4.0 * dy)) * 0.051;
      sum += texture2D(tDiffuse, vec2(vUv.x, vUv.y - 3.0 * dy)) * 0.0918;
      sum += texture2D(tDiffuse, vec2(vUv.x, vUv.y - 2.0 * dy)) * 0.12245;
      sum += texture2D(tDiffuse, vec2(vUv.x, vUv.y - dy)) * 0.1531;
      sum += texture2D(tDiffuse, vUv) * 0.1633;
      sum += texture2D(tDiffuse, vec2(vUv.x, vUv.y + dy)) * 0.1531;
      sum += texture2D(tDiffuse, vec2(vUv.x, vUv.y + 2.0 * dy)) * 0.12245;
      sum += texture2D(tDiffuse, vec2(vUv.x, vUv.y + 3.0 * dy)) * 0.0918;
      sum += texture2D(tDiffuse, vec2(vUv.x, vUv.y + 4.0 * dy)) * 0.051;
      float shift = pow(clamp(vUv.y * 2.0 - 1.0, 0.0, 1.0), 3.0) * zNorm * blueAmount * 2.0;
      gl_FragColor = vec4(mix(sum.rgb, vec3(0.492, 0.75, 0.933), shift), sum.a);
    }
  `,
};

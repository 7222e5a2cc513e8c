// The map's WebGL side: renderer, camera, the map group with its layers (terrain, region overlays,
// fog, mist, clouds, landmarks) and the post-processing chain. It knows nothing about input or the
// page; the engine drives it once per frame. One instance lives per WebGL context: after a lost
// context the engine throws it away and builds a new one on the same canvas.

import * as THREE from 'three';
import { ShaderPass } from 'three/examples/jsm/postprocessing/ShaderPass.js';
import type { Region } from '$lib/core/regions';
import { FAR, FOV_DEGREES, groupOffset, MAP_SIZE, NEAR, sampleHeight, type HeightField } from './geometry';
import { LANDMARK_DIR, LANDMARKS, placeLandmark, type LandmarkModel } from './landmarks';
import { fogCells } from './fog';
import { GREEN, readImageChannel, type ImageChannel } from './image-channel';
import { blockFile, firstLoaded, readBlockTexture } from './block-texture';
import { cropTransform, type CropCells, type CropRect, type MaskParts } from './masks';
import { modelReader, type ModelReader } from './model-loader';
import type { ModelData } from './obj-read';
import { contrastShader, fogShader, mistShader, overlayShader, overlayShows, terrainShader, tiltShader } from './shaders';

export const BACKGROUND = 0x1f272a;
const NEUTRAL_COLOUR = 0x3355aa;
const ASSETS = '/map-assets/';
const MIST_SLUG = 'shadow-isles';
const FOG_MASK = 'fog-mask.jpg';

type Overlay = { mesh: THREE.Mesh; material: THREE.ShaderMaterial; colour: string | null };
type Landmark = { mesh: THREE.Object3D; spin: number | null };
type PendingModel = { model: LandmarkModel; texture: THREE.Texture; data: NonNullable<ModelData> };

/** Which layers are drawn: everything, or the bare terrain (the benchmarks' reference scene). */
export type LayerSet = 'all' | 'terrain';

/**
 * An image file as a texture. Decoding happens off the main thread (an image bitmap, released as
 * soon as the GPU has its copy); rows are flipped like three.js does for images, pixels stay
 * unpremultiplied and unconverted.
 */
async function loadTexture(url: string, signal: AbortSignal): Promise<THREE.Texture> {
  const res = await fetch(url, { signal });
  if (!res.ok) throw new Error(`${url}: ${res.status}`);
  const blob = await res.blob();
  if (typeof createImageBitmap === 'function') {
    try {
      const bitmap = await createImageBitmap(blob, { imageOrientation: 'flipY', premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
      const texture = new THREE.Texture(bitmap as unknown as HTMLImageElement);
      texture.flipY = false;
      texture.onUpdate = () => bitmap.close();
      texture.needsUpdate = true;
      return texture;
    } catch {
      // Decoders that refuse these options fall through to an image element.
    }
  }
  const objectUrl = URL.createObjectURL(blob);
  try {
    const image = new Image();
    image.src = objectUrl;
    await image.decode();
    const texture = new THREE.Texture(image);
    texture.needsUpdate = true;
    return texture;
  } finally {
    URL.revokeObjectURL(objectUrl);
  }
}

/**
 * A block-compressed file (block-texture.ts) as a compressed texture with its own mipmaps. Once
 * the GPU has the blocks the texture lets go of them; nothing reads them again.
 */
async function loadBlockTexture(url: string, signal: AbortSignal): Promise<THREE.Texture> {
  const res = await fetch(url, { signal });
  if (!res.ok) throw new Error(`${url}: ${res.status}`);
  const image = readBlockTexture(await res.arrayBuffer());
  if (!image) throw new Error(`${url}: not a block-compressed texture`);
  const format = image.format === 'bc1' ? THREE.RGB_S3TC_DXT1_Format : THREE.RGBA_S3TC_DXT5_Format;
  const texture = new THREE.CompressedTexture(image.mipmaps, image.width, image.height, format, THREE.UnsignedByteType);
  texture.minFilter = THREE.LinearMipmapLinearFilter;
  texture.magFilter = THREE.LinearFilter;
  texture.onUpdate = () => {
    texture.mipmaps = [];
  };
  texture.needsUpdate = true;
  return texture;
}

/**
 * An image file's texture, from its block-compressed copy where the GPU samples those blocks
 * itself (`compressed`) and the copy arrives intact, from the image otherwise. Resolves with the
 * file it came from.
 */
function loadLayerTexture(file: string, compressed: boolean, signal: AbortSignal): Promise<{ name: string; texture: THREE.Texture }> {
  const loaders: (() => Promise<{ name: string; texture: THREE.Texture }>)[] = [];
  const copy = blockFile(file);
  if (compressed && copy !== file) loaders.push(() => loadBlockTexture(copy, signal).then((texture) => ({ name: copy, texture })));
  loaders.push(() => loadTexture(file, signal).then((texture) => ({ name: file, texture })));
  return firstLoaded(loaders);
}

/** Region overlays float this far above the terrain. */
const OVERLAY_LIFT = 2;

/**
 * Puts every vertex of a map plane at the terrain's height there (from its map texture coordinate)
 * plus `lift`, or at `lift` while there is no height map. Baking the heights in once spares the GPU
 * a height texture and a texture lookup per vertex in every frame.
 */
export function liftPlane(geometry: THREE.BufferGeometry, field: HeightField | null, lift: number): void {
  const pos = geometry.attributes.position;
  const uv = geometry.attributes.uv;
  if (!pos || !uv) return;
  for (let i = 0; i < pos.count; i++) pos.setZ(i, (field ? sampleHeight(field, uv.getX(i), uv.getY(i)) : 0) + lift);
  pos.needsUpdate = true;
  geometry.computeBoundingSphere();
}

/** Grid cell of the region overlays (64 × 64 segments over the map). */
const OVERLAY_CELL = MAP_SIZE / 64;

/**
 * The part of a map-sized plane that lies over a crop rectangle (image pixels, row 0 north), with
 * exactly the vertices, triangles and texture coordinates the whole plane has there. Outside the
 * crop a mask is transparent and every fragment would be discarded, so drawing only this part
 * gives the same picture for a fraction of the fill work.
 */
export function cropPlane(rect: CropRect, cell: number, cells: CropCells | null = null): THREE.PlaneGeometry {
  const gridX = Math.max(1, Math.round(rect.width / cell));
  const gridY = Math.max(1, Math.round(rect.height / cell));
  const geometry = new THREE.PlaneGeometry(rect.width, rect.height, gridX, gridY);
  geometry.translate(rect.x + rect.width / 2 - MAP_SIZE / 2, MAP_SIZE / 2 - (rect.y + rect.height / 2), 0);
  const pos = geometry.attributes.position;
  const uv = geometry.attributes.uv;
  for (let i = 0; i < pos.count; i++) uv.setXY(i, pos.getX(i) / MAP_SIZE + 0.5, pos.getY(i) / MAP_SIZE + 0.5);
  // Only the cells that can show anything keep their two triangles (six indices per cell, cells row
  // by row from the north as the plane lays them out).
  if (cells && cells.cols === gridX && cells.rows === gridY) keepCells(geometry, cells.keep);
  return geometry;
}

/** Leaves only the triangles of the kept cells of a plane (`keep` has one entry per cell). */
function keepCells(geometry: THREE.PlaneGeometry, keep: Uint8Array): void {
  const all = geometry.index?.array;
  if (!all || all.length !== keep.length * 6) return;
  const kept: number[] = [];
  for (let i = 0; i < keep.length; i++) if (keep[i]) for (let k = i * 6; k < i * 6 + 6; k++) kept.push(all[k]);
  geometry.setIndex(kept);
}

/**
 * The fog's and the clouds' textures are sampled without anisotropic filtering. Both are soft,
 * slow-changing layers over the whole screen (the clouds at most 15 % strong, and gone once the view
 * tilts far enough for the filtering to matter): sharper filtering along the tilted view changes
 * nothing one can see (the clouds: at most 2/255 on a tenth of a percent of the pixels), but a
 * software renderer pays for it on every pixel.
 */
const SOFT_LAYER_ANISOTROPY = 1;

/** Cells of the fog plane (64 map units square). */
const FOG_COLS = 48;
const FOG_ROWS = 32;

/** A one-channel image (rows from the north) as a mipmapped texture, let go of once uploaded. */
function oneChannelTexture({ width, height, data }: ImageChannel): THREE.Texture {
  // Rows bottom-up, as three.js uploads images.
  const rows = new Uint8Array(width * height);
  for (let r = 0; r < height; r++) rows.set(data.subarray(r * width, (r + 1) * width), (height - 1 - r) * width);
  const texture = new THREE.DataTexture(rows, width, height, THREE.RedFormat, THREE.UnsignedByteType);
  texture.minFilter = THREE.LinearMipmapLinearFilter;
  texture.magFilter = THREE.LinearFilter;
  texture.generateMipmaps = true;
  texture.unpackAlignment = 1;
  texture.onUpdate = () => {
    (texture.image as { data: Uint8Array | null }).data = null;
  };
  texture.needsUpdate = true;
  return texture;
}

/**
 * Triangles of no area drawn with the landmarks' material and stand-ins of their textures (4 × 4,
 * in each form the landmark textures load in) from the map's first frame on. A software GL
 * compiles its drawing code for a material's state at the first draw with it; without these, the
 * frame that draws the first landmark took 50 ms longer than the others, while the player zooms
 * in. Drawn in the first frame, that cost falls among the map's opening frames instead.
 */
function landmarkWarmUps(compressed: boolean): THREE.Mesh[] {
  const levels = (blockBytes: number) => [4, 2, 1].map((side) => ({ data: new Uint8Array(blockBytes), width: side, height: side }));
  const textures: THREE.Texture[] = compressed
    ? [
        new THREE.CompressedTexture(levels(8), 4, 4, THREE.RGB_S3TC_DXT1_Format, THREE.UnsignedByteType),
        new THREE.CompressedTexture(levels(16), 4, 4, THREE.RGBA_S3TC_DXT5_Format, THREE.UnsignedByteType),
      ]
    : [new THREE.DataTexture(new Uint8Array(4 * 4 * 4), 4, 4, THREE.RGBAFormat, THREE.UnsignedByteType)];
  return textures.map((texture) => {
    texture.minFilter = THREE.LinearMipmapLinearFilter;
    texture.magFilter = THREE.LinearFilter;
    texture.generateMipmaps = !compressed;
    texture.needsUpdate = true;
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(9), 3));
    geometry.setAttribute('uv', new THREE.BufferAttribute(new Float32Array(6), 2));
    const mesh = new THREE.Mesh(geometry, landmarkMaterial(texture));
    mesh.frustumCulled = false;
    return mesh;
  });
}

function landmarkMaterial(map: THREE.Texture): THREE.MeshBasicMaterial {
  return new THREE.MeshBasicMaterial({ map, transparent: true });
}

export class MapScene {
  readonly renderer: THREE.WebGLRenderer;
  readonly scene = new THREE.Scene();
  readonly camera: THREE.PerspectiveCamera;
  readonly group = new THREE.Group();
  private readonly terrain: THREE.Mesh;
  private readonly terrainMaterial: THREE.ShaderMaterial;
  private readonly overlays = new Map<string, Overlay>();
  private readonly fog: THREE.Mesh;
  private readonly fogMaterial: THREE.ShaderMaterial;
  private readonly mist: THREE.Mesh;
  private readonly mistMaterial: THREE.ShaderMaterial;
  private readonly clouds: THREE.Mesh;
  private readonly cloudMaterial: THREE.MeshBasicMaterial;
  /** The scene's picture (with its depth buffer) and the contrast pass's output (without one). */
  private readonly sceneTarget: THREE.WebGLRenderTarget;
  private readonly contrastTarget: THREE.WebGLRenderTarget;
  private readonly contrastPass: ShaderPass;
  private readonly tiltPass: ShaderPass;
  private readonly maxAnisotropy: number;
  private readonly textures = new Set<THREE.Texture>();
  /** Whether the GPU samples BC1 and BC3 blocks itself (textures then load compressed). */
  private readonly compressed: boolean;
  /** The files the scene's textures were made from (what the diagnostics report). */
  readonly layerFiles = new Set<string>();
  private readonly abort = new AbortController();
  private heightField: HeightField | null = null;
  private fogReady = { map: false, alpha: false };
  private mistReady = false;
  private cloudsReady = false;
  private layers: LayerSet = 'all';
  private landmarksStarted = false;
  private models: ModelReader | null = null;
  private readonly pendingModels: PendingModel[] = [];
  readonly landmarks: Landmark[] = [];
  private readonly warmUps: THREE.Mesh[] = [];
  private disposed = false;

  constructor(canvas: HTMLCanvasElement, regions: readonly Region[], size: { width: number; height: number; pixelRatio: number }) {
    // The scene is drawn into a render target and reaches the canvas through full-screen passes, so
    // a multisampled canvas would smooth nothing and only hold four samples per pixel in memory, and
    // the canvas needs no depth buffer of its own (the scene's target has one).
    this.renderer = new THREE.WebGLRenderer({ canvas, antialias: false, depth: false });
    this.renderer.setPixelRatio(size.pixelRatio);
    this.renderer.setSize(size.width, size.height, false);
    this.maxAnisotropy = this.renderer.capabilities.getMaxAnisotropy();
    this.compressed = this.renderer.extensions.has('WEBGL_compressed_texture_s3tc');

    this.scene.background = new THREE.Color(BACKGROUND);
    this.camera = new THREE.PerspectiveCamera(FOV_DEGREES, size.width / Math.max(1, size.height), NEAR, FAR);
    this.scene.add(this.group);

    this.terrainMaterial = new THREE.ShaderMaterial({
      uniforms: {
        tDiffuse: { value: null },
        opacity: { value: 1 },
      },
      ...terrainShader,
    });
    this.terrain = new THREE.Mesh(new THREE.PlaneGeometry(MAP_SIZE, MAP_SIZE, 200, 200), this.terrainMaterial);
    this.group.add(this.terrain);

    for (const region of regions) {
      const material = new THREE.ShaderMaterial({
        uniforms: {
          tMask: { value: null },
          maskTint: { value: new THREE.Color(0, 0, 0) },
          tinted: { value: 0 },
          alphaChannel: { value: new THREE.Vector4(0, 0, 0, 1) },
          maskRect: { value: new THREE.Vector4(1, 1, 0, 0) },
          color: { value: new THREE.Color(NEUTRAL_COLOUR) },
          ctrl: { value: 0 },
          glow: { value: 0 },
        },
        ...overlayShader,
        transparent: true,
        depthWrite: false,
      });
      // Shaped and shown once its mask has arrived: an unbound texture would read as opaque black.
      const mesh = new THREE.Mesh(new THREE.BufferGeometry(), material);
      mesh.visible = false;
      this.group.add(mesh);
      this.overlays.set(region.slug, { mesh, material, colour: null });
    }

    this.fogMaterial = new THREE.ShaderMaterial({
      uniforms: {
        tMap: { value: null },
        tAlphaMap: { value: null },
        alphaChannel: { value: new THREE.Vector4(0, 1, 0, 0) },
        mapOffset: { value: new THREE.Vector2(0, 0) },
        uOpacity: { value: 1 },
      },
      ...fogShader,
      transparent: true,
      depthWrite: false,
      blending: THREE.AdditiveBlending,
    });
    this.fog = new THREE.Mesh(new THREE.PlaneGeometry(MAP_SIZE * 1.5, MAP_SIZE, FOG_COLS, FOG_ROWS), this.fogMaterial);
    this.fog.position.z = 20;
    this.fog.visible = false;
    this.group.add(this.fog);

    for (const mesh of landmarkWarmUps(this.compressed)) {
      this.textures.add((mesh.material as THREE.MeshBasicMaterial).map!);
      this.warmUps.push(mesh);
      this.group.add(mesh);
    }

    this.cloudMaterial = new THREE.MeshBasicMaterial({
      transparent: true,
      opacity: 0.15,
      blending: THREE.AdditiveBlending,
      depthWrite: false,
    });
    this.clouds = new THREE.Mesh(new THREE.PlaneGeometry(MAP_SIZE * 1.5, MAP_SIZE), this.cloudMaterial);
    this.clouds.position.z = 150;
    this.clouds.visible = false;
    this.group.add(this.clouds);

    this.mistMaterial = new THREE.ShaderMaterial({
      uniforms: {
        tMaskMap: { value: null },
        alphaChannel: { value: new THREE.Vector4(0, 0, 0, 1) },
        maskRect: { value: new THREE.Vector4(1, 1, 0, 0) },
        uTime: { value: 0 },
        uOpacity: { value: 0 },
      },
      ...mistShader,
      transparent: true,
      depthWrite: false,
    });
    this.mist = new THREE.Mesh(new THREE.BufferGeometry(), this.mistMaterial);
    this.mist.position.z = 30;
    this.mist.visible = false;
    this.group.add(this.mist);

    // The picture reaches the screen without re-encoding, so an 8-bit target holds exactly what the
    // screen can show; a half-float one would double the memory and the fill cost of every pass.
    // Only the scene needs a depth buffer; the passes after it draw one full-screen triangle each.
    const w = size.width * size.pixelRatio;
    const h = size.height * size.pixelRatio;
    this.sceneTarget = new THREE.WebGLRenderTarget(w, h, { type: THREE.UnsignedByteType });
    this.contrastTarget = new THREE.WebGLRenderTarget(w, h, { type: THREE.UnsignedByteType, depthBuffer: false });
    this.contrastPass = new ShaderPass(contrastShader);
    this.tiltPass = new ShaderPass(tiltShader);
    this.tiltPass.renderToScreen = true;
  }

  /** Starts loading the textures of the scene's own layers. */
  loadTextures(): void {
    // [file, whether it has a block-compressed copy, what to do with its texture]
    const table: [string, boolean, (t: THREE.Texture) => void][] = [
      [
        'terrain_z1.jpg',
        true,
        (t) => {
          t.minFilter = THREE.LinearMipmapLinearFilter;
          t.magFilter = THREE.LinearFilter;
          this.terrainMaterial.uniforms.tDiffuse.value = t;
        },
      ],
      [
        'fog.jpg',
        true,
        (t) => {
          t.wrapS = t.wrapT = THREE.RepeatWrapping;
          t.anisotropy = SOFT_LAYER_ANISOTROPY;
          this.fogMaterial.uniforms.tMap.value = t;
          this.fogReady.map = true;
        },
      ],
      [
        'clouds.jpg',
        true,
        (t) => {
          t.wrapS = t.wrapT = THREE.RepeatWrapping;
          t.anisotropy = SOFT_LAYER_ANISOTROPY;
          this.cloudMaterial.map = t;
          this.cloudMaterial.needsUpdate = true;
          this.cloudsReady = true;
        },
      ],
    ];
    for (const [file, hasCopy, use] of table) {
      loadLayerTexture(ASSETS + file, hasCopy && this.compressed, this.abort.signal)
        .then(({ name, texture }) => this.useTexture(name, texture, use))
        .catch(() => {
          // A missing layer stays invisible; the terrain stays black.
        });
    }
    // The fog mask: only its green channel is read, so it becomes a one-channel texture (a quarter
    // of the memory), and the fog plane loses the cells the mask keeps clear (fog.ts). It is read on
    // the page: a worker of its own measured no smaller for an image of this size. Where the
    // channel cannot be read, the image itself is sampled through its green channel over the whole
    // plane.
    const useMask = (t: THREE.Texture) => {
      t.wrapS = t.wrapT = THREE.RepeatWrapping;
      t.anisotropy = SOFT_LAYER_ANISOTROPY;
      this.fogMaterial.uniforms.tAlphaMap.value = t;
      this.fogReady.alpha = true;
    };
    readImageChannel(ASSETS + FOG_MASK, GREEN, this.abort.signal)
      .then((green) =>
        this.useTexture(ASSETS + FOG_MASK, oneChannelTexture(green), (t) => {
          keepCells(this.fog.geometry as THREE.PlaneGeometry, fogCells(green.data, green.width, green.height, FOG_COLS, FOG_ROWS));
          this.fogMaterial.uniforms.alphaChannel.value.set(1, 0, 0, 0);
          useMask(t);
        }),
      )
      .catch(() => loadLayerTexture(ASSETS + FOG_MASK, false, this.abort.signal).then(({ name, texture }) => this.useTexture(name, texture, useMask)))
      .catch(() => {
        // Without its mask the fog stays invisible.
      });
  }

  /** Takes a loaded texture into the scene (or drops it when the scene is gone). */
  private useTexture(name: string, texture: THREE.Texture, use: (t: THREE.Texture) => void): void {
    if (this.disposed) {
      texture.dispose();
      return;
    }
    texture.anisotropy = this.maxAnisotropy;
    this.textures.add(texture);
    this.layerFiles.add(name.slice(ASSETS.length));
    use(texture);
    this.applyLayers();
  }

  /** Lifts the terrain and the overlays that have their shapes onto the height map. */
  setHeightField(field: HeightField): void {
    if (this.disposed) return;
    this.heightField = field;
    liftPlane(this.terrain.geometry, field, 0);
    for (const o of this.overlays.values()) liftPlane(o.mesh.geometry, field, OVERLAY_LIFT);
  }

  /** A region's mask as its cropped GPU copy. */
  setMask(slug: string, parts: MaskParts): void {
    const overlay = this.overlays.get(slug);
    if (this.disposed || !overlay || !parts.crop || !(parts.rgba || parts.alpha)) return;
    // A single-colour mask needs only its alpha on the GPU (a quarter of the memory); its colour,
    // decoded from sRGB as the sampler would decode it, goes to the shader.
    const single = parts.alpha !== null && parts.tint !== null;
    const texture = single
      ? new THREE.DataTexture(parts.alpha, parts.crop.width, parts.crop.height, THREE.RedFormat, THREE.UnsignedByteType)
      : new THREE.DataTexture(parts.rgba, parts.crop.width, parts.crop.height, THREE.RGBAFormat, THREE.UnsignedByteType);
    if (single) texture.unpackAlignment = 1;
    else texture.colorSpace = THREE.SRGBColorSpace;
    const alphaChannel = single ? [1, 0, 0, 0] : [0, 0, 0, 1];
    overlay.material.uniforms.tinted.value = single ? 1 : 0;
    overlay.material.uniforms.alphaChannel.value.set(...alphaChannel);
    if (single) overlay.material.uniforms.maskTint.value.setRGB(parts.tint![0] / 255, parts.tint![1] / 255, parts.tint![2] / 255, THREE.SRGBColorSpace);
    texture.minFilter = THREE.LinearMipmapLinearFilter;
    texture.magFilter = THREE.LinearFilter;
    texture.generateMipmaps = true;
    texture.anisotropy = this.maxAnisotropy;
    texture.onUpdate = () => {
      (texture.image as { data: Uint8Array | null }).data = null;
    };
    texture.needsUpdate = true;
    this.textures.add(texture);
    const rect = cropTransform(parts.crop, parts.copy.width, parts.copy.height);
    overlay.mesh.geometry.dispose();
    overlay.mesh.geometry = cropPlane(parts.crop, OVERLAY_CELL, parts.cells);
    liftPlane(overlay.mesh.geometry, this.heightField, OVERLAY_LIFT);
    overlay.material.uniforms.tMask.value = texture;
    overlay.material.uniforms.maskRect.value.set(...rect);
    if (slug === MIST_SLUG) {
      this.mist.geometry.dispose();
      // The flat mist plane in the overlays' cells: the same fragments, minus the discarded ones.
      this.mist.geometry = cropPlane(parts.crop, OVERLAY_CELL, parts.cells);
      this.mistMaterial.uniforms.tMaskMap.value = texture;
      this.mistMaterial.uniforms.alphaChannel.value.set(...alphaChannel);
      this.mistMaterial.uniforms.maskRect.value.set(...rect);
      this.mistReady = true;
    }
    this.applyLayers();
  }

  setLayers(layers: LayerSet): void {
    this.layers = layers;
    this.applyLayers();
  }

  private applyLayers(): void {
    const all = this.layers === 'all';
    for (const o of this.overlays.values()) this.showOverlay(o);
    this.fog.visible = all && this.fogReady.map && this.fogReady.alpha;
    this.clouds.visible = all && this.cloudsReady && this.cloudMaterial.opacity > 0;
    this.mist.visible = all && this.mistReady && this.mistMaterial.uniforms.uOpacity.value > 0;
    for (const l of this.landmarks) l.mesh.visible = all;
    for (const m of this.warmUps) m.visible = all;
  }

  /**
   * An overlay is drawn only when its shader can let a fragment through: a neutral region that does
   * not glow would discard every one of them, after paying for the mask lookups.
   */
  private showOverlay(o: Overlay): void {
    const u = o.material.uniforms;
    o.mesh.visible = this.layers === 'all' && u.tMask.value !== null && overlayShows(u.ctrl.value, u.glow.value);
  }

  /** Per-frame state of the layers (frame loop steps 1 to 9). */
  update(s: {
    panX: number;
    panY: number;
    distance: number;
    angle: number;
    /** Spin steps of the landmarks since the last update. */
    spinSteps: number;
    fogOffset: number;
    cloudOffset: number;
    cloudOpacity: number;
    mistTime: number;
    mistOpacity: number;
    tiltV: number;
    tiltZ: number;
  }): void {
    this.camera.position.set(s.panX, s.panY, s.distance);
    this.group.rotation.x = s.angle;
    const offset = groupOffset(s.angle, s.panY);
    this.group.position.set(0, offset.y, offset.z);
    for (const l of this.landmarks) if (l.spin) l.mesh.rotation.y += l.spin * s.spinSteps;
    this.fogMaterial.uniforms.mapOffset.value.set(s.fogOffset, s.fogOffset);
    const clouds = this.cloudMaterial.map;
    if (clouds) clouds.offset.x = s.cloudOffset;
    this.cloudMaterial.opacity = s.cloudOpacity;
    this.mistMaterial.uniforms.uTime.value = s.mistTime;
    this.mistMaterial.uniforms.uOpacity.value = s.mistOpacity;
    this.tiltPass.uniforms.v.value = s.tiltV;
    this.tiltPass.uniforms.zNorm.value = s.tiltZ;
    this.applyLayers();
  }

  overlayGlow(slug: string): number {
    return this.overlays.get(slug)?.material.uniforms.glow.value ?? 0;
  }

  setOverlayGlow(slug: string, glow: number): void {
    const o = this.overlays.get(slug);
    if (!o) return;
    o.material.uniforms.glow.value = glow;
    this.showOverlay(o);
  }

  /** Controlled flag and faction colour; the colour stays when control ends (the hover tint keeps it). */
  setOverlayControl(slug: string, controlled: boolean, colour: string | null): void {
    const o = this.overlays.get(slug);
    if (!o) return;
    const ctrl = controlled ? 1 : 0;
    if (o.material.uniforms.ctrl.value !== ctrl) {
      o.material.uniforms.ctrl.value = ctrl;
      this.showOverlay(o);
    }
    if (controlled && colour && colour !== o.colour) {
      o.material.uniforms.color.value.setStyle(colour);
      o.colour = colour;
    }
  }

  render(): void {
    if (this.disposed) return;
    this.renderer.setRenderTarget(this.sceneTarget);
    this.renderer.render(this.scene, this.camera);
    this.contrastPass.render(this.renderer, this.contrastTarget, this.sceneTarget, 0, false);
    this.tiltPass.render(this.renderer, null as unknown as THREE.WebGLRenderTarget, this.contrastTarget, 0, false);
  }

  resize(width: number, height: number, pixelRatio: number): void {
    this.camera.aspect = width / Math.max(1, height);
    this.camera.updateProjectionMatrix();
    this.renderer.setPixelRatio(pixelRatio);
    this.renderer.setSize(width, height, false);
    this.sceneTarget.setSize(width * pixelRatio, height * pixelRatio);
    this.contrastTarget.setSize(width * pixelRatio, height * pixelRatio);
  }

  get landmarksLoading(): boolean {
    return this.landmarksStarted;
  }

  /** Fetches every landmark model with its texture; they are placed by `placeLandmarks`. */
  startLandmarks(): void {
    if (this.landmarksStarted || this.disposed) return;
    this.landmarksStarted = true;
    const models = modelReader();
    this.models = models;
    // Models that share a texture share its GPU copy.
    const textures = new Map<string, Promise<THREE.Texture>>();
    const textureFor = (file: string) => {
      let texture = textures.get(file);
      if (!texture) {
        texture = loadLayerTexture(LANDMARK_DIR + file, this.compressed, this.abort.signal).then(({ name, texture: t }) => {
          if (this.disposed) {
            t.dispose();
            throw new Error('disposed');
          }
          this.textures.add(t);
          this.layerFiles.add(name.slice(ASSETS.length));
          return t;
        });
        textures.set(file, texture);
      }
      return texture;
    };
    const arrivals = LANDMARKS.map((model) =>
      (async () => {
        const texture = await textureFor(model.texture);
        const data = await models.read(LANDMARK_DIR + model.model);
        // A model file without an object is left out.
        if (data && !this.disposed) this.pendingModels.push({ model, texture, data });
      })().catch(() => {
        // A model or texture that does not arrive is left out.
      }),
    );
    // Once every model has arrived (or failed), the reading worker and its copy of the parser are
    // of no further use and only hold memory.
    void Promise.all(arrivals).then(() => {
      if (this.models === models) {
        models.close();
        this.models = null;
      }
    });
  }

  /**
   * Places arrived models, at least one and then as many as fit into the time budget, so that a
   * burst of arrivals never holds up a frame (parsing already happened off the page's thread).
   */
  placeLandmarks(heightAt: (x: number, y: number) => number, budgetMs: number): void {
    const start = performance.now();
    while (this.pendingModels.length) {
      const { model, texture, data } = this.pendingModels.shift() as PendingModel;
      this.placeModel(model, texture, data, heightAt);
      if (performance.now() - start >= budgetMs) break;
    }
  }

  private placeModel(model: LandmarkModel, texture: THREE.Texture, data: NonNullable<ModelData>, heightAt: (x: number, y: number) => number): void {
    const geometry = new THREE.BufferGeometry();
    for (const [name, a] of Object.entries(data.attributes)) geometry.setAttribute(name, new THREE.BufferAttribute(a.array, a.itemSize));
    const mesh = new THREE.Mesh(geometry, landmarkMaterial(texture));
    const place = placeLandmark(model, heightAt);
    mesh.scale.setScalar(place.scale);
    mesh.rotation.set(...place.rotation);
    mesh.position.set(...place.position);
    mesh.visible = this.layers === 'all';
    this.group.add(mesh);
    this.landmarks.push({ mesh, spin: model.spin });
  }

  /** Releases everything this scene put on the GPU and the renderer itself. */
  dispose(loseContext = false): void {
    if (this.disposed) return;
    this.disposed = true;
    this.abort.abort();
    this.models?.close();
    this.scene.traverse((o) => {
      const mesh = o as THREE.Mesh;
      if (mesh.geometry) mesh.geometry.dispose();
      const m = mesh.material;
      if (Array.isArray(m)) m.forEach((x) => x.dispose());
      else m?.dispose();
    });
    for (const t of this.textures) t.dispose();
    this.textures.clear();
    for (const p of this.pendingModels) p.texture.dispose();
    this.pendingModels.length = 0;
    this.sceneTarget.dispose();
    this.contrastTarget.dispose();
    this.contrastPass.dispose();
    this.tiltPass.dispose();
    this.renderer.dispose();
    if (loseContext) this.renderer.forceContextLoss();
  }
}

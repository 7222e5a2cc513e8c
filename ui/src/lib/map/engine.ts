// The map's controller: camera state, input, picking, camera flights, the frame loop, labels, pins,
// sounds, the CPU copies of the height map and the region masks, and recovery from a lost WebGL
// context. This module (with three.js and GSAP behind it) is loaded only when a map is shown.

import { gsap } from 'gsap';
import { attention } from '$lib/core/attention';
import { effectiveZoom } from '$lib/core/zoom';
import { REGIONS, maskUrl, type Region } from '$lib/core/regions';
import { readControl } from './control';
import {
  clamp,
  DRAG_THRESHOLD,
  dragPan,
  groupAngle,
  MAX_DISTANCE,
  ndcToMap,
  ndcToScreen,
  pointerToNdc,
  projectMapPoint,
  terrainHeight,
  tiltFor,
  wheelDistance,
  type CameraView,
  type HeightField,
} from './geometry';
import {
  CLOCK_STEP,
  CLOUD_DRIFT,
  cloudOpacity,
  drawInterval,
  drawsNow,
  FOG_DRIFT,
  glowUpdate,
  LANDMARK_DISTANCE,
  labelOpacity,
  mistStep,
  mistTarget,
  stepsFor,
  tiltPassUniforms,
} from './frame';
import { loadImageChannel } from './channel-loader';
import { BLUE } from './image-channel';
import { loadMasks } from './mask-loader';
import { maskAlpha, maskCentroid, type MaskCopy } from './masks';
import { pickRegion } from './picking';
import { pinElement, pinVisible, readPins, type MapPin } from './pins';
import { MapScene, type LayerSet } from './scene';
import { SoundBoard } from './sounds';
import { loadMapFont } from './font';

// Flights keep their duration on slow machines instead of stretching out when frames are late.
gsap.ticker.lagSmoothing(0);

/** Where the camera flies when a region is chosen, and how. */
export const FLIGHT = { distance: 550, seconds: 1.4, ease: 'power2.inOut' } as const;
/**
 * A paced loop that has longer than this until its next drawn frame sleeps on a timer instead of
 * waking for every display frame in between; it wakes at once when the map is touched.
 */
const SLEEP_OVER_MS = 100;
/** Time a frame may spend placing arrived landmark models. */
const LANDMARK_BUDGET_MS = 8;

export type MapCallbacks = {
  onSelect: (slug: string | null) => void;
  onHover: (slug: string | null) => void;
  onOverview: () => void;
  /** The zoomed-in flag changed (drives the "← Übersicht" button). */
  onZoomedIn: (zoomedIn: boolean) => void;
};

export type MapElements = {
  root: HTMLElement;
  canvas: HTMLCanvasElement;
  labelsLayer: HTMLElement;
  /** One label element per region of the table, in table order. */
  labels: HTMLElement[];
};

export type MapSources = {
  mapServiceOrigin: string;
  /** The user's volume setting at the moment a sound plays. */
  volume: () => number;
};

type PinView = { pin: MapPin; el: HTMLElement; shown: boolean | null };

/** What the diagnostics handle offers to browser tests and benchmarks. */
export type MapDiagnostics = {
  view(): { panX: number; panY: number; distance: number; zoomedIn: boolean; tilt: number };
  setView(panX: number, panY: number, distance: number): void;
  setLayers(layers: LayerSet): void;
  /** Whether the loop paces itself (the benchmarks measure what every frame costs without it). */
  setPaced(paced: boolean): void;
  /** Frames drawn, models placed, masks read, the longest interval between two frames drawn at full
   * rate and the longest time one frame spent placing arrived landmark models (both since the last
   * reset), the current shortest time between drawn frames (0: every animation frame), and the
   * files the scene's textures were made from (a block-compressed copy or its image). */
  stats(): {
    frames: number;
    landmarks: number;
    masks: number;
    longestFrameMs: number;
    longestPlaceMs: number;
    drawIntervalMs: number;
    contextLost: boolean;
    /** Whether the height map's copy has arrived (the terrain and overlays stand on it). */
    heights: boolean;
    layerFiles: string[];
  };
  resetStats(): void;
  landmarksPlaced(): number;
};

export class MapEngine {
  // Camera state; flights tween these fields directly.
  readonly cam = { panX: 0, panY: 0, distance: MAX_DISTANCE };
  private clock = 0;
  private fogOffset = 0;
  private cloudOffset = 0;
  private mistOpacity = 0;
  private angle = 0;
  /** The CSS zoom the page applies to the map (the interface scales with the window). */
  private zoom = 1;

  private held = false;
  private lastX = 0;
  private lastY = 0;
  private moved = false;
  private hovered: string | null = null;
  private zoomedIn = false;

  private selected: string | null = null;
  private highlighted: ReadonlySet<string> = new Set();
  private control = new Map<string, string | null>();
  private labelColours: (string | null)[] = [];
  private labelState: { transform: string; opacity: string }[] = [];
  /**
   * The view the labels and pins were last placed for. Placing them builds a transform string for
   * every label and pin, and a map left still would turn that into a steady stream of garbage
   * (about 14 MiB a minute in the web view) for positions that did not change.
   */
  private placedFor = { panX: NaN, panY: NaN, distance: NaN, angle: NaN, width: 0, height: 0 };
  /** Something the labels or pins show changed besides the view (anchors, control, pins, aspect). */
  private placementStale = true;

  private scene: MapScene | null = null;
  private heightField: HeightField | null = null;
  private readonly masks = new Map<string, MaskCopy>();
  private readonly anchors = new Map<string, { x: number; y: number }>();
  private pins: PinView[] = [];
  private readonly sounds: SoundBoard;
  private readonly abort = new AbortController();
  private cancelMasks: (() => void) | null = null;
  private frame = 0;
  private destroyed = false;
  private contextLost = false;
  private landmarksWanted = false;
  private layers: LayerSet = 'all';
  private readonly resizeObserver: ResizeObserver | null;
  private stats = { frames: 0, longestFrameMs: 0, longestPlaceMs: 0, lastFrameAt: 0 };
  /** When the map was last touched (input, a change from the page, a resize); flights count too. */
  private lastInteraction = performance.now();
  private lastDrawAt = -Infinity;
  private interval = 0;
  private paced = true;
  /** The timer a paced loop sleeps on between two drawn frames far apart. */
  private sleeping: ReturnType<typeof setTimeout> | null = null;
  /** Whether the loop slept since its last step, and the display's frame time as seen so far. */
  private slept = false;
  private displayFrameMs = 1000 / 60;
  private lastStepAt = NaN;
  /** Landmark spin steps taken since the last drawn frame. */
  private spinSteps = 0;
  private readonly unsubscribeAttention: () => void;

  constructor(
    private readonly el: MapElements,
    private readonly callbacks: MapCallbacks,
    private readonly sources: MapSources,
  ) {
    this.sounds = new SoundBoard(sources.mapServiceOrigin);
    this.labelColours = REGIONS.map(() => null);
    this.labelState = REGIONS.map(() => ({ transform: '', opacity: '' }));
    // Keeps the window's attention up to date for the loop's pacing.
    this.unsubscribeAttention = attention.subscribe(() => this.wake());

    // 1. Pins and the height map copy.
    void this.loadPins();
    loadImageChannel('/map-assets/depth_z1.jpg', BLUE, this.abort.signal)
      .then((field) => {
        if (this.destroyed) return;
        this.heightField = field;
        this.scene?.setHeightField(field);
      })
      .catch(() => {
        // Without the height map the terrain stays flat and landmarks stand at the default height.
      });

    // 2. to 8. Scene, mask copies, textures, layers and composer.
    this.buildScene();
    this.startMasks();

    // 9. The label font; a failure leaves the fallback fonts.
    void loadMapFont();

    // 10. Input and resizing.
    const c = el.canvas;
    c.addEventListener('wheel', this.onWheel, { passive: false });
    c.addEventListener('mousedown', this.onMouseDown);
    c.addEventListener('mousemove', this.onMouseMove);
    c.addEventListener('mouseleave', this.onMouseLeave);
    c.addEventListener('click', this.onClick);
    c.addEventListener('dblclick', this.onDoubleClick);
    c.addEventListener('webglcontextlost', this.onContextLost);
    c.addEventListener('webglcontextrestored', this.onContextRestored);
    window.addEventListener('mouseup', this.onMouseUp);
    window.addEventListener('resize', this.onResize);
    // The map's box also changes without a window resize (a side panel opening next to it).
    this.resizeObserver = typeof ResizeObserver === 'function' ? new ResizeObserver(this.onResize) : null;
    this.resizeObserver?.observe(el.root);
    (el.root as HTMLElement & { mapDiagnostics?: MapDiagnostics }).mapDiagnostics = this.diagnostics();

    // 11. The first frame and the loop.
    this.frame = requestAnimationFrame(this.tick);
  }

  // ----- inputs from the page

  setSelected(slug: string | null): void {
    this.selected = slug;
    this.touch();
  }

  setHighlighted(slugs: readonly string[]): void {
    this.highlighted = new Set(slugs);
    this.touch();
  }

  setMapData(mapData: unknown): void {
    this.control = readControl(mapData);
    this.placementStale = true;
    this.touch();
  }

  /** Something changed what the map shows: draw at full rate for a while. */
  private touch(): void {
    this.lastInteraction = performance.now();
    this.wake();
  }

  /** Ends the loop's sleep between paced frames: the next animation frame decides again. */
  private wake(): void {
    if (this.sleeping === null) return;
    clearTimeout(this.sleeping);
    this.sleeping = null;
    if (!this.destroyed && !this.contextLost) this.frame = requestAnimationFrame(this.tick);
  }

  /** Flies back to the overview (the "← Übersicht" button). */
  flyOut(): void {
    this.setZoomedIn(false);
    this.callbacks.onSelect(null);
    this.callbacks.onOverview();
    this.sounds.play('zoom', this.sources.volume());
    this.flyTo(0, 0, MAX_DISTANCE);
  }

  // ----- scene

  private size(): { width: number; height: number; pixelRatio: number } {
    const c = this.el.canvas;
    const width = Math.max(1, c.clientWidth);
    const height = Math.max(1, c.clientHeight);
    this.zoom = clamp(effectiveZoom(c), 0.1, 10);
    // Inside a zoomed page the canvas covers fewer (or more) device pixels than its CSS size says;
    // drawing at the covered size keeps the picture sharp without rendering pixels nobody sees.
    const pixelRatio = Math.min(Math.min(window.devicePixelRatio || 1, 2) * this.zoom, 2);
    return { width, height, pixelRatio };
  }

  private buildScene(): void {
    const scene = new MapScene(this.el.canvas, REGIONS, this.size());
    this.scene = scene;
    scene.setLayers(this.layers);
    scene.loadTextures();
    if (this.heightField) scene.setHeightField(this.heightField);
    if (this.landmarksWanted) scene.startLandmarks();
  }

  private startMasks(): void {
    this.cancelMasks?.();
    const needCopies = this.masks.size === 0;
    this.cancelMasks = loadMasks(
      REGIONS.map((r) => ({ slug: r.slug, url: maskUrl(r.slug) })),
      ({ slug, parts }) => {
        if (this.destroyed || !parts) return;
        if (needCopies || !this.masks.has(slug)) {
          this.masks.set(slug, parts.copy);
          const centroid = maskCentroid(parts.copy);
          if (centroid) this.anchors.set(slug, centroid);
          this.placementStale = true;
        }
        this.scene?.setMask(slug, parts);
      },
    );
  }

  private readonly onContextLost = (event: Event) => {
    // Without this the browser never offers the context back.
    event.preventDefault();
    this.contextLost = true;
    this.wake();
    cancelAnimationFrame(this.frame);
    this.frame = 0;
  };

  private readonly onContextRestored = () => {
    if (this.destroyed) return;
    this.contextLost = false;
    this.touch();
    this.scene?.dispose();
    this.buildScene();
    this.startMasks();
    this.frame = requestAnimationFrame(this.tick);
  };

  private readonly onResize = () => {
    if (!this.scene || this.destroyed) return;
    this.touch();
    const { width, height, pixelRatio } = this.size();
    this.scene.resize(width, height, pixelRatio);
    // The camera's aspect changed after this frame's labels may already have been placed with the
    // old one for the new size.
    this.placementStale = true;
  };

  // ----- frame loop

  private view(): CameraView {
    const { panX, panY, distance } = this.cam;
    return { panX, panY, distance, aspect: this.scene?.camera.aspect ?? 1 };
  }

  private readonly tick = (now: number) => {
    if (this.destroyed || this.contextLost || !this.scene) return;
    const scene = this.scene;
    // 1.
    this.frame = requestAnimationFrame(this.tick);
    const gap = now - this.lastStepAt;
    const steps = stepsFor(gap, this.slept, this.displayFrameMs);
    if (!this.slept && gap > 4) this.displayFrameMs = Math.min(this.displayFrameMs, gap);
    this.slept = false;
    this.lastStepAt = now;
    this.clock += CLOCK_STEP * steps;
    const { panX, panY, distance } = this.cam;
    // 4. to 7. (what moves on its own; the rest follows the camera when the frame is drawn)
    this.spinSteps += steps;
    this.fogOffset -= FOG_DRIFT * steps;
    this.cloudOffset -= CLOUD_DRIFT * steps;
    const mist = mistTarget(panX, panY, distance);
    for (let i = 0; i < steps; i++) this.mistOpacity = mistStep(this.mistOpacity, mist);

    const flying = gsap.isTweening(this.cam);
    const interval = this.paced ? drawInterval(attention.current(), now - this.lastInteraction, flying) : 0;
    if (!drawsNow(now, this.lastDrawAt, interval)) {
      const left = interval - (now - this.lastDrawAt);
      if (Number.isFinite(left) && left > SLEEP_OVER_MS) {
        cancelAnimationFrame(this.frame);
        this.frame = 0;
        this.slept = true;
        this.sleeping = setTimeout(
          () => {
            this.sleeping = null;
            this.frame = requestAnimationFrame(this.tick);
          },
          left - SLEEP_OVER_MS / 2,
        );
      }
      return;
    }
    this.lastDrawAt = now;
    const fullRate = interval === 0 && this.interval === 0;
    this.interval = interval;
    // 2.
    const tilt = tiltFor(distance);
    this.angle = groupAngle(tilt);
    // 3. Landmarks: loading starts with the first close frame and never stops.
    if (distance < LANDMARK_DISTANCE && !this.landmarksWanted) {
      this.landmarksWanted = true;
      scene.startLandmarks();
    }
    const placing = performance.now();
    scene.placeLandmarks((x, y) => terrainHeight(this.heightField, x, y), LANDMARK_BUDGET_MS);
    this.stats.longestPlaceMs = Math.max(this.stats.longestPlaceMs, performance.now() - placing);
    const pass = tiltPassUniforms(tilt);
    scene.update({
      panX,
      panY,
      distance,
      angle: this.angle,
      spinSteps: this.spinSteps,
      fogOffset: this.fogOffset,
      cloudOffset: this.cloudOffset,
      cloudOpacity: cloudOpacity(tilt),
      mistTime: this.clock * 1000,
      mistOpacity: this.mistOpacity,
      tiltV: pass.v,
      tiltZ: pass.zNorm,
    });
    this.spinSteps = 0;
    // 8. and 9.
    for (const region of REGIONS) {
      const lit = region.slug === this.hovered || region.slug === this.selected || this.highlighted.has(region.slug);
      const glow = glowUpdate(scene.overlayGlow(region.slug), lit, this.clock);
      if (glow !== null) scene.setOverlayGlow(region.slug, glow);
      const colour = this.control.get(region.slug);
      scene.setOverlayControl(region.slug, colour !== undefined, colour ?? null);
    }
    // 10.
    scene.render();
    // 11.
    if (this.needsPlacing()) {
      this.placeLabels();
      this.placePins();
    }

    // Frames apart by pacing say nothing about what a frame costs.
    if (this.stats.lastFrameAt && fullRate) this.stats.longestFrameMs = Math.max(this.stats.longestFrameMs, now - this.stats.lastFrameAt);
    this.stats.lastFrameAt = now;
    this.stats.frames++;
  };

  /** Whether labels and pins need placing: the view or the canvas changed, or what they show. */
  private needsPlacing(): boolean {
    const p = this.placedFor;
    const { panX, panY, distance } = this.cam;
    const width = this.el.canvas.clientWidth;
    const height = this.el.canvas.clientHeight;
    const same = p.panX === panX && p.panY === panY && p.distance === distance && p.angle === this.angle && p.width === width && p.height === height;
    if (same && !this.placementStale) return false;
    Object.assign(p, { panX, panY, distance, angle: this.angle, width, height });
    this.placementStale = false;
    return true;
  }

  private placeLabels(): void {
    const view = this.view();
    const width = this.el.canvas.clientWidth;
    const height = this.el.canvas.clientHeight;
    const opacity = String(labelOpacity(this.cam.distance));
    REGIONS.forEach((region, i) => {
      const label = this.el.labels[i];
      if (!label) return;
      const state = this.labelState[i];
      const anchor = this.anchors.get(region.slug) ?? region;
      const p = projectMapPoint(view, this.angle, anchor.x + region.labelOffset.x, anchor.y + region.labelOffset.y, 0);
      let nextOpacity = opacity;
      if (p.depth > 1) nextOpacity = '0';
      else {
        const { left, top } = ndcToScreen(p.x, p.y, width, height);
        const transform = `translate(${left.toFixed(1)}px, ${top.toFixed(1)}px) translate(-50%, -50%)`;
        if (transform !== state.transform) {
          label.style.transform = transform;
          state.transform = transform;
        }
      }
      if (nextOpacity !== state.opacity) {
        label.style.opacity = nextOpacity;
        state.opacity = nextOpacity;
      }
      const colour = this.control.get(region.slug) ?? null;
      if (colour !== this.labelColours[i]) {
        const name = label.querySelector<HTMLElement>('.rn');
        if (name) name.style.color = colour ?? '';
        this.labelColours[i] = colour;
      }
    });
  }

  private placePins(): void {
    if (!this.pins.length) return;
    const view = this.view();
    const width = this.el.canvas.clientWidth;
    const height = this.el.canvas.clientHeight;
    for (const p of this.pins) {
      const projected = projectMapPoint(view, this.angle, p.pin.x, p.pin.y, 0);
      const shown = pinVisible(p.pin, this.cam, projected);
      if (shown) {
        const { left, top } = ndcToScreen(projected.x, projected.y, width, height);
        p.el.style.transform = `translate(${left.toFixed(1)}px, ${top.toFixed(1)}px) translate(-50%, -50%)`;
      }
      if (shown !== p.shown) {
        p.el.style.opacity = shown ? '1' : '0';
        p.el.style.pointerEvents = shown ? 'auto' : 'none';
        p.shown = shown;
      }
    }
  }

  private async loadPins(): Promise<void> {
    let doc: unknown;
    try {
      const res = await fetch(`${this.sources.mapServiceOrigin}/loc/pins-en_us.json`, { signal: this.abort.signal });
      if (!res.ok) return;
      doc = await res.json();
    } catch {
      return;
    }
    if (this.destroyed) return;
    this.pins = readPins(doc).map((pin) => {
      const el = pinElement(pin);
      this.el.labelsLayer.append(el);
      return { pin, el, shown: null };
    });
    this.placementStale = true;
  }

  // ----- input

  private pick(event: MouseEvent): Region | null {
    const rect = this.el.canvas.getBoundingClientRect();
    if (!rect.width || !rect.height) return null;
    const ndc = pointerToNdc(event.clientX, event.clientY, rect, this.el.canvas.clientWidth, this.zoom);
    const point = ndcToMap(this.view(), this.angle, ndc.x, ndc.y);
    if (!point) return null;
    return pickRegion(REGIONS, point.x, point.y, (slug, u, v) => maskAlpha(this.masks.get(slug), u, v));
  }

  private readonly onWheel = (event: WheelEvent) => {
    event.preventDefault();
    this.touch();
    this.cam.distance = wheelDistance(this.cam.distance, event.deltaY);
  };

  private readonly onMouseDown = (event: MouseEvent) => {
    this.touch();
    this.held = true;
    this.lastX = event.clientX;
    this.lastY = event.clientY;
    this.moved = false;
  };

  private readonly onMouseUp = () => {
    this.held = false;
  };

  // The pointer gone from the map (to the page around it, a pin or the map's own button) points at
  // no region any more; otherwise the glow and the page's hover info would stay behind.
  private readonly onMouseLeave = () => {
    if (this.hovered === null) return;
    this.hovered = null;
    this.el.canvas.style.cursor = 'default';
    this.callbacks.onHover(null);
  };

  private readonly onMouseMove = (event: MouseEvent) => {
    this.touch();
    if (this.held && event.buttons === 1) {
      const dx = event.clientX - this.lastX;
      const dy = event.clientY - this.lastY;
      if (Math.abs(dx) > DRAG_THRESHOLD || Math.abs(dy) > DRAG_THRESHOLD) this.moved = true;
      const next = dragPan(this.cam.panX, this.cam.panY, this.cam.distance, dx, dy);
      this.cam.panX = next.panX;
      this.cam.panY = next.panY;
      this.lastX = event.clientX;
      this.lastY = event.clientY;
    }
    if (!this.held || event.buttons === 0) {
      const slug = this.pick(event)?.slug ?? null;
      if (slug !== this.hovered) {
        this.hovered = slug;
        this.el.canvas.style.cursor = slug ? 'pointer' : 'default';
        this.callbacks.onHover(slug);
      }
    }
  };

  private readonly onClick = (event: MouseEvent) => {
    this.touch();
    if (this.moved) {
      this.moved = false;
      return;
    }
    const region = this.pick(event);
    if (!region) {
      this.callbacks.onSelect(null);
      return;
    }
    this.sounds.play('click', this.sources.volume());
    this.flyToRegion(region);
    this.callbacks.onSelect(region.slug === this.selected ? null : region.slug);
  };

  private readonly onDoubleClick = () => {
    if (this.zoomedIn) this.flyOut();
  };

  private setZoomedIn(value: boolean): void {
    if (value === this.zoomedIn) return;
    this.zoomedIn = value;
    this.callbacks.onZoomedIn(value);
  }

  private flyToRegion(region: Region): void {
    this.setZoomedIn(true);
    this.sounds.play('zoom', this.sources.volume());
    this.flyTo(region.x, region.y, FLIGHT.distance);
  }

  private flyTo(panX: number, panY: number, distance: number): void {
    gsap.killTweensOf(this.cam);
    gsap.to(this.cam, { panX, panY, distance, duration: FLIGHT.seconds, ease: FLIGHT.ease });
  }

  // ----- diagnostics and tear-down

  private diagnostics(): MapDiagnostics {
    return {
      view: () => {
        const { panX, panY, distance } = this.cam;
        return { panX, panY, distance, zoomedIn: this.zoomedIn, tilt: tiltFor(distance) };
      },
      setView: (panX, panY, distance) => {
        gsap.killTweensOf(this.cam);
        Object.assign(this.cam, { panX, panY, distance });
        this.touch();
      },
      setLayers: (layers) => {
        this.layers = layers;
        this.scene?.setLayers(layers);
        this.touch();
      },
      setPaced: (paced) => {
        this.paced = paced;
        this.touch();
      },
      stats: () => ({
        frames: this.stats.frames,
        landmarks: this.scene?.landmarks.length ?? 0,
        masks: this.masks.size,
        longestFrameMs: this.stats.longestFrameMs,
        longestPlaceMs: this.stats.longestPlaceMs,
        drawIntervalMs: this.interval,
        contextLost: this.contextLost,
        heights: this.heightField !== null,
        layerFiles: [...(this.scene?.layerFiles ?? [])].sort(),
      }),
      resetStats: () => {
        this.stats = { frames: 0, longestFrameMs: 0, longestPlaceMs: 0, lastFrameAt: 0 };
      },
      landmarksPlaced: () => this.scene?.landmarks.length ?? 0,
    };
  }

  destroy(): void {
    if (this.destroyed) return;
    this.destroyed = true;
    cancelAnimationFrame(this.frame);
    if (this.sleeping !== null) clearTimeout(this.sleeping);
    this.sleeping = null;
    this.unsubscribeAttention();
    gsap.killTweensOf(this.cam);
    this.abort.abort();
    this.cancelMasks?.();
    const c = this.el.canvas;
    c.removeEventListener('wheel', this.onWheel);
    c.removeEventListener('mousedown', this.onMouseDown);
    c.removeEventListener('mousemove', this.onMouseMove);
    c.removeEventListener('mouseleave', this.onMouseLeave);
    c.removeEventListener('click', this.onClick);
    c.removeEventListener('dblclick', this.onDoubleClick);
    c.removeEventListener('webglcontextlost', this.onContextLost);
    c.removeEventListener('webglcontextrestored', this.onContextRestored);
    window.removeEventListener('mouseup', this.onMouseUp);
    window.removeEventListener('resize', this.onResize);
    this.resizeObserver?.disconnect();
    delete (this.el.root as HTMLElement & { mapDiagnostics?: MapDiagnostics }).mapDiagnostics;
    for (const p of this.pins) p.el.remove();
    this.pins = [];
    this.sounds.close();
    // Give the context back now rather than when the canvas is collected: in a software-rendered
    // web view its buffers are ordinary memory.
    this.scene?.dispose(true);
    this.scene = null;
  }
}

// The frame loop's rules. Every animation of the map (fog and cloud drift, mist, glow pulse,
// landmark spin) is driven by a clock that advances a fixed step per rendered frame rather than by
// wall time, so a slow frame slows the animation instead of making it jump.

import { clamp, MIN_DISTANCE } from './geometry';

export const CLOCK_STEP = 0.016;
/** The first frame closer than this starts loading the landmark models. */
export const LANDMARK_DISTANCE = 800;

export const FOG_DRIFT = 0.0002;
export const CLOUD_DRIFT = 0.0003;
export const CLOUD_OPACITY = 0.15;
/** Clouds are gone from this tilt on (distance 600 and closer). */
export const CLOUD_FADE_TILT = 0.6;

export function cloudOpacity(tilt: number): number {
  return CLOUD_OPACITY * Math.max(0, 1 - tilt / CLOUD_FADE_TILT);
}

/** The Shadow Isles, where the mist gathers. */
export const MIST_CENTRE = { x: 770, y: -385 } as const;
export const MIST_RADIUS = 400;
export const MIST_MAX_DISTANCE = 900;
export const MIST_OPACITY = 0.8;
export const MIST_EASE = 0.03;

/** Mist shows only when the camera looks at the Shadow Isles from close enough. */
export function mistTarget(panX: number, panY: number, distance: number): number {
  const near = Math.hypot(panX - MIST_CENTRE.x, panY - MIST_CENTRE.y) < MIST_RADIUS;
  return near && distance < MIST_MAX_DISTANCE ? MIST_OPACITY : 0;
}

/** One frame of the mist's fade: 3 % of the remaining difference. */
export function mistStep(current: number, target: number): number {
  return current + (target - current) * MIST_EASE;
}

/** Tilt pass: blur strength and haze follow the tilt. */
export function tiltPassUniforms(tilt: number): { v: number; zNorm: number } {
  return { v: 0.001 * tilt, zNorm: tilt };
}

/** Glow of highlighted regions, between 0.4 and 1.0 (a period of about 196 frames). */
export function pulse(clock: number): number {
  return Math.sin(clock * 2) * 0.3 + 0.7;
}

/** The glow a region's overlay should have, or null when the current one is close enough. */
export function glowUpdate(current: number, highlighted: boolean, clock: number): number | null {
  const target = highlighted ? pulse(clock) : 0;
  return Math.abs(current - target) > 0.001 ? target : null;
}

/** Labels fade out while zooming in: fully visible from distance 800, gone at 200. */
export function labelOpacity(distance: number): number {
  return clamp((distance - MIN_DISTANCE) / 600, 0, 1);
}

/**
 * Pacing. The loop takes its step on every animation frame but draws only as often as somebody can
 * use it: every frame while the map is touched or a flight runs, ten times a second once it was
 * left alone for a while, every one and a half seconds while another window has the focus; a hidden
 * window gets no frames at all. Only the drawing is skipped: the clock, the drift and the fades go
 * on, so a drawn frame shows what the map would show at that moment had every frame been drawn.
 */
export const PACE = {
  /** The map counts as left alone after this long without input or flight. */
  restAfterMs: 3000,
  restingMs: 100,
  unfocusedMs: 1500,
} as const;

/** Shortest time between two drawn frames in milliseconds (0: every animation frame). */
export function drawInterval(attention: 'active' | 'idle' | 'unfocused' | 'hidden', sinceInteractionMs: number, flying: boolean): number {
  if (attention === 'hidden') return Infinity;
  // Drags and hovers reach the map even while another window has the focus.
  if (flying || sinceInteractionMs < PACE.restAfterMs) return 0;
  return attention === 'unfocused' ? PACE.unfocusedMs : PACE.restingMs;
}

/**
 * Whether this animation frame is drawn. Frames come at the display's rate, so a frame that is due
 * up to half a display frame early is taken rather than left for the next one.
 */
export function drawsNow(now: number, lastDrawAt: number, interval: number): boolean {
  if (interval === 0) return true;
  return now - lastDrawAt >= interval - 8;
}

/**
 * Steps of the frame clock for an animation frame `gapMs` after the previous step. A loop that
 * slept between two drawn frames far apart takes the steps of the display frames it slept through;
 * otherwise every animation frame is one step, however long it took.
 */
export function stepsFor(gapMs: number, slept: boolean, displayFrameMs: number): number {
  if (!slept || !Number.isFinite(gapMs)) return 1;
  return Math.max(1, Math.round(gapMs / displayFrameMs));
}

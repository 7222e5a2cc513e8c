// The map's world frame and the camera arithmetic that picking, labels and pins share. The map is a
// 2048 × 2048 square centred on the origin (x east, y north, z up towards the viewer); the camera is
// never rotated, the map group is tilted about an axis parallel to x instead. That axis runs through
// the point the camera looks at, (pan x, pan y): tilting about the map's own centre would lift the
// southern half of the map above a camera that zooms in over it and leave the screen empty.
// Everything here is plain math so that the DOM overlays and the pointer agree with what the GPU
// draws without reading pixels back.

import { boxScale, windowToBox } from '$lib/core/zoom';

export const MAP_SIZE = 2048;
export const MAX_DISTANCE = 1200;
export const MIN_DISTANCE = 200;
/** Heights of the height map run from 0 to this many map units. */
export const HEIGHT_SCALE = 60;
/** What the height lookup answers until the height map has arrived. */
export const DEFAULT_HEIGHT = 20;
export const PAN_LIMIT_X = 900;
export const PAN_LIMIT_Y = 500;
/** The map group's rotation about x at full tilt, in radians. */
export const MAX_TILT_ANGLE = 0.75;
export const FOV_DEGREES = 50;
export const NEAR = 1;
export const FAR = 10000;

export function clamp(value: number, min: number, max: number): number {
  return value < min ? min : value > max ? max : value;
}

export type Uv = { u: number; v: number };

export function mapToUv(x: number, y: number): Uv {
  return { u: x / MAP_SIZE + 0.5, v: y / MAP_SIZE + 0.5 };
}

export function uvToMap(u: number, v: number): { x: number; y: number } {
  return { x: (u - 0.5) * MAP_SIZE, y: (v - 0.5) * MAP_SIZE };
}

/** The pixel of a map-sized image that a texture coordinate falls on; row 0 is the northern edge. */
export function uvToPixel(u: number, v: number, width: number, height: number): { col: number; row: number } {
  return {
    col: clamp(Math.round(u * width), 0, width - 1),
    row: clamp(Math.round((1 - v) * height), 0, height - 1),
  };
}

/** The blue channel of the height map, one byte per pixel, row 0 north. */
export type HeightField = { width: number; height: number; data: Uint8Array };

/** Terrain height at a map point; the fixed default until the height map has been read. */
export function terrainHeight(field: HeightField | null, x: number, y: number): number {
  if (!field) return DEFAULT_HEIGHT;
  const { u, v } = mapToUv(x, y);
  const { col, row } = uvToPixel(u, v, field.width, field.height);
  return (field.data[row * field.width + col] / 255) * HEIGHT_SCALE;
}

/**
 * Terrain height at a texture coordinate of the whole map (v = 0 is the southern edge), filtered
 * the way a GPU samples a linearly filtered texture clamped at its edges: the four nearest pixels,
 * weighted by distance. The terrain's vertices take their heights from here.
 */
export function sampleHeight(field: HeightField, u: number, v: number): number {
  const { width, height, data } = field;
  // Pixel centres sit at half pixels; rows of the field run from the north.
  const fx = u * width - 0.5;
  const fy = (1 - v) * height - 0.5;
  const x0 = Math.floor(fx);
  const y0 = Math.floor(fy);
  const ax = fx - x0;
  const ay = fy - y0;
  const cx0 = clamp(x0, 0, width - 1);
  const cx1 = clamp(x0 + 1, 0, width - 1);
  const cy0 = clamp(y0, 0, height - 1) * width;
  const cy1 = clamp(y0 + 1, 0, height - 1) * width;
  const top = data[cy0 + cx0] * (1 - ax) + data[cy0 + cx1] * ax;
  const bottom = data[cy1 + cx0] * (1 - ax) + data[cy1 + cx1] * ax;
  return ((top * (1 - ay) + bottom * ay) / 255) * HEIGHT_SCALE;
}

/** 0 when fully zoomed out (seen from straight above), 1 when fully zoomed in. */
export function tiltFor(distance: number): number {
  return 1 - clamp((distance - MIN_DISTANCE) / (MAX_DISTANCE - MIN_DISTANCE), 0, 1);
}

/** The map group's rotation about x for a tilt. */
export function groupAngle(tilt: number): number {
  return -(tilt * MAX_TILT_ANGLE);
}

/** Zoom is proportional to the current distance, so a wheel notch feels the same at every height. */
export function wheelDistance(distance: number, deltaY: number): number {
  return clamp(distance + (deltaY * distance) / MAX_DISTANCE, MIN_DISTANCE, MAX_DISTANCE);
}

/** Dragging moves the map with the pointer, faster when zoomed out. */
export function dragPan(panX: number, panY: number, distance: number, dx: number, dy: number): { panX: number; panY: number } {
  const k = distance / 500;
  return {
    panX: clamp(panX - dx * k, -PAN_LIMIT_X, PAN_LIMIT_X),
    panY: clamp(panY + dy * k, -PAN_LIMIT_Y, PAN_LIMIT_Y),
  };
}

/** A pointer movement larger than this (in either axis) between two move events makes a drag. */
export const DRAG_THRESHOLD = 2;

export type CameraView = { panX: number; panY: number; distance: number; aspect: number };

function tanHalfFov(): number {
  return Math.tan(((FOV_DEGREES / 2) * Math.PI) / 180);
}

/**
 * Pointer position to normalised device coordinates of an element inside a page scaled with CSS
 * `zoom`. Pointer coordinates are screen (viewport) pixels in every engine, but the element's
 * bounding box is not: Chromium reports the box as the screen shows it, WebKit reports the
 * element's own unscaled layout box. A box as wide as the layout width inside a zoomed page is the
 * latter, and the pointer is scaled into its terms.
 */
export function pointerToNdc(
  clientX: number,
  clientY: number,
  rect: { left: number; top: number; width: number; height: number },
  layoutWidth = rect.width,
  zoom = 1,
) {
  const k = windowToBox(boxScale(rect, { width: layoutWidth, height: rect.height }, 1), zoom);
  return {
    x: ((clientX * k - rect.left) / rect.width) * 2 - 1,
    y: -((clientY * k - rect.top) / rect.height) * 2 + 1,
  };
}

/** Position of the map group for a tilt angle: it turns about the line x = any, y = pan y, z = 0. */
export function groupOffset(angle: number, panY: number): { y: number; z: number } {
  return { y: panY - panY * Math.cos(angle), z: -panY * Math.sin(angle) };
}

/**
 * Casts the ray through a screen point onto the tilted ground plane and returns the map point under
 * it, or null when the ray misses the plane (or hits it behind the camera). Terrain height is
 * ignored on purpose: picking must not depend on the GPU's displacement.
 */
export function ndcToMap(view: CameraView, angle: number, ndcX: number, ndcY: number): { x: number; y: number } | null {
  const t = tanHalfFov();
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  const dirY = ndcY * t;
  // Normal (0, −sin a, cos a) through the pivot (0, pan y, 0); the camera sits `distance` above it.
  const denom = -s * dirY - c;
  if (Math.abs(denom) < 1e-12) return null;
  const k = -(c * view.distance) / denom;
  if (k < 0) return null;
  const hx = view.panX + ndcX * t * view.aspect * k;
  const hy = dirY * k; // relative to the pivot
  const hz = view.distance - k;
  return { x: hx, y: hy * c + hz * s + view.panY };
}

export type Projected = { x: number; y: number; depth: number };

/**
 * A point of the map group (x, y, z in map units) tilted with the group and projected by the
 * camera: normalised device coordinates and depth (greater than 1 means behind the camera or past
 * the far plane, i.e. not on screen).
 */
export function projectMapPoint(view: CameraView, angle: number, x: number, y: number, z = 0): Projected {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  const ry = y - view.panY;
  // Into the camera's frame (the camera looks along −z from `distance` above the pivot).
  const wx = x - view.panX;
  const wy = ry * c - z * s;
  const wz = ry * s + z * c - view.distance;
  const t = tanHalfFov();
  const w = -wz;
  const clipZ = (-(FAR + NEAR) / (FAR - NEAR)) * wz - (2 * FAR * NEAR) / (FAR - NEAR);
  return { x: wx / (t * view.aspect) / w, y: wy / t / w, depth: clipZ / w };
}

/** Normalised device coordinates to a position in CSS pixels of a box of the given size. */
export function ndcToScreen(ndcX: number, ndcY: number, width: number, height: number): { left: number; top: number } {
  return { left: ((ndcX + 1) / 2) * width, top: (1 - (ndcY + 1) / 2) * height };
}

/** The "power2.inOut" ease of the camera flights (a cubic ease-in-out). */
export function easeInOutCubic(p: number): number {
  return p < 0.5 ? (2 * p) ** 3 / 2 : 1 - (2 * (1 - p)) ** 3 / 2;
}

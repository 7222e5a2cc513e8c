import * as THREE from 'three';
import { describe, expect, it } from 'vitest';
import {
  DEFAULT_HEIGHT,
  dragPan,
  easeInOutCubic,
  groupAngle,
  groupOffset,
  mapToUv,
  ndcToMap,
  ndcToScreen,
  pointerToNdc,
  projectMapPoint,
  sampleHeight,
  terrainHeight,
  tiltFor,
  uvToMap,
  uvToPixel,
  wheelDistance,
  type CameraView,
} from './geometry';

describe('map, texture and pixel coordinates', () => {
  it('maps the corners and centre of the map to texture coordinates and back', () => {
    expect(mapToUv(0, 0)).toEqual({ u: 0.5, v: 0.5 });
    expect(mapToUv(-1024, -1024)).toEqual({ u: 0, v: 0 });
    expect(mapToUv(1024, 1024)).toEqual({ u: 1, v: 1 });
    expect(uvToMap(0.75, 0.25)).toEqual({ x: 512, y: -512 });
  });

  it.each([
    // u, v, expected column, row (row 0 is the northern edge)
    [0.5, 0.5, 1024, 1024],
    [0, 1, 0, 0],
    [1, 0, 2047, 2047], // round(2048) and round(2048) clamp to the last pixel
    [-0.3, 1.4, 0, 0],
    [0.25, 0.75, 512, 512],
    [0.0002, 0.9998, 0, 0],
    [0.0003, 0.9997, 1, 1],
  ])('uv (%f, %f) falls on pixel (%i, %i) of a 2048² image', (u, v, col, row) => {
    expect(uvToPixel(u, v, 2048, 2048)).toEqual({ col, row });
  });

  it('reads the height from the blue channel copy and answers the default before it has loaded', () => {
    const data = new Uint8Array(4 * 4);
    data[1 * 4 + 2] = 255; // row 1 (north half), column 2
    const field = { width: 4, height: 4, data };
    expect(terrainHeight(null, 0, 0)).toBe(DEFAULT_HEIGHT);
    // (x, y) = (0, 512): u = 0.5 → column 2, v = 0.75 → row 1.
    expect(terrainHeight(field, 0, 512)).toBe(60);
    expect(terrainHeight(field, 0, -512)).toBe(0);
  });
});

describe('sampleHeight', () => {
  // 4 × 2 pixels, row 0 north: 0 64 128 255 / 255 255 0 0 (scaled to 0…60 map units).
  const field = { width: 4, height: 2, data: new Uint8Array([0, 64, 128, 255, 255, 255, 0, 0]) };
  const units = (value: number) => (value / 255) * 60;

  it.each([
    // u, v (v = 0 south), expected pixel value
    ['a pixel centre in the north row', 0.375, 0.75, 64],
    ['a pixel centre in the south row', 0.125, 0.25, 255],
    ['halfway between two pixels of a row', 0.5, 0.75, 96],
    ['halfway between the rows', 0.375, 0.5, (64 + 255) / 2],
    ['between four pixels', 0.5, 0.5, (64 + 128 + 255 + 0) / 4],
    ['the north-east corner, clamped to its pixel', 1, 1, 255],
    ['the south-west corner, clamped to its pixel', 0, 0, 255],
    ['beyond the western edge, clamped to the first column', -0.2, 0.75, 0],
  ])('filters %s like a linearly filtered texture', (_, u, v, value) => {
    expect(sampleHeight(field, u as number, v as number)).toBeCloseTo(units(value as number), 10);
  });
});

describe('camera rules', () => {
  it('tilts from none at distance 1200 to full at 200, clamped outside', () => {
    expect(tiltFor(1200)).toBe(0);
    expect(tiltFor(5000)).toBe(0);
    expect(tiltFor(200)).toBe(1);
    expect(tiltFor(50)).toBe(1);
    expect(tiltFor(700)).toBeCloseTo(0.5);
    expect(groupAngle(1)).toBeCloseTo(-0.75);
    expect(groupAngle(0)).toBe(-0);
  });

  it.each([
    [1200, -100, 1100],
    [1200, 100, 1200],
    [300, 100, 325],
    [300, -100, 275],
    [210, -5000, 200],
    [200, 0, 200],
  ])('a wheel step at distance %i with deltaY %i goes to %i', (from, delta, to) => {
    expect(wheelDistance(from, delta)).toBeCloseTo(to);
  });

  it('drags the map with the pointer, faster when zoomed out, within the pan limits', () => {
    expect(dragPan(0, 0, 500, 10, 10)).toEqual({ panX: -10, panY: 10 });
    expect(dragPan(0, 0, 1000, 10, -10)).toEqual({ panX: -20, panY: -20 });
    expect(dragPan(880, -490, 1200, -100, -100)).toEqual({ panX: 900, panY: -500 });
    expect(dragPan(-880, 490, 1200, 100, 100)).toEqual({ panX: -900, panY: 500 });
  });

  it('eases flights in and out like power2.inOut', () => {
    expect(easeInOutCubic(0)).toBe(0);
    expect(easeInOutCubic(0.5)).toBe(0.5);
    expect(easeInOutCubic(1)).toBe(1);
    expect(easeInOutCubic(0.25)).toBeCloseTo(0.0625);
    expect(easeInOutCubic(0.75)).toBeCloseTo(0.9375);
  });
});

describe('projection and picking agree with the GPU', () => {
  // The scene as three.js builds it: the map group tilted about the pan line, the camera above.
  function threeProject(view: CameraView, x: number, y: number, z: number) {
    const camera = new THREE.PerspectiveCamera(50, view.aspect, 1, 10000);
    camera.position.set(view.panX, view.panY, view.distance);
    camera.updateMatrixWorld();
    const group = new THREE.Group();
    const angle = groupAngle(tiltFor(view.distance));
    group.rotation.x = angle;
    const off = groupOffset(angle, view.panY);
    group.position.set(0, off.y, off.z);
    group.updateMatrixWorld();
    return new THREE.Vector3(x, y, z).applyMatrix4(group.matrixWorld).project(camera);
  }

  const views: CameraView[] = [
    { panX: 0, panY: 0, distance: 1200, aspect: 16 / 9 },
    { panX: -207, panY: -423, distance: 200, aspect: 1.8 },
    { panX: 522, panY: 230, distance: 550, aspect: 2.1 },
    { panX: 900, panY: -500, distance: 320, aspect: 1.3 },
  ];

  it.each(views)('projects map points exactly like three.js (pan %o)', (view) => {
    const angle = groupAngle(tiltFor(view.distance));
    for (const [x, y, z] of [
      [view.panX, view.panY, 0],
      [view.panX + 120, view.panY - 80, 0],
      [view.panX - 60, view.panY + 140, 35],
      [-394, 264, 0],
    ]) {
      const ours = projectMapPoint(view, angle, x, y, z);
      const theirs = threeProject(view, x, y, z);
      expect(ours.x).toBeCloseTo(theirs.x, 6);
      expect(ours.y).toBeCloseTo(theirs.y, 6);
      expect(ours.depth).toBeCloseTo(theirs.z, 6);
    }
  });

  it.each(views)('casts a screen point back onto the map point it shows (pan %o)', (view) => {
    const angle = groupAngle(tiltFor(view.distance));
    for (const [x, y] of [
      [view.panX, view.panY],
      [view.panX + 150, view.panY + 90],
      [view.panX - 200, view.panY - 40],
    ]) {
      const p = projectMapPoint(view, angle, x, y, 0);
      const back = ndcToMap(view, angle, p.x, p.y);
      expect(back?.x).toBeCloseTo(x, 6);
      expect(back?.y).toBeCloseTo(y, 6);
    }
  });

  it('looks straight at the pan point at every tilt, so zooming in never loses the map', () => {
    for (const distance of [1200, 800, 400, 200]) {
      const view = { panX: 17, panY: -480, distance, aspect: 1.6 };
      const centre = ndcToMap(view, groupAngle(tiltFor(distance)), 0, 0);
      expect(centre?.x).toBeCloseTo(17, 6);
      expect(centre?.y).toBeCloseTo(-480, 6);
    }
  });

  it('finds no map point for rays that leave the tilted plane behind', () => {
    const view = { panX: 0, panY: 0, distance: 200, aspect: 1.6 };
    // Far above the horizon of the fully tilted map the ray never comes down to it.
    expect(ndcToMap(view, groupAngle(1), 0, 6)).toBeNull();
  });

  it('marks points behind the camera with a depth beyond 1', () => {
    const view = { panX: 0, panY: 0, distance: 200, aspect: 1.6 };
    expect(projectMapPoint(view, 0, 0, 0, 500).depth).toBeGreaterThan(1);
    expect(projectMapPoint(view, 0, 0, 0, 0).depth).toBeLessThan(1);
  });

  it('turns pointer positions into device coordinates and device coordinates into CSS pixels', () => {
    const rect = { left: 100, top: 50, width: 800, height: 400 };
    expect(pointerToNdc(500, 250, rect)).toEqual({ x: 0, y: 0 });
    expect(pointerToNdc(100, 50, rect)).toEqual({ x: -1, y: 1 });
    expect(pointerToNdc(900, 450, rect)).toEqual({ x: 1, y: -1 });
    expect(ndcToScreen(0, 0, 800, 400)).toEqual({ left: 400, top: 200 });
  });

  it('finds the pointer on a canvas in a zoomed page however the engine reports the box', () => {
    // A 1000 × 500 canvas at layout (200, 100) inside a page zoomed to 0.75: on screen it covers
    // (150, 75) to (900, 450). The pointer at screen (300, 262) is a fifth of the way across.
    const screenBox = { left: 150, top: 75, width: 750, height: 375 };
    const layoutBox = { left: 200, top: 100, width: 1000, height: 500 };
    for (const box of [screenBox, layoutBox]) {
      const p = pointerToNdc(300, 262, box, 1000, 0.75);
      expect(p.x).toBeCloseTo(0.2 * 2 - 1, 6);
      expect(p.y).toBeCloseTo(-((262 - 75) / 375) * 2 + 1, 6);
    }
    expect(pointerToNdc(700, 350, layoutBox, 1000, 1)).toEqual({ x: 0, y: 0 });
    expect(ndcToScreen(-1, 1, 800, 400)).toEqual({ left: 0, top: 0 });
  });
});

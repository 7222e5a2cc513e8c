import * as THREE from 'three';
import { describe, expect, it } from 'vitest';
import { LANDMARKS, placeLandmark } from './landmarks';

const flat = (h: number) => () => h;

describe('landmark placement', () => {
  it('stands every model at its site plus offsets, lifted above the terrain', () => {
    const frostguard = LANDMARKS[0];
    expect(placeLandmark(frostguard, flat(20)).position).toEqual([-215 + 11, 399 + 15, 20 + 28]);
    const heights: [number, number][] = [];
    placeLandmark(frostguard, (x, y) => (heights.push([x, y]), 0));
    expect(heights).toEqual([[-204, 414]]); // the terrain is read at the model's own foot
  });

  it('turns the model up axis onto the map z axis with its +z side facing south', () => {
    const { rotation } = placeLandmark(LANDMARKS[1], flat(0));
    const m = new THREE.Matrix4().makeRotationFromEuler(new THREE.Euler(...rotation));
    const up = new THREE.Vector3(0, 1, 0).applyMatrix4(m);
    const front = new THREE.Vector3(0, 0, 1).applyMatrix4(m);
    expect(up.toArray().map((n) => Math.round(n * 1e6) / 1e6)).toEqual([0, 0, 1]);
    expect(front.toArray().map((n) => Math.round(n * 1e6) / 1e6)).toEqual([0, -1, 0]);
  });

  it('applies a model turn about its own up axis before standing it up', () => {
    const targon = LANDMARKS.find((m) => m.model === 'mount-targon.obj')!;
    const { rotation } = placeLandmark(targon, flat(0));
    expect(rotation[1]).toBe(-1.57);
    const m = new THREE.Matrix4().makeRotationFromEuler(new THREE.Euler(...rotation));
    const up = new THREE.Vector3(0, 1, 0).applyMatrix4(m);
    expect(up.z).toBeCloseTo(1);
    // A quarter turn clockwise seen from above: the model's +x side now faces south instead of east.
    const side = new THREE.Vector3(1, 0, 0).applyMatrix4(m);
    expect(side.y).toBeCloseTo(-1, 2);
  });

  it('lists ten models on eight sites; only the Ixaocan orbs revolve', () => {
    expect(LANDMARKS).toHaveLength(10);
    expect(new Set(LANDMARKS.map((m) => `${m.px},${m.py}`)).size).toBe(8);
    expect(LANDMARKS.filter((m) => m.spin).map((m) => [m.model, m.spin])).toEqual([['ixaocan_orbs.obj', 0.001]]);
    expect(LANDMARKS.filter((m) => m.rotY === -0.785398).map((m) => m.model)).toEqual(['ixaocan_ground.obj', 'ixaocan.obj', 'ixaocan_orbs.obj']);
  });
});

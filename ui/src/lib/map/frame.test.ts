import { describe, expect, it } from 'vitest';
import { cloudOpacity, glowUpdate, labelOpacity, mistStep, mistTarget, pulse, tiltPassUniforms } from './frame';
import { tiltFor } from './geometry';

describe('per-frame rules', () => {
  it('fades the clouds out by distance 600 and keeps them off closer in', () => {
    expect(cloudOpacity(tiltFor(1200))).toBeCloseTo(0.15);
    expect(cloudOpacity(tiltFor(900))).toBeCloseTo(0.075);
    for (const d of [600, 599, 400, 200]) expect(cloudOpacity(tiltFor(d))).toBe(0);
  });

  it('gathers mist only near the Shadow Isles and below distance 900', () => {
    expect(mistTarget(770, -385, 899)).toBe(0.8);
    expect(mistTarget(770, -385, 900)).toBe(0);
    expect(mistTarget(770 + 399, -385, 600)).toBe(0.8);
    expect(mistTarget(770 + 400, -385, 600)).toBe(0);
    expect(mistTarget(0, 0, 300)).toBe(0);
  });

  it('moves the mist 3 % of the remaining way each frame, in and out', () => {
    expect(mistStep(0, 0.8)).toBeCloseTo(0.024);
    expect(mistStep(0.8, 0)).toBeCloseTo(0.776);
    let m = 0;
    for (let i = 0; i < 100; i++) m = mistStep(m, 0.8);
    expect(m).toBeCloseTo(0.8 * (1 - 0.97 ** 100), 10);
  });

  it('blurs and hazes with the tilt', () => {
    expect(tiltPassUniforms(0)).toEqual({ v: 0, zNorm: 0 });
    expect(tiltPassUniforms(1)).toEqual({ v: 0.001, zNorm: 1 });
  });

  it('pulses highlighted regions between 0.4 and 1.0 with a period of about 196 frames', () => {
    const values = Array.from({ length: 400 }, (_, i) => pulse(i * 0.016));
    expect(Math.min(...values)).toBeCloseTo(0.4, 3);
    expect(Math.max(...values)).toBeCloseTo(1.0, 3);
    expect(pulse(196.3495 * 0.016)).toBeCloseTo(pulse(0), 5);
    expect(pulse((196.3495 / 2) * 0.016)).toBeCloseTo(pulse(0), 5);
  });

  it('writes a glow only when it moves by more than 0.001', () => {
    expect(glowUpdate(0, false, 1)).toBeNull();
    expect(glowUpdate(0.0005, false, 1)).toBeNull();
    expect(glowUpdate(0.5, false, 1)).toBe(0);
    expect(glowUpdate(0, true, 0)).toBeCloseTo(0.7);
    expect(glowUpdate(0.7, true, 0)).toBeNull();
  });

  it('shows labels fully from distance 800 and hides them by 200', () => {
    expect(labelOpacity(1200)).toBe(1);
    expect(labelOpacity(800)).toBe(1);
    expect(labelOpacity(500)).toBeCloseTo(0.5);
    expect(labelOpacity(200)).toBe(0);
  });
});

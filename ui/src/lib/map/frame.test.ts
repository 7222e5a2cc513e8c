import { describe, expect, it } from 'vitest';
import { cloudOpacity, drawInterval, drawsNow, glowUpdate, labelOpacity, mistStep, mistTarget, PACE, pulse, stepsFor, tiltPassUniforms } from './frame';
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

describe('pacing', () => {
  const rest = PACE.restAfterMs;
  it.each([
    // attention, ms since the map was touched, flight running → ms between drawn frames
    ['active', 0, false, 0],
    ['active', rest - 1, false, 0],
    ['active', rest, false, PACE.restingMs],
    ['idle', rest * 10, false, PACE.restingMs],
    ['idle', rest * 10, true, 0],
    ['unfocused', rest * 10, false, PACE.unfocusedMs],
    // A hover or drag reaches the map behind the game's window too, and a flight never slows down.
    ['unfocused', 100, false, 0],
    ['unfocused', rest * 10, true, 0],
    ['hidden', 0, true, Infinity],
  ] as const)('%s, touched %i ms ago, flying %s: every %d ms', (attention, since, flying, interval) => {
    expect(drawInterval(attention, since, flying)).toBe(interval);
  });

  it('draws a due frame at 60 Hz pacing without losing one a display frame early', () => {
    const every = 1000 / 12;
    // Animation frames 16.7 ms apart at 12 frames a second: every fifth is drawn.
    let last = -Infinity;
    const drawn: number[] = [];
    for (let i = 0; i < 61; i++) {
      const now = i * (1000 / 60);
      if (drawsNow(now, last, every)) {
        drawn.push(i);
        last = now;
      }
    }
    expect(drawn).toEqual([0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60]);
    expect(drawsNow(5, 0, 0)).toBe(true);
    expect(drawsNow(1e9, 0, Infinity)).toBe(false);
  });

  it('catches up the clock steps of a sleep and no others', () => {
    expect(stepsFor(1500, true, 1000 / 60)).toBe(90);
    expect(stepsFor(5, true, 1000 / 60)).toBe(1);
    // A slow frame is one step (the animation slows down instead of jumping), as is the first.
    expect(stepsFor(250, false, 1000 / 60)).toBe(1);
    expect(stepsFor(NaN, true, 1000 / 60)).toBe(1);
  });
});

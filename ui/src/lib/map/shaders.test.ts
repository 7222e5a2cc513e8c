import { describe, expect, it } from 'vitest';
import { overlayShader, overlayShows } from './shaders';

describe('overlayShows', () => {
  it.each([
    { ctrl: 0, glow: 0, shows: false },
    { ctrl: 0.5, glow: 0.0099, shows: false },
    { ctrl: 1, glow: 0, shows: true },
    { ctrl: 0, glow: 0.01, shows: true },
    { ctrl: 0, glow: 0.4, shows: true },
    { ctrl: 1, glow: 1, shows: true },
  ])('ctrl $ctrl, glow $glow → $shows', ({ ctrl, glow, shows }) => {
    expect(overlayShows(ctrl, glow)).toBe(shows);
  });

  it('uses the thresholds the overlay shader discards by', () => {
    expect(overlayShader.fragmentShader).toContain('ctrl > 0.50 ?');
    expect(overlayShader.fragmentShader).toContain('glow >= 0.01 ?');
  });
});

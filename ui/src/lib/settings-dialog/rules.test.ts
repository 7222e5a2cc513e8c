import { describe, expect, it } from 'vitest';
import {
  feedbackSendable,
  isCurrentPreset,
  logicalSize,
  parseRiotId,
  readCurrentSize,
  sliderPosition,
  volumeFromSlider,
  volumeIcon,
  WINDOW_PRESETS,
} from './rules';

const marked = (stored: string | null) => WINDOW_PRESETS.filter((p) => isCurrentPreset(p, readCurrentSize(stored))).map((p) => p.label);

describe('stored window size', () => {
  it.each([
    ['absent', null, []],
    ['empty', '', []],
    ['not JSON', '{"w":1600,', ['1280 × 720']],
    ['plain words', 'gross', ['1280 × 720']],
    ['a preset', '{"label":"1600 × 900","w":1600,"h":900}', ['1600 × 900']],
    ['a size that is no preset', '{"label":"x","w":1700,"h":900}', []],
    ['sides as text', '{"w":"1600","h":"900"}', []],
    ['JSON null', 'null', []],
    ['a JSON number', '1600', []],
  ])('%s marks %j', (_name, stored, expected) => {
    expect(marked(stored)).toEqual(expected);
  });

  it.each([
    [1, 1600, 900],
    [2, 800, 450],
    [1.25, 1280, 720],
    [0, 1600, 900],
    [Number.NaN, 1600, 900],
  ])('1600 × 900 at scale %s is %s × %s logical', (scale, width, height) => {
    expect(logicalSize(WINDOW_PRESETS[2], scale)).toEqual({ width, height });
  });
});

describe('volume slider', () => {
  it.each([
    [0, 0, '🔇'],
    [-0.5, 0, '🔇'],
    [0.05, 5, '🔉'],
    [0.35, 35, '🔉'],
    [0.333, 33, '🔉'],
    [0.49, 49, '🔉'],
    [0.5, 50, '🔊'],
    [1, 100, '🔊'],
    [1.5, 100, '🔊'],
    [Number.NaN, 0, '🔇'],
  ])('volume %s → slider %s, icon %s', (volume, position, icon) => {
    expect(sliderPosition(volume)).toBe(position);
    expect(volumeIcon(volume)).toBe(icon);
  });

  it('every step of the slider reads back as the same position', () => {
    for (let p = 0; p <= 100; p += 5) expect(sliderPosition(volumeFromSlider(p))).toBe(p);
    expect(volumeFromSlider(35)).toBe(0.35);
  });
});

describe('feedback text', () => {
  it.each([
    ['empty', '', false],
    ['only spaces', '     ', false],
    ['only line breaks and tabs', '\n\t \n', false],
    ['one letter', 'x', true],
    ['2000 characters', 'a'.repeat(2000), true],
    ['2000 characters with spaces around', `  ${'a'.repeat(2000)}  `, true],
    ['2001 characters', 'a'.repeat(2001), false],
  ])('%s → %s', (_name, text, ok) => {
    expect(feedbackSendable(text)).toBe(ok);
  });
});

describe('game account input', () => {
  it.each([
    ['TALMO#EUW', { summoner_name: 'TALMO', tag_line: 'EUW' }],
    ['  TALMO#EUW  ', { summoner_name: 'TALMO', tag_line: 'EUW' }],
    ['Ta Lmo # EUW', { summoner_name: 'Ta Lmo ', tag_line: ' EUW' }],
    ['TALMO', null],
    ['TALMO#', null],
    ['#EUW', null],
    ['A#B#C', null],
    ['#', null],
  ])('%j → %j', (input, expected) => {
    expect(parseRiotId(input)).toEqual(expected);
  });
});

import { describe, expect, it, vi } from 'vitest';
import { SoundBoard, soundVolume } from './sounds';

function fakeAudio() {
  const made: { src: string; volume: number; currentTime: number; play: ReturnType<typeof vi.fn> }[] = [];
  const create = (src: string) => {
    const el = { src, volume: 1, currentTime: 3, play: vi.fn(() => Promise.resolve()), pause: vi.fn(), removeAttribute: vi.fn(), load: vi.fn() };
    made.push(el);
    return el;
  };
  return { made, create };
}

describe('map sounds', () => {
  it.each([
    [1, 0.4, 0.3],
    [0.5, 0.2, 0.15],
    [3, 0.4, 0.3],
  ])('at volume %f play the click at %f and the zoom at %f', (setting, click, zoom) => {
    expect(soundVolume('click', setting)).toBeCloseTo(click);
    expect(soundVolume('zoom', setting)).toBeCloseTo(zoom);
  });

  it('never creates an audio element at volume 0 (or an unreadable volume)', () => {
    const audio = fakeAudio();
    const board = new SoundBoard('http://map.test', audio.create);
    board.play('click', 0);
    board.play('zoom', -1);
    board.play('zoom', Number.NaN);
    expect(audio.made).toHaveLength(0);
  });

  it('makes one element per sound, rewinds and reuses it', () => {
    const audio = fakeAudio();
    const board = new SoundBoard('http://map.test', audio.create);
    board.play('click', 0.5);
    board.play('click', 1);
    board.play('zoom', 1);
    expect(audio.made.map((a) => a.src)).toEqual([
      'http://map.test/assets/audio/sfx-ui-click-region-01.mp3',
      'http://map.test/assets/audio/sfx-trans-zoom-toplevel-01.mp3',
    ]);
    expect(audio.made[0].play).toHaveBeenCalledTimes(2);
    expect(audio.made[0].volume).toBeCloseTo(0.4);
    expect(audio.made[0].currentTime).toBe(0);
  });

  it('ignores refused and failing playback', async () => {
    const board = new SoundBoard('http://map.test', () => ({
      volume: 1,
      currentTime: 0,
      play: () => Promise.reject(new DOMException('not allowed', 'NotAllowedError')),
      pause() {},
      removeAttribute() {},
      load() {},
    }));
    expect(() => board.play('click', 1)).not.toThrow();
    const throwing = new SoundBoard('http://map.test', () => {
      throw new Error('no audio');
    });
    expect(() => throwing.play('zoom', 1)).not.toThrow();
    await Promise.resolve();
  });
});

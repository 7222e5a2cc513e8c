// The two short sounds of the public map: a click on a region and the camera's zoom flight.

import { clamp } from './geometry';

export type SoundName = 'click' | 'zoom';

export const SOUND_FILES: Record<SoundName, string> = {
  click: 'sfx-ui-click-region-01.mp3',
  zoom: 'sfx-trans-zoom-toplevel-01.mp3',
};

const LEVEL: Record<SoundName, number> = { click: 0.4, zoom: 0.3 };

/** The element volume for a sound at the user's volume setting, or null when nothing should play. */
export function soundVolume(name: SoundName, setting: number): number | null {
  if (!Number.isFinite(setting)) return null;
  const v = clamp(setting, 0, 1);
  return v <= 0 ? null : LEVEL[name] * v;
}

type AudioLike = { volume: number; currentTime: number; play(): Promise<void> | void; pause(): void; removeAttribute(name: string): void; load(): void };

/** One audio element per sound, made on first use and reused; playback failures are ignored. */
export class SoundBoard {
  private readonly elements = new Map<SoundName, AudioLike>();
  constructor(
    private readonly origin: string,
    private readonly createAudio: (src: string) => AudioLike = (src) => new Audio(src),
  ) {}

  play(name: SoundName, setting: number): void {
    const volume = soundVolume(name, setting);
    if (volume === null) return;
    try {
      let el = this.elements.get(name);
      if (!el) {
        el = this.createAudio(`${this.origin}/assets/audio/${SOUND_FILES[name]}`);
        this.elements.set(name, el);
      }
      el.volume = volume;
      el.currentTime = 0;
      const started = el.play();
      if (started && typeof started.catch === 'function') started.catch(() => {});
    } catch {
      // A refused or broken playback leaves the map silent.
    }
  }

  /** Stops whatever plays and lets the elements go. */
  close(): void {
    for (const el of this.elements.values()) {
      try {
        el.pause();
        el.removeAttribute('src');
        el.load();
      } catch {
        /* already gone */
      }
    }
    this.elements.clear();
  }
}

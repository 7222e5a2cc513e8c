import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { newsCover } from '../standins/art.ts';

const COVER_W = 960;
const COVER_H = 400;
/** Part of the cache file names: a change of the drawing bumps it, and old files are not read. */
const ART_VERSION = 1;

/**
 * Pictures of the community's own content (news covers). Drawing one takes a moment, so each is
 * drawn once and kept in memory and in the data directory.
 */
export class NewsCovers {
  private cache = new Map<string, Buffer>();
  private readonly dir: string;

  constructor(dataDir: string) {
    this.dir = join(dataDir, 'media');
  }

  /** The cover of a news key, or undefined when there is no such picture. */
  get(key: string): Buffer | undefined {
    const hit = this.cache.get(key);
    if (hit) return hit;
    const file = join(this.dir, `news-${key}-v${ART_VERSION}.png`);
    let png: Buffer | null = null;
    try {
      png = readFileSync(file);
    } catch {
      png = newsCover(key, COVER_W, COVER_H);
      if (png) {
        mkdirSync(this.dir, { recursive: true });
        writeFileSync(file + '.tmp', png);
        renameSync(file + '.tmp', file);
      }
    }
    if (png) this.cache.set(key, png);
    return png ?? undefined;
  }
}

import { mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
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
      if (png) this.keep(file, png);
    }
    if (png) this.cache.set(key, png);
    return png ?? undefined;
  }

  /**
   * Writes a drawn cover to the cache folder. The file cache only saves drawing time: when it cannot
   * be written (full disk, read-only folder) the picture is still served, and no partial file stays.
   */
  private keep(file: string, png: Buffer): void {
    const tmp = `${file}.${process.pid}.tmp`;
    try {
      mkdirSync(this.dir, { recursive: true });
      writeFileSync(tmp, png);
      renameSync(tmp, file);
    } catch (e) {
      try {
        rmSync(tmp, { force: true });
      } catch {
        // There was no folder to write the temporary file into either.
      }
      console.error(`Titelbild nicht zwischengespeichert (${file}): ${(e as Error).message}`);
    }
  }
}

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Ctx } from '../context.ts';
import { ApiError } from '../lib/errors.ts';
import { compareSemver, parseSemver, type Semver } from './rules.ts';

/**
 * Update feed of the desktop client, answered from a releases folder (KORVANE_RELEASES_DIR,
 * default `<data dir>/releases`) that `scripts/release-artifact` fills:
 *
 *   latest.json  {"version", "notes"?, "pub_date"?, "platforms": {"linux-x86_64": {"url", "signature"}}}
 *   <artifact>   the files the entries name; a relative `url` is served under /app/releases/
 *
 * The feed answers 204 when the folder holds no release newer than the caller's version or none for
 * its platform. The folder is read on every request, so a new release needs no restart.
 */

export function releasesDir(ctx: Ctx, env: NodeJS.ProcessEnv = process.env): string {
  return env.KORVANE_RELEASES_DIR || join(ctx.config.dataDir, 'releases');
}

export interface Manifest {
  version: string;
  notes?: string;
  pub_date?: string;
  platforms: Record<string, { url: string; signature: string }>;
}

/** latest.json of the folder; null when there is none. A broken file is the publisher's fault: 500. */
function readManifest(dir: string): Manifest | null {
  let text: string;
  try {
    text = readFileSync(join(dir, 'latest.json'), 'utf8');
  } catch (e) {
    if ((e as NodeJS.ErrnoException).code === 'ENOENT' || (e as NodeJS.ErrnoException).code === 'ENOTDIR') return null;
    throw e;
  }
  const broken = new ApiError(500, 'Die Release-Beschreibung latest.json ist ungültig.');
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    throw broken;
  }
  const m = doc as Partial<Manifest>;
  if (!m || typeof m !== 'object' || typeof m.version !== 'string' || !m.platforms || typeof m.platforms !== 'object') throw broken;
  for (const entry of Object.values(m.platforms)) {
    if (!entry || typeof entry.url !== 'string' || typeof entry.signature !== 'string') throw broken;
  }
  if (m.notes !== undefined && typeof m.notes !== 'string') throw broken;
  if (m.pub_date !== undefined && typeof m.pub_date !== 'string') throw broken;
  return m as Manifest;
}

/** The folder's release when it is newer than `current`, else null. */
export function newerRelease(dir: string, current: Semver): Manifest | null {
  const manifest = readManifest(dir);
  if (!manifest) return null;
  const offered = parseSemver(manifest.version.replace(/^v/, ''));
  if (!offered) throw new ApiError(500, 'Die veröffentlichte Version ist ungültig.');
  return compareSemver(offered, current) > 0 ? manifest : null;
}

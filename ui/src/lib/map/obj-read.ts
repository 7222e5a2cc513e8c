// Reading one landmark model with three.js's OBJ loader and keeping only what the map draws: the
// first object's vertex attributes. Shared by the model worker and the page's fallback.

import { OBJLoader } from 'three/examples/jsm/loaders/OBJLoader.js';
import type { BufferGeometry } from 'three';

export type ModelAttribute = { array: Float32Array; itemSize: number };
/** The first object of a model file as plain arrays, or null when the file holds none. */
export type ModelData = { attributes: Record<string, ModelAttribute> } | null;

export function parseModel(text: string): ModelData {
  const first = new OBJLoader().parse(text).children[0] as { geometry?: BufferGeometry } | undefined;
  if (!first?.geometry) return null;
  const attributes: Record<string, ModelAttribute> = {};
  for (const name of ['position', 'normal', 'uv']) {
    const a = first.geometry.getAttribute(name);
    if (a) attributes[name] = { array: a.array as Float32Array, itemSize: a.itemSize };
  }
  return attributes.position ? { attributes } : null;
}

export async function readModel(url: string, signal?: AbortSignal): Promise<ModelData> {
  const res = await fetch(url, { signal });
  if (!res.ok) throw new Error(`${res.status}`);
  return parseModel(await res.text());
}

export function modelTransfers(data: ModelData): ArrayBuffer[] {
  return data ? Object.values(data.attributes).map((a) => a.array.buffer as ArrayBuffer) : [];
}

// Landmark models read in a worker (three.js's OBJ loader runs there); without workers, on the page.

import { readModel, type ModelData } from './obj-read';
import { workerReader, type Reader } from './worker-reader';

export type ModelReader = Reader<string, ModelData>;

export function modelReader(): ModelReader {
  const reader = workerReader<string, ModelData>(
    () => new Worker(new URL('./model-worker.ts', import.meta.url), { type: 'module' }),
    (url, signal) => readModel(url, signal),
  );
  return { read: (url) => reader.read(new URL(url, location.href).href), close: () => reader.close() };
}

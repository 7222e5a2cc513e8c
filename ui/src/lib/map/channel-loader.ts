// Reads one channel of an image in a worker of its own. Read on the page, a large image leaves its
// canvas bands behind in the page's heap as garbage until a collection that may be long in coming
// (the height map alone held about 15 MiB of the map's memory in the web view this way); a
// worker's heap goes with the worker, which ends once the read is done. Where a worker or its
// off-screen canvas is missing, the page reads the image itself.

import { readImageChannel, type ImageChannel } from './image-channel';
import { workerReader } from './worker-reader';

export function loadImageChannel(url: string, channel: number, signal: AbortSignal): Promise<ImageChannel> {
  if (signal.aborted) return Promise.reject(new DOMException('aborted', 'AbortError'));
  const reader = workerReader<{ url: string; channel: number }, ImageChannel>(
    () => new Worker(new URL('./channel-worker.ts', import.meta.url), { type: 'module' }),
    (arg, pageSignal) => readImageChannel(arg.url, arg.channel, pageSignal),
    { retryOnPage: true },
  );
  const onAbort = () => reader.close();
  signal.addEventListener('abort', onAbort);
  return reader.read({ url: new URL(url, location.href).href, channel }).finally(() => {
    signal.removeEventListener('abort', onAbort);
    reader.close();
  });
}

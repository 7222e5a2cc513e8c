// Reads one channel of an image in a worker of its own. Read on the page, a large image leaves its
// canvas bands behind in the page's heap as garbage until a collection that may be long in coming
// (the height map alone held about 15 MiB of the map's memory in the web view this way); a
// worker's heap goes with the worker. Where a worker or its off-screen canvas is missing, the page
// reads the image itself.

import { readImageChannel, type ImageChannel } from './image-channel';

export function loadImageChannel(url: string, channel: number, signal: AbortSignal): Promise<ImageChannel> {
  let worker: Worker;
  try {
    worker = new Worker(new URL('./channel-worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return readImageChannel(url, channel, signal);
  }
  return new Promise<ImageChannel>((resolve, reject) => {
    const done = () => {
      worker.terminate();
      signal.removeEventListener('abort', onAbort);
    };
    const onPage = () => {
      done();
      readImageChannel(url, channel, signal).then(resolve, reject);
    };
    const onAbort = () => {
      done();
      reject(new DOMException('aborted', 'AbortError'));
    };
    worker.onmessage = (event: MessageEvent<ImageChannel | null>) => {
      if (event.data) {
        done();
        resolve(event.data);
      } else onPage();
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      onPage();
    };
    if (signal.aborted) onAbort();
    else {
      signal.addEventListener('abort', onAbort);
      worker.postMessage({ url: new URL(url, location.href).href, channel });
    }
  });
}

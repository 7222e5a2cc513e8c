// Reads one channel of an image (image-channel.ts) and posts it back to the page; null when that
// failed.

import { readImageChannel } from './image-channel';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<{ url: string; channel: number }>) => void) | null;
  postMessage(message: unknown, transfer?: ArrayBuffer[]): void;
};

scope.onmessage = async (event) => {
  try {
    const image = await readImageChannel(event.data.url, event.data.channel);
    scope.postMessage(image, [image.data.buffer as ArrayBuffer]);
  } catch {
    scope.postMessage(null);
  }
};

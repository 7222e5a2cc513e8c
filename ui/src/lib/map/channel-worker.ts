// Reads one channel of an image (image-channel.ts) for the page.

import { readImageChannel, type ImageChannel } from './image-channel';
import { serveReads } from './worker-reader';

serveReads(
  ({ url, channel }: { url: string; channel: number }) => readImageChannel(url, channel),
  (image: ImageChannel) => [image.data.buffer as ArrayBuffer],
);

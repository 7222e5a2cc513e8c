// Decodes the region masks one after another (row by row, see mask-read.ts) and posts the
// kept parts back to the page.

import { readMask, transfers, type MaskReply, type MaskRequest } from './mask-read';

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<MaskRequest[]>) => void) | null;
  postMessage(message: MaskReply, transfer: ArrayBuffer[]): void;
};

scope.onmessage = async (event) => {
  for (const { slug, url } of event.data) {
    let reply: MaskReply;
    try {
      reply = { slug, parts: await readMask(url) };
    } catch {
      reply = { slug, parts: null };
    }
    scope.postMessage(reply, transfers(reply.parts));
  }
};

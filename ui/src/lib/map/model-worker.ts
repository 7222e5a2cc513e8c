// Parses landmark models off the page's thread, so that a model arriving never holds up a frame.

import { modelTransfers, readModel, type ModelData } from './obj-read';

type Request = { id: number; url: string };
type Reply = { id: number; data: ModelData; failed: boolean };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<Request>) => void) | null;
  postMessage(message: Reply, transfer: ArrayBuffer[]): void;
};

scope.onmessage = async (event) => {
  const { id, url } = event.data;
  try {
    const data = await readModel(url);
    scope.postMessage({ id, data, failed: false }, modelTransfers(data));
  } catch {
    scope.postMessage({ id, data: null, failed: true }, []);
  }
};

// Parses landmark models off the page's thread, so that a model arriving never holds up a frame.

import { modelTransfers, readModel } from './obj-read';
import { serveReads } from './worker-reader';

serveReads((url: string) => readModel(url), modelTransfers);

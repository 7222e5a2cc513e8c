// Decodes the region masks one after another (row by row, see mask-read.ts) and hands the kept
// parts to the page.

import { readMask, transfers } from './mask-read';
import { serveReads } from './worker-reader';

serveReads((url: string) => readMask(url), transfers);

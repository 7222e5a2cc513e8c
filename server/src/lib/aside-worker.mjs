// Entry of the reader aside: a worker thread does not inherit the TypeScript loader of the server's
// thread on Node 20, so it registers it before loading the reader's code.
import { register } from 'tsx/esm/api';

register();
await import('./aside-worker.ts');

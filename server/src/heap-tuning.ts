import { setFlagsFromString } from 'node:v8';

/**
 * How much the old generation may grow, beyond what survived the last full collection, before
 * the next one starts: 50 % instead of V8's own factor (up to 4×, which let this server's heap
 * grow from about 30 MB to 180 MB between two collections under load).
 *
 * Why it matters here: every HTTP/2 request leaves a few header values (path, authority, token,
 * accept-encoding) behind as external strings (Node's HTTP/2 binding makes them), which V8 places
 * in the old generation and only a full collection frees, one by one, inside its final pause. The
 * pause therefore grows with the number of requests since the last full collection: 60–140 ms at
 * 20,000 requests/s, each one a stall of every request and realtime event. Collecting at a smaller
 * growth keeps each pause at 10–25 ms for the same total work (the marking runs concurrently).
 *
 * Set from inside the process so that every way of starting the server (npm start, `make run`, the
 * tests, the benchmarks) runs with it; V8 reads the factor anew at each collection.
 */
export const HEAP_GROWING_PERCENT = 50;

export function tuneHeap(): void {
  setFlagsFromString(`--heap-growing-percent=${HEAP_GROWING_PERCENT}`);
}

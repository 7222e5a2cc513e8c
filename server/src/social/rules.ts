/** A withdrawn or declined request is not sent to the same player again before this. */
export const REQUEST_AGAIN_MS = 10 * 60_000;
/** Requests per player to anybody: a burst of 10, then one every 6 seconds. */
export const REQUEST_BURST = 10;
export const REQUEST_EVERY_MS = 6000;

/** A friendship is stored once, under the ordered pair of ids. */
export const pair = (a: string, b: string): [string, string] => (a < b ? [a, b] : [b, a]);

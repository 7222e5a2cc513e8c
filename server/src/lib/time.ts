export const MINUTE = 60_000;
export const HOUR = 60 * MINUTE;
export const DAY = 24 * HOUR;

let last = 0;

/** Current time in ms, strictly increasing within this process so that stored time stamps never tie. */
export function tick(): number {
  const t = Date.now();
  last = t > last ? t : last + 1;
  return last;
}

/** Strictly increasing ISO time stamp (messages use it so that `since` never drops a message). */
export function stamp(): string {
  return new Date(tick()).toISOString();
}

export const iso = (ms: number) => new Date(ms).toISOString();

/** Start of the current week (Monday 00:00 UTC). */
export function weekStart(now = Date.now()): number {
  const d = new Date(now);
  const day = (d.getUTCDay() + 6) % 7;
  return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate()) - day * DAY;
}

/** Start of the current day (00:00 UTC). */
export function dayStart(now = Date.now()): number {
  const d = new Date(now);
  return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate());
}

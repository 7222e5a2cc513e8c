/**
 * Token buckets per key: `burst` actions at once, then one more every `everyMs`. Kept in memory;
 * a restart forgives everyone, which is fine for abuse limits of a community server.
 */
export class RateLimiter {
  private buckets = new Map<string, { tokens: number; at: number }>();

  constructor(
    private readonly burst: number,
    private readonly everyMs: number,
    private readonly clock: () => number = Date.now,
  ) {}

  /** Takes one token for `key`; false (and nothing taken) when the bucket is empty. */
  take(key: string): boolean {
    const now = this.clock();
    const b = this.refill(key, now);
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
  }

  /** Whether `take` would succeed, without taking. */
  peek(key: string): boolean {
    return this.refill(key, this.clock()).tokens >= 1;
  }

  private refill(key: string, now: number) {
    let b = this.buckets.get(key);
    if (!b) {
      if (this.buckets.size > 10_000) this.sweep(now);
      b = { tokens: this.burst, at: now };
      this.buckets.set(key, b);
      return b;
    }
    const gained = (now - b.at) / this.everyMs;
    if (gained > 0) {
      b.tokens = Math.min(this.burst, b.tokens + gained);
      b.at = now;
    }
    return b;
  }

  /** Forgets buckets that are full again, so the map does not grow without end. */
  private sweep(now: number): void {
    for (const [k, b] of this.buckets) if (b.tokens + (now - b.at) / this.everyMs >= this.burst) this.buckets.delete(k);
  }
}

/** Refused by a limit: the German sentence shown to the user. */
export const TOO_FAST = 'Du bist zu schnell. Bitte warte einen Moment.';

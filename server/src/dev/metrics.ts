import type { FastifyInstance } from 'fastify';
import { monitorEventLoopDelay, type IntervalHistogram } from 'node:perf_hooks';

/** Per-route samples kept at most (a benchmark's few minutes fit; memory stays bounded). */
const MAX_SAMPLES = 200_000;

export interface RouteTimes {
  count: number;
  median_ms: number;
  p99_ms: number;
  max_ms: number;
}

const quantile = (sorted: number[], q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

/**
 * What the server measures of itself for the benchmarks (test hooks only): the time each request
 * spends in the server, from its arrival to its answer, per route; and the event loop's delay,
 * whose maximum is the longest stall that any request or realtime event had to wait through.
 */
export class ServerMetrics {
  private routes = new Map<string, number[]>();
  private loop: IntervalHistogram = monitorEventLoopDelay({ resolution: 5 });
  private cpu = process.cpuUsage();

  constructor() {
    this.loop.enable();
  }

  install(app: FastifyInstance): void {
    // Fastify's own clock from the request's arrival: nothing to keep per request.
    app.addHook('onResponse', async (req, reply) => {
      const key = `${req.method} ${req.routeOptions.url ?? '(none)'}`;
      let list = this.routes.get(key);
      if (!list) this.routes.set(key, (list = []));
      if (list.length < MAX_SAMPLES) list.push(reply.elapsedTime);
    });
  }

  snapshot() {
    const routes: Record<string, RouteTimes> = {};
    for (const [key, list] of this.routes) {
      const sorted = [...list].sort((a, b) => a - b);
      routes[key] = { count: sorted.length, median_ms: quantile(sorted, 0.5), p99_ms: quantile(sorted, 0.99), max_ms: sorted[sorted.length - 1] };
    }
    // Each sample is the time between two of the monitor's 5 ms ticks, so the maximum is the longest
    // time the loop was held plus up to one resolution: a figure on the safe side.
    const cpu = process.cpuUsage(this.cpu);
    return {
      cpu_ms: (cpu.user + cpu.system) / 1000,
      loop: { max_ms: this.loop.max / 1e6, p99_ms: this.loop.percentile(99) / 1e6, mean_ms: this.loop.mean / 1e6 },
      routes,
    };
  }

  reset(): void {
    this.routes.clear();
    this.loop.reset();
    this.cpu = process.cpuUsage();
  }

  close(): void {
    this.loop.disable();
  }
}

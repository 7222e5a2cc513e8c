import type { ServerConfig } from './config.ts';
import type { DB } from './db/index.ts';
import type { StorageHealth } from './db/health.ts';
import type { Hub } from './realtime.ts';
import type { ServerMetrics } from './dev/metrics.ts';
import type { AsideReader } from './lib/aside.ts';
import type { SharedAnswers } from './lib/shared-answers.ts';

/** What every endpoint family gets: settings, the database and the realtime hub. */
export interface Ctx {
  config: ServerConfig;
  db: DB;
  /** Failures of the database outside requests are reported here; `/health` shows them. */
  storage: StorageHealth;
  hub: Hub;
  /** The server's own origin as clients address it, e.g. https://localhost:7443 (for media addresses). */
  origin: string;
  /** Base URL of the CommunityDragon stand-in (used for icon addresses in answers). */
  cdragonOrigin: string;
  /** Base URL of the Data Dragon stand-in (profile icons of the ownership proof). */
  ddragonOrigin: string;
  /** Answers that are the same for every member, kept until the database changes. */
  answers: SharedAnswers;
  /** Large read-only answers computed off the server's thread. */
  aside: AsideReader;
  /** The server's own measurements, only with the test hooks (benchmarks). */
  metrics?: ServerMetrics;
}

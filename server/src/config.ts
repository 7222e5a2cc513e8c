import { homedir } from 'node:os';
import { join } from 'node:path';
import { worldSize, type WorldSizeName } from './world/crowd.ts';

/** Runtime settings of the development server, read from KORVANE_* environment variables. */
export interface ServerConfig {
  host: string;
  port: number;
  dataDir: string;
  tlsDir: string;
  tls: boolean;
  simulator: boolean;
  /** Pause between two steps of the simulator (human pace by default; tests run it faster). */
  simulatorTickMs: number;
  /** One line per simulated action on stdout. */
  simulatorLog: boolean;
  appOrigins: string[];
  /** Start the stand-ins for the outside services on the ports next to the server port. */
  standIns: boolean;
  seed: string;
  /** Size of the world a fresh database is seeded with: the demo world, or a crowd around it. */
  world: WorldSizeName;
  /** Write request logs to stdout. */
  log: boolean;
  /** Delay after which the game-account icon proof passes. */
  proofDelayMs: number;
  /** Answer the loopback-only test hooks under /api/dev (browser tests). */
  testHooks: boolean;
  /** After a burst, one chat or direct message per player every this many milliseconds. */
  messageEveryMs: number;
}

export const DEFAULT_APP_ORIGINS = ['app://localhost', 'http://localhost:1420'];

export function xdgDataHome(env: NodeJS.ProcessEnv = process.env): string {
  const x = env.XDG_DATA_HOME;
  return x && x.startsWith('/') ? x : join(env.HOME || homedir(), '.local', 'share');
}

export function defaultTlsDir(env: NodeJS.ProcessEnv = process.env): string {
  return join(xdgDataHome(env), 'korvane-dev', 'tls');
}

function flag(value: string | undefined, fallback: boolean): boolean {
  if (value === undefined || value === '') return fallback;
  return !['0', 'false', 'no', 'off'].includes(value.trim().toLowerCase());
}

export function loadConfig(env: NodeJS.ProcessEnv = process.env): ServerConfig {
  const port = env.KORVANE_PORT ? Number(env.KORVANE_PORT) : 7443;
  if (!Number.isInteger(port) || port < 0 || port > 65530) {
    throw new Error(`KORVANE_PORT must be a port number, got "${env.KORVANE_PORT}"`);
  }
  const extra = (env.KORVANE_APP_ORIGIN || '')
    .split(',')
    .map((s) => s.trim().replace(/\/+$/, ''))
    .filter(Boolean);
  return {
    host: env.KORVANE_HOST || '127.0.0.1',
    port,
    dataDir: env.KORVANE_DATA_DIR || join(xdgDataHome(env), 'korvane-dev', 'server'),
    tlsDir: env.KORVANE_TLS_DIR || defaultTlsDir(env),
    tls: flag(env.KORVANE_TLS, true),
    simulator: flag(env.KORVANE_SIMULATOR, true),
    simulatorTickMs: positive(env.KORVANE_SIMULATOR_TICK_MS, 5000),
    simulatorLog: flag(env.KORVANE_SIMULATOR_LOG, true),
    appOrigins: [...new Set([...DEFAULT_APP_ORIGINS, ...extra])],
    standIns: flag(env.KORVANE_STANDINS, true),
    seed: env.KORVANE_SEED || 'korvane-1',
    world: worldSize(env.KORVANE_WORLD).name,
    log: flag(env.KORVANE_LOG, false),
    proofDelayMs: proofDelayMs(env),
    testHooks: flag(env.KORVANE_TEST_HOOKS, false),
    messageEveryMs: positive(env.KORVANE_MESSAGE_EVERY_MS, 1000),
  };
}

function positive(value: string | undefined, fallback: number): number {
  const v = Number(value);
  return value && Number.isFinite(v) && v > 0 ? v : fallback;
}

/** How long after asking for the icon proof the check passes (the server cannot see the game). */
export function proofDelayMs(env: NodeJS.ProcessEnv = process.env): number {
  const v = Number(env.KORVANE_PROOF_DELAY_MS);
  return Number.isFinite(v) && v >= 0 ? v : 10_000;
}

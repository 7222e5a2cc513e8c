import Database from 'better-sqlite3';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, type RunningServer } from '../src/app.ts';
import { loadConfig, type ServerConfig } from '../src/config.ts';
import { issueToken } from '../src/lib/auth.ts';

export { DEMO_PLAYER_ID } from '../src/world/seed.ts';

export interface TestServer {
  srv: RunningServer;
  dir: string;
  base: string;
  token(discordId: string): string;
  api(
    method: string,
    path: string,
    opts?: { token?: string; body?: unknown; headers?: Record<string, string>; raw?: string },
  ): Promise<{ status: number; body: any; headers: Headers }>;
  close(keepDir?: boolean): Promise<void>;
}

/** Starts the real server on a free port with a fresh temporary data directory (plain HTTP). */
export async function startTestServer(overrides: Partial<ServerConfig> = {}, dir?: string): Promise<TestServer> {
  const dataRoot = dir ?? mkdtempSync(join(tmpdir(), 'korvane-test-'));
  const config: ServerConfig = {
    ...loadConfig({}),
    host: '127.0.0.1',
    port: 0,
    dataDir: join(dataRoot, 'data'),
    tlsDir: join(dataRoot, 'tls'),
    tls: false,
    simulator: false,
    simulatorLog: false,
    standIns: false,
    log: false,
    proofDelayMs: 300,
    ...overrides,
  };
  const srv = await startServer(config);
  const base = `${srv.origin}/api`;
  return {
    srv,
    dir: dataRoot,
    base,
    token: (id) => issueToken(srv.ctx.db, id),
    async api(method, path, opts = {}) {
      const headers: Record<string, string> = { ...(opts.headers ?? {}) };
      if (opts.token) headers['x-app-token'] = opts.token;
      let body: string | undefined;
      if (opts.raw !== undefined) body = opts.raw;
      else if (opts.body !== undefined) {
        body = JSON.stringify(opts.body);
        headers['content-type'] = 'application/json';
      }
      const res = await fetch(base + path, { method, headers, body });
      const text = await res.text();
      let parsed: unknown = text;
      try {
        parsed = text ? JSON.parse(text) : null;
      } catch {
        /* not JSON */
      }
      return { status: res.status, body: parsed, headers: res.headers };
    },
    async close(keepDir = false) {
      await srv.close();
      if (!keepDir) rmSync(dataRoot, { recursive: true, force: true });
    },
  };
}

/** Creates a fresh player (no faction, no team) and returns its id. */
export function makeUser(t: TestServer, name: string, faction: string | null = null): string {
  const id = '8' + String(Math.floor(Math.random() * 1e16)).padStart(17, '0');
  t.srv.ctx.db
    .prepare('INSERT INTO users (discord_id, discord_name, faction_slug, faction_joined_at, created_at) VALUES (?, ?, ?, ?, ?)')
    .run(id, name, faction, faction ? new Date(Date.now() - 7 * 86400000).toISOString() : null, new Date().toISOString());
  return id;
}

/**
 * Makes one kind of write to a table fail with a real SQLite error from the server's own database
 * file: a trigger, created through a second connection, aborts it as a full disk would. Tests run as
 * root, so file permissions cannot stop a write. Returns the undo.
 */
export function failWrites(t: TestServer, table: string, op: 'INSERT' | 'UPDATE' | 'DELETE'): () => void {
  const name = `test_fail_${op}_${table}`.toLowerCase();
  const file = join(t.srv.ctx.config.dataDir, 'korvane.sqlite3');
  const exec = (sql: string) => {
    const other = new Database(file);
    try {
      other.exec(sql);
    } finally {
      other.close();
    }
  };
  exec(`CREATE TRIGGER ${name} BEFORE ${op} ON ${table} BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END`);
  return () => exec(`DROP TRIGGER IF EXISTS ${name}`);
}

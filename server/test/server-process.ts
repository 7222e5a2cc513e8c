import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import { join, resolve } from 'node:path';

const SERVER_DIR = resolve(import.meta.dirname, '..');

export interface ServerProcess {
  child: ChildProcess;
  /** Everything the process wrote so far. */
  stdout(): string;
  stderr(): string;
  /** Resolves with the exit code (or the signal's name) once the process has ended. */
  exited: Promise<number | string>;
  /** Resolves with the origin once the start-up line is printed; rejects when the process ends first. */
  ready: Promise<string>;
  kill(): void;
}

/**
 * Runs `npm start`'s command as its own process on a free port with the given data root
 * (`data/` and `tls/` below it), stand-ins and simulator off unless `env` says otherwise.
 */
export function spawnServer(root: string, env: Record<string, string> = {}): ServerProcess {
  const child = spawn(process.execPath, ['--import', 'tsx', 'src/server.ts'], {
    cwd: SERVER_DIR,
    env: {
      ...process.env,
      KORVANE_PORT: '0',
      KORVANE_DATA_DIR: join(root, 'data'),
      KORVANE_TLS_DIR: join(root, 'tls'),
      KORVANE_TLS: '0',
      KORVANE_STANDINS: '0',
      KORVANE_SIMULATOR: '0',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  child.stdout!.on('data', (c) => (out += c));
  child.stderr!.on('data', (c) => (err += c));
  const exited = new Promise<number | string>((r) => child.once('exit', (code, signal) => r(code ?? signal ?? -1)));
  const ready = new Promise<string>((res, rej) => {
    const look = () => {
      const m = /läuft auf (https?:\/\/localhost:\d+)/.exec(out);
      if (m) {
        child.stdout!.off('data', look);
        res(m[1]);
      }
    };
    child.stdout!.on('data', look);
    void exited.then((code) => rej(new Error(`server ended (${code}) before it was ready:\n${out}\n${err}`)));
  });
  ready.catch(() => {});
  return {
    child,
    stdout: () => out,
    stderr: () => err,
    exited,
    ready,
    kill: () => {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    },
  };
}

/** Whether a TCP port on the loopback can be bound again. */
export function portIsFree(port: number): Promise<boolean> {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.once('error', () => resolve(false));
    probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(true)));
  });
}

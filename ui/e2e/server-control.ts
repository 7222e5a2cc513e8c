// Stopping and restarting the test server from inside a test.
import { killRecordedServer, recordedServer, startServer } from './global-setup';

const dataDir = () => process.env.KORVANE_E2E_DATA_DIR as string;

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/**
 * Stops the server and waits until its process is gone: the port answering no more is not enough,
 * since a server still closing its stand-ins and its database would collide with the next start.
 */
export async function stopServer() {
  const pid = recordedServer(dataDir());
  if (!pid) return;
  killRecordedServer(dataDir());
  for (let i = 0; i < 150; i++) {
    // A server still draining kept-alive connections after 5 s is stopped for good.
    if (i === 50) killRecordedServer(dataDir(), 'SIGKILL');
    if (!alive(pid)) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the test server did not stop');
}

export async function startServerAgain() {
  await startServer(dataDir());
}

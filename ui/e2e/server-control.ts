// Stopping and restarting the test server from inside a test.
import { SERVER_ORIGIN } from './env';
import { killRecordedServer, startServer } from './global-setup';

const dataDir = () => process.env.KORVANE_E2E_DATA_DIR as string;

export async function stopServer() {
  killRecordedServer(dataDir());
  for (let i = 0; i < 150; i++) {
    // A server still draining kept-alive connections after 5 s is stopped for good.
    if (i === 50) killRecordedServer(dataDir(), 'SIGKILL');
    try {
      await fetch(`${SERVER_ORIGIN}/api/health`);
    } catch {
      return;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the test server did not stop');
}

export async function startServerAgain() {
  await startServer(dataDir());
}

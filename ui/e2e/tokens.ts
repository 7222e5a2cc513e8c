// App tokens for players of the test server's database, issued by the server's own command.
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';

export function tokenFor(discordId: string): string {
  return execFileSync(process.execPath, ['--import', 'tsx', 'src/cli/token.ts', discordId], {
    cwd: resolve(import.meta.dirname, '../../server'),
    env: { ...process.env, KORVANE_DATA_DIR: process.env.KORVANE_E2E_DATA_DIR },
  })
    .toString()
    .trim();
}

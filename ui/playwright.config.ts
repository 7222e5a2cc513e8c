import { defineConfig } from '@playwright/test';
import { UI_ORIGIN } from './e2e/env';

// Browser end-to-end tests: the built web UI in Debian's Chromium against the real development
// server (plain HTTP on a test port, fresh database). Playwright never downloads a browser here.
export default defineConfig({
  testDir: './e2e',
  globalSetup: './e2e/global-setup.ts',
  // Axe scans and the software-rendered map take long on a busy two-core machine.
  timeout: 120_000,
  workers: 1,
  reporter: [['list']],
  outputDir: './test-results',
  use: {
    baseURL: UI_ORIGIN,
    viewport: { width: 1600, height: 900 },
    launchOptions: {
      executablePath: process.env.KORVANE_CHROMIUM || '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
    },
    screenshot: 'only-on-failure',
  },
});

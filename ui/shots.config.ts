import { defineConfig } from '@playwright/test';
import base from './playwright.config';

// Screenshots of every route and tab in Chromium against the test server, for comparing the look of
// the pages before and after a change (`npx playwright test -c shots.config.ts`, then
// tools/shots/compare.sh). Not part of `make test`: it asserts nothing, it only takes pictures.
export default defineConfig({ ...base, testDir: './shots', testMatch: /\.shots\.ts$/, timeout: 600_000 });

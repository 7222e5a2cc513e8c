import { sveltekit } from '@sveltejs/kit/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Settings of the build: read once here and compiled into the web UI. The defaults point at the
// development community server and its stand-ins on this machine.
const env = process.env;
const serverOrigin = env.KORVANE_SERVER_ORIGIN || 'https://localhost:7443';
export const buildSettings = {
  serverOrigin,
  discordCdn: env.KORVANE_DISCORD_CDN || 'https://localhost:7444',
  ddragonOrigin: env.KORVANE_DDRAGON_ORIGIN || 'https://localhost:7445',
  cdragonOrigin: env.KORVANE_CDRAGON_ORIGIN || 'https://localhost:7446',
  mapServiceOrigin: env.KORVANE_MAP_SERVICE_ORIGIN || 'https://localhost:7447',
  statsSite: env.KORVANE_STATS_SITE || 'https://localhost:7448',
  fontSource: env.KORVANE_FONT_SOURCE || '',
  discordInvite: env.KORVANE_DISCORD_INVITE || 'https://discord.gg/korvane'
};

// Fonts come from the bundled @fontsource files unless a remote style sheet is configured.
const fontsModule = buildSettings.fontSource ? 'fonts-remote.css' : 'fonts-bundled.css';

export default defineConfig({
  plugins: [sveltekit(), svelteTesting()],
  define: {
    __KORVANE_SETTINGS__: JSON.stringify(buildSettings)
  },
  resolve: {
    alias: {
      $fonts: fileURLToPath(new URL(`./src/lib/core/${fontsModule}`, import.meta.url))
    }
  },
  server: { port: 1420, strictPort: true },
  build: { reportCompressedSize: false },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['src/**/*.test.ts'],
    setupFiles: ['./vitest-setup.ts']
  }
});

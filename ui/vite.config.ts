import { sveltekit } from '@sveltejs/kit/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vitest/config';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { outDir } from './svelte.config.js';
import { bootChunk } from './vite/boot-chunk.js';
import { startPagePreload } from './vite/start-page-preload.js';

// Settings of the build: read once here and compiled into the web UI. The defaults point at the
// development community server and its stand-ins on this machine.
const env = process.env;
const serverOrigin = env.KORVANE_SERVER_ORIGIN || 'https://localhost:7443';
export const buildSettings = {
  serverOrigin,
  discordCdn: env.KORVANE_DISCORD_CDN || 'https://localhost:7444',
  ddragonOrigin: env.KORVANE_DDRAGON_ORIGIN || 'https://localhost:7445',
  cdragonOrigin: env.KORVANE_CDRAGON_ORIGIN || 'https://localhost:7446',
  championOrigin: env.KORVANE_CHAMPION_ORIGIN || 'https://localhost:7449',
  mapServiceOrigin: env.KORVANE_MAP_SERVICE_ORIGIN || 'https://localhost:7447',
  statsSite: env.KORVANE_STATS_SITE || 'https://localhost:7448',
  fontSource: env.KORVANE_FONT_SOURCE || '',
  discordInvite: env.KORVANE_DISCORD_INVITE || 'https://discord.gg/korvane',
};

// The boot document opens the connection to the server while the code still loads (app.html).
env.PUBLIC_KORVANE_SERVER_ORIGIN = serverOrigin;

// Fonts come from the bundled @fontsource files unless a remote style sheet is configured.
const fontsModule = buildSettings.fontSource ? 'fonts-remote.css' : 'fonts-bundled.css';

// The map's label font (Cinzel Bold, SIL Open Font License) under the map's assets and a name of our
// own. It comes from the installed @fontsource package rather than from a copy in static/, whose
// map-assets folder belongs to the art generator.
const MAP_FONT_PATH = 'map-assets/fonts/korvane-atlas-bold.woff2';
function mapFont(): Plugin {
  const source = () => readFileSync(fileURLToPath(import.meta.resolve('@fontsource/cinzel/files/cinzel-latin-700-normal.woff2')));
  return {
    name: 'korvane-map-font',
    configureServer(server) {
      server.middlewares.use(`/${MAP_FONT_PATH}`, (_req, res) => {
        res.setHeader('content-type', 'font/woff2');
        res.end(source());
      });
    },
    generateBundle(options) {
      // Only the browser build carries static files.
      if (options.format === 'es' && !this.environment?.config.build.ssr) this.emitFile({ type: 'asset', fileName: MAP_FONT_PATH, source: source() });
    },
  };
}

export default defineConfig({
  plugins: [sveltekit(), svelteTesting(), mapFont(), bootChunk(), startPagePreload(outDir)],
  define: {
    __KORVANE_SETTINGS__: JSON.stringify(buildSettings),
  },
  resolve: {
    alias: {
      $fonts: fileURLToPath(new URL(`./src/lib/core/${fontsModule}`, import.meta.url)),
    },
  },
  server: { port: 1420, strictPort: true },
  build: { reportCompressedSize: false },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['src/**/*.test.ts', 'vite/**/*.test.ts'],
    setupFiles: ['./vitest-setup.ts'],
  },
});

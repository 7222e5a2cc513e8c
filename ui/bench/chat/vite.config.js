// The chat benchmark page: the real message list and conversation session of the web UI, built on
// their own so that the benchmark measures rendering and polling without the rest of the shell.
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const src = fileURLToPath(new URL('../../src', import.meta.url));

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  plugins: [svelte()],
  logLevel: 'error',
  resolve: { alias: { $lib: `${src}/lib`, $src: src } },
  define: {
    __KORVANE_SETTINGS__: JSON.stringify({
      serverOrigin: 'http://localhost:9',
      discordCdn: 'http://localhost:9',
      ddragonOrigin: 'http://localhost:9',
      cdragonOrigin: 'http://localhost:9',
      championOrigin: 'http://localhost:9',
      mapServiceOrigin: 'http://localhost:9',
      statsSite: 'http://localhost:9',
      fontSource: '',
      discordInvite: '',
    }),
  },
  build: { outDir: 'build', emptyOutDir: true, reportCompressedSize: false },
});

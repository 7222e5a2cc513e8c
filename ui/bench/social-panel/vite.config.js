// The social panel benchmark page: the real panel and its sections, built on their own with the
// realtime channel and the router replaced by in-page stand-ins.
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const here = (p) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  root: here('.'),
  base: './',
  logLevel: 'error',
  plugins: [svelte()],
  define: {
    __KORVANE_SETTINGS__: JSON.stringify({
      serverOrigin: 'http://bench.invalid',
      discordCdn: 'http://bench.invalid',
      ddragonOrigin: 'http://bench.invalid',
      cdragonOrigin: 'http://bench.invalid',
      championOrigin: 'http://bench.invalid',
      mapServiceOrigin: 'http://bench.invalid',
      statsSite: 'http://bench.invalid',
      fontSource: '',
      discordInvite: 'http://bench.invalid',
    }),
  },
  resolve: {
    alias: [
      { find: '$lib/core/realtime', replacement: here('./realtime-stand-in.ts') },
      { find: '$app/navigation', replacement: here('./navigation-stand-in.ts') },
      { find: '$lib', replacement: here('../../src/lib') },
    ],
  },
  build: { outDir: here('./dist'), emptyOutDir: true, reportCompressedSize: false },
});

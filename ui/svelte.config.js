import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

// The browser end-to-end tests build a second copy pointed at a test server.
export const outDir = process.env.KORVANE_UI_OUT || 'build';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    // A single-page app: every unknown path is answered with index.html by the host's app protocol,
    // so the router needs the fallback document and absolute asset paths.
    adapter: adapter({ pages: outDir, assets: outDir, fallback: 'index.html', strict: true }),
    paths: { relative: false },
    // A fixed name keeps the build reproducible (no time stamp in _app/version.json).
    version: { name: '0.4.0' },
  },
};

export default config;

// The bare SvelteKit single-page app that the UI size benchmark compares against.
import adapter from '@sveltejs/adapter-static';

export default {
  kit: {
    adapter: adapter({ pages: 'build', assets: 'build', fallback: 'index.html' }),
    paths: { relative: false },
    version: { name: 'baseline' },
  },
};

// The web UI is a single-page app rendered in the web view only.
export const ssr = false;
export const prerender = false;

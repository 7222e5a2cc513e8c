// The first frame (the router, the shell, the login page or the briefing page) used to need about
// thirty small chunks, split wherever two routes shared a module. Each is a request of its own
// through the app protocol before the boot document counts as loaded. This build step puts every
// module that those pages import statically into one chunk; the other routes keep their own chunks
// and import what they share from it.

import { BRIEFING_PAGE, LOGIN_PAGE } from './start-page-preload.js';

/** The modules the router starts from, whatever page the app opens on. */
const ROUTER_ROOTS = [
  /[\\/]@sveltejs[\\/]kit[\\/]src[\\/]runtime[\\/]client[\\/]entry\.js$/,
  /[\\/]client-optimized[\\/]app\.js$/,
  // The root layout and the root error page.
  /[\\/]client-optimized[\\/]nodes[\\/][01]\.js$/,
];

const START_PAGES = [BRIEFING_PAGE, LOGIN_PAGE];

const GENERATED_NODE = /[\\/]client-optimized[\\/]nodes[\\/]\d+\.js$/;

/**
 * Every module reachable from the roots through static imports.
 * @param {Iterable<string>} roots
 * @param {(id: string) => readonly string[]} importsOf the static imports of a module
 * @returns {Set<string>}
 */
export function staticClosure(roots, importsOf) {
  const seen = new Set();
  const stack = [...roots];
  while (stack.length) {
    const id = /** @type {string} */ (stack.pop());
    if (seen.has(id)) continue;
    seen.add(id);
    stack.push(...importsOf(id));
  }
  return seen;
}

/**
 * The modules the boot chunk starts from: the router's own and the route nodes of the start pages.
 * @param {string[]} ids every module of the build
 * @param {(id: string) => readonly string[]} importsOf
 * @returns {string[]}
 */
export function bootRoots(ids, importsOf) {
  const pageNodes = ids.filter((id) => GENERATED_NODE.test(id) && importsOf(id).some((i) => START_PAGES.some((page) => normalise(i).endsWith(`/${page}`))));
  return [...ids.filter((id) => ROUTER_ROOTS.some((root) => root.test(id))), ...pageNodes];
}

/** @param {string} id */
const normalise = (id) => id.replaceAll('\\', '/');

/** @returns {import('vite').Plugin} */
export function bootChunk() {
  // Per build (the server build and the browser build each run the plugin). The output options are
  // read before the module graph exists, so the group asks for the set only when chunks are formed.
  /** @type {Map<string, Set<string>>} */
  const boot = new Map();
  return {
    name: 'korvane-boot-chunk',
    apply: 'build',
    buildEnd() {
      const ids = [...this.getModuleIds()];
      /** @param {string} id */
      const importsOf = (id) => this.getModuleInfo(id)?.importedIds ?? [];
      // The server build has no router roots, so its set stays empty and its chunks as they are.
      boot.set(this.environment?.name ?? '', staticClosure(bootRoots(ids, importsOf), importsOf));
    },
    outputOptions(options) {
      // A build that splits nothing has no chunk to gather modules into.
      if (options.codeSplitting === false) return null;
      const build = this.environment?.name ?? '';
      const splitting = typeof options.codeSplitting === 'object' ? options.codeSplitting : {};
      /** @param {string} id */
      const test = (id) => boot.get(build)?.has(id) ?? false;
      return { ...options, codeSplitting: { ...splitting, groups: [...(splitting.groups ?? []), { name: 'boot', test }] } };
    },
  };
}

// The app almost always starts on the briefing page ("/"). The fallback document that the host
// answers for every address only preloads the root layout's code, so the router used to discover
// the page's modules and style sheets one import level after another before the first signed-in
// frame. This build step adds preload links for them to the fallback document. The size benchmark
// reads the build through the same functions (plain JavaScript, so that node runs it as it is).
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

/** @typedef {{ file: string; imports?: string[]; css?: string[] }} ManifestChunk */
/** @typedef {Record<string, ManifestChunk>} Manifest */

const NODES = '.svelte-kit/generated/client-optimized/nodes';

/** The pages the app opens on: signed in the briefing page, signed out the login page. */
export const BRIEFING_PAGE = 'src/routes/+page.svelte';
export const LOGIN_PAGE = 'src/routes/login/+page.svelte';

/**
 * The browser build's manifest and the source of each generated route node, keyed like the manifest.
 * @param {string} root the web UI's folder
 * @returns {{ manifest: Manifest; nodes: Record<string, string> }}
 */
export function readBuild(root) {
  const dir = join(root, NODES);
  const nodes = Object.fromEntries(readdirSync(dir).map((f) => [`${NODES}/${f}`, readFileSync(join(dir, f), 'utf8')]));
  const manifest = JSON.parse(readFileSync(join(root, '.svelte-kit/output/client/.vite/manifest.json'), 'utf8'));
  return { manifest, nodes };
}

/**
 * The manifest key of the generated route node whose component is `page` (a path under the project).
 * @param {Record<string, string>} nodeSources
 * @param {string} page
 * @returns {string | null}
 */
export function nodeOfPage(nodeSources, page) {
  const quoted = `/${page}"`;
  const hits = Object.entries(nodeSources).filter(([, source]) => source.includes(quoted));
  return hits.length === 1 ? hits[0][0] : null;
}

/**
 * The node's chunk, every chunk it imports statically (transitively), and their style sheets.
 * @param {Manifest} manifest
 * @param {string} key
 * @returns {{ scripts: string[]; styles: string[] }}
 */
export function filesOf(manifest, key) {
  /** @type {string[]} */
  const scripts = [];
  const styles = new Set();
  const seen = new Set();
  /** @param {string} k */
  const visit = (k) => {
    if (seen.has(k)) return;
    seen.add(k);
    const chunk = manifest[k];
    if (!chunk) throw new Error(`the build manifest has no entry ${k}`);
    scripts.push(chunk.file);
    for (const css of chunk.css ?? []) styles.add(css);
    for (const i of chunk.imports ?? []) visit(i);
  };
  visit(key);
  return { scripts, styles: [...styles] };
}

/**
 * The document with preload links for the files it does not mention yet, placed after its last
 * module preload (or before </head>). Style sheets are only preloaded, not applied.
 * @param {string} html
 * @param {{ scripts: string[]; styles: string[] }} files
 * @returns {string}
 */
export function withPreloads(html, files, base = '/') {
  const links = [
    ...files.scripts.filter((f) => !html.includes(`"${base}${f}"`)).map((f) => `<link href="${base}${f}" rel="modulepreload">`),
    ...files.styles.filter((f) => !html.includes(`"${base}${f}"`)).map((f) => `<link href="${base}${f}" rel="preload" as="style">`),
  ];
  if (!links.length) return html;
  const last = html.lastIndexOf('rel="modulepreload">');
  const at = last >= 0 ? last + 'rel="modulepreload">'.length : html.indexOf('</head>');
  if (at < 0) throw new Error('the fallback document has no head');
  return `${html.slice(0, at)}\n\t\t${links.join('\n\t\t')}${html.slice(at)}`;
}

/**
 * Adds the start page's preloads to `<outDir>/index.html` once the adapter has written it.
 * @param {string} outDir
 * @returns {import('vite').Plugin}
 */
export function startPagePreload(outDir, page = BRIEFING_PAGE) {
  /** @type {import('vite').ResolvedConfig} */
  let config;
  return {
    name: 'korvane-start-page-preload',
    apply: 'build',
    configResolved(resolved) {
      config = resolved;
    },
    closeBundle: {
      sequential: true,
      order: 'post',
      handler() {
        // The framework builds the server first and the browser code inside it; its adapter writes
        // the fallback document when the server build closes.
        if (!config.build.ssr) return;
        const { manifest, nodes } = readBuild(config.root);
        const key = nodeOfPage(nodes, page);
        if (!key) throw new Error(`no route node renders ${page}`);
        const document = join(config.root, outDir, 'index.html');
        writeFileSync(document, withPreloads(readFileSync(document, 'utf8'), filesOf(manifest, key)));
      },
    },
  };
}

// The app almost always starts on the briefing page ("/"). The fallback document that the host
// answers for every address only preloads the root layout's code, so the router used to discover
// the page's modules and style sheets one import level after another before the first signed-in
// frame. This build step adds preload links for them to the fallback document.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin, ResolvedConfig } from 'vite';

type ManifestChunk = { file: string; imports?: string[]; css?: string[] };
export type Manifest = Record<string, ManifestChunk>;

/** The manifest key of the generated route node whose component is `page` (a path under the project). */
export function nodeOfPage(nodeSources: Record<string, string>, page: string): string | null {
  const quoted = `/${page}"`;
  const hits = Object.entries(nodeSources).filter(([, source]) => source.includes(quoted));
  return hits.length === 1 ? hits[0][0] : null;
}

/** The node's chunk, every chunk it imports statically (transitively), and their style sheets. */
export function filesOf(manifest: Manifest, key: string): { scripts: string[]; styles: string[] } {
  const scripts: string[] = [];
  const styles = new Set<string>();
  const seen = new Set<string>();
  const visit = (k: string) => {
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
 */
export function withPreloads(html: string, files: { scripts: string[]; styles: string[] }, base = '/'): string {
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

/** Adds the start page's preloads to `<outDir>/index.html` once the adapter has written it. */
export function startPagePreload(outDir: string, page = 'src/routes/+page.svelte'): Plugin {
  let config: ResolvedConfig;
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
        const kit = join(config.root, '.svelte-kit');
        const nodesDir = join(kit, 'generated/client-optimized/nodes');
        const sources = Object.fromEntries(readdirSync(nodesDir).map((f) => [`.svelte-kit/generated/client-optimized/nodes/${f}`, readFileSync(join(nodesDir, f), 'utf8')]));
        const key = nodeOfPage(sources, page);
        if (!key) throw new Error(`no route node renders ${page}`);
        const manifest = JSON.parse(readFileSync(join(kit, 'output/client/.vite/manifest.json'), 'utf8')) as Manifest;
        const document = join(config.root, outDir, 'index.html');
        writeFileSync(document, withPreloads(readFileSync(document, 'utf8'), filesOf(manifest, key)));
      },
    },
  };
}

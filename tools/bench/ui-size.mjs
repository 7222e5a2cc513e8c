// Initial JavaScript and CSS (gzip) of the login page and of the main shell's home page, against a
// bare SvelteKit single-page app built with the same toolchain. Reads Vite's manifest: the boot
// entries, the root layout node and the route's node, with every static import they pull in.
//   node tools/bench/ui-size.mjs <ui dir> <baseline dir>
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { BRIEFING_PAGE, LOGIN_PAGE, filesOf, nodeOfPage, readBuild } from '../../ui/vite/start-page-preload.js';

const [uiDir, baselineDir] = process.argv.slice(2);

function initialFiles(dir, pageSource) {
  const { manifest, nodes } = readBuild(dir);
  const node = nodeOfPage(nodes, pageSource);
  if (!node) throw new Error(`no node for ${pageSource} in ${dir}`);
  const roots = Object.keys(manifest).filter(
    (k) => k.endsWith('client-optimized/app.js') || k.endsWith('runtime/client/entry.js') || k.endsWith('client-optimized/nodes/0.js'),
  );
  const js = new Set();
  const css = new Set();
  for (const root of [...roots, node]) {
    const files = filesOf(manifest, root);
    files.scripts.forEach((f) => js.add(f));
    files.styles.forEach((f) => css.add(f));
  }
  return { js: [...js], css: [...css] };
}

function gzipBytes(dir, files) {
  let total = 0;
  for (const f of files) {
    const path = join(dir, 'build', f);
    if (existsSync(path)) total += gzipSync(readFileSync(path), { level: 9 }).length;
  }
  return total;
}

function measure(dir, page) {
  const { js, css } = initialFiles(dir, page);
  return { js: gzipBytes(dir, js), css: gzipBytes(dir, css), files: js.length + css.length };
}

const baseline = measure(baselineDir, 'src/routes/+page.svelte');
const rows = [
  ['login page (/login)', measure(uiDir, LOGIN_PAGE)],
  ['main shell, home (/)', measure(uiDir, BRIEFING_PAGE)],
];
const kib = (n) => (n / 1024).toFixed(1);
console.log('| page | JS gzip | CSS gzip | total | bare SvelteKit total | ratio |');
console.log('|---|---|---|---|---|---|');
const base = baseline.js + baseline.css;
for (const [name, m] of rows) {
  const total = m.js + m.css;
  console.log(`| ${name} | ${kib(m.js)} KiB | ${kib(m.css)} KiB | ${kib(total)} KiB | ${kib(base)} KiB | ${(total / base).toFixed(2)} |`);
}

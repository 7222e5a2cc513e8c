#!/usr/bin/env node
// Finds colour literals in the web UI's styles: every colour of the theme is a custom property of
// the token file, so a visual change is a change of that one file. Reads the <style> blocks of the
// Svelte components and every style sheet under the given folders (default ui/src), except the
// token file itself, and prints "file:line: literal" for each hex colour, rgb()/hsl() with literal
// channels and named colour. Exits 1 when it finds any.
//
//   node tools/lint/colour-literals.mjs [--counts] [folder or file ...]
//
// --counts prints the number of literals per file instead, most first.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const TOKEN_FILE = join(repoRoot, 'ui/src/tokens.css');

// The CSS named colours. Keywords that are not a colour of their own stay allowed.
const NAMED = new Set(
  (
    'aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue blueviolet brown ' +
    'burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan darkblue darkcyan ' +
    'darkgoldenrod darkgray darkgreen darkgrey darkkhaki darkmagenta darkolivegreen darkorange darkorchid ' +
    'darkred darksalmon darkseagreen darkslateblue darkslategray darkslategrey darkturquoise darkviolet ' +
    'deeppink deepskyblue dimgray dimgrey dodgerblue firebrick floralwhite forestgreen fuchsia gainsboro ' +
    'ghostwhite gold goldenrod gray green greenyellow grey honeydew hotpink indianred indigo ivory khaki ' +
    'lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral lightcyan lightgoldenrodyellow ' +
    'lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen lightskyblue lightslategray ' +
    'lightslategrey lightsteelblue lightyellow lime limegreen linen magenta maroon mediumaquamarine ' +
    'mediumblue mediumorchid mediumpurple mediumseagreen mediumslateblue mediumspringgreen ' +
    'mediumturquoise mediumvioletred midnightblue mintcream mistyrose moccasin navajowhite navy oldlace ' +
    'olive olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise palevioletred ' +
    'papayawhip peachpuff peru pink plum powderblue purple rebeccapurple red rosybrown royalblue ' +
    'saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue slateblue slategray slategrey ' +
    'snow springgreen steelblue tan teal thistle tomato turquoise violet wheat white whitesmoke yellow ' +
    'yellowgreen'
  ).split(' '),
);

/** Replaces comments (and, in values, strings and url()s) by spaces, so offsets and lines stay. */
const blank = (text) => text.replace(/[^\n]/g, ' ');

/** The style sheet parts of a file, with everything else blanked out so line numbers match. */
export function styleText(path, source) {
  if (!path.endsWith('.svelte')) return source;
  let out = '';
  let last = 0;
  for (const m of source.matchAll(/(<style\b[^>]*>)([\s\S]*?)<\/style>/g)) {
    const start = m.index + m[1].length;
    out += blank(source.slice(last, start)) + m[2];
    last = start + m[2].length;
  }
  return out + blank(source.slice(last));
}

/** Every colour literal in a style sheet: { line, literal }. */
export function findLiterals(css) {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, blank);
  const found = [];
  const lineAt = (offset) => text.slice(0, offset).split('\n').length;
  // A declaration's value runs to ';' or '}'; a run that ends in '{' was a selector.
  for (const decl of text.matchAll(/(--[\w-]+|[a-zA-Z-]+)\s*:([^;{}]*)(?=[;}]|$)/g)) {
    const valueStart = decl.index + decl[0].length - decl[2].length;
    const value = decl[2].replace(/url\([^)]*\)|'[^']*'|"[^"]*"/g, blank);
    const hits = [];
    for (const m of value.matchAll(/#[0-9a-fA-F]{3,8}\b/g)) hits.push(m);
    for (const m of value.matchAll(/\b(?:rgba?|hsla?)\(\s*[\d.+-][^)]*\)/gi)) hits.push(m);
    // Whole identifiers only: custom property names (--red) and names like pulse-gold are not colours.
    for (const m of value.matchAll(/(?<![\w-])[a-zA-Z][\w-]*/g)) {
      if (NAMED.has(m[0].toLowerCase()) && value[m.index + m[0].length] !== '(') hits.push(m);
    }
    for (const m of hits) found.push({ offset: valueStart + m.index, literal: m[0] });
  }
  return found.sort((a, b) => a.offset - b.offset).map(({ offset, literal }) => ({ line: lineAt(offset), literal }));
}

function* styleFiles(path) {
  const stat = statSync(path);
  if (stat.isFile()) {
    if (/\.(svelte|css)$/.test(path) && resolve(path) !== TOKEN_FILE) yield path;
    return;
  }
  for (const entry of readdirSync(path).sort()) {
    if (entry === 'node_modules' || entry.startsWith('.')) continue;
    yield* styleFiles(join(path, entry));
  }
}

function main(argv) {
  const counts = argv.includes('--counts');
  const roots = argv.filter((a) => !a.startsWith('--'));
  const perFile = [];
  for (const root of roots.length ? roots : [join(repoRoot, 'ui/src')]) {
    for (const file of styleFiles(root)) {
      const literals = findLiterals(styleText(file, readFileSync(file, 'utf8')));
      if (literals.length) perFile.push({ file: relative(process.cwd(), file), literals });
    }
  }
  if (counts) {
    for (const { file, literals } of [...perFile].sort((a, b) => b.literals.length - a.literals.length)) {
      console.log(`${String(literals.length).padStart(5)}  ${file}`);
    }
  } else {
    for (const { file, literals } of perFile) for (const { line, literal } of literals) console.log(`${file}:${line}: ${literal}`);
  }
  const total = perFile.reduce((sum, f) => sum + f.literals.length, 0);
  if (total) console.error(`${total} colour literal(s) in ${perFile.length} file(s): use the tokens of ui/src/tokens.css`);
  return total ? 1 : 0;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) process.exitCode = main(process.argv.slice(2));

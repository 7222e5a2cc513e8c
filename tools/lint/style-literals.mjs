#!/usr/bin/env node
// Finds literals in the web UI's styles that belong to the theme's tokens, so that a visual change
// is a change of the token file. Reads the <style> blocks of the Svelte components and every style
// sheet under the given folders (default ui/src), except the token file itself, and prints
// "file:line: literal" for each
//   - colour: a hex colour, rgb()/hsl() with literal channels, a named colour;
//   - spacing: a px length in padding, margin or gap other than 0 and the 1px hairline;
//   - radius: a border radius other than 0;
//   - shadow: a px length in box-shadow, text-shadow or a filter's drop-shadow() other than 0, the
//     1px hairline and the widths of a stroke (a layer without blur whose lengths are at most 3px).
// Sizes and offsets (width, top, inset, translate) are a component's own geometry and pass.
// Exits 1 when it finds any.
//
//   node tools/lint/style-literals.mjs [--counts] [folder or file ...]
//
// --counts prints the number of literals per file instead, most first, and the totals per kind.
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

const SPACING = /^(?:padding|margin)(?:-[a-z]+)*$|^(?:row-|column-)?gap$/;
const RADIUS = /^border(?:-[a-z]+)*-radius$/;
const SHADOW = /^(?:box|text)-shadow$/;
const PX = /(?<![\w.-])-?\d*\.?\d+px\b/g;
const HAIRLINE = /^-?(?:0|1)(?:\.0+)?px$/;
// The widest stroke a shadow layer draws instead of a border.
const STROKE_MAX = 3;

function colourHits(value) {
  const hits = [];
  for (const m of value.matchAll(/#[0-9a-fA-F]{3,8}\b/g)) hits.push(m);
  for (const m of value.matchAll(/\b(?:rgba?|hsla?)\(\s*[\d.+-][^)]*\)/gi)) hits.push(m);
  // Whole identifiers only: custom property names (--red) and names like pulse-gold are not colours.
  for (const m of value.matchAll(/(?<![\w-])[a-zA-Z][\w-]*/g)) {
    if (NAMED.has(m[0].toLowerCase()) && value[m.index + m[0].length] !== '(') hits.push(m);
  }
  return hits.map((m) => ({ index: m.index, literal: m[0], kind: 'colour' }));
}

/** The parts of a value between top-level commas, with their offsets. */
function layers(value, from = 0, to = value.length) {
  const out = [];
  let depth = 0;
  let start = from;
  for (let i = from; i < to; i++) {
    if (value[i] === '(') depth++;
    else if (value[i] === ')') depth--;
    else if (value[i] === ',' && depth === 0) {
      out.push([start, i]);
      start = i + 1;
    }
  }
  out.push([start, to]);
  return out;
}

/** The px lengths of one shadow layer that are no hairline and no stroke width. */
function shadowLayerHits(value, start, end) {
  const lengths = [...value.slice(start, end).matchAll(PX)];
  // Offsets, then blur: a layer with two lengths, or a zero blur, draws a hard edge.
  const blur = lengths.length >= 3 ? parseFloat(lengths[2][0]) : 0;
  const stroke = blur === 0 && lengths.every((m) => Math.abs(parseFloat(m[0])) <= STROKE_MAX);
  if (stroke) return [];
  return lengths.filter((m) => !HAIRLINE.test(m[0])).map((m) => ({ index: start + m.index, literal: m[0], kind: 'shadow' }));
}

function lengthHits(property, value) {
  const name = property.toLowerCase();
  if (SPACING.test(name)) {
    return [...value.matchAll(PX)].filter((m) => !HAIRLINE.test(m[0])).map((m) => ({ index: m.index, literal: m[0], kind: 'spacing' }));
  }
  if (RADIUS.test(name)) {
    return [...value.matchAll(/(?<![\w.-])\d*\.?\d+[a-z%]+/gi)]
      .filter((m) => parseFloat(m[0]) !== 0)
      .map((m) => ({ index: m.index, literal: m[0], kind: 'radius' }));
  }
  if (SHADOW.test(name)) return layers(value).flatMap(([start, end]) => shadowLayerHits(value, start, end));
  if (name === 'filter') {
    const hits = [];
    for (const m of value.matchAll(/drop-shadow\(/gi)) {
      let depth = 1;
      let end = m.index + m[0].length;
      while (end < value.length && depth) ((depth += value[end] === '(' ? 1 : value[end] === ')' ? -1 : 0), end++);
      hits.push(...shadowLayerHits(value, m.index + m[0].length, end - 1));
    }
    return hits;
  }
  return [];
}

/** Every literal of a style sheet that should be a token: { line, literal, kind }. */
export function findLiterals(css) {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, blank);
  const found = [];
  const lineAt = (offset) => text.slice(0, offset).split('\n').length;
  // A declaration's value runs to ';' or '}'; a run that ends in '{' was a selector.
  for (const decl of text.matchAll(/(--[\w-]+|[a-zA-Z-]+)\s*:([^;{}]*)(?=[;}]|$)/g)) {
    const valueStart = decl.index + decl[0].length - decl[2].length;
    const value = decl[2].replace(/url\([^)]*\)|'[^']*'|"[^"]*"/g, blank);
    for (const hit of [...colourHits(value), ...lengthHits(decl[1], value)]) found.push({ ...hit, offset: valueStart + hit.index });
  }
  return found.sort((a, b) => a.offset - b.offset).map(({ offset, literal, kind }) => ({ line: lineAt(offset), literal, kind }));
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
    const kinds = {};
    for (const { literals } of perFile) for (const { kind } of literals) kinds[kind] = (kinds[kind] ?? 0) + 1;
    console.log(
      Object.entries(kinds)
        .map(([kind, n]) => `${kind} ${n}`)
        .join(', ') || 'none',
    );
  } else {
    for (const { file, literals } of perFile) for (const { line, literal } of literals) console.log(`${file}:${line}: ${literal}`);
  }
  const total = perFile.reduce((sum, f) => sum + f.literals.length, 0);
  if (total) console.error(`${total} style literal(s) in ${perFile.length} file(s): use the tokens of ui/src/tokens.css`);
  return total ? 1 : 0;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) process.exitCode = main(process.argv.slice(2));

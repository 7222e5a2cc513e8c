// The style lint: which literals it reports in a component's styles and which it lets pass.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { findLiterals, styleText } from './style-literals.mjs';

const script = fileURLToPath(new URL('./style-literals.mjs', import.meta.url));
const fixture = fileURLToPath(new URL('./fixtures/ColourLiterals.svelte', import.meta.url));

const literals = (css) => findLiterals(css).map(({ line, literal }) => ({ line, literal }));

test('reports the colour literals of style blocks with their lines, and nothing that is a token', () => {
  const found = literals(styleText(fixture, readFileSync(fixture, 'utf8')));
  assert.deepEqual(found, [
    { line: 11, literal: '#fff' },
    { line: 12, literal: 'rgba(200, 170, 110, 0.12)' },
    { line: 15, literal: 'white' },
    { line: 16, literal: 'hsl(210 40% 50%)' },
  ]);
});

test('reads plain style sheets too, and takes a custom property for a declaration', () => {
  assert.deepEqual(literals('.x { --accent: #8b5cf6; color: Gold; }\n.y{border:1px solid RGB(1,2,3)}'), [
    { line: 1, literal: '#8b5cf6' },
    { line: 1, literal: 'Gold' },
    { line: 2, literal: 'RGB(1,2,3)' },
  ]);
});

// [declaration, the literals it reports]
const LENGTHS = [
  ['padding: 8px 12px', ['8px', '12px']],
  ['padding: var(--space-2) var(--space-3)', []],
  ['padding: 0 1px', []],
  ['margin: -8px 0 0', ['-8px']],
  ['margin: calc(-1 * var(--space-2)) auto', []],
  ['margin-inline-start: 6px', ['6px']],
  ['margin-top: -1px', []],
  ['gap: 10px', ['10px']],
  ['row-gap: 2px', ['2px']],
  ['gap: calc(var(--space-2) - 1px)', []],
  ['padding: 0.5em 1rem', []],
  ['padding: calc(100% - 24px)', ['24px']],
  ['border-radius: 50%', ['50%']],
  ['border-radius: 2px 10px 10px 10px', ['2px', '10px', '10px', '10px']],
  ['border-top-left-radius: 2px', ['2px']],
  ['border-radius: 0', []],
  ['border-radius: var(--radius-round)', []],
  ['box-shadow: 0 24px 64px rgb(var(--black-rgb) / 0.6)', ['24px', '64px']],
  ['box-shadow: 0 0 10px var(--gold)', ['10px']],
  ['box-shadow: 0 0 var(--space-2-5) var(--gold)', []],
  ['box-shadow: inset 0 0 0 2px var(--gold-bright)', []],
  ['box-shadow: inset 3px 0 0 var(--bar)', []],
  ['box-shadow: inset 0 0 0 4px var(--gold)', ['4px']],
  ['box-shadow: inset 0 0 0 2px var(--gold), 0 0 20px var(--c)', ['20px']],
  ['box-shadow: 0 0 0 1px color-mix(in srgb, var(--c) 30%, transparent)', []],
  ['text-shadow: 0 2px 12px rgb(var(--black-rgb) / 0.8)', ['2px', '12px']],
  ['filter: drop-shadow(0 0 6px color-mix(in srgb, var(--fc) 45%, transparent)) blur(3px)', ['6px']],
  ['filter: drop-shadow(0 1px var(--space-0-5) var(--black))', []],
  ['filter: blur(16px)', []],
  ['width: 480px; top: -240px; inset: 12px; transform: translateX(8px)', []],
  ['--glow-size: 16px', []],
];

test('reports px spacing, radii and shadow lengths, and lets tokens, hairlines, strokes and geometry pass', () => {
  for (const [declaration, expected] of LENGTHS) {
    assert.deepEqual(
      findLiterals(`.x { ${declaration}; }`).map((f) => f.literal),
      expected,
      declaration,
    );
  }
  assert.deepEqual(
    findLiterals('.a {\n  color: red;\n  padding: 4px;\n}').map(({ line, kind }) => [line, kind]),
    [
      [2, 'colour'],
      [3, 'spacing'],
    ],
  );
});

test('prints file:line: literal and exits 1, lists counts per file, exits 0 on a clean file', () => {
  const run = (...args) => spawnSync(process.execPath, [script, ...args], { encoding: 'utf8' });
  const plain = run(fixture);
  assert.equal(plain.status, 1);
  assert.match(plain.stdout, /ColourLiterals\.svelte:11: #fff\n/);
  assert.equal(plain.stdout.trim().split('\n').length, 4);
  const counts = run('--counts', fixture);
  assert.equal(counts.status, 1);
  assert.match(counts.stdout, /^\s+4\s+\S*ColourLiterals\.svelte$/m);
  const clean = run(fileURLToPath(new URL('../../ui/src/tokens.css', import.meta.url)));
  assert.equal(clean.status, 0, 'the token file itself is never reported');
  assert.equal(clean.stdout, '');
});

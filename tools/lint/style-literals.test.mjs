// The colour-literal lint: what it reports in a component's styles and what it lets pass.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { findLiterals, styleText } from './colour-literals.mjs';

const script = fileURLToPath(new URL('./colour-literals.mjs', import.meta.url));
const fixture = fileURLToPath(new URL('./fixtures/Literals.svelte', import.meta.url));

test('reports the literals of style blocks with their lines, and nothing that is a token', () => {
  const found = findLiterals(styleText(fixture, readFileSync(fixture, 'utf8')));
  assert.deepEqual(found, [
    { line: 11, literal: '#fff' },
    { line: 12, literal: 'rgba(200, 170, 110, 0.12)' },
    { line: 15, literal: 'white' },
    { line: 16, literal: 'hsl(210 40% 50%)' },
  ]);
});

test('reads plain style sheets too, and takes a custom property for a declaration', () => {
  assert.deepEqual(findLiterals('.x { --accent: #8b5cf6; color: Gold; }\n.y{border:1px solid RGB(1,2,3)}'), [
    { line: 1, literal: '#8b5cf6' },
    { line: 1, literal: 'Gold' },
    { line: 2, literal: 'RGB(1,2,3)' },
  ]);
});

test('prints file:line: literal and exits 1, lists counts per file, exits 0 on a clean file', () => {
  const run = (...args) => spawnSync(process.execPath, [script, ...args], { encoding: 'utf8' });
  const plain = run(fixture);
  assert.equal(plain.status, 1);
  assert.match(plain.stdout, /Literals\.svelte:11: #fff\n/);
  assert.equal(plain.stdout.trim().split('\n').length, 4);
  const counts = run('--counts', fixture);
  assert.equal(counts.status, 1);
  assert.match(counts.stdout, /^\s+4\s+\S*Literals\.svelte$/m);
  const clean = run(fileURLToPath(new URL('../../ui/src/tokens.css', import.meta.url)));
  assert.equal(clean.status, 0, 'the token file itself is never reported');
  assert.equal(clean.stdout, '');
});

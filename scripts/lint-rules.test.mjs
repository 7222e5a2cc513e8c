// The linter's rule set reaches the files it is meant for: a glob or parser setting that goes wrong
// turns rules off without a word, and the lint stage then passes on everything. Each probe is linted
// as the text of a real file of the web UI or the server (type-aware rules need a file of the
// project); nothing is written to the tree.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';
import { ESLint } from 'eslint';

const root = join(import.meta.dirname, '..');
const tracked = (pattern) => execFileSync('git', ['ls-files', pattern], { cwd: root, encoding: 'utf8' }).split('\n').filter(Boolean);

// Files whose place in the tree the probes borrow: ones the app cannot do without.
const UI_MODULE = 'ui/src/lib/core/api.ts';
const UI_COMPONENT = 'ui/src/routes/+layout.svelte';
const SERVER_MODULE = 'server/src/server.ts';
const SERVER_TEST = tracked('server/test/*.test.ts')[0];

const probes = {
  [UI_MODULE]: `import { tick } from 'svelte';
async function load(): Promise<void> {}
export function start(_event: Event, unread: number): void {
  load();
  void load();
  load().catch(() => {});
}
`,
  [UI_COMPONENT]: `<script lang="ts">
  import { onMount } from 'svelte';
  let { text }: { text: string } = $props();
  let unusedState = $state(0);
  async function load(): Promise<void> {}
  $effect(() => {
    load();
  });
</script>

<p>{@html text}</p>
`,
  [SERVER_MODULE]: `import { readFileSync } from 'node:fs';
async function save(): Promise<void> {}
export function handle(_req: unknown, reply: unknown): void {
  save();
  save().then(
    () => {},
    () => {},
  );
}
`,
  [SERVER_TEST]: `import { test } from 'node:test';
async function reset(): Promise<void> {}
test('registered at the top level', async () => {
  reset();
});
`,
};

const eslint = new ESLint({ cwd: root });
const findings = {};
for (const [path, text] of Object.entries(probes)) {
  const [result] = await eslint.lintText(text, { filePath: join(root, path) });
  findings[path] = result.messages.map((m) => `${m.line} ${m.ruleId ?? m.message}`);
}

test('each probe gets exactly the findings it was written with, and nothing for what is allowed', () => {
  assert.deepEqual(findings, {
    // unused import, unused last parameter, the one unhandled call (void and .catch are handled)
    [UI_MODULE]: ['1 @typescript-eslint/no-unused-vars', '3 @typescript-eslint/no-unused-vars', '4 @typescript-eslint/no-floating-promises'],
    // a component: unused import and state, a floating promise in an effect, markup from a string
    [UI_COMPONENT]: [
      '2 @typescript-eslint/no-unused-vars',
      '4 @typescript-eslint/no-unused-vars',
      '7 @typescript-eslint/no-floating-promises',
      '11 svelte/no-at-html-tags',
    ],
    [SERVER_MODULE]: ['1 @typescript-eslint/no-unused-vars', '3 @typescript-eslint/no-unused-vars', '4 @typescript-eslint/no-floating-promises'],
    // node's runner waits for the tests registered at the top level, not for what a test starts
    [SERVER_TEST]: ['4 @typescript-eslint/no-floating-promises'],
  });
});

test('only the news markup component may hand HTML to the page', async () => {
  const components = tracked('ui/src/*.svelte');
  const allowed = [];
  for (const path of components) {
    const [level] = (await eslint.calculateConfigForFile(join(root, path))).rules['svelte/no-at-html-tags'];
    if (level !== 2) allowed.push(path);
  }
  assert.ok(components.length > 50, `only ${components.length} components found`);
  assert.deepEqual(allowed, ['ui/src/lib/home/NewsContent.svelte']);
});

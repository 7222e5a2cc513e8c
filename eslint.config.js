// The linter of the web UI and the development server: a small rule set that finds real faults
// (unused code, promises nobody waits for or handles, markup built from strings) rather than style,
// which the formatter owns. Rules that need types run where a tsconfig describes the files.
import { defineConfig } from 'eslint/config';
import svelte from 'eslint-plugin-svelte';
import tseslint from 'typescript-eslint';

const root = import.meta.dirname;

// Unused variables, imports and parameters. A leading underscore marks a parameter that a
// signature needs but the body does not read; a caught error may go unnamed or unread.
const unused = {
  'no-unused-vars': 'off',
  '@typescript-eslint/no-unused-vars': [
    'error',
    { args: 'after-used', argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none', ignoreRestSiblings: true },
  ],
};

// A promise that is neither awaited, returned, handled nor explicitly `void`ed loses its failure.
// Node's test runner waits for the tests that `test` and `describe` register at the top level (and
// fails a subtest that its parent did not wait for), so those calls are exempt.
const promises = {
  '@typescript-eslint/no-floating-promises': [
    'error',
    { ignoreVoid: true, allowForKnownSafeCalls: [{ from: 'package', package: 'node:test', name: ['test', 'describe', 'it', 'suite'] }] },
  ],
};

const typed = (tsconfigRootDir) => ({
  parserOptions: { projectService: true, tsconfigRootDir, extraFileExtensions: ['.svelte'] },
});

export default defineConfig(
  {
    ignores: [
      '**/node_modules/**',
      '**/build/**',
      '**/build-*/**',
      '**/dist/**',
      'ui/.svelte-kit/**',
      'ui/bench/*/.svelte-kit/**',
      'ui/static/**',
      'ui/test-results/**',
      'server/data/**',
    ],
  },
  {
    files: ['ui/**/*.{ts,js,svelte}', 'server/**/*.ts'],
    extends: [tseslint.configs.base],
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: unused,
  },
  {
    files: ['ui/**/*.svelte', 'ui/**/*.svelte.ts', 'ui/**/*.svelte.js'],
    extends: [...svelte.configs.base],
    languageOptions: { parserOptions: { parser: tseslint.parser } },
    rules: { 'svelte/no-at-html-tags': 'error' },
  },
  // Type-aware rules: the web UI's sources and config files (ui/tsconfig.json), the server (server/tsconfig.json).
  {
    files: ['ui/src/**/*.{ts,js,svelte}', 'ui/vite.config.ts', 'ui/svelte.config.js', 'ui/vite/**/*.js'],
    languageOptions: typed(`${root}/ui`),
    rules: promises,
  },
  {
    files: ['server/src/**/*.ts', 'server/test/**/*.ts'],
    languageOptions: typed(`${root}/server`),
    rules: promises,
  },
  // The news markup converter escapes first and allows only its own constructs: the one place
  // that may hand HTML to the page.
  {
    files: ['ui/src/lib/home/NewsContent.svelte'],
    rules: { 'svelte/no-at-html-tags': 'off' },
  },
);

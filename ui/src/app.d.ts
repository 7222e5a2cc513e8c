// See https://svelte.dev/docs/kit/types#app.d.ts
declare global {
  namespace App {}
  const __KORVANE_SETTINGS__: Record<string, string>;
}
export {};

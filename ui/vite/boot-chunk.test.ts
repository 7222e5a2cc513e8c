import { bootChunk, bootRoots, staticClosure } from './boot-chunk.js';

const KIT = '/ui/node_modules/@sveltejs/kit/src/runtime/client/entry.js';
const APP = '/ui/.svelte-kit/generated/client-optimized/app.js';
const node = (n: number) => `/ui/.svelte-kit/generated/client-optimized/nodes/${n}.js`;

// A small build: the router, the layout and error nodes, the briefing page (node 2), the login page
// (node 6, on a Windows-style path) and the map page (node 3), which alone imports the 3D engine.
const graph: Record<string, string[]> = {
  [KIT]: ['/ui/kit-client.js'],
  '/ui/kit-client.js': ['/ui/svelte.js'],
  [APP]: ['/ui/src/hooks.client.ts'],
  '/ui/src/hooks.client.ts': ['/ui/src/lib/layout/boot.ts'],
  '/ui/src/lib/layout/boot.ts': ['/ui/src/lib/core/api.ts'],
  '/ui/src/lib/core/api.ts': ['/ui/src/lib/layout/boot.ts'],
  [node(0)]: ['/ui/src/routes/+layout.svelte'],
  [node(1)]: ['/ui/src/routes/+error.svelte'],
  [node(2)]: ['/ui/src/routes/+page.svelte'],
  '/ui/src/routes/+page.svelte': ['/ui/src/lib/home/HomePage.svelte', '/ui/svelte.js'],
  [node(6)]: ['C:\\ui\\src\\routes\\login\\+page.svelte'],
  [node(3)]: ['/ui/src/routes/conquest/+page.svelte'],
  '/ui/src/routes/conquest/+page.svelte': ['/ui/node_modules/three/build/three.module.js', '/ui/svelte.js'],
};
const importsOf = (id: string) => graph[id] ?? [];

describe('bootRoots', () => {
  it('starts from the router, the layout and error nodes and the nodes of the two start pages only', () => {
    expect(new Set(bootRoots(Object.keys(graph), importsOf))).toEqual(new Set([KIT, APP, node(0), node(1), node(2), node(6)]));
  });

  it('finds nothing in a build without the router (the server build)', () => {
    expect(bootRoots(['/ui/.svelte-kit/generated/server/internal.js', '/ui/src/routes/+page.svelte'], importsOf)).toEqual([]);
  });
});

describe('staticClosure', () => {
  it('follows static imports through cycles and leaves modules only other routes import', () => {
    const boot = staticClosure(bootRoots(Object.keys(graph), importsOf), importsOf);
    expect(boot).toContain('/ui/src/lib/core/api.ts');
    expect(boot).toContain('/ui/src/lib/home/HomePage.svelte');
    expect(boot).toContain('/ui/svelte.js');
    expect(boot).not.toContain(node(3));
    expect(boot).not.toContain('/ui/node_modules/three/build/three.module.js');
  });
});

describe('bootChunk output options', () => {
  type OutputOptions = (this: unknown, options: Record<string, unknown>) => Record<string, unknown> | null;
  const outputOptions = bootChunk().outputOptions as unknown as OutputOptions;
  const context = { environment: { name: 'client' } };

  it('adds the boot group after the groups a build already has', () => {
    const group = { name: 'vendor', test: () => false };
    const out = outputOptions.call(context, { codeSplitting: { groups: [group] } }) as { codeSplitting: { groups: { name: string }[] } };
    expect(out.codeSplitting.groups.map((g) => g.name)).toEqual(['vendor', 'boot']);
  });

  it('leaves a build that splits nothing unsplit', () => {
    expect(outputOptions.call(context, { codeSplitting: false })).toBeNull();
  });
});

import { filesOf, nodeOfPage, withPreloads, type Manifest } from './start-page-preload.js';

const PAGE = 'src/routes/+page.svelte';

describe('nodeOfPage', () => {
  it.each([
    [
      'the root page among nested ones',
      {
        'n/2.js': 'export { default as component } from "../../../../src/routes/+page.svelte";',
        'n/3.js': 'export { default as component } from "../../../../src/routes/conquest/+page.svelte";',
      },
      'n/2.js',
    ],
    ['no node renders it', { 'n/3.js': 'export { default as component } from "../../../../src/routes/conquest/+page.svelte";' }, null],
    ['two nodes claim it', { 'n/2.js': '"../src/routes/+page.svelte"', 'n/4.js': '"../src/routes/+page.svelte"' }, null],
  ])('%s', (_name, sources, expected) => {
    expect(nodeOfPage(sources, PAGE)).toBe(expected);
  });
});

describe('filesOf', () => {
  const manifest: Manifest = {
    node: { file: '_app/nodes/2.js', imports: ['_a.js', '_b.js'], css: ['_app/2.css'] },
    '_a.js': { file: '_app/a.js', imports: ['_c.js'], css: ['_app/a.css'] },
    '_b.js': { file: '_app/b.js', imports: ['_c.js', '_a.js'] },
    '_c.js': { file: '_app/c.js', imports: ['_a.js'], css: ['_app/a.css'] },
  };

  it('follows static imports transitively, once each, through cycles, and gathers each style sheet once', () => {
    expect(filesOf(manifest, 'node')).toEqual({
      scripts: ['_app/nodes/2.js', '_app/a.js', '_app/c.js', '_app/b.js'],
      styles: ['_app/2.css', '_app/a.css'],
    });
  });

  it('refuses a manifest that lacks an imported chunk', () => {
    expect(() => filesOf({ node: { file: 'x.js', imports: ['_gone.js'] } }, 'node')).toThrow(/_gone\.js/);
  });
});

describe('withPreloads', () => {
  const html = [
    '<head>',
    '<link href="/_app/start.js" rel="modulepreload">',
    '<link href="/_app/a.js" rel="modulepreload">',
    '<link href="/_app/0.css" rel="stylesheet">',
    '</head>',
  ].join('\n');

  it('adds only what the document does not mention, after its last module preload', () => {
    const out = withPreloads(html, { scripts: ['_app/a.js', '_app/page.js'], styles: ['_app/0.css', '_app/page.css'] });
    const lines = out.split('\n').map((l) => l.trim());
    expect(lines).toEqual([
      '<head>',
      '<link href="/_app/start.js" rel="modulepreload">',
      '<link href="/_app/a.js" rel="modulepreload">',
      '<link href="/_app/page.js" rel="modulepreload">',
      '<link href="/_app/page.css" rel="preload" as="style">',
      '<link href="/_app/0.css" rel="stylesheet">',
      '</head>',
    ]);
  });

  it('leaves a complete document as it is, and places links before </head> when it has no module preload', () => {
    expect(withPreloads(html, { scripts: ['_app/a.js'], styles: ['_app/0.css'] })).toBe(html);
    expect(withPreloads('<head>\n</head>', { scripts: ['_app/p.js'], styles: [] })).toContain('<link href="/_app/p.js" rel="modulepreload"></head>');
  });
});

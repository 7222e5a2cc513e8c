import { describe, expect, it } from 'vitest';
import { parseModel } from './obj-read';

describe('landmark model files', () => {
  it('keep the first object with its positions and texture coordinates, ignoring material references', () => {
    const text = `mtllib tower.mtl
o Tower
v 0 0 0
v 1 0 0
v 1 2 0
v 0 2 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
usemtl stone
f 1/1 2/2 3/3 4/4
o Flag
v 5 5 5
v 6 5 5
v 6 6 5
f 5 6 7
`;
    const model = parseModel(text)!;
    // The quad becomes two triangles: six corners with three coordinates each.
    expect(model.attributes.position.itemSize).toBe(3);
    expect(Array.from(model.attributes.position.array)).toEqual([0, 0, 0, 1, 0, 0, 1, 2, 0, 0, 0, 0, 1, 2, 0, 0, 2, 0]);
    expect(Array.from(model.attributes.uv.array)).toEqual([0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1]);
  });

  it('give nothing for a file without an object', () => {
    expect(parseModel('# empty\n')).toBeNull();
    expect(parseModel('')).toBeNull();
  });
});

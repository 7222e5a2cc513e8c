import { describe, expect, it } from 'vitest';
import { controllerOf, isColour, readControl } from './control';

describe('control map', () => {
  it('reads the controlling colour of every well-formed entry', () => {
    const control = readControl({
      control: {
        noxus: { slug: 'noxus', name: 'Noxus', color: '#ef4444' },
        ionia: { slug: 'ionia', color: 'rgb(200, 80, 120)' },
        demacia: { slug: 'demacia', color: 'url(javascript:alert(1))' },
        zaun: { slug: 'zaun' },
        freljord: 'freljord',
        targon: null,
        ixtal: ['#fff'],
      },
    });
    expect([...control.entries()]).toEqual([
      ['noxus', '#ef4444'],
      ['ionia', 'rgb(200, 80, 120)'],
      ['demacia', null],
      ['zaun', null],
    ]);
  });

  it.each([null, undefined, 'map', 7, {}, { control: null }, { control: 'noxus' }, { control: ['#fff'] }])('ignores a malformed record %o', (mapData) => {
    expect(readControl(mapData).size).toBe(0);
  });

  it.each([
    ['#abc', true],
    ['#A1B2C3', true],
    ['#a1b2c3d4', true],
    ['hsl(200, 50%, 40%)', true],
    ['rgba(1,2,3,0.5)', true],
    ['#abcde', false],
    ['red; background: url(x)', false],
    ['expression(alert(1))', false],
    ['', false],
    [42, false],
  ])('accepts %o as a colour: %s', (value, ok) => {
    expect(isColour(value)).toBe(ok);
  });

  it('names the controlling faction for the hover info, or none', () => {
    const mapData = { control: { noxus: { name: 'Noxus', emoji: '⚔', color: '#ef4444' }, zaun: { name: 42, color: 'bad' } } };
    expect(controllerOf(mapData, 'noxus')).toEqual({ name: 'Noxus', emoji: '⚔', colour: '#ef4444' });
    expect(controllerOf(mapData, 'zaun')).toEqual({ name: '', emoji: '', colour: null });
    expect(controllerOf(mapData, 'ionia')).toBeNull();
    expect(controllerOf(null, 'noxus')).toBeNull();
  });
});

import { describe, expect, it } from 'vitest';
import { filledText, idText, int, isObject, mapRecords, num, records, text } from './json';

const FB = Symbol('fallback');

// Odd inputs a server answer may hold where a field is expected, and what each reader makes of
// them (F: the caller's fallback).
const F = FB;
const ODD: [string, unknown, { num: unknown; int: unknown; text: unknown; filled: unknown; id: unknown; object: boolean }][] = [
  ['undefined', undefined, { num: F, int: F, text: F, filled: F, id: F, object: false }],
  ['null', null, { num: F, int: F, text: F, filled: F, id: F, object: false }],
  ['NaN', NaN, { num: F, int: F, text: F, filled: F, id: F, object: false }],
  ['Infinity', Infinity, { num: F, int: F, text: F, filled: F, id: F, object: false }],
  ['numeric string', '12', { num: F, int: F, text: '12', filled: '12', id: '12', object: false }],
  ['empty string', '', { num: F, int: F, text: '', filled: F, id: '', object: false }],
  ['boolean', true, { num: F, int: F, text: F, filled: F, id: F, object: false }],
  ['array', [1], { num: F, int: F, text: F, filled: F, id: F, object: false }],
  ['object', { a: 1 }, { num: F, int: F, text: F, filled: F, id: F, object: true }],
  ['zero', 0, { num: 0, int: 0, text: F, filled: F, id: '0', object: false }],
  ['negative fraction', -2.7, { num: -2.7, int: -2, text: F, filled: F, id: '-2.7', object: false }],
  ['large id number', 123456789012, { num: 123456789012, int: 123456789012, text: F, filled: F, id: '123456789012', object: false }],
  ['text', 'Ahri', { num: F, int: F, text: 'Ahri', filled: 'Ahri', id: 'Ahri', object: false }],
];

describe('server JSON readers', () => {
  it.each(ODD)('reads %s', (_name, value, want) => {
    expect(num(value, FB)).toBe(want.num);
    expect(int(value, FB)).toBe(want.int);
    expect(text(value, FB)).toBe(want.text);
    expect(filledText(value, FB)).toBe(want.filled);
    expect(idText(value, FB)).toBe(want.id);
    expect(isObject(value)).toBe(want.object);
  });

  it('keeps each caller’s fallback', () => {
    expect(num(undefined, 0)).toBe(0);
    expect(text(42, null)).toBeNull();
    expect(text(42, '')).toBe('');
    expect(filledText('', 'freljord')).toBe('freljord');
    // -0 truncates to -0, which a page would show as "0".
    expect(Object.is(int(-0.4, 0), -0)).toBe(true);
  });

  it('reads lists of records', () => {
    const list = [{ id: 1 }, null, 'x', [2], { id: 2 }];
    expect(records(list)).toEqual([{ id: 1 }, { id: 2 }]);
    expect(records({ id: 1 })).toEqual([]);
    expect(records(null)).toEqual([]);
    const ids = (v: unknown) => mapRecords(v, (r) => (r.id === 2 ? null : r.id), null);
    expect(ids(list)).toEqual([1]);
    expect(ids('nope')).toBeNull();
    expect(ids({ length: 1, 0: { id: 1 } })).toBeNull();
  });
});

import { describe, expect, it } from 'vitest';
import { jsonRecord, jsonValue } from './jsonValue';

describe('JSON values passed on', () => {
  it.each<[string, unknown, unknown]>([
    ['null', null, null],
    ['a text', 'a', 'a'],
    ['a number', -1.5, -1.5],
    ['a flag', false, false],
    ['a nested object and list', { a: [1, { b: 'c' }, null], d: true }, { a: [1, { b: 'c' }, null], d: true }],
    ['an object with a member left undefined', { a: 1, b: undefined }, { a: 1 }],
  ])('keep %s', (_what, value, kept) => {
    expect(jsonValue(value)).toEqual(kept);
  });

  it.each<[string, unknown, string]>([
    ['undefined', undefined, 'view is not a JSON value'],
    ['a number that is not finite', { a: [0, Number.NaN] }, 'view.a[1] is not a finite number'],
    ['a function', { f: () => 1 }, 'view.f is not a JSON value'],
    ['a date', { when: new Date(0) }, 'view.when is not a JSON value'],
    ['a map', new Map(), 'view is not a JSON value'],
  ])('refuse %s, naming the place', (_what, value, message) => {
    expect(() => jsonValue(value, 'view')).toThrow(message);
  });

  it('take records only', () => {
    expect(jsonRecord({ x: [1] })).toEqual({ x: [1] });
    expect(() => jsonRecord([1], 'params')).toThrow('params is not a JSON value');
  });
});

import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../testing/storage';
import { gapList, sameInputs } from './TrackHost';
import { LANE_SIZES_KEY, LaneSizes, normaliseSize, readSizes } from './laneSizes';

const stored = (s: Storage) => JSON.parse(s.getItem(LANE_SIZES_KEY) ?? 'null') as unknown;

describe('lane sizes', () => {
  it('keeps folded only when true and extra whole in 1..480, dropping empty entries and songs', () => {
    const storage = new MemoryStorage();
    storage.setItem(LANE_SIZES_KEY, JSON.stringify({ '/b.tnv': { x: { folded: true } } }));
    const sizes = new LaneSizes(storage);
    sizes.switchTo('/a.tnv');
    sizes.set('m-1', { extra: 612.6 });
    sizes.set('a-1', { folded: true, extra: -3 });
    expect(stored(storage)).toEqual({ '/b.tnv': { x: { folded: true } }, '/a.tnv': { 'm-1': { extra: 480 }, 'a-1': { folded: true } } });
    sizes.set('m-1', { extra: 0 });
    sizes.set('a-1', { folded: false });
    expect(stored(storage)).toEqual({ '/b.tnv': { x: { folded: true } } });
    sizes.switchTo('/b.tnv');
    expect(sizes.folded('x')).toBe(true);
  });

  it('folds many lanes at once and follows the song path', () => {
    const storage = new MemoryStorage();
    const sizes = new LaneSizes(storage);
    sizes.switchTo('/a.tnv');
    sizes.setMany(['bus:g', 't-1', 'a-1'], { folded: true });
    sizes.switchTo('/other.tnv');
    expect(sizes.folded('t-1')).toBe(false);
    sizes.switchTo('/a.tnv');
    expect(['bus:g', 't-1', 'a-1'].map((id) => sizes.folded(id))).toEqual([true, true, true]);
    storage.failWrites = true;
    expect(() => sizes.set('t-1', { extra: 20 })).not.toThrow();
    expect(sizes.extra('t-1')).toBe(20);
  });

  it('reads any stored value without throwing, into entries in range', () => {
    fc.assert(
      fc.property(fc.jsonValue(), (value) => {
        for (const lanes of Object.values(readSizes(value))) {
          for (const entry of Object.values(lanes)) {
            expect(entry.folded === undefined || entry.folded === true).toBe(true);
            expect(entry.extra === undefined || (Number.isInteger(entry.extra) && entry.extra > 0 && entry.extra <= 480)).toBe(true);
            expect(entry.folded || entry.extra).toBeTruthy();
          }
        }
        expect(() => normaliseSize(value)).not.toThrow();
      }),
    );
  });
});

describe('the host hands on gaps', () => {
  it('rounds the group heights and drops trailing zeros', () => {
    expect(gapList([0, 66.4, 0, 131.6, 0, 0])).toEqual([0, 66, 0, 132]);
    expect(gapList([0, 0])).toEqual([]);
  });

  it('tells a change from the inputs it handed on last', () => {
    const a = { folded: [false], extra: [0], extraBelow: [0, 66] };
    expect(sameInputs(null, a)).toBe(false);
    expect(sameInputs(a, { ...a, extraBelow: [0, 66] })).toBe(true);
    expect(sameInputs(a, { ...a, extraBelow: [0, 67] })).toBe(false);
    expect(sameInputs(a, { ...a, folded: [true] })).toBe(false);
  });
});

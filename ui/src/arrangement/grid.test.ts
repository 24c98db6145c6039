import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../testing/storage';
import { barOf, barStarts, gridLabel, gridLines, gridStep, laneUnit, positionAtX, snap, stepLevel } from './grid';
import { ArrangementStore, clampLaneShift, GRID_KEY, isSelected, neighbourLane, readGrid } from './store';

describe('grid steps', () => {
  it.each([
    [1, 0, 1],
    [1, -2, 0.25],
    [1, -3, 0.25],
    [1, 4, 16],
    [0.1, 0, 8],
    [0.1, 4, 128],
    [40, 0, 0.25],
  ])('zoom %s level %s gives %s', (zoom, level, step) => {
    expect(gridStep(laneUnit(zoom), level)).toBe(step);
  });

  it('changes the level only when the step changes', () => {
    const unit = laneUnit(1);
    expect(stepLevel(unit, -2, -1)).toBe(-2);
    expect(stepLevel(unit, 0, -1)).toBe(-1);
    expect(stepLevel(laneUnit(0.1), 4, 1)).toBe(4);
  });

  it.each([
    [16, '1 bar'],
    [32, '2 bars'],
    [128, '8 bars'],
    [0.25, '1/64'],
    [1, '1/16'],
    [4, '1/4'],
  ])('labels %s as %s', (step, label) => expect(gridLabel(step)).toBe(label));

  it('maps a pointer past the origin and the scroll to a position, never below 0', () => {
    expect(positionAtX(100 + 14 + 52, 100, 0, 26)).toBe(2);
    expect(positionAtX(100 + 14, 100, 260, 26)).toBe(10);
    expect(positionAtX(0, 100, 0, 26)).toBe(0);
  });
});

describe('bars and snapping', () => {
  const odd = [0, 16, 32, 38, 54];

  it.each([
    ['the nearest of the bar grid points and its end (37.5 in a 6-space bar snaps to the end)', odd, 37.5, 4, 38],
    ['inside the bar to its grid', odd, 33.9, 4, 32],
    ['a step wider than the bar: the middle goes to the end', [0, 12, 24], 6, 16, 12],
    ['a step wider than the bar: before the middle to the start', [0, 12, 24], 5.9, 16, 0],
    ['below 0 to 0', odd, -3, 1, 0],
    ['past the last bar start with the last bar length', [0, 16], 40.2, 4, 40],
  ])('snaps %s', (_name, starts, p, step, expected) => {
    expect(snap(starts, p, step)).toBe(expected);
  });

  it('counts a song without bars as bars of 0 and max(16, length)', () => {
    expect(barStarts({ bars: [], length: 0 })).toEqual([0, 16]);
    expect(barStarts({ bars: [], length: 40 })).toEqual([0, 40]);
    expect(barOf([0, 16], 50)).toEqual({ index: 3, start: 48, length: 16 });
  });

  it('draws bar lines every 16 spaces for a song with no bar list, and beat lines inside bars', () => {
    const lines = gridLines(barStarts({ bars: [], length: 0 }), 16, 0, 64);
    expect(lines.filter((l) => l.bar).map((l) => l.at)).toEqual([0, 16, 32, 48]);
    const beats = gridLines([0, 6, 12], 4, 0, 12);
    expect(beats).toEqual([
      { at: 0, bar: true },
      { at: 4, bar: false },
      { at: 6, bar: true },
      { at: 10, bar: false },
    ]);
  });

  it('counts a last bar a rounding error long as 16 spaces', () => {
    expect(barOf([0, 5e-324], 8.881784197001252e-16)).toEqual({ index: 1, start: 5e-324, length: 16 });
    expect(snap([0, 5e-324], 8.881784197001252e-16, 0.25)).toBe(5e-324);
  });

  it('stops after 4,000 bars', () => {
    const lines = gridLines([0, 16], 16, 0, 1e9);
    expect(lines).toHaveLength(4000);
  });

  it('never throws and keeps lines in range for any bar list and window', () => {
    fc.assert(
      fc.property(fc.array(fc.double({ min: 0, max: 1e5, noNaN: true }), { maxLength: 20 }), fc.double({ min: -100, max: 1e5, noNaN: true }), fc.double({ min: 0, max: 2000, noNaN: true }), fc.constantFrom(0.25, 1, 16, 128), (raw, from, width, step) => {
        const starts = [...new Set(raw)].sort((a, b) => a - b);
        const lines = gridLines(starts.length ? starts : [0], step, from, from + width);
        expect(lines.length).toBeLessThanOrEqual(4000 * (128 / 0.25 + 1));
        const p = snap(starts.length ? starts : [0], from, step);
        expect(Number.isFinite(p) && p >= 0).toBe(true);
      }),
      { numRuns: 200 },
    );
  });
});

describe('the store', () => {
  it.each([
    [{ level: 7.6, snap: 0 }, { level: 4, snap: true }],
    [{ level: -2.4, snap: false }, { level: -2, snap: false }],
    [{ level: '3' }, { level: 0, snap: true }],
    [null, { level: 0, snap: true }],
    ['junk', { level: 0, snap: true }],
  ])('reads tunvale.grid %j as %j', (stored, expected) => {
    expect(readGrid(stored)).toEqual(expected);
  });

  it('reads any stored grid as a level in −4..4', () => {
    fc.assert(
      fc.property(fc.jsonValue(), (value) => {
        const g = readGrid(value);
        expect(Number.isInteger(g.level) && g.level >= -4 && g.level <= 4).toBe(true);
        expect(typeof g.snap).toBe('boolean');
      }),
    );
  });

  it('merges updates shallowly, writes only the grid, and keeps grid, clipboard and takes when the song changes', () => {
    const storage = new MemoryStorage();
    storage.setItem(GRID_KEY, '{"level":1,"snap":false}');
    const store = new ArrangementStore(storage);
    expect(store.get().grid).toEqual({ level: 1, snap: false });
    let calls = 0;
    store.subscribe(() => calls++);
    const clipboard = { items: [{ kind: 'midi' as const, track: 'm1', clip: 'c1', offset: 0 }], length: 4 };
    store.update({ selection: [{ kind: 'midi', track: 'm1', clip: 'c1' }], time: { from: 1, to: 2, lanes: ['midi:m1'] }, clipboard });
    store.toggleTakes('a1');
    expect(storage.writes).toBe(1);
    store.update({ grid: { level: 2, snap: true } });
    expect(storage.getItem(GRID_KEY)).toBe('{"level":2,"snap":true}');
    store.clearEditing();
    expect(store.get()).toMatchObject({ selection: [], time: null, drag: null, comp: null, clipboard, takes: ['a1'], grid: { level: 2 } });
    expect(calls).toBe(4);
    storage.failWrites = true;
    expect(() => store.update({ grid: { level: 3, snap: true } })).not.toThrow();
    expect(store.get().grid.level).toBe(3);
  });

  it('a new song drops the clips a cut marked', () => {
    const store = new ArrangementStore(new MemoryStorage());
    store.update({ clipboard: { items: [], length: 0, cut: true } });
    store.clearEditing();
    expect(store.get().clipboard).toBeNull();
  });

  it('finds neighbour lanes and clamps lane shifts per kind', () => {
    const order = [
      { type: 'tab' as const, id: 't' },
      { type: 'midi' as const, id: 'm1' },
      { type: 'audio' as const, id: 'a1' },
      { type: 'midi' as const, id: 'm2' },
      { type: 'midi' as const, id: 'm3' },
    ];
    expect(neighbourLane(order, { kind: 'midi', track: 'm1' }, 2)).toBe('m3');
    expect(neighbourLane(order, { kind: 'midi', track: 'm1' }, 3)).toBeNull();
    expect(clampLaneShift(order, [{ kind: 'midi', track: 'm1' }, { kind: 'midi', track: 'm2' }], 5)).toBe(1);
    expect(clampLaneShift(order, [{ kind: 'midi', track: 'm2' }, { kind: 'audio', track: 'a1' }], -1)).toBe(0);
    expect(isSelected([{ kind: 'midi', track: 'm1', clip: 'c' }], 'audio', 'm1', 'c')).toBe(false);
  });
});

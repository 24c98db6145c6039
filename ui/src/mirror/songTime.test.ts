import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { bar, song } from '../tab/testing/songs';
import { barTimesOf } from './testing/playedOracle';
import { PLAYED_FIXTURES, playedSong } from './testing/playedSongs';
import {
  formatClock,
  formatTime,
  playOrder,
  positionAfter,
  positionAt,
  positionsDuring,
  secondsAt,
  secondsBetween,
  tempoMap,
  timeAtPosition,
  type PlayOrder,
} from './songTime';

const runsOf = (order: PlayOrder) => order.runs.map((r) => [r.start, r.end]);

describe('the tempo map', () => {
  it.each([
    ['an empty map uses the song tempo', { tempo: 90, tempoMap: [] }, [[0, 90]]],
    ['a missing map uses the song tempo', { tempo: 100, tempoMap: undefined }, [[0, 100]]],
    ['a song tempo of 0 counts as 120', { tempo: 0, tempoMap: [] }, [[0, 120]]],
    ['an entry of 0 counts as 120', { tempo: 90, tempoMap: [[0, 0]] }, [[0, 120]]],
    ['a negative entry counts as 120', { tempo: 90, tempoMap: [[0, 60], [16, -40]] }, [[0, 60], [16, 120]]],
    ['a NaN entry counts as 120', { tempo: 90, tempoMap: [[0, NaN]] }, [[0, 120]]],
    ['an infinite entry counts as 120', { tempo: 90, tempoMap: [[0, Infinity]] }, [[0, 120]]],
    ['a vanishing entry counts as 120', { tempo: 90, tempoMap: [[0, 5e-324]] }, [[0, 120]]],
    ['a slow but real tempo stays', { tempo: 90, tempoMap: [[0, 0.5]] }, [[0, 0.5]]],
    ['an overflowing entry counts as 120', { tempo: 90, tempoMap: [[0, 6e307]] }, [[0, 120]]],
    ['entries come in order of position', { tempo: 90, tempoMap: [[16, 60], [0, 120]] }, [[0, 120], [16, 60]]],
    ['entries without a position are dropped', { tempo: 90, tempoMap: [[NaN, 60], [0, 100]] }, [[0, 100]]],
  ] as const)('%s', (_name, fields, expected) => {
    expect(tempoMap(fields as never)).toEqual(expected);
  });
});

describe('seconds through the tempo map', () => {
  const map = [
    [0, 120],
    [16, 60],
  ] as const;
  it.each([
    ['one bar at 120', 0, 16, 2],
    ['into the slower part', 0, 32, 6],
    ['inside the slower part', 20, 24, 1],
    ['empty range', 8, 8, 0],
    ['backwards range', 8, 4, 0],
    ['before the first entry takes its tempo', -16, 0, 2],
  ])('%s', (_name, a, b, seconds) => {
    expect(secondsBetween(map, a, b)).toBeCloseTo(seconds, 9);
  });

  it.each([
    [0, 2, 16],
    [0, 6, 32],
    [8, 0, 8],
    [16, 1, 20],
    [4, 3, 22],
  ])('from %s, %s s later, the position is %s', (from, seconds, to) => {
    expect(positionAfter(map, from, seconds)).toBeCloseTo(to, 9);
  });

  it('gives finite times for any tempo map the back end could send', () => {
    const entry = fc.oneof(
      fc.tuple(fc.double(), fc.double()),
      fc.tuple(fc.integer({ min: 0, max: 1000 }), fc.oneof(fc.constant(0), fc.constant(-1), fc.double({ min: 1, max: 500 }))),
      fc.anything(),
    );
    fc.assert(
      fc.property(fc.array(entry, { maxLength: 8 }), fc.oneof(fc.double(), fc.anything()), (entries, tempo) => {
        const order = playOrder({ ...song({ length: 64 }), tempo: tempo as number, tempoMap: entries as never });
        expect(Number.isFinite(order.end)).toBe(true);
        expect(Number.isFinite(secondsAt(order, 40))).toBe(true);
        expect(Number.isFinite(positionAt(order, 3))).toBe(true);
        expect(Number.isFinite(positionAt(order, order.end + 1000))).toBe(true);
      }),
      { numRuns: 500 },
    );
  });
});

describe('the play order', () => {
  it.each([
    ['no repeats: one run', [0, 16, 32], [[0, 32]]],
    ['two repeats play the part three times', [0, { space: 16, closeRepeat: 2 }, 32], [[0, 16], [0, 16], [0, 32]]],
    ['a count of 0 still repeats once', [0, { space: 16, closeRepeat: 0 }, 32], [[0, 16], [0, 32]]],
    ['a count of 1 plays twice', [0, { space: 16, closeRepeat: 1 }, 32], [[0, 16], [0, 32]]],
    ['the repeat goes back to the last opening bar', [0, { space: 16, openRepeat: true }, { space: 32, closeRepeat: 1 }, 48], [[0, 32], [16, 48]]],
    [
      'a line that closes and opens goes on after its own jump',
      [0, { space: 16, closeRepeat: 1, openRepeat: true }, { space: 32, closeRepeat: 1 }, 48],
      [[0, 16], [0, 32], [16, 48]],
    ],
    [
      'a second repeat going back to the start plays the first one again in full',
      [0, { space: 16, closeRepeat: 1 }, { space: 28, closeRepeat: 1 }, 48],
      [[0, 16], [0, 28], [0, 16], [0, 48]],
    ],
    ['a repeat closing at the final line', [0, 16, { space: 32, closeRepeat: 1 }], [[0, 32], [0, 32]]],
  ] as const)('%s', (_name, bars, runs) => {
    const last = bars[bars.length - 1] as number | { space: number };
    const order = playOrder(song({ length: typeof last === 'number' ? last : last.space, bars: bars as never }));
    expect(runsOf(order)).toEqual(runs);
  });

  it('gives each run its times one after another', () => {
    const order = playOrder(song({ length: 32, tempo: 120, bars: [0, { space: 16, closeRepeat: 2 }, 32] }));
    expect(order.runs.map((r) => [r.startSeconds, r.endSeconds])).toEqual([
      [0, 2],
      [2, 4],
      [4, 8],
    ]);
    expect(order.end).toBe(8);
  });

  it('is worked out once for the same bars and tempi, and again when they change', () => {
    const s = song({ length: 32, tempo: 120, bars: [0, 16, 32] });
    const order = playOrder(s);
    expect(playOrder({ ...s, tracks: [] } as typeof s)).toBe(order);
    expect(playOrder({ ...s, tempo: 60 }).end).toBe(8);
    expect(playOrder({ ...s, tempoMap: [[0, 240]] }).end).toBe(2);
    expect(playOrder({ ...s, bars: [...s.bars, bar(48)], length: 48 }).end).toBe(6);
  });

  it('uses the song length without bars', () => {
    expect(runsOf(playOrder(song({ length: 20, bars: [] })))).toEqual([[0, 20]]);
  });

  it('plays a song of tempo 0 at 120 BPM', () => {
    const order = playOrder(song({ length: 16, tempo: 0, tempoMap: [] }));
    expect(order.end).toBe(2);
  });

  it('stops walking after 10,000 steps', () => {
    // Every line closes a repeat back to the start: without a limit the walk would take
    // more steps than there are atoms in the sky.
    const bars = Array.from({ length: 400 }, (_, i) => ({ space: i * 4, closeRepeat: i === 0 ? null : 3 }));
    bars.push({ space: 1600, closeRepeat: null });
    const started = performance.now();
    const order = playOrder(song({ length: 1600, bars }));
    expect(performance.now() - started).toBeLessThan(2000);
    expect(order.runs.length).toBeLessThanOrEqual(10_001);
    expect(order.runs[order.runs.length - 1]!.end).toBe(1600);
    expect(Number.isFinite(order.end)).toBe(true);
  });
});

describe('times and positions in play order', () => {
  // Bars 0–16 play three times at 120 BPM (2 s a pass), then 16–32 once: 8 s in all.
  const order = playOrder(song({ length: 32, tempo: 120, bars: [0, { space: 16, closeRepeat: 2 }, 32] }));

  it.each([
    [0, 0],
    [1, 8],
    [3, 8],
    [5, 8],
    [6, 16],
    [8, 32],
    [9, 40],
    [-3, 0],
  ])('at %s s the position is %s', (seconds, p) => {
    expect(positionAt(order, seconds)).toBeCloseTo(p, 9);
  });

  it.each([
    ['first pass without a hint', 8, undefined, 1],
    ['the pass holding the hint', 8, 2.5, 3],
    ['the third pass', 8, 4.1, 5],
    ['no pass holds the hint: the nearest', 8, 100, 5],
    ['a position heard once', 24, 0, 7],
    ['beyond the end', 40, undefined, 9],
  ])('%s', (_name, p, hint, seconds) => {
    expect(secondsAt(order, p, hint)).toBeCloseTo(seconds, 9);
  });

  it('time at a position inside the repeated part is its first pass', () => {
    expect(timeAtPosition(song({ length: 32, bars: [0, { space: 16, closeRepeat: 2 }, 32] }), 8)).toBeCloseTo(1, 9);
  });

  it.each([
    ['inside one pass', 0.5, 1.5, [[4, 12]]],
    ['across two passes', 1, 3, [[8, 16], [0, 8]]],
    ['past the end', 7, 9, [[24, 32], [32, 40]]],
    ['empty', 2, 2, []],
  ] as const)('positions during a time range: %s', (_name, t1, t2, ranges) => {
    const got = positionsDuring(order, t1, t2);
    expect(got.length).toBe(ranges.length);
    got.forEach(([a, b], i) => {
      expect(a).toBeCloseTo(ranges[i]![0], 9);
      expect(b).toBeCloseTo(ranges[i]![1], 9);
    });
  });

  it('finds back the position of any time within a run', () => {
    const withTempi = playOrder(song({ length: 64, tempoMap: [[0, 100], [20, 61.5], [40, 180]], bars: [0, { space: 16, openRepeat: true }, { space: 48, closeRepeat: 3 }, 64] }));
    fc.assert(
      fc.property(fc.double({ min: 0, max: 63.999, noNaN: true }), (p) => {
        for (const run of withTempi.runs) {
          if (run.start <= p && p < run.end) {
            const t = run.startSeconds + secondsBetween(withTempi.map, run.start, p);
            expect(positionAt(withTempi, t)).toBeCloseTo(p, 6);
          }
        }
      }),
    );
  });
});

describe('time texts', () => {
  it.each([
    [83.5, '01:23.500'],
    [0, '00:00.000'],
    [-4, '00:00.000'],
    [NaN, '00:00.000'],
    [59.9996, '01:00.000'],
    [6000.25, '100:00.250'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatTime(seconds)).toBe(text);
  });

  it.each([
    [0, '0:00'],
    [65, '1:05'],
    [59.99999999, '1:00'],
    [59.9, '0:59'],
    [754, '12:34'],
  ])('on the time ruler %s s reads %s', (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});

describe('real files as they are heard', () => {
  // The times come from each file's MIDI form with its repeats played out (see the contract test).
  it.each(PLAYED_FIXTURES.filter((row) => !row.refused).map((row) => [row.file, row] as const))('%s', (_file, row) => {
    const heard = barTimesOf(playedSong(row));
    expect(heard.times.length).toBe(row.times!.length);
    heard.times.forEach((t, i) => expect(Math.abs(t - row.times![i]!)).toBeLessThan(1e-3));
    expect(Math.abs(heard.end - row.end!)).toBeLessThan(1e-3);
  });
});

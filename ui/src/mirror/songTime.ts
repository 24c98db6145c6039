// Song time: plain positions (sixteenth-note spaces) turned into seconds through the tempo map
// and the repeats, in the order the song is heard. One space lasts 15 / BPM seconds.

import type { Song } from '../document/types';

/** [plain position, BPM] entries in ascending position. */
export type TempoMap = ReadonlyArray<readonly [number, number]>;

/** The tempo that stands in for a missing, zero, negative, non-finite or vanishing one. */
export const FALLBACK_BPM = 120;

/**
 * Tempi outside this range make times or positions overflow to infinity (a space lasting
 * longer than the age of the sky, or a second holding more spaces than a number can count);
 * such a tempo counts as 120 too.
 */
export const MIN_BPM = 0.001;
export const MAX_BPM = 1_000_000;

/** Most steps the walk over the bars takes before it stops. */
export const MAX_PLAY_STEPS = 10_000;

/** A stretch of the song heard in one go: plain positions [start, end) from startSeconds to endSeconds. */
export interface Run {
  start: number;
  end: number;
  startSeconds: number;
  endSeconds: number;
}

export interface PlayOrder {
  runs: Run[];
  /** The seconds at which the last run ends. */
  end: number;
  map: TempoMap;
}

function usableBpm(bpm: unknown): number {
  return typeof bpm === 'number' && Number.isFinite(bpm) && bpm >= MIN_BPM && bpm <= MAX_BPM ? bpm : FALLBACK_BPM;
}

/**
 * The song's tempo map: its own when it has entries, else the song tempo from 0. A tempo of 0,
 * below 0, not finite, or outside 0.001–1,000,000 (in the map or as the song tempo) counts as
 * 120 BPM, so that no time comes out infinite or NaN; entries without a finite position are
 * dropped.
 */
export function tempoMap(song: Pick<Song, 'tempo' | 'tempoMap'>): TempoMap {
  const entries: Array<[number, number]> = [];
  if (Array.isArray(song.tempoMap)) {
    for (const entry of song.tempoMap) {
      if (!Array.isArray(entry) || typeof entry[0] !== 'number' || !Number.isFinite(entry[0])) continue;
      entries.push([entry[0], usableBpm(entry[1])]);
    }
  }
  if (entries.length === 0) return [[0, usableBpm(song.tempo)]];
  entries.sort((a, b) => a[0] - b[0]);
  return entries;
}

/** Index of the segment holding position p: the last entry starting at or before p (the first for earlier positions). */
function segmentAt(map: TempoMap, p: number): number {
  let lo = 0;
  let hi = map.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (map[mid]![0] <= p) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** The seconds the plain positions [a, b) take; 0 when b is not after a. */
export function secondsBetween(map: TempoMap, a: number, b: number): number {
  if (!(b > a) || map.length === 0) return 0;
  let total = 0;
  let i = segmentAt(map, a);
  let from = a;
  while (from < b) {
    const next = i + 1 < map.length ? map[i + 1]![0] : Infinity;
    const to = Math.min(b, next);
    if (to > from) total += ((to - from) * 15) / map[i]![1];
    from = to;
    i++;
  }
  return total;
}

/** The position reached after playing `seconds` from `from` through the tempo map. */
export function positionAfter(map: TempoMap, from: number, seconds: number): number {
  if (!(seconds > 0) || map.length === 0) return from;
  let left = seconds;
  let p = from;
  let i = segmentAt(map, from);
  for (;;) {
    const bpm = map[i]![1];
    const next = i + 1 < map.length ? map[i + 1]![0] : Infinity;
    const room = next === Infinity ? Infinity : ((next - p) * 15) / bpm;
    if (room >= left) return p + (left * bpm) / 15;
    left -= room;
    p = next;
    i++;
  }
}

interface Line {
  space: number;
  openRepeat?: boolean | null;
  closeRepeat?: number | null;
}

function closes(line: Line): boolean {
  return typeof line.closeRepeat === 'number' && Number.isFinite(line.closeRepeat);
}

/** The plain ranges heard in order, following the repeats, before they get their times. */
function stretches(song: Pick<Song, 'bars' | 'length'>): Array<[number, number]> {
  const bars: readonly Line[] = Array.isArray(song.bars) ? song.bars : [];
  const length = Number.isFinite(song.length) ? song.length : 0;
  const out: Array<[number, number]> = [];
  const passes = new Map<number, number>();
  let runStart = bars.length > 0 ? bars[0]!.space : 0;
  let opening = 0;
  let justJumped = false;
  let steps = 0;
  let i = 0;
  while (i < bars.length && steps < MAX_PLAY_STEPS) {
    steps++;
    const line = bars[i]!;
    if (closes(line) && !justJumped) {
      const pass = passes.get(i) ?? 1;
      const repeats = Math.max(1, line.closeRepeat!);
      if (pass <= repeats) {
        passes.set(i, pass + 1);
        out.push([runStart, line.space]);
        runStart = bars[opening]!.space;
        i = opening;
        justJumped = true;
        continue;
      }
      // Done: reached again later, the repeat starts over.
      passes.delete(i);
    }
    if (line.openRepeat) opening = i;
    i++;
    justJumped = false;
  }
  const last = bars.length > 0 ? bars[bars.length - 1]!.space : length;
  out.push([runStart, last]);
  return out.filter(([a, b]) => b > a);
}

// The play order of the latest bar list: a song's lists are never changed once read, and the
// document reader keeps them from one reply to the next while their text is the same, so the
// order is worked out again only when the bars, the length or the tempi change.
const orders = new WeakMap<object, { length: number; tempo: number; tempoMap: unknown; order: PlayOrder }>();

/** The song as heard: its runs with their times, the total and the tempo map. */
export function playOrder(song: Pick<Song, 'bars' | 'length' | 'tempo' | 'tempoMap'>): PlayOrder {
  const key = song.bars !== null && typeof song.bars === 'object' ? song.bars : null;
  const known = key ? orders.get(key) : undefined;
  if (known && known.length === song.length && known.tempo === song.tempo && known.tempoMap === song.tempoMap) return known.order;
  const order = workOutPlayOrder(song);
  if (key) orders.set(key, { length: song.length, tempo: song.tempo, tempoMap: song.tempoMap, order });
  return order;
}

function workOutPlayOrder(song: Pick<Song, 'bars' | 'length' | 'tempo' | 'tempoMap'>): PlayOrder {
  const map = tempoMap(song);
  const runs: Run[] = [];
  let t = 0;
  for (const [start, end] of stretches(song)) {
    const seconds = secondsBetween(map, start, end);
    runs.push({ start, end, startSeconds: t, endSeconds: t + seconds });
    t += seconds;
  }
  return { runs, end: t, map };
}

/** The position heard at `seconds`; past the end it runs on from the last run's end. */
export function positionAt(order: PlayOrder, seconds: number): number {
  const s = Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
  const runs = order.runs;
  // The first run ending after s.
  let lo = 0;
  let hi = runs.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (runs[mid]!.endSeconds > s) hi = mid;
    else lo = mid + 1;
  }
  const run = runs[lo];
  if (run) return Math.min(run.end, positionAfter(order.map, run.start, s - run.startSeconds));
  const last = runs[runs.length - 1];
  if (!last) return positionAfter(order.map, 0, s);
  return positionAfter(order.map, last.end, s - order.end);
}

function timeIn(order: PlayOrder, run: Run, p: number): number {
  return run.startSeconds + secondsBetween(order.map, run.start, p);
}

/**
 * The time at which position p is heard: the first time, or with a hint (seconds) the time
 * of the pass whose run holds the hint, else the one nearest to it. A position no run holds
 * lies beyond the end.
 */
export function secondsAt(order: PlayOrder, p: number, hint?: number | null): number {
  const times: Array<{ run: Run; t: number }> = [];
  for (const run of order.runs) {
    if (run.start <= p && p < run.end) times.push({ run, t: timeIn(order, run, p) });
  }
  if (times.length === 0) {
    const last = order.runs[order.runs.length - 1];
    return order.end + secondsBetween(order.map, last ? last.end : 0, p);
  }
  if (hint === undefined || hint === null || !Number.isFinite(hint)) return times[0]!.t;
  const holding = times.find(({ run }) => run.startSeconds <= hint && hint < run.endSeconds);
  if (holding) return holding.t;
  let best = times[0]!;
  for (const entry of times) if (Math.abs(entry.t - hint) < Math.abs(best.t - hint)) best = entry;
  return best.t;
}

/** The plain ranges [from, to) heard between t1 and t2: one per run touched, then the part beyond the end. */
export function positionsDuring(order: PlayOrder, t1: number, t2: number): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  if (!(t2 > t1)) return out;
  for (const run of order.runs) {
    if (run.endSeconds <= t1 || run.startSeconds >= t2) continue;
    const a = Math.max(t1, run.startSeconds);
    const b = Math.min(t2, run.endSeconds);
    const from = Math.min(run.end, positionAfter(order.map, run.start, a - run.startSeconds));
    const to = b >= run.endSeconds ? run.end : Math.min(run.end, positionAfter(order.map, run.start, b - run.startSeconds));
    if (to > from) out.push([from, to]);
  }
  if (t2 > order.end) {
    const last = order.runs[order.runs.length - 1];
    const base = last ? last.end : 0;
    const from = positionAfter(order.map, base, Math.max(t1, order.end) - order.end);
    const to = positionAfter(order.map, base, t2 - order.end);
    if (to > from) out.push([from, to]);
  }
  return out;
}

/** The time of the first pass through position p (Time at Cursor, the time ruler). */
export function timeAtPosition(song: Pick<Song, 'bars' | 'length' | 'tempo' | 'tempoMap'>, p: number): number {
  return secondsAt(playOrder(song), p);
}

function pad(n: number, width: number): string {
  return String(n).padStart(width, '0');
}

/** "01:23.500": minutes, seconds and milliseconds (Time at Cursor, the position display). */
export function formatTime(seconds: number): string {
  const ms = Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds * 1000) : 0;
  const minutes = Math.floor(ms / 60_000);
  const rest = ms - minutes * 60_000;
  return `${pad(minutes, 2)}:${pad(Math.floor(rest / 1000), 2)}.${pad(rest % 1000, 3)}`;
}

/** "1:05": minutes and two-digit seconds (the time ruler). */
export function formatClock(seconds: number): string {
  // A hair of tolerance so that 59.9999999 (a sum of tempo segments) reads as the minute it is.
  const whole = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds + 1e-6) : 0;
  const minutes = Math.floor(whole / 60);
  return `${minutes}:${pad(whole % 60, 2)}`;
}

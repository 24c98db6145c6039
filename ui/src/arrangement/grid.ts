// The arrangement's geometry: song positions (spaces) to pixels, the grid steps, snapping to the
// grid and the bar and beat lines. Every lane, the row layout and the clip operations use these.

import type { Song } from '../document/types';

/** Pixels per space at zoom 1. */
export const SPACE_PX = 26;
/** The lane content starts this far right of the lane body's left edge. */
export const LANE_ORIGIN = 14;
/** The grid steps in spaces: a sixty-fourth note up to eight bars of 4/4. */
export const GRID_STEPS = [0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128] as const;
/** The narrowest default grid step on screen. */
export const MIN_STEP_PX = 20;
/** Grid lines stop after this many bars. */
export const MAX_GRID_BARS = 4000;
/** Ranges overlap only by more than this. */
export const EPSILON = 1e-9;

export function laneUnit(zoom: number): number {
  return SPACE_PX * (Number.isFinite(zoom) && zoom > 0 ? zoom : 1);
}

/** Rounds a number that goes into a command to 6 decimals. */
export function round6(v: number): number {
  return Math.round(v * 1e6) / 1e6;
}

/** The position under a screen x: lane body left, scroll offset and unit as the lane has them. */
export function positionAtX(x: number, bodyLeft: number, scroll: number, unit: number): number {
  return Math.max(0, (x - bodyLeft + scroll - LANE_ORIGIN) / unit);
}

/** The bar starts of a song: its bar list, or 0 and max(16, length) when it has none. */
export function barStarts(song: Pick<Song, 'bars' | 'length'>): number[] {
  const bars = Array.isArray(song.bars) ? song.bars.map((b) => b.space).filter((s) => Number.isFinite(s)) : [];
  if (bars.length > 0) return bars;
  const length = Number.isFinite(song.length) && song.length > 0 ? song.length : 16;
  return [0, Math.max(16, length)];
}

export interface Bar {
  /** 0-based bar number (continuing past the last bar start). */
  index: number;
  start: number;
  length: number;
}

/**
 * The bar that holds a position: the one whose next start lies after it. Past the last start,
 * bars continue with the last bar's length (16 with only one start).
 */
export function barOf(starts: readonly number[], p: number): Bar {
  if (starts.length === 0) return { index: Math.floor(Math.max(0, p) / 16), start: Math.floor(Math.max(0, p) / 16) * 16, length: 16 };
  const last = starts.length - 1;
  // Before a first bar line that is not at 0, the stretch from 0 counts as one bar.
  if (p < starts[0]!) return { index: 0, start: 0, length: starts[0]! };
  let lo = 0;
  let hi = last;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid]! <= p) lo = mid;
    else hi = mid - 1;
  }
  if (lo < last) return { index: lo, start: starts[lo]!, length: starts[lo + 1]! - starts[lo]! };
  const tail = last > 0 ? starts[last]! - starts[last - 1]! : 16;
  // A last bar too short to step over (two bar lines a rounding error apart) counts as 16 spaces,
  // so the bars beyond it stay countable.
  const length = tail > EPSILON ? tail : 16;
  const beyond = Math.floor((p - starts[last]!) / length);
  return { index: last + beyond, start: starts[last]! + beyond * length, length };
}

function firstWideStep(unit: number): number {
  const i = GRID_STEPS.findIndex((s) => s * unit >= MIN_STEP_PX);
  return i < 0 ? GRID_STEPS.length - 1 : i;
}

/** The grid step: the finest step at least 20 px wide, moved by the level (clamped to the list). */
export function gridStep(unit: number, level: number): number {
  const i = Math.min(GRID_STEPS.length - 1, Math.max(0, firstWideStep(unit) + (Number.isFinite(level) ? Math.round(level) : 0)));
  return GRID_STEPS[i]!;
}

/** The level one step finer (−1) or wider (+1), or the level itself when the step would not change. */
export function stepLevel(unit: number, level: number, by: -1 | 1): number {
  return gridStep(unit, level + by) === gridStep(unit, level) ? level : level + by;
}

/** "1 bar", "2 bars", "1/16". */
export function gridLabel(step: number): string {
  if (step === 16) return '1 bar';
  if (step > 16) return `${step / 16} bars`;
  return `1/${Math.round(16 / step)}`;
}

/**
 * Snaps a position to the grid counted from its bar's start. A step as long as the bar or longer
 * takes the nearer bar edge (a tie the end); a shorter one the nearest of the bar's grid points
 * and its end, so a bar of an odd length snaps to its own end rather than past it.
 */
export function snap(starts: readonly number[], position: number, step: number): number {
  const p = Math.max(0, position);
  const { start: b, length: n } = barOf(starts, p);
  if (step >= n) return p - b < b + n - p ? b : b + n;
  const point = b + Math.round((p - b) / step) * step;
  if (point >= b + n) return b + n;
  // The last grid point inside the bar may lie farther than the bar end.
  return b + n - p < Math.abs(point - p) ? b + n : point;
}

export interface GridLine {
  at: number;
  bar: boolean;
}

/** Bar lines and, for a step shorter than the bar, beat lines in [from, to], at most 4,000 bars. */
export function gridLines(starts: readonly number[], step: number, from: number, to: number): GridLine[] {
  const out: GridLine[] = [];
  if (!(to > from) || !(step > 0)) return out;
  let bar = barOf(starts, Math.max(0, from));
  for (let count = 0; count < MAX_GRID_BARS && bar.start < to; count++) {
    const b = bar.start;
    const n = bar.length;
    out.push({ at: b, bar: true });
    if (step < n) {
      for (let k = 1; b + k * step < b + n - EPSILON; k++) {
        const at = b + k * step;
        if (at > to) break;
        if (at >= from) out.push({ at, bar: false });
      }
    }
    bar = barOf(starts, b + n);
    if (bar.start <= b) break;
  }
  return out;
}

// The time ruler's marks: the time of every bar through the tempo map and the repeats, and
// which marks are far enough apart to carry their time.

import type { Song } from '../document/types';
import { formatClock, playOrder, secondsAt } from '../mirror/songTime';
import { columnWidth } from '../tab/geometry';

/** The least distance from one labelled mark to the next. */
export const MAJOR_GAP = 44;

/** The time of every bar but the last (the closing line), at its first pass. */
export function barTimes(song: Pick<Song, 'bars' | 'length' | 'tempo' | 'tempoMap'>): number[] {
  const order = playOrder(song);
  return song.bars.slice(0, -1).map((bar) => secondsAt(order, bar.space));
}

export interface Mark {
  bar: number;
  /** The x of the mark in the lane, before scrolling. */
  x: number;
  /** The time text of a major mark, "" for a minor one. */
  label: string;
}

/** The marks of every bar: a mark is major when it lies at least 44 px right of the last major mark. */
export function rulerMarks(song: Pick<Song, 'bars'>, times: readonly number[], zoom: number): Mark[] {
  const c = columnWidth(zoom);
  const marks: Mark[] = [];
  let lastMajor = -Infinity;
  for (let b = 0; b < times.length; b++) {
    const x = song.bars[b]!.space * c + 3;
    // (A hair of tolerance: the positions are sums of fractions of pixels.)
    const major = x - lastMajor >= MAJOR_GAP - 1e-6;
    if (major) lastMajor = x;
    marks.push({ bar: b, x, label: major ? formatClock(times[b]!) : '' });
  }
  return marks;
}

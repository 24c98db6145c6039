// Where a press on the tab editor lands (the ruler, a track header or a cell) and the loop a
// drag across the ruler sets.

import type { Song } from '../document/types';
import { clampRow, cursorPosition, type Cursor } from './cursor';
import { barAt, barEnd, clamp, columnWidth, inHeader, LEFT_HEADER_HIT, rowAt, RULER_HEIGHT, spaceAt, type HeaderGeometry, type Row } from './geometry';

/** The plain position under an x of the scroll area. */
export function plainAtX(x: number, g: HeaderGeometry, scrollLeft: number, zoom: number): number {
  return (x - g.x0 + scrollLeft - 3) / columnWidth(zoom);
}

/** The position under the pointer on a ruler, kept inside the song. */
export function rulerPosition(x: number, g: HeaderGeometry, scrollLeft: number, zoom: number, length: number): number {
  return clamp(plainAtX(x, g, scrollLeft, zoom), 0, Math.max(0, length - 0.001));
}

export interface View {
  geometry: HeaderGeometry;
  rows: readonly Row[];
  scrollLeft: number;
  scrollTop: number;
  zoom: number;
}

export type Hit = { kind: 'ruler'; p: number } | { kind: 'header'; cursor: Cursor } | { kind: 'cell'; cursor: Cursor };

/** What a press at (x, y) of the scroll area's visible box lands on; null for nothing. */
export function hitTest(song: Pick<Song, 'tracks' | 'length'>, view: View, cursor: Cursor, x: number, y: number): Hit | null {
  const g = view.geometry;
  if (y < RULER_HEIGHT) {
    if (x >= g.contentLeft && x < g.contentRight) return { kind: 'ruler', p: rulerPosition(x, g, view.scrollLeft, view.zoom, song.length) };
    return null;
  }
  const yc = y + view.scrollTop;
  const index = rowAt(view.rows, yc);
  if (index < 0) return null;
  const row = view.rows[index]!;
  const trackIndex = row.track;
  const track = song.tracks[trackIndex];
  if (!track) return null;
  const overHeader = g.side === 'left' ? x < LEFT_HEADER_HIT : inHeader(g, x);
  if (overHeader) {
    return { kind: 'header', cursor: { track: trackIndex, s: spaceAt(track, cursorPosition(song, cursor)), g: clampRow(track, cursor.g) } };
  }
  const p = Math.max(0, plainAtX(x, g, view.scrollLeft, view.zoom));
  const s = spaceAt(track, p);
  const strings = Math.max(1, track.strings || 0);
  let row_: number;
  if (track.hasTopText && yc < row.staff - 7.5) row_ = strings;
  else if (track.hasBottomText && yc > row.bottom + 7.5 && yc < row.bottom + 29) row_ = -1;
  // (+ 0 turns a rounded −0 into 0.)
  else row_ = clamp(Math.round((row.bottom - yc) / row.line), 0, strings - 1) + 0;
  return { kind: 'cell', cursor: { track: trackIndex, s, g: row_ } };
}

export const LOOP_DRAG_THRESHOLD = 4;

export interface Loop {
  start: number;
  end: number;
}

/** The loop a ruler drag covers: from the start of the earlier position's bar to the end of the later one's. */
export function loopBetween(song: Pick<Song, 'bars' | 'length'>, a: number, b: number): Loop {
  const lo = Math.min(a, b);
  const hi = Math.max(a, b);
  const first = barAt(song.bars, lo);
  const last = barAt(song.bars, hi);
  return { start: song.bars[first]?.space ?? 0, end: barEnd(song, last) };
}

/** A drag across the ruler: below 4 px it is a click that goes to a bar; beyond, a loop. */
export class RulerDrag {
  moved = false;

  constructor(
    readonly startX: number,
    readonly startY: number,
    readonly startP: number,
  ) {}

  /** The loop preview after a move to (x, y) at position p; null while the pointer stays within 4 px. */
  move(song: Pick<Song, 'bars' | 'length'>, x: number, y: number, p: number): Loop | null {
    if (!this.moved && Math.hypot(x - this.startX, y - this.startY) < LOOP_DRAG_THRESHOLD) return null;
    this.moved = true;
    return loopBetween(song, this.startP, p);
  }

  /** What releasing does: the loop after a drag, else the start of the bar under the pointer. */
  release(song: Pick<Song, 'bars' | 'length'>, p: number): { loop: Loop } | { bar: number } {
    if (this.moved) return { loop: loopBetween(song, this.startP, p) };
    return { bar: song.bars[barAt(song.bars, this.startP)]?.space ?? 0 };
  }
}

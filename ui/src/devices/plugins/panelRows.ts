// Where a plug-in panel's controls fall in their wrapping row, so that only the rows in view need
// to be drawn: the controls have fixed widths (one for meters, one for every other kind) and a
// height that follows their kind and size, which the drawn ones tell. The rows not drawn are
// stood in for by one block each run of them, as tall as those rows would be.

import { controlKind, controlSize, isUnit } from '../controls/controlMath';
import type { PanelControlRecord } from '../controls/Controls';

/** The size of a drawn control, in CSS pixels. */
export interface ShapeSize {
  width: number;
  height: number;
}

/** What a control's size follows: its face (kind and size) and whether it shows a value at all. */
export function shapeOf(c: PanelControlRecord): string {
  const kind = controlKind(c.kind);
  if (kind === 'meter') return `meter|${controlSize(c.size)}`;
  return `${kind}|${controlSize(c.size)}|${isUnit(c.value) ? 'value' : 'none'}`;
}

/** Whether a control, once drawn, takes the keyboard focus (a meter or a control without a value does not). */
export function takesFocus(c: PanelControlRecord): boolean {
  return controlKind(c.kind) !== 'meter' && isUnit(c.value);
}

/** The rows: row r holds the controls from `starts[r]` up to `starts[r + 1]` (the last up to the end). */
export interface Rows {
  starts: number[];
  /** The top of each row from the top of the list. */
  tops: number[];
  heights: number[];
  /** The list's whole height. */
  height: number;
}

/**
 * Breaks controls of the given sizes into rows as a wrapping flex row of `inner` pixels does:
 * a row takes controls while they fit with `gap` between them (the first always fits), and rows
 * are `rowGap` apart, each as tall as its tallest control.
 */
export function panelRows(sizes: readonly ShapeSize[], inner: number, gap: number, rowGap: number): Rows {
  const starts: number[] = [];
  const tops: number[] = [];
  const heights: number[] = [];
  let used = 0;
  let tallest = 0;
  let top = 0;
  // A width within a 64th of a pixel of the line's counts as fitting, as the browser's layout units do.
  const slack = 1 / 64;
  sizes.forEach((s, i) => {
    if (i === 0 || used + gap + s.width > inner + slack) {
      if (i > 0) {
        heights.push(tallest);
        top += tallest + rowGap;
      }
      starts.push(i);
      tops.push(top);
      used = s.width;
      tallest = s.height;
      return;
    }
    used += gap + s.width;
    tallest = Math.max(tallest, s.height);
  });
  if (sizes.length > 0) heights.push(tallest);
  const height = sizes.length > 0 ? top + tallest : 0;
  return { starts, tops, heights, height };
}

/** Past the last control of row `r`, in a list of `count` controls. */
export function rowEnd(rows: Rows, r: number, count: number): number {
  return r + 1 < rows.starts.length ? rows.starts[r + 1]! : count;
}

/** The row holding control `index`. */
export function rowOf(rows: Rows, index: number): number {
  let lo = 0;
  let hi = rows.starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (rows.starts[mid]! <= index) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** Which rows hold a drawn control (1) of a list of `count` controls. */
export function drawnRows(rows: Rows, drawn: Iterable<number>, count: number): Uint8Array {
  const shown = new Uint8Array(rows.starts.length);
  for (const i of drawn) if (i < count) shown[rowOf(rows, i)] = 1;
  return shown;
}

/** The first and last rows that reach into the band from `top` to `bottom` (list coordinates), or null for none. */
export function rowsBetween(rows: Rows, top: number, bottom: number): [number, number] | null {
  const n = rows.starts.length;
  if (n === 0 || bottom < 0 || top > rows.height || bottom < top) return null;
  let first = 0;
  while (first < n - 1 && rows.tops[first]! + rows.heights[first]! <= top) first++;
  if (rows.tops[first]! >= bottom || rows.tops[first]! + rows.heights[first]! <= top) return null;
  let last = first;
  while (last < n - 1 && rows.tops[last + 1]! < bottom) last++;
  return [first, last];
}

/** The height of the block standing in for rows `first` to `last`. */
export function runHeight(rows: Rows, first: number, last: number): number {
  return rows.tops[last]! + rows.heights[last]! - rows.tops[first]!;
}

/** A list's place on the page, as last measured: its inner width and the part of it in view. */
export interface ListView {
  width: number;
  gap: number;
  rowGap: number;
  /** The part of the list inside the viewport and every scrolling box around it, in list coordinates (top > bottom: none). */
  top: number;
  bottom: number;
}

/** What a list's view is measured against: the boxes around it that clip it, and its gaps. */
export interface ListFrame {
  clips: Element[];
  gap: number;
  rowGap: number;
}

/**
 * What a panel has learned about its lists' layout, kept across reads so that the controls made
 * anew after a read are drawn, in the same place, at once: the controls' sizes by shape and each
 * list's last view and frame.
 */
export class PanelLayout {
  readonly shapes = new Map<string, ShapeSize>();
  readonly views = new Map<string, ListView>();
  readonly frames = new Map<string, ListFrame>();

  /** The sizes of the controls for the layout; a shape not measured yet takes `fallback`. */
  sizes(controls: readonly PanelControlRecord[], fallback: ShapeSize): ShapeSize[] {
    return controls.map((c) => this.shapes.get(shapeOf(c)) ?? fallback);
  }

  /** The shapes among the controls that were never measured, each with its first control. */
  unmeasured(controls: readonly PanelControlRecord[]): number[] {
    const seen = new Set<string>();
    const out: number[] = [];
    controls.forEach((c, i) => {
      const s = shapeOf(c);
      if (this.shapes.has(s) || seen.has(s)) return;
      seen.add(s);
      out.push(i);
    });
    return out;
  }
}

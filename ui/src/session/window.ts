// Which part of the session grid is drawn. 64 tracks × 32 scenes make some 7,600 elements, whose
// style and layout alone take far longer than a frame, while a window shows a dozen columns of a
// few dozen rows. So only the columns and slot rows in view are drawn, plus a margin; the room of
// the others is kept (spacers across, padding down), so the scroll extent and the place of every
// drawn cell are the same as when the whole grid is drawn.

/** Where the track columns and the slot rows lie in the grid's scrolled content, in px. */
export interface GridGeometry {
  /** The first track column's left edge, from one column to the next, and the gap between two. */
  colStart: number;
  colPitch: number;
  colGap: number;
  /** The first slot row's top edge, from one row to the next, and the gap between two. */
  rowStart: number;
  rowPitch: number;
  rowGap: number;
}

/**
 * The style sheet's sizes until measured: 6px grid padding, 156px columns 1px apart, a 3px top
 * border, a 22px title and 2px under it, 24px slots 1px apart.
 */
export const DEFAULT_GEOMETRY: GridGeometry = { colStart: 6, colPitch: 157, colGap: 1, rowStart: 33, rowPitch: 25, rowGap: 1 };

/** The grid's scroll position and the size of its view, in px. */
export interface Viewport {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** An element's box as a view from the start of its content, when it has a size (it is laid out); else null. */
export function viewOf(el: HTMLElement | null): Viewport | null {
  return el && el.clientWidth > 0 && el.clientHeight > 0 ? { left: 0, top: 0, width: el.clientWidth, height: el.clientHeight } : null;
}

/** The window's size as a view from the start: the most of a grid inside it that can be in view. */
export function windowView(): Viewport | null {
  return typeof window !== 'undefined' && window.innerWidth > 0 && window.innerHeight > 0 ? { left: 0, top: 0, width: window.innerWidth, height: window.innerHeight } : null;
}

/**
 * The part of a view above the column footers that stay at its bottom (`foot` px high), which
 * hide the rows behind them: the part the first draw fills. The whole view when the footers
 * would take all of it.
 */
export function aboveFooters(view: Viewport | null, foot: number): Viewport | null {
  return view && foot > 0 && view.height > foot ? { ...view, height: view.height - foot } : view;
}

/** The drawn track columns and slot rows, each as [first, past the last). */
export interface GridWindow {
  cols: [number, number];
  rows: [number, number];
}

/** How many columns and rows past the view are drawn too. */
export interface Margin {
  cols: number;
  rows: number;
}

export const NO_MARGIN: Margin = { cols: 0, rows: 0 };
/** Drawn when a window is set: room for a quick scroll before the next one is needed. */
export const DRAWN_MARGIN: Margin = { cols: 2, rows: 6 };
/**
 * A new window is drawn once the view comes this near the edge of the drawn one, or once the
 * drawn one reaches farther than this past the view (as all of it does when drawn before the
 * view's size was known).
 */
export const NEAR_MARGIN: Margin = { cols: 1, rows: 2 };
export const FAR_MARGIN: Margin = { cols: 4, rows: 12 };

function span(start: number, pitch: number, from: number, to: number, count: number, margin: number): [number, number] {
  const clamp = (v: number) => Math.max(0, Math.min(count, v));
  const first = clamp(Math.floor((from - start) / pitch) - margin);
  const last = clamp(Math.ceil((to - start) / pitch) + margin);
  return [first, Math.max(first, last)];
}

/** The columns and rows that meet the view, with a margin; everything while the view's size is unknown (0). */
export function gridWindow(view: Viewport | null, g: GridGeometry, columns: number, rows: number, margin: Margin): GridWindow {
  if (!view || !(view.width > 0) || !(view.height > 0) || !(g.colPitch > 0) || !(g.rowPitch > 0)) return { cols: [0, columns], rows: [0, rows] };
  return {
    cols: span(g.colStart, g.colPitch, view.left, view.left + view.width, columns, margin.cols),
    rows: span(g.rowStart, g.rowPitch, view.top, view.top + view.height, rows, margin.rows),
  };
}

/** Whether the drawn window holds every column and row of the one needed. */
export function covers(drawn: GridWindow, needed: GridWindow): boolean {
  const holds = (a: [number, number], b: [number, number]) => b[0] >= b[1] || (a[0] <= b[0] && a[1] >= b[1]);
  return holds(drawn.cols, needed.cols) && holds(drawn.rows, needed.rows);
}

/** The room of `count` skipped columns or rows: their pitches less the one gap the layout keeps beside the spacer. */
export function skipped(count: number, pitch: number, gap: number): number {
  return count > 0 ? count * pitch - gap : 0;
}

/**
 * The scroll position that shows a slot whole: not under the column titles that stay at the top
 * nor under the footers that stay at the bottom (`foot` px high); the least move that does it.
 */
export function revealScroll(view: Viewport, g: GridGeometry, col: number, row: number, foot: number): { left: number; top: number } {
  let { left, top } = view;
  const x0 = g.colStart + col * g.colPitch;
  const x1 = x0 + g.colPitch - g.colGap;
  if (x1 + g.colStart > left + view.width) left = x1 + g.colStart - view.width;
  if (x0 - g.colStart < left) left = x0 - g.colStart;
  const y0 = g.rowStart + row * g.rowPitch;
  const y1 = y0 + g.rowPitch - g.rowGap;
  // Below the titles: as far down as the first row sits when the grid is not scrolled.
  const below = g.rowStart;
  const above = foot + g.colStart;
  if (y1 + above > top + view.height) top = y1 + above - view.height;
  if (y0 - below < top) top = y0 - below;
  return { left: Math.max(0, left), top: Math.max(0, top) };
}

/** The part of the grid drawn last, with the grid's size and the geometry it was worked out from. */
export interface DrawnWindow {
  win: GridWindow;
  columns: number;
  rows: number;
  geometry: GridGeometry;
}

/**
 * The drawn part, when it can stay as it is: the grid's size and geometry are the same and it
 * still holds the view (with the near margin once the grid has been painted) without reaching
 * too far past it. Else null, and a new part is worked out. Keeping it means a draw for another
 * reason (a size measured, a snapshot) changes no more of the page than that reason does.
 */
export function keptWindow(drawn: DrawnWindow | null, view: Viewport | null, g: GridGeometry, columns: number, rows: number, painted: boolean): GridWindow | null {
  if (!drawn || drawn.columns !== columns || drawn.rows !== rows || drawn.geometry !== g) return null;
  const near = gridWindow(view, g, columns, rows, painted ? NEAR_MARGIN : NO_MARGIN);
  const far = gridWindow(view, g, columns, rows, FAR_MARGIN);
  return covers(drawn.win, near) && covers(far, drawn.win) ? drawn.win : null;
}

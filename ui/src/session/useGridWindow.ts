// The part of the session grid drawn (see window.ts): the grid's latest scroll position and
// size, where its columns and rows lie (measured), and what the last render drew. A scroll or a
// resize draws again only when the view nears the edge of what is drawn.

import { useLayoutEffect, useReducer, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { FOOT_PX, TITLE_PX, visibleRows, type Session } from './session';
import { aboveFooters, DEFAULT_GEOMETRY, DRAWN_MARGIN, gridWindow, keptWindow, NO_MARGIN, revealScroll, viewOf, windowView, type DrawnWindow, type GridGeometry, type GridWindow, type Viewport } from './window';

/** What a render draws: the rows shown, the part drawn and where columns and rows lie. */
export interface DrawnPart {
  rows: number;
  win: GridWindow;
  geometry: GridGeometry;
}

// The size each window's grid had when last laid out, by the window's shell: a view opened
// again draws its first part for that size, before it has one of its own.
const lastSizes = new WeakMap<object, { width: number; height: number }>();

/** `owner`: an object of the view's window (its shell), under which the grid's size is kept. */
export function useGridWindow(session: Session | null, owner: object) {
  const [sizes, setSizes] = useState({ height: 0, foot: FOOT_PX, title: TITLE_PX });
  const grid = useRef<HTMLDivElement | null>(null);
  const view = useRef<HTMLElement | null>(null);
  const viewport = useRef<Viewport | null>(null);
  const geometry = useRef<GridGeometry>(DEFAULT_GEOMETRY);
  const drawn = useRef<DrawnWindow | null>(null);
  // The first draw holds only what is in view, to be on screen the sooner; the margin follows
  // once that has been painted.
  const painted = useRef(false);
  const [, redraw] = useReducer((n: number) => n + 1, 0);

  // The rows that fit follow the view's height and the first column's measured parts.
  useLayoutEffect(() => {
    const el = view.current;
    if (!el) return;
    const measure = () => {
      // The first column (the main one when there are no tracks) holds the parts measured; while
      // it is scrolled out of the drawn part, the sizes measured before stand.
      const shown = drawn.current;
      const first = !shown || shown.win.cols[0] === 0 ? (grid.current?.querySelector(':scope > .session-column') ?? el.querySelector('.session-column')) : null;
      const part = (name: string) => (first ? Array.from(first.children).find((c) => c.classList.contains(name)) : undefined) as HTMLElement | undefined;
      const height = grid.current?.clientHeight ?? el.clientHeight;
      setSizes((s) => {
        const foot = first ? part('session-foot')?.offsetHeight || FOOT_PX : s.foot;
        const title = first ? part('session-title')?.offsetHeight || TITLE_PX : s.title;
        return s.height === height && s.foot === foot && s.title === title ? s : { height, foot, title };
      });
      followRef.current();
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [session !== null]);

  /** Reads where the drawn columns and rows lie; sizes that cannot be measured (0) keep the ones before. */
  const measureGeometry = () => {
    const g = grid.current;
    const shown = drawn.current;
    if (!g || !shown) return;
    const column = g.querySelector<HTMLElement>(':scope > .session-column[data-track]');
    if (!column) return;
    const base = g.getBoundingClientRect();
    const box = column.getBoundingClientRect();
    const next = { ...geometry.current };
    if (box.width > 0) {
      const gap = parseFloat(getComputedStyle(g).columnGap) || 0;
      next.colGap = gap;
      next.colPitch = box.width + gap;
      next.colStart = box.left - base.left - g.clientLeft + g.scrollLeft - shown.win.cols[0] * next.colPitch;
    }
    const slots = column.querySelector<HTMLElement>(':scope > .session-slots');
    const slot = slots?.querySelector<HTMLElement>(':scope > .session-slot');
    const cell = slot?.getBoundingClientRect();
    if (slots && cell && cell.height > 0) {
      const gap = parseFloat(getComputedStyle(slots).rowGap) || 0;
      next.rowGap = gap;
      next.rowPitch = cell.height + gap;
      next.rowStart = cell.top - base.top - g.clientTop + g.scrollTop - shown.win.rows[0] * next.rowPitch;
    }
    const before = geometry.current;
    const same = (Object.keys(next) as (keyof GridGeometry)[]).every((k) => Math.abs(next[k] - before[k]) < 0.5);
    if (!same) geometry.current = next;
    return same;
  };

  /**
   * The grid's view: its scroll position and size as last read, while it has a size; else the
   * view's own size, and before the view has one the size the grid had when last shown, or the
   * window's (see the draw). Until the first draw has been painted, the part above the column
   * footers: the rows behind them come with the margin.
   */
  const portOf = (): Viewport | null => {
    const v = viewport.current;
    const before = lastSizes.get(owner);
    const port = (v && v.width > 0 && v.height > 0 ? v : null) ?? viewOf(view.current) ?? (before ? { left: 0, top: 0, ...before } : windowView());
    return painted.current ? port : aboveFooters(port, sizes.foot);
  };

  /** Takes the grid's scroll position and size; draws again when the view nears the edge of what is drawn (or the sizes moved). */
  const follow = (now = false) => {
    const g = grid.current;
    const shown = drawn.current;
    if (!g || !shown) return;
    viewport.current = { left: g.scrollLeft, top: g.scrollTop, width: g.clientWidth, height: g.clientHeight };
    if (g.clientWidth > 0 && g.clientHeight > 0) lastSizes.set(owner, { width: g.clientWidth, height: g.clientHeight });
    const same = measureGeometry() !== false;
    if (same && keptWindow(shown, portOf(), geometry.current, shown.columns, shown.rows, painted.current)) return;
    if (now) flushSync(redraw);
    else redraw();
  };
  const followRef = useRef(follow);
  followRef.current = follow;

  // A scroll draws what comes into view before the frame is painted.
  useLayoutEffect(() => {
    const g = grid.current;
    if (!g) return;
    const onScroll = () => followRef.current(true);
    g.addEventListener('scroll', onScroll, { passive: true });
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        painted.current = true;
        followRef.current();
      }, 0);
    });
    return () => {
      g.removeEventListener('scroll', onScroll);
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [session !== null]);

  // After each draw: the sizes measured there, and the grid's view, may ask for another part.
  useLayoutEffect(() => {
    follow();
  });

  /** Scrolls a slot into view (and so has it drawn). */
  const reveal = (track: number, row: number) => {
    const el = grid.current;
    if (!el || !(el.clientWidth > 0) || !(el.clientHeight > 0)) return;
    const now = { left: el.scrollLeft, top: el.scrollTop, width: el.clientWidth, height: el.clientHeight };
    const to = revealScroll(now, geometry.current, track, row, sizes.foot);
    if (to.left !== now.left) el.scrollLeft = to.left;
    if (to.top !== now.top) el.scrollTop = to.top;
    viewport.current = { ...now, left: el.scrollLeft, top: el.scrollTop };
  };

  let part: DrawnPart | null = null;
  if (session) {
    const rows = visibleRows(session.scenes.length, sizes.height || (view.current?.clientHeight ?? 0), sizes.foot, sizes.title);
    // Until the grid has been laid out, the view's own size stands for the grid's; before the
    // view has a size (its first draw, which a session the store holds makes as the view opens),
    // the window's, which the grid never exceeds. That first draw then holds the part that can be
    // in view, not the whole grid (64 × 33 slots with a mixer under each column are some 7,600
    // elements: about half a second in the click that opened the view on a loaded machine), and
    // the layout pass fits it to the grid before the frame is painted.
    const port = portOf();
    // The main column is the last one, as wide as a track's.
    const gridColumns = session.tracks.length + 1;
    const win = keptWindow(drawn.current, port, geometry.current, gridColumns, rows, painted.current) ?? gridWindow(port, geometry.current, gridColumns, rows, painted.current ? DRAWN_MARGIN : NO_MARGIN);
    drawn.current = { win, columns: gridColumns, rows, geometry: geometry.current };
    part = { rows, win, geometry: geometry.current };
  }
  return { view, grid, part, reveal };
}

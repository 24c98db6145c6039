// Drawing only the part of a long list that is in view. A list of thousands of rows (or strips)
// costs far more than a frame to style and lay out, while a window shows a few dozen of them. So
// only the items that meet the view are drawn, plus a margin; a spacer before them and one after
// keep the room of the others, so the scroll extent and the place of every drawn item are the
// same as when the whole list is drawn. Items may differ in size: each drawn one is measured and
// its size kept under its key, and an item not drawn yet is taken to be as big as the measured
// ones are on average. A list short enough is drawn whole, exactly as it would be without this.
//
// The list may scroll itself or sit anywhere in scrolled boxes: its view is the part of it inside
// the window and inside every ancestor that clips it, read again on every scroll and resize.
//
// The spacers take the keyboard focus in place of the items they stand for: one reached by Tab
// (or Shift+Tab) draws the next (or the previous) item and hands the focus to it, so the keyboard
// still walks the whole list. `show(i)` draws item i and scrolls it into view, for a choice made
// by the keyboard elsewhere.

import { startTransition, useLayoutEffect, useReducer, useRef, type CSSProperties, type FocusEvent as ReactFocusEvent, type RefObject } from 'react';
import { flushSync } from 'react-dom';

export type Axis = 'y' | 'x';

/** The drawn items, as [first, past the last). */
export type Span = [number, number];

/**
 * Where each item starts along the list when the whole list is drawn, from the first item's
 * start, with one entry more for where the list ends: sizes in order, `gap` between two items.
 */
export function itemStarts(sizes: readonly number[], gap: number): number[] {
  const starts = new Array<number>(sizes.length + 1);
  let at = 0;
  for (let i = 0; i < sizes.length; i++) {
    starts[i] = at;
    at += sizes[i]! + (i + 1 < sizes.length ? gap : 0);
  }
  starts[sizes.length] = at;
  return starts;
}

/** The first item whose end lies past `at` (the item `at` falls in, or the one after a gap). */
function itemAt(starts: readonly number[], at: number, gap: number): number {
  const n = starts.length - 1;
  let lo = 0;
  let hi = n;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const end = mid + 1 < n ? starts[mid + 1]! - gap : starts[n]!;
    if (end <= at) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The items that meet [from, to) widened by `margin` px each way; an empty view gives an empty span at its place. */
export function spanIn(starts: readonly number[], gap: number, from: number, to: number, margin: number): Span {
  const n = starts.length - 1;
  const first = itemAt(starts, from - margin, gap);
  let past = itemAt(starts, to + margin, gap);
  // The item the far edge falls in is drawn too, unless the edge is exactly its start.
  if (past < n && starts[past]! < to + margin) past++;
  return [Math.min(first, n), Math.max(Math.min(first, n), past)];
}

/** `drawn` with the items of `needed` added, where the two meet or overlap; else `needed` alone. */
export function joinedSpan(drawn: Span, needed: Span): Span {
  if (needed[0] >= needed[1]) return drawn;
  if (drawn[0] >= drawn[1] || needed[0] > drawn[1] || needed[1] < drawn[0]) return needed;
  return [Math.min(drawn[0], needed[0]), Math.max(drawn[1], needed[1])];
}

/** Whether `drawn` holds every item of `needed`. */
export function holds(drawn: Span, needed: Span): boolean {
  return needed[0] >= needed[1] || (drawn[0] <= needed[0] && drawn[1] >= needed[1]);
}

/** The room `count` skipped items take: their sizes and the gaps between them (the layout keeps one gap beside the spacer). */
export function skippedRoom(starts: readonly number[], gap: number, first: number, past: number): number {
  if (past <= first) return 0;
  const n = starts.length - 1;
  const end = past < n ? starts[past]! - gap : starts[n]!;
  return Math.max(0, end - starts[first]!);
}

/** The sizes the items are taken to have: the measured one under each key, else the mean of those measured (else `estimate`). */
export function takenSizes(count: number, keyOf: (i: number) => string, measured: ReadonlyMap<string, number>, estimate: number): number[] {
  let sum = 0;
  for (const v of measured.values()) sum += v;
  const mean = measured.size > 0 ? sum / measured.size : estimate;
  const sizes = new Array<number>(count);
  for (let i = 0; i < count; i++) sizes[i] = measured.get(keyOf(i)) ?? mean;
  return sizes;
}

/**
 * The span to draw: the one drawn, while it still holds the view widened by a quarter of the
 * margin and reaches no farther than three margins past it; else the view widened by the margin.
 * Keeping it means a scroll of a few px, or a draw for another reason, changes nothing drawn.
 */
export function spanToDraw(drawn: Span | null, starts: readonly number[], gap: number, from: number, to: number, margin: number): Span {
  const n = starts.length - 1;
  if (drawn && drawn[1] <= n) {
    const near = spanIn(starts, gap, from, to, margin / 4);
    const far = spanIn(starts, gap, from, to, margin * 3);
    if (holds(drawn, near) && holds(far, drawn) && drawn[0] < drawn[1]) return drawn;
  }
  return spanIn(starts, gap, from, to, margin);
}

export interface WindowedOptions {
  count: number;
  /** A measured size stays with its item through sorts, filters and new reads. */
  keyOf(i: number): string;
  /** Lists of at most this many items are drawn whole. */
  drawnWhole: number;
  /** The size in px an item is taken to have before any is measured. */
  estimate: number;
  /** How far past the view, in px, items are drawn too. */
  margin: number;
  axis?: Axis;
  /** What else moves the list than a scroll of the boxes around it (a scroll elsewhere that the list is placed by): it calls the listener after each move. */
  moved?(listener: () => void): () => void;
  /**
   * A scroll draws the margin's new items after the frame (as a transition React may spread over
   * frames), not inside the scroll: a scroll that brings undrawn items into view draws those at
   * once, and only those. For lists whose items cost much to make.
   */
  marginLater?: boolean;
}

export interface SpacerProps {
  'data-window-spacer': 'before' | 'after';
  tabIndex: number;
  style: CSSProperties;
  onFocus(e: ReactFocusEvent<HTMLElement>): void;
}

export interface Windowed {
  /** The items to draw, [first, past). */
  first: number;
  past: number;
  /** Props for the spacer before the drawn items and the one after, or null where none is needed. */
  before: SpacerProps | null;
  after: SpacerProps | null;
  /** The attribute every drawn item's element carries, with its index. */
  item(i: number): { 'data-window-item': number };
  /** Draws item i (at once) and scrolls it into view; returns its element. */
  show(i: number): HTMLElement | null;
}

interface Frame {
  /** The ancestors that clip the list on its axis, innermost first. */
  clips: HTMLElement[];
  gap: number;
}

const FOCUSABLE = '[tabindex]:not([tabindex="-1"]):not([data-window-spacer]), button:not(:disabled), input:not(:disabled), select:not(:disabled), a[href]';

function frameOf(list: HTMLElement, axis: Axis): Frame {
  const clips: HTMLElement[] = [];
  for (let a = list.parentElement; a !== null; a = a.parentElement) {
    const s = getComputedStyle(a);
    const o = (axis === 'y' ? s.overflowY : s.overflowX) || s.overflow;
    if (o !== '' && o !== 'visible') clips.push(a);
  }
  const style = getComputedStyle(list);
  const gap = parseFloat(axis === 'y' ? style.rowGap : style.columnGap) || 0;
  return { clips, gap };
}

const startOf = (r: DOMRect, axis: Axis) => (axis === 'y' ? r.top : r.left);
const endOf = (r: DOMRect, axis: Axis) => (axis === 'y' ? r.bottom : r.right);
const sizeOf = (r: DOMRect, axis: Axis) => (axis === 'y' ? r.height : r.width);

/**
 * Windows a list drawn inside the element `list` holds (its items and the two spacers are its
 * children, among any others). The caller draws items first..past-1, each with `item(i)`, the
 * spacer `before` right before them and `after` right after, when not null.
 */
export function useWindowed(list: RefObject<HTMLElement | null>, opts: WindowedOptions): Windowed {
  const { count, keyOf, drawnWhole, estimate, margin } = opts;
  const axis = opts.axis ?? 'y';
  const whole = count <= drawnWhole;
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const measured = useRef(new Map<string, number>());
  const frame = useRef<Frame | null>(null);
  const drawn = useRef<Span | null>(null);
  // The view in the list's coordinates (from the first item's start), as last read.
  const view = useRef<{ from: number; to: number } | null>(null);
  // The item at the view's start and where it started, to keep it in place when sizes above it are learnt.
  const anchor = useRef<{ key: string; start: number } | null>(null);

  // Set while a scroll draws at once the items it brought into view: that draw adds those alone
  // (to the items drawn, where they meet), and the margin's follow after the scroll.
  const viewFirst = useRef(false);

  const sizes = whole ? [] : takenSizes(count, keyOf, measured.current, estimate);
  const gap = frame.current?.gap ?? 0;
  const starts = whole ? [] : itemStarts(sizes, gap);
  let span: Span;
  if (whole) span = [0, count];
  else if (view.current && viewFirst.current && drawn.current && drawn.current[1] <= count) span = joinedSpan(drawn.current, spanIn(starts, gap, view.current.from, view.current.to, 0));
  else if (view.current) span = spanToDraw(drawn.current, starts, gap, view.current.from, view.current.to, margin);
  else {
    // Not measured yet: what fits in the window from the list's start; the layout pass corrects it.
    const screen = axis === 'y' ? window.innerHeight : window.innerWidth;
    span = spanIn(starts, gap, 0, screen > 0 ? screen : estimate * 20, 0);
    if (drawn.current && drawn.current[1] <= count) span = drawn.current;
  }
  drawn.current = whole ? null : span;
  const [first, past] = span;
  const plan = useRef({ starts, gap, span, whole });
  plan.current = { starts, gap, span, whole };

  /** Reads the view and the drawn items' sizes; draws again when the sizes moved or the view needs other items. */
  const update = useRef<(now: boolean, settling: boolean) => void>(() => {});
  const settle = useRef(0);
  const latestMoved = useRef(opts.moved);
  latestMoved.current = opts.moved;
  const latestLater = useRef(opts.marginLater === true);
  latestLater.current = opts.marginLater === true;
  update.current = (now: boolean, settling: boolean) => {
    const el = list.current;
    const p = plan.current;
    if (p.whole || !el || !el.isConnected) return;
    if (frame.current === null) frame.current = frameOf(el, axis);
    const f = frame.current;
    // Each drawn item's size, under its key, and where the run of items starts on the screen
    // (the first drawn one lies as far past it as the spacer before it is big). An item's size is
    // how far the next one starts past it, less the gap, so that margins between items count too.
    let changed = f.gap !== p.gap;
    let origin: number | null = null;
    const boxes: Array<{ i: number; r: DOMRect }> = [];
    for (let item = el.firstElementChild; item; item = item.nextElementSibling) {
      if (!(item instanceof HTMLElement) || item.dataset.windowItem === undefined) continue;
      const i = Number(item.dataset.windowItem);
      if (!(i >= 0 && i < count)) continue;
      const r = item.getBoundingClientRect();
      if (r.width > 0 || r.height > 0) boxes.push({ i, r });
    }
    boxes.forEach(({ i, r }, k) => {
      const next = boxes[k + 1];
      const size = next && next.i === i + 1 ? startOf(next.r, axis) - startOf(r, axis) - f.gap : sizeOf(r, axis);
      const key = keyOf(i);
      if (Math.abs((measured.current.get(key) ?? -1) - size) >= 0.5) {
        measured.current.set(key, size);
        changed = true;
      }
      if (origin === null) origin = startOf(r, axis) - (p.starts[i] ?? 0);
    });
    // Not laid out (out of the page, or in a hidden part of it): nothing to read until it is.
    if (origin === null) return;
    let from = 0;
    let to = axis === 'y' ? window.innerHeight : window.innerWidth;
    for (const c of f.clips) {
      const r = c.getBoundingClientRect();
      from = Math.max(from, startOf(r, axis));
      to = Math.min(to, endOf(r, axis));
    }
    const starts = changed ? itemStarts(takenSizes(count, keyOf, measured.current, estimate), f.gap) : p.starts;
    let shift = 0;
    if (changed && anchor.current) {
      // Sizes learnt above the view would move what is in it: the scroll follows, so it stays put.
      const key = anchor.current.key;
      let at = -1;
      for (let i = 0; i < count && at < 0; i++) if (keyOf(i) === key) at = i;
      const delta = at < 0 ? 0 : starts[at]! - anchor.current.start;
      if (Math.abs(delta) >= 1) shift = scrollBy(f, delta);
    }
    view.current = { from: from - origin + shift, to: to - origin + shift };
    const at = itemAt(starts, view.current.from, f.gap);
    anchor.current = at < count ? { key: keyOf(at), start: starts[at]! } : null;
    const wanted = spanToDraw(p.span, starts, f.gap, view.current.from, view.current.to, margin);
    if (!changed && wanted[0] === p.span[0] && wanted[1] === p.span[1]) return;
    if (settling) {
      // Sizes still settling ask for a few passes before a frame, no more.
      if (settle.current >= 4) return;
      if (settle.current++ === 0) requestAnimationFrame(() => (settle.current = 0));
    }
    if (now && !changed && latestLater.current) {
      // The items in view not drawn yet are drawn at once, in the scroll; the margin after it.
      if (!holds(p.span, spanIn(starts, f.gap, view.current.from, view.current.to, 0))) {
        viewFirst.current = true;
        try {
          flushSync(redraw);
        } finally {
          viewFirst.current = false;
        }
      }
      startTransition(redraw);
    } else if (now) flushSync(redraw);
    else redraw();
  };

  // After each draw (before the frame is painted): the sizes drawn and the view may ask for other items.
  useLayoutEffect(() => {
    update.current(false, true);
  });
  useLayoutEffect(() => {
    if (whole) return;
    const el = list.current;
    const again = () => update.current(true, false);
    const resized = () => {
      frame.current = null;
      update.current(false, true);
    };
    window.addEventListener('scroll', again, { capture: true, passive: true });
    const unmoved = latestMoved.current?.(again);
    window.addEventListener('resize', resized);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(resized);
    if (el) observer?.observe(el);
    return () => {
      window.removeEventListener('scroll', again, { capture: true });
      unmoved?.();
      window.removeEventListener('resize', resized);
      observer?.disconnect();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [whole, axis]);

  /** Scrolls the innermost box that scrolls the list (else the window) by `delta` px; returns how far it went. */
  const scrollBy = (f: Frame, delta: number): number => {
    const scroller = f.clips.find((c) => (axis === 'y' ? c.scrollHeight > c.clientHeight : c.scrollWidth > c.clientWidth));
    const get = () => (scroller ? (axis === 'y' ? scroller.scrollTop : scroller.scrollLeft) : axis === 'y' ? window.scrollY : window.scrollX);
    const before = get();
    if (scroller && axis === 'y') scroller.scrollTop = before + delta;
    else if (scroller) scroller.scrollLeft = before + delta;
    else window.scrollBy(axis === 'x' ? delta : 0, axis === 'y' ? delta : 0);
    return get() - before;
  };

  const elementOf = (i: number) => list.current?.querySelector<HTMLElement>(`:scope > [data-window-item="${i}"]`) ?? null;

  const show = (i: number): HTMLElement | null => {
    if (i < 0 || i >= count) return null;
    const p = plan.current;
    const v = view.current;
    if (!p.whole && (i < p.span[0] || i >= p.span[1]) && v && frame.current) {
      // Scrolled to where the item will be, then drawn there, before the frame is painted.
      const start = p.starts[i]!;
      const end = (i + 1 < count ? p.starts[i + 1]! - p.gap : p.starts[count]!);
      const delta = start < v.from ? start - v.from : end > v.to ? end - v.to : 0;
      const moved = delta === 0 ? 0 : scrollBy(frame.current, delta);
      view.current = { from: v.from + moved, to: v.to + moved };
      drawn.current = spanIn(p.starts, p.gap, view.current.from, view.current.to, margin);
      if (i < drawn.current[0] || i >= drawn.current[1]) drawn.current = spanIn(p.starts, p.gap, start, end, margin);
      flushSync(redraw);
    } else if (!p.whole && (i < p.span[0] || i >= p.span[1])) {
      // The view not read yet: drawn around the item, which then scrolls into view.
      drawn.current = spanIn(p.starts, p.gap, p.starts[i]!, p.starts[i]! + 1, margin);
      flushSync(redraw);
    }
    const el = elementOf(i);
    el?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    return el;
  };

  // A spacer taking the focus draws the item it stands next to in the whole list's order and
  // hands the focus on: Tab into the one after the items gives the next item's first stop, Shift+Tab
  // into it from past the list the last item's last stop, and the same way round before them.
  const enter = (side: 'before' | 'after', e: ReactFocusEvent<HTMLElement>) => {
    const p = plan.current;
    const from = e.relatedTarget;
    const backward = from instanceof Node && (e.currentTarget.compareDocumentPosition(from) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    const i = side === 'after' ? (backward ? count - 1 : p.span[1]) : backward ? p.span[0] - 1 : 0;
    const el = show(i);
    if (!el) return;
    const stops = [el, ...el.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((s) => s.matches(FOCUSABLE));
    (backward ? stops[stops.length - 1] : stops[0])?.focus();
  };

  const spacer = (side: 'before' | 'after', room: number): SpacerProps => ({
    'data-window-spacer': side,
    tabIndex: 0,
    style: axis === 'y' ? { height: `${room}px` } : { width: `${room}px`, flex: '0 0 auto' },
    onFocus: (e) => enter(side, e),
  });

  return {
    first,
    past,
    before: !whole && first > 0 ? spacer('before', skippedRoom(starts, gap, 0, first)) : null,
    after: !whole && past < count ? spacer('after', skippedRoom(starts, gap, past, count)) : null,
    item: (i) => ({ 'data-window-item': i }),
    show,
  };
}

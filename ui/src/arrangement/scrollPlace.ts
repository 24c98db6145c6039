// Where the tab editor is scrolled, for what the track host lays over it. A scroll moves the
// overlays without drawing the rows again: the layers that follow it vertically are moved by
// their style (`useFollowTop`), and only what is placed across time (clip lanes, locators, lanes
// of points) is drawn again, each on its own, with the new left edge (`AtScrollLeft`).
//
// While the editor is scrolling the layers move by a transform, as layers of their own, so that a
// scroll frame composes them where they now lie instead of painting them again; once it has stood
// still a moment (or a press or key in the host ends the scroll at once), their `top` takes the
// place again and the transform goes. A transform makes a layer the box its fixed-placed popups are
// placed in and clipped by, so a layer holding an open popup keeps moving by its `top`.

import { useLayoutEffect, useRef, useSyncExternalStore, type ReactNode, type RefObject } from 'react';

type Listener = () => void;

/** How long the editor stands still before its scroll counts as ended. */
export const SCROLL_SETTLE_MS = 1000;
/**
 * After this many scrolls in a row only across, the scroll down counts as ended: a lane moved
 * across inside a layer of its own paints that layer's whole width again, rows out of view too,
 * where painted in place it paints only what is in view.
 */
export const ACROSS_SETTLE = 3;

export class ScrollPlace {
  left = 0;
  top = 0;
  /** The editor is scrolling vertically: the following layers move by a transform. */
  moving = false;
  private readonly movers = new Set<Listener>();
  private readonly readers = new Set<Listener>();
  private settling: ReturnType<typeof setTimeout> | null = null;
  private across = 0;

  /** Takes the editor's scroll; tells the movers, then the readers, when it changed. */
  set(left: number, top: number): void {
    if (left === this.left && top === this.top) return;
    const down = top !== this.top;
    if (down) {
      this.moving = true;
      this.across = 0;
      if (this.settling !== null) clearTimeout(this.settling);
      this.settling = setTimeout(() => this.settle(), SCROLL_SETTLE_MS);
    }
    this.left = left;
    this.top = top;
    if (!down && this.moving && ++this.across >= ACROSS_SETTLE) this.settle();
    for (const l of [...this.movers]) l();
    for (const l of [...this.readers]) l();
  }

  /** Ends a scroll: the following layers take their place by their `top` again. */
  settle(): void {
    if (this.settling !== null) clearTimeout(this.settling);
    this.settling = null;
    if (!this.moving) return;
    this.moving = false;
    for (const l of [...this.movers]) l();
  }

  /** A listener that moves elements: called before every reader, so that readers measure where they now lie. */
  onMove(listener: Listener): () => void {
    this.movers.add(listener);
    return () => this.movers.delete(listener);
  }

  subscribe(listener: Listener): () => void {
    this.readers.add(listener);
    return () => this.readers.delete(listener);
  }
}

/** The left edge, drawing the caller again when it changes. */
export function useScrollLeft(place: ScrollPlace): number {
  return useSyncExternalStore(
    (l) => place.subscribe(l),
    () => place.left,
  );
}

/** Draws `children` with the editor's left edge; only this part is drawn again when it moves. */
export function AtScrollLeft(props: { place: ScrollPlace; children(left: number): ReactNode }) {
  return props.children(useScrollLeft(props.place));
}

/** An open popup placed on the window (a menu or a dialog of a control in the layer). */
const POPUP = '.menu, [role="dialog"]';

/**
 * Keeps an element `base()` px below the top of the editor's scrolled content, as `top` style
 * `base() − scrollTop`, set when it mounts, after every render (the base may have moved) and with
 * each scroll. While the editor scrolls, `top` keeps the scroll the element was last placed at and
 * a transform moves it the rest of the way. `stretch` also sets `bottom` to the opposite of `top`,
 * for a layer inset on all sides whose height must not change.
 */
export function useFollowTop(place: ScrollPlace, ref: RefObject<HTMLElement | null>, base: () => number, stretch = false): void {
  // The scroll the element's `top` places it at, and whether it is moving by a transform.
  const rest = useRef(place.top);
  const moving = useRef(false);
  const apply = () => {
    const el = ref.current;
    if (!el) return;
    if (!place.moving) moving.current = false;
    else if (!moving.current) moving.current = el.querySelector(POPUP) === null;
    if (!moving.current) rest.current = place.top;
    const top = `${base() - rest.current}px`;
    if (el.style.top !== top) el.style.top = top;
    if (stretch) {
      const bottom = `${rest.current - base()}px`;
      if (el.style.bottom !== bottom) el.style.bottom = bottom;
    }
    const shift = rest.current - place.top;
    const transform = moving.current ? `translateY(${shift}px)` : '';
    if (el.style.transform !== transform) el.style.transform = transform;
    const layer = moving.current ? 'transform' : '';
    if (el.style.willChange !== layer) el.style.willChange = layer;
  };
  const latest = useRef(apply);
  latest.current = apply;
  useLayoutEffect(apply);
  useLayoutEffect(() => place.onMove(() => latest.current()), [place]);
}

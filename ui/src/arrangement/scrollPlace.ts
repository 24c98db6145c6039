// Where the tab editor is scrolled, for what the track host lays over it. A scroll moves the
// overlays without drawing the rows again: the layers that follow it vertically are moved by
// their style (`followTop`), and only what is placed across time (clip lanes, locators, lanes of
// points) is drawn again, each on its own, with the new left edge (`AtScrollLeft`).

import { useLayoutEffect, useRef, useSyncExternalStore, type ReactNode, type RefObject } from 'react';

type Listener = () => void;

export class ScrollPlace {
  left = 0;
  top = 0;
  private readonly movers = new Set<Listener>();
  private readonly readers = new Set<Listener>();

  /** Takes the editor's scroll; tells the movers, then the readers, when it changed. */
  set(left: number, top: number): void {
    if (left === this.left && top === this.top) return;
    this.left = left;
    this.top = top;
    for (const l of [...this.movers]) l();
    for (const l of [...this.readers]) l();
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

/**
 * Keeps an element `base()` px below the top of the editor's scrolled content: its `top` style is
 * `base() − scrollTop`, set when it mounts, after every render (the base may have moved) and with
 * each scroll. `stretch` also sets `bottom` to the opposite, for a layer inset on all sides whose
 * height must not change.
 */
export function useFollowTop(place: ScrollPlace, ref: RefObject<HTMLElement | null>, base: () => number, stretch = false): void {
  const apply = () => {
    const el = ref.current;
    if (!el) return;
    const top = `${base() - place.top}px`;
    if (el.style.top !== top) el.style.top = top;
    if (stretch) {
      const bottom = `${place.top - base()}px`;
      if (el.style.bottom !== bottom) el.style.bottom = bottom;
    }
  };
  const latest = useRef(apply);
  latest.current = apply;
  useLayoutEffect(apply);
  useLayoutEffect(() => place.onMove(() => latest.current()), [place]);
}

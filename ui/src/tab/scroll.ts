// Scrolling the tab editor: keeping the cursor in view, following the playhead (and pausing
// while the user scrolls), and what the wheel does.

import { clampZoom, RULER_HEIGHT, SPACE_WIDTH, ZOOM_STEP, type Row } from './geometry';

export interface HorizontalView {
  scrollLeft: number;
  /** The visible grid span. */
  span: number;
  zoom: number;
  scrollByBar: boolean;
}

/** The scroll position that brings a cursor at plain position p (in bar barStart) into view; null when it is in view. */
export function scrollForCursor(view: HorizontalView, p: number, barStart: number): number | null {
  const c = SPACE_WIDTH * view.zoom;
  const x = p * c + 14;
  const barX = barStart * c + 14;
  if (x < view.scrollLeft + 14) return Math.max(0, (view.scrollByBar ? barX : x) - 24);
  if (x > view.scrollLeft + view.span - 36) return view.scrollByBar ? Math.max(0, barX - 24) : x - view.span + 48;
  return null;
}

/** The scroll top that shows a row whole below the ruler; null when it already shows. */
export function scrollForRow(row: Pick<Row, 'top' | 'height'>, scrollTop: number, viewHeight: number): number | null {
  if (row.top - scrollTop < RULER_HEIGHT) return Math.max(0, row.top - RULER_HEIGHT);
  if (row.top + row.height - scrollTop > viewHeight) return Math.max(0, Math.min(row.top - RULER_HEIGHT, row.top + row.height - viewHeight));
  return null;
}

/** Whether the playhead at p shows: its x within [scrollLeft, scrollLeft + span − 40]. */
export function playheadInView(view: Pick<HorizontalView, 'scrollLeft' | 'span' | 'zoom'>, p: number): boolean {
  const x = p * SPACE_WIDTH * view.zoom;
  return x >= view.scrollLeft && x <= view.scrollLeft + view.span - 40;
}

/**
 * Following the playhead: out of view it jumps the view to it. A scroll by the user during
 * playback pauses following; it resumes once the playhead has come into view and left it again.
 */
export class Follower {
  paused = false;
  private seen = false;
  private expected: number | null = null;

  /** The scroll position to jump to for this playhead, or null. */
  update(view: HorizontalView, p: number, barStart: number): number | null {
    const inView = playheadInView(view, p);
    if (this.paused) {
      if (inView) {
        this.seen = true;
        return null;
      }
      if (!this.seen) return null;
      this.paused = false;
      this.seen = false;
    }
    if (inView) return null;
    const c = SPACE_WIDTH * view.zoom;
    const target = Math.max(0, (view.scrollByBar ? barStart : p) * c - 30);
    this.expected = target;
    return target;
  }

  /** A scroll happened; one that is not the view's own jump, by more than half a pixel, during playback pauses following. */
  scrolled(scrollLeft: number, before: number, playing: boolean): void {
    if (this.expected !== null && Math.abs(scrollLeft - this.expected) <= 0.5) {
      this.expected = null;
      return;
    }
    if (playing && Math.abs(scrollLeft - before) > 0.5) {
      this.paused = true;
      this.seen = false;
    }
  }

  reset(): void {
    this.paused = false;
    this.seen = false;
    this.expected = null;
  }
}

export type WheelAction = { zoom: number } | { dx: number; dy: number } | null;

/**
 * What a wheel turn does: with Ctrl it zooms by 1.1 (clamped); otherwise it scrolls, Shift
 * turning it sideways when the wheel scrolls vertically (the default) and the other way round
 * when it does not. Null leaves the turn to the browser.
 */
export function wheelAction(event: { ctrlKey: boolean; shiftKey: boolean; deltaX: number; deltaY: number }, zoom: number, wheelVertical: boolean): WheelAction {
  if (event.ctrlKey) {
    if (event.deltaY === 0) return null;
    return { zoom: clampZoom(event.deltaY < 0 ? zoom * ZOOM_STEP : zoom / ZOOM_STEP) };
  }
  const delta = event.deltaY !== 0 ? event.deltaY : event.deltaX;
  const sideways = wheelVertical ? event.shiftKey : !event.shiftKey;
  if (wheelVertical && !event.shiftKey) return null;
  return sideways ? { dx: delta, dy: 0 } : { dx: 0, dy: delta };
}

export function zoomIn(zoom: number): number {
  return clampZoom(zoom * ZOOM_STEP);
}

export function zoomOut(zoom: number): number {
  return clampZoom(zoom / ZOOM_STEP);
}

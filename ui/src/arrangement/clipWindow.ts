// Which of a lane's clips are drawn: only those along the stretch of time in view, with a margin
// on both sides. A long song's lane holds far more clips than the view shows, and every one drawn
// is an element the browser styles, lays out and paints again when the lanes scroll.

import type { ClipBlock } from './blocks';
import { LANE_ORIGIN } from './grid';

/** The drawn stretch moves in steps this wide, so that most scrolls add or take away no clip. */
export const CLIP_STEP_PX = 1000;
/** How far past the view on either side clips are drawn. */
export const CLIP_MARGIN_PX = 1000;
/** The narrowest a clip is drawn. */
export const MIN_CLIP_PX = 4;

/**
 * The stretch of a lane's content, in px from its left edge, whose clips are drawn when the lane is
 * scrolled to `scroll` and `view` px of it are in view: the view lies inside it with at least the
 * margin on either side, and it changes only when the scroll crosses a step.
 */
export function drawnSpan(scroll: number, view: number): [number, number] {
  const from = Math.floor(Math.max(0, scroll) / CLIP_STEP_PX) * CLIP_STEP_PX;
  return [from - CLIP_MARGIN_PX, from + CLIP_STEP_PX + Math.max(0, view) + CLIP_MARGIN_PX];
}

/** The blocks, in their order, whose drawn box (at `unit` px a space) reaches into `span`. */
export function clipsInSpan(blocks: readonly ClipBlock[], unit: number, span: readonly [number, number]): ClipBlock[] {
  return blocks.filter((b) => {
    const left = b.start * unit + LANE_ORIGIN;
    const right = left + Math.max(MIN_CLIP_PX, b.length * unit);
    return right > span[0] && left < span[1];
  });
}

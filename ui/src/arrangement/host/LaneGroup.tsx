// The layers the track host lays over the tab editor that follow its vertical scroll, and the
// groups of audio and MIDI rows between the tab tracks.

import { useMemo, useRef, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
import { useWindowed } from '../../controls/windowing';
import type { Lane } from '../../mirror/lanes';
import type { Strip } from '../../mirror/strips';
import { useFollowTop, type ScrollPlace } from '../scrollPlace';

/** Up to this many audio and MIDI lanes of a group are drawn whole; a lane's height before one is measured; how far past the view lanes are drawn. */
const LANES_WHOLE = 12;
const LANE_PX = 72;
const LANE_MARGIN_PX = 800;

export interface GroupLane {
  lane: Lane;
  strip: Strip;
}

/**
 * The audio and MIDI rows after one tab track (or before the first), between what leads the group
 * (the tempo lane) and what ends it (the bus rows). Many of them: only the rows near the view are
 * drawn, with the room of the others kept, so the group is as tall as with every row drawn.
 */
export function LaneGroup(p: { after: number; elRef(el: HTMLDivElement | null): void; top: number; place: ScrollPlace; lanes: readonly GroupLane[]; head: ReactNode; lane(l: GroupLane, index: number): ReactNode; foot: ReactNode }) {
  const group = useRef<HTMLDivElement | null>(null);
  const keyOf = (i: number) => `${p.lanes[i]!.lane.type}:${p.lanes[i]!.lane.id}`;
  // The editor's scroll moves the group (its top follows it) and then asks the window what to draw.
  const win = useWindowed(group, { count: p.lanes.length, keyOf, drawnWhole: LANES_WHOLE, estimate: LANE_PX, margin: LANE_MARGIN_PX, moved: (l) => p.place.subscribe(l), marginLater: true });
  useFollowTop(p.place, group, () => p.top);
  // A row drawn with the same inputs is handed over as the same element, which React does not
  // draw again: the window moving on draws the rows that come into it, not every row in it.
  const made = useMemo(() => new Map<string, ReactNode>(), [p.lane]);
  const rowAt = (l: GroupLane, i: number) => {
    const key = `${keyOf(i)}@${i}`;
    if (!made.has(key)) made.set(key, p.lane(l, i));
    return made.get(key);
  };
  return (
    <div
      className="lane-rows-group"
      data-after={p.after}
      ref={(el) => {
        group.current = el;
        p.elRef(el);
      }}
    >
      {p.head}
      {win.before ? <div key="window-before" className="lane-rows-skipped" {...win.before} /> : null}
      {p.lanes.slice(win.first, win.past).map((l, k) => rowAt(l, win.first + k))}
      {win.after ? <div key="window-after" className="lane-rows-skipped" {...win.after} /> : null}
      {p.foot}
    </div>
  );
}

/** An overlay layer inset on the host's overlays, moved with the editor's vertical scroll. */
export function FollowingLayer(p: { place: ScrollPlace; className: string; children: ReactNode; 'aria-label'?: string; 'aria-hidden'?: boolean | 'true'; onKeyDown?(e: ReactKeyboardEvent<HTMLDivElement>): void }) {
  const { place, children, ...rest } = p;
  const layer = useRef<HTMLDivElement | null>(null);
  useFollowTop(place, layer, () => 0, true);
  return (
    <div ref={layer} {...rest}>
      {children}
    </div>
  );
}

// Moving a lane in the lane order: through its menu, or by dragging its grip, a line showing
// where it will land.

import { useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { moveLane, saveLanes, type Lane } from '../../mirror/lanes';
import type { ArrangementReply } from '../../generated/commands';
import { errorText } from '../../shell/client';
import type { OpsClient } from '../ops';

export interface LaneHandleProps {
  index: number;
  count: number;
  move(to: number): void;
  grab(e: ReactPointerEvent<HTMLButtonElement>): void;
}

export function useLaneReorder(o: { host: RefObject<HTMLDivElement | null>; order: readonly Lane[]; arrangement: ArrangementReply | null; client: OpsClient; onError(text: string): void }) {
  const { host, order } = o;
  const [reorder, setReorder] = useState<{ from: number; target: number; line: number } | null>(null);

  const moveTo = (from: number, to: number) => {
    const next = moveLane(order, from, to);
    if (next.every((l, i) => l.type === order[i]!.type && l.id === order[i]!.id) || o.client.changingDocument) return;
    saveLanes(o.client, next, o.arrangement).catch((f: unknown) => o.onError(errorText(f)));
  };
  const grab = (from: number) => (e: ReactPointerEvent<HTMLButtonElement>) => {
    const root = host.current;
    if (!root) return;
    const address = `${order[from]!.type}:${order[from]!.id}`;
    const rects = [...root.querySelectorAll<HTMLElement>('[data-lane]')]
      .filter((el) => el.getAttribute('data-lane') !== address && order.some((l) => `${l.type}:${l.id}` === el.getAttribute('data-lane')))
      .map((el) => el.getBoundingClientRect())
      .sort((a, b) => a.top - b.top);
    const top = root.getBoundingClientRect().top;
    const place = (y: number) => {
      const target = rects.filter((r) => r.top + r.height / 2 < y).length;
      const line = (target === 0 ? (rects[0]?.top ?? top) : rects[target - 1]!.bottom) - top;
      setReorder({ from, target, line });
      return target;
    };
    const grip = e.currentTarget;
    grip.setPointerCapture?.(e.pointerId);
    let target = place(e.clientY);
    const move = (ev: PointerEvent) => {
      target = place(ev.clientY);
    };
    const done = (commit: boolean) => () => {
      grip.removeEventListener('pointermove', move);
      setReorder(null);
      if (commit && target !== from) moveTo(from, target);
    };
    grip.addEventListener('pointermove', move);
    grip.addEventListener('pointerup', done(true), { once: true });
    grip.addEventListener('pointercancel', done(false), { once: true });
  };

  const laneIndex = (lane: Lane) => order.findIndex((l) => l.type === lane.type && l.id === lane.id);
  const handleFor = (lane: Lane): LaneHandleProps => ({ index: laneIndex(lane), count: order.length, move: (to: number) => moveTo(laneIndex(lane), to), grab: grab(laneIndex(lane)) });
  return { reorder, handleFor };
}

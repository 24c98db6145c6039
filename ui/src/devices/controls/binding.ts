// A parameter control bound to its automation lane: whether the lane has points, the value the
// control shows (the written value while this control writes, the lane's value while playing,
// else the stored one), the writer that feeds the recorder, and the mark that opens the lane.

import type { FaderRecorder } from '../../automation/fader';
import { laneTarget, type AutoRow } from '../../automation/lanes';
import { clamp, isPlainLane, lanePoints, target, valueAt, type Target } from '../../automation/targets';
import type { Song } from '../../document/types';
import type { ArrangementReply, LaneRef } from '../../generated/commands';
import { positionOf } from '../../tab/geometry';
import type { TransportSnapshot } from '../../transport/store';

/** How long after a release the writer still counts as having taken the value. */
export const WROTE_MS = 150;
/** How many animation frames the mark looks for its lane. */
export const MARK_FRAMES = 30;

export interface AutomationWriter {
  grab(): void;
  input(value: number): void;
  release(): void;
  /** True while the recorder writes this lane, and for 150 ms after the release. */
  taken(): boolean;
}

export interface DeviceAutomation {
  song: Song;
  arrangement: ArrangementReply | null;
  row: AutoRow;
  recorder: FaderRecorder;
  /** Opens the row's automation lanes. */
  openRow(rowId: string): void;
  /** The play position while playing: the space and the song time. */
  playing(): { space: number; seconds: number } | null;
}

/** What a devices view takes from its host for automating its parameters. */
export interface AutomationHost {
  /** The arrangement from the mirror. */
  arrangement: ArrangementReply | null;
  /** The latest transport position (for read-outs and automated values). */
  position(): TransportSnapshot | null;
  subscribePosition(listener: () => void): () => void;
  recorder?: FaderRecorder | null;
  openAutomation?(rowId: string): void;
}

/** A row's device automation while the host has a fader recorder (else null); it plays while the transport plays outside a count-in. */
export function deviceAutomation(host: AutomationHost, song: Song, row: AutoRow): DeviceAutomation | null {
  return host.recorder
    ? {
        song,
        arrangement: host.arrangement,
        row,
        recorder: host.recorder,
        openRow: (id) => host.openAutomation?.(id),
        playing: () => {
          const p = host.position();
          return p && p.playing && !p.countingIn ? { space: p.space, seconds: p.seconds } : null;
        },
      }
    : null;
}

export interface Binding {
  automated: boolean;
  shown: number;
  writer: AutomationWriter | null;
  lane: LaneRef;
  /** The lane element's key under its row. */
  key: string;
}

export function makeWriter(recorder: FaderRecorder, t: Target, now: () => number = () => performance.now()): AutomationWriter {
  let wroteUntil = -Infinity;
  return {
    grab: () => recorder.grab(t),
    input: (v) => recorder.move(t, v),
    release: () => {
      if (recorder.isCapturing(t.key)) wroteUntil = now() + WROTE_MS;
      recorder.release(t);
    },
    taken: () => recorder.isCapturing(t.key) || now() < wroteUntil,
  };
}

/** The binding of one effect parameter, or null without an automation context. */
export function bindParam(ctx: DeviceAutomation | null, effect: string, param: string, min: number, max: number, stored: number, writers: Map<string, AutomationWriter>): Binding | null {
  if (!ctx || effect === '') return null;
  const lane = laneTarget(ctx.row, effect, param);
  const t = target(ctx.row.id, lane, null, min, max, stored);
  const points = lanePoints(ctx.song, ctx.arrangement, lane);
  let writer = writers.get(t.key);
  if (!writer) {
    writer = makeWriter(ctx.recorder, t);
    writers.set(t.key, writer);
  }
  const captured = ctx.recorder.capturedValue(t.key);
  let shown = stored;
  if (captured !== null) shown = captured;
  else if (points.length > 0) {
    const at = ctx.playing();
    if (at) {
      const track = lane.kind === 'track' ? ctx.song.tracks[lane.track] : undefined;
      const pos = isPlainLane(lane) ? (track ? positionOf(track, Math.floor(at.space)) : at.space) : at.seconds;
      shown = valueAt(points, pos) ?? stored;
    }
  }
  return { automated: points.length > 0, shown: clamp(shown, min, max), writer, lane, key: `${effect}|${param}` };
}

/** Opens the row's lanes, then looks for the lane for up to 30 frames and brings it into view. */
export function showLane(ctx: DeviceAutomation, key: string, doc: Document = document): void {
  ctx.openRow(ctx.row.id);
  let frames = 0;
  const look = () => {
    const row = [...doc.querySelectorAll<HTMLElement>('[data-row]')].find((e) => e.dataset.row === ctx.row.id);
    const lane = row ? [...row.querySelectorAll<HTMLElement>('[data-lane]')].find((e) => e.dataset.lane === key) : undefined;
    if (lane) {
      lane.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
      const drawing = lane.querySelector<HTMLElement>('svg, canvas, [tabindex]') ?? lane;
      drawing.focus?.({ preventScroll: true });
      return;
    }
    if (++frames < MARK_FRAMES) requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

// The take lanes under an audio track: one lane per recording, on which a drag across a stretch
// comps that stretch of the take into the track (`comp_range`).

import { useMemo, useRef, type PointerEvent as ReactPointerEvent } from 'react';
import type { Song } from '../document/types';
import type { ProjectAudioTrack } from '../generated/commands';
import { playOrder, positionAt, positionsDuring, secondsAt, secondsBetween } from '../mirror/songTime';
import type { Shell } from '../shell/client';
import { errorText } from '../shell/client';
import { ClipWave } from './ClipDrawing';
import { DRAG_START_PX } from './ClipLane';
import { barStarts, gridStep, LANE_ORIGIN, laneUnit, positionAtX, round6, snap } from './grid';
import type { OpsClient } from './ops';
import type { ArrangementState, ArrangementStore } from './store';

export const MIN_COMP_SECONDS = 0.01;

export interface TakeLanesProps {
  song: Song;
  track: ProjectAudioTrack;
  client: OpsClient & { shell?: Pick<Shell, 'command'> | null };
  onError(text: string): void;
  zoom: number;
  scroll: number;
  store: ArrangementStore;
  state: ArrangementState;
}

export function TakeLanes(props: TakeLanesProps) {
  const { song, track, store, state } = props;
  const unit = laneUnit(props.zoom);
  const order = useMemo(() => playOrder(song), [song]);
  const starts = useMemo(() => barStarts(song), [song]);
  const step = gridStep(unit, state.grid.level);
  const trackId = track.id ?? '';
  const name = track.name ?? '';
  const clips = track.clips ?? [];
  const drag = useRef<{ take: string; anchor: number; x0: number; moved: boolean; start: number; end: number } | null>(null);

  const at = (e: ReactPointerEvent<HTMLElement>, el: HTMLElement) => {
    const p = positionAtX(e.clientX, el.getBoundingClientRect().left, props.scroll, unit);
    return e.altKey || !store.get().grid.snap ? p : snap(starts, p, step);
  };

  return (
    <div className="take-lanes" role="group" aria-label={`${name} takes`}>
      {(track.takes ?? []).map((take, n) => {
        const id = take.id ?? '';
        const start = take.start ?? 0;
        const length = take.length ?? 0;
        const inUse = clips.some((c) => c.take === id);
        const comp = state.comp && state.comp.track === trackId && state.comp.take === id ? state.comp : null;
        const down = (e: ReactPointerEvent<HTMLDivElement>) => {
          if (e.button !== 0 || props.client.changingDocument) return;
          drag.current = { take: id, anchor: at(e, e.currentTarget), x0: e.clientX, moved: false, start, end: start + length };
        };
        const move = (e: ReactPointerEvent<HTMLDivElement>) => {
          const d = drag.current;
          if (!d || d.take !== id) return;
          if (!d.moved && Math.abs(e.clientX - d.x0) < DRAG_START_PX) return;
          if (!d.moved) e.currentTarget.setPointerCapture?.(e.pointerId);
          d.moved = true;
          const p = at(e, e.currentTarget);
          const clamp = (t: number) => Math.min(d.end, Math.max(d.start, t));
          const a = clamp(secondsAt(order, Math.min(d.anchor, p)));
          const b = clamp(secondsAt(order, Math.max(d.anchor, p)));
          store.update({ comp: { track: trackId, take: id, from: a, to: b } });
        };
        const up = () => {
          const d = drag.current;
          drag.current = null;
          const range = store.get().comp;
          store.update({ comp: null });
          if (!d || !d.moved || !range || range.take !== id || range.to - range.from < MIN_COMP_SECONDS) return;
          props.client
            .command({ name: 'comp_range', args: { track: trackId, take: id, from: round6(range.from), to: round6(range.to) } })
            .catch((f: unknown) => props.onError(errorText(f)));
        };
        const pieces = positionsDuring(order, start, start + length);
        let seconds = start;
        return (
          <div key={id} className={`take-lane${inUse ? ' in-use' : ''}`} data-take={id}>
            <div className="take-lane-header">
              <span>
                Take {n + 1}
                {take.ai === true ? ' · AI' : ''}
              </span>
              <span className="muted">{inUse ? 'in the comp' : 'drag across to comp'}</span>
            </div>
            <div className="take-lane-body" aria-label={`Take ${n + 1}: drag across a stretch to play it in the track`} onPointerDown={down} onPointerMove={move} onPointerUp={up} onPointerCancel={() => ((drag.current = null), store.update({ comp: null }))}>
              <div className="arrange-row-clips" style={{ width: `${song.length * unit + 80}px`, transform: `translateX(${-props.scroll}px)` }}>
                {pieces.map(([a, b], pass) => {
                  const from = seconds;
                  const to = from + secondsBetween(order.map, a, b);
                  seconds = to;
                  return (
                    <div key={pass} className="arrange-clip take-block" style={{ left: `${a * unit + LANE_ORIGIN}px`, width: `${Math.max(4, (b - a) * unit)}px` }}>
                      <ClipWave shell={props.client.shell ?? null} clip={{ take: id, start, offset: 0, gainDb: 0, reversed: false }} from={from} to={to} />
                    </div>
                  );
                })}
                {comp ? (
                  <div
                    className="take-comp-range"
                    style={{ left: `${positionAt(order, comp.from) * unit + LANE_ORIGIN}px`, width: `${Math.max(2, (positionAt(order, comp.to) - positionAt(order, comp.from)) * unit)}px` }}
                  />
                ) : null}
              </div>
            </div>
          </div>
        );
      })}
    </div>
  );
}

// An audio clip's detail: the whole recording with the clip's region, fades and two markers
// that move the clip's start and end within its take, and the gain-and-fades form.

import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { ClipWave } from '../arrangement/ClipDrawing';
import type { Operation } from '../document/client';
import type { AudioClip, CommandName, Reply, Take } from '../generated/commands';
import type { Shell } from '../shell/client';
import {
  FADES_ALERT,
  MARKER_SLACK,
  clipRegion,
  dragMarker,
  fadesValid,
  fixed,
  markerOp,
  percentOf,
  regionSummary,
  stepMarker,
} from './model';

export type Runner = (operation: (client: { command<K extends CommandName>(op: Operation<K>): Promise<Reply[K]> }) => Promise<unknown>) => Promise<boolean>;

export const REVERSED_MARKER_TITLE = 'Un-reverse the clip to move its markers';

export function AudioClipEditor(props: { shell: Pick<Shell, 'command'> | null; track: string; clip: AudioClip; take: Take | null; disabled: boolean; run: Runner }) {
  const { clip, take } = props;
  const region = clipRegion(clip, take);
  const reversed = clip.reversed === true;
  const [drag, setDrag] = useState<{ which: 'start' | 'end'; t: number } | null>(null);
  const wave = useRef<HTMLDivElement | null>(null);
  const shown = { start: drag?.which === 'start' ? drag.t : region.start, end: drag?.which === 'end' ? drag.t : region.end };
  const apply = (which: 'start' | 'end', t: number) => {
    const was = which === 'start' ? region.start : region.end;
    if (Math.abs(t - was) <= MARKER_SLACK) return;
    void props.run((c) => c.command({ name: 'clip_ops', args: { ops: [markerOp(which, t, props.track, clip)] } }));
  };
  const at = (clientX: number) => {
    const box = wave.current?.getBoundingClientRect();
    if (!box || box.width <= 0) return 0;
    return ((clientX - box.left) / box.width) * region.total;
  };
  const fadeIn = clip.fadeIn ?? 0;
  const fadeOut = clip.fadeOut ?? 0;
  const length = Math.max(1e-9, shown.end - shown.start);

  const marker = (which: 'start' | 'end') => {
    const t = shown[which];
    const onDown = (e: ReactPointerEvent<HTMLDivElement>) => {
      if (reversed || props.disabled || e.button !== 0) return;
      e.preventDefault();
      (e.target as Element).setPointerCapture?.(e.pointerId);
      setDrag({ which, t });
    };
    const onMove = (e: ReactPointerEvent<HTMLDivElement>) => {
      if (drag?.which !== which) return;
      setDrag({ which, t: dragMarker(which, at(e.clientX), region) });
    };
    const onUp = () => {
      if (drag?.which !== which) return;
      const t2 = drag.t;
      setDrag(null);
      apply(which, t2);
    };
    const onKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
      if (reversed || props.disabled || (e.key !== 'ArrowLeft' && e.key !== 'ArrowRight')) return;
      e.preventDefault();
      apply(which, stepMarker(t, e.key === 'ArrowRight', e.shiftKey, region.total));
    };
    return (
      <div
        className={`clip-marker ${which}`}
        role="slider"
        tabIndex={0}
        aria-label={which === 'start' ? 'Clip start' : 'Clip end'}
        aria-valuemin={0}
        aria-valuemax={Math.round(region.total * 1000)}
        aria-valuenow={Math.round(t * 1000)}
        aria-disabled={reversed || undefined}
        title={reversed ? REVERSED_MARKER_TITLE : which === 'start' ? 'Drag the start: the clip starts there in the recording' : 'Drag the end: the clip ends there in the recording'}
        style={{ left: `${percentOf(t, region.total)}%` }}
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onKeyDown={onKey}
      />
    );
  };

  const takeName = take ? take.file || take.id || '' : (clip.take ?? '');
  return (
    <div className="audio-clip-editor" data-help="audioClipEditor">
      <div className="audio-clip-wave" ref={wave} aria-label={`${takeName}: the clip's part of the recording`}>
        <ClipWave shell={props.shell} clip={{ take: clip.take ?? '', start: 0, offset: 0, gainDb: 0, reversed: false }} from={0} to={region.total} />
        <div className="clip-region" style={{ left: `${percentOf(shown.start, region.total)}%`, width: `${percentOf(shown.end - shown.start, region.total)}%` }}>
          <span className="clip-fade in" style={{ width: `${Math.min(100, (100 * fadeIn) / length)}%` }} />
          <span className="clip-fade out" style={{ width: `${Math.min(100, (100 * fadeOut) / length)}%` }} />
        </div>
        {marker('start')}
        {marker('end')}
      </div>
      <p className="clip-region-summary">{regionSummary(clip, take, region)}</p>
    </div>
  );
}

export function GainFadesForm(props: { track: string; clip: AudioClip; disabled: boolean; run: Runner; cancel(): void }) {
  const { clip } = props;
  const length = clip.length ?? 0;
  const [gain, setGain] = useState(String(clip.gainDb ?? 0));
  const [fadeIn, setFadeIn] = useState(String(clip.fadeIn ?? 0));
  const [fadeOut, setFadeOut] = useState(String(clip.fadeOut ?? 0));
  const id = clip.id ?? '';
  useEffect(() => {
    setGain(String(clip.gainDb ?? 0));
    setFadeIn(String(clip.fadeIn ?? 0));
    setFadeOut(String(clip.fadeOut ?? 0));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id]);
  const num = (s: string) => (s.trim() === '' ? NaN : Number(s));
  const valid = fadesValid(num(gain), num(fadeIn), num(fadeOut), length);
  return (
    <form
      className="clip-tool"
      aria-label="Audio clip settings"
      onSubmit={(e) => {
        e.preventDefault();
        if (!valid || props.disabled) return;
        void props.run((c) => c.command({ name: 'update_clip', args: { track: props.track, clip: id, patch: { gainDb: num(gain), fadeIn: num(fadeIn), fadeOut: num(fadeOut) } } }));
      }}
    >
      <label>
        Clip gain (dB) <input type="number" step="any" value={gain} onChange={(e) => setGain(e.target.value)} />
      </label>
      <label>
        Fade in (seconds) <input type="number" min={0} max={length} step="any" value={fadeIn} onChange={(e) => setFadeIn(e.target.value)} />
      </label>
      <label>
        Fade out (seconds) <input type="number" min={0} max={length} step="any" value={fadeOut} onChange={(e) => setFadeOut(e.target.value)} />
      </label>
      <p className="muted">Clip length: {fixed(length, 3)} seconds. The two fades together cannot exceed this length.</p>
      {!valid ? <p role="alert">{FADES_ALERT}</p> : null}
      <button type="submit" disabled={!valid || props.disabled}>
        Apply gain and fades
      </button>
      <button type="button" onClick={props.cancel}>
        Cancel
      </button>
    </form>
  );
}

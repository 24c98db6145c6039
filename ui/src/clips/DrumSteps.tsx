// The drum step grid of a drum track's MIDI clip: eleven rows, one step per space, the bars
// drawn only near the visible part; with the kit choice and the drummer.

import { useLayoutEffect, useMemo, useRef, type MouseEvent } from 'react';
import type { ProjectMidiTrack } from '../generated/commands';
import type { Shell } from '../shell/client';
import { DRUM_ROWS, barPieces, setNotesOperation, type MidiClip, type Run } from './bars';
import { Drummer, type TabTrackChoice } from './Drummer';
import { StepPainter } from './stepPainter';
import { KITS, barLayout, kitName, litCells, othersText, stepCount, toggleStep, visibleBars } from './tabViews';

export const STEPS_HINT = 'Click a step to turn it on or off; Shift+click accents it.';

export interface DrumStepsProps {
  clip: MidiClip;
  /** The MIDI track as the arrangement lists it. */
  track: ProjectMidiTrack;
  disabled: boolean;
  run: Run;
  shell: Pick<Shell, 'command'>;
  /** The song's sections ({name, from, to} in spaces). */
  sections: unknown;
  /** The song's tab tracks that are not drum tracks. */
  tabTracks: readonly TabTrackChoice[];
  barStarts: readonly number[];
}

export function DrumSteps(props: DrumStepsProps) {
  const { clip, disabled, run } = props;
  const steps = stepCount(clip.length);
  const pieces = useMemo(() => barPieces(clip.start, steps, props.barStarts), [clip.start, steps, props.barStarts]);
  const layout = useMemo(() => barLayout(pieces), [pieces]);
  const { lit, others } = useMemo(() => litCells(clip.notes, steps), [clip.notes, steps]);
  const scroller = useRef<HTMLDivElement>(null);
  const trackEl = useRef<HTMLDivElement>(null);
  const painter = useRef<StepPainter | null>(null);
  const total = layout.length > 0 ? layout[layout.length - 1]!.left + layout[layout.length - 1]!.width : 0;

  // The notes, the bars and the disabled state as last rendered; a scroll paints from these
  // without rendering again.
  const version = useRef(0);
  const scene = useRef({ pieces, layout, lit, notes: clip.notes, disabled, version: 0 });
  if (scene.current.lit !== lit || scene.current.disabled !== disabled || scene.current.pieces !== pieces) version.current++;
  scene.current = { pieces, layout, lit, notes: clip.notes, disabled, version: version.current };
  const shownNow = useRef<readonly number[]>([]);
  const paint = useRef((force: boolean) => {
    const el = scroller.current;
    const p = painter.current;
    if (!el || !p) return;
    const now = scene.current;
    const shown = visibleBars(now.layout, el.scrollLeft, el.clientWidth || null);
    const before = shownNow.current;
    // Only a scroll that changes which bars are drawn paints.
    if (!force && shown.length === before.length && shown[0] === before[0]) return;
    shownNow.current = shown;
    p.paint({
      pieces: now.pieces,
      layout: now.layout,
      shown,
      velocity: (step, key) => {
        const i = now.lit.get(`${step}|${key}`);
        return i === undefined ? undefined : now.notes[i]!.velocity;
      },
      disabled: now.disabled,
      version: now.version,
    });
  }).current;

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || !trackEl.current) return;
    painter.current ??= new StepPainter(trackEl.current);
    const measure = () => paint(true);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
  }, [paint]);
  useLayoutEffect(() => paint(true));

  const latest = useRef({ clip, steps, disabled, run });
  latest.current = { clip, steps, disabled, run };
  // One handler for every step button: the painter knows which step and drum each stands for.
  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const target = painter.current?.targetOf(e.target);
    const now = latest.current;
    if (!target || now.disabled) return;
    const next = toggleStep(now.clip.notes, now.steps, target.step, target.key, e.shiftKey);
    void now.run((c) => c.command(setNotesOperation(now.clip.id, next)));
  };

  return (
    <section className="step-grid" role="group" aria-label="Drum steps">
      <KitChoice track={props.track} disabled={disabled} run={run} />
      <div className="step-body">
        <div className="step-names" aria-hidden="true">
          {DRUM_ROWS.map((r) => (
            <div key={r.key}>{r.name}</div>
          ))}
        </div>
        <div
          className="clip-view-scroll step-scroll"
          ref={scroller}
          onScroll={() => paint(false)}
        >
          <div className="step-track" style={{ width: total }} ref={trackEl} onClick={onClick} />
        </div>
      </div>
      {others > 0 ? <p className="muted">{othersText(others)}</p> : null}
      <p className="muted">{STEPS_HINT}</p>
      <Drummer clip={clip} disabled={disabled} run={run} shell={props.shell} sections={props.sections} tabTracks={props.tabTracks} />
    </section>
  );
}

/** Whether the track plays the built-in sound (a source of type "builtIn", or none). */
export function usesBuiltIn(track: ProjectMidiTrack): boolean {
  return track.source === undefined || track.source.type === 'builtIn';
}

export function KitChoice(props: { track: ProjectMidiTrack; disabled: boolean; run: Run }) {
  const { track } = props;
  const program = track.program ?? 0;
  const builtIn = usesBuiltIn(props.track);
  const options = KITS.some((k) => k.program === program) ? KITS : [...KITS, { program, name: kitName(program) }];
  return (
    <div className="kit-choice">
      <label title={builtIn ? 'The drum kit this track plays' : 'This track plays its own instrument: choose the drums there (Devices).'}>
        Kit{' '}
        <select
          aria-label="Drum kit"
          value={String(program)}
          disabled={!builtIn || props.disabled}
          onChange={(e) => {
            const next = Number(e.target.value);
            void props.run((c) => c.command({ name: 'update_midi_track', args: { id: track.id ?? '', patch: { program: next } } }));
          }}
        >
          {options.map((k) => (
            <option key={k.program} value={String(k.program)}>
              {k.name}
            </option>
          ))}
        </select>
      </label>
      {!builtIn ? <span className="muted"> set on its instrument (Devices)</span> : null}
    </div>
  );
}

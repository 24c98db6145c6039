// The drum step grid of a drum track's MIDI clip: eleven rows, one step per space, the bars
// drawn only near the visible part; with the kit choice and the drummer.

import { memo, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { Json } from '../mirror/mirror';
import type { Shell } from '../shell/client';
import { isRecord } from '../settings/store';
import { DRUM_ROWS, barPieces, setNotesOperation, type BarPiece, type MidiClip, type Run } from './bars';
import { Drummer, type TabTrackChoice } from './Drummer';
import { ACCENT, KITS, barLayout, kitName, litCells, othersText, stepCount, toggleStep, visibleBars } from './tabViews';

export const STEPS_HINT = 'Click a step to turn it on or off; Shift+click accents it.';

export interface DrumStepsProps {
  clip: MidiClip;
  /** The MIDI track as the arrangement lists it. */
  track: Json;
  disabled: boolean;
  run: Run;
  shell: Pick<Shell, 'invoke'>;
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
  const [view, setView] = useState<{ left: number; width: number | null }>({ left: 0, width: null });

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => setView({ left: el.scrollLeft, width: el.clientWidth || null });
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
  }, []);

  const shown = visibleBars(layout, view.left, view.width);
  const total = layout.length > 0 ? layout[layout.length - 1]!.left + layout[layout.length - 1]!.width : 0;

  const latest = useRef({ clip, steps, disabled, run });
  latest.current = { clip, steps, disabled, run };
  // One handler for every bar, so that scrolling draws only the bars that come into view.
  const [click] = useState(() => (step: number, key: number, shift: boolean) => {
    const now = latest.current;
    if (now.disabled) return;
    const next = toggleStep(now.clip.notes, now.steps, step, key, shift);
    void now.run((c) => c.command(setNotesOperation(now.clip.id, next)));
  });
  /** A bar's cells, row by row: "0" off, "1" on, "2" accented. */
  const barCells = (first: number, count: number) => {
    let out = '';
    for (const r of DRUM_ROWS)
      for (let s = 0; s < count; s++) {
        const i = lit.get(`${first + s}|${r.key}`);
        out += i === undefined ? '0' : clip.notes[i]!.velocity >= ACCENT ? '2' : '1';
      }
    return out;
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
          onScroll={(e) => {
            // Only a scroll that changes which bars are drawn renders again.
            const next = { left: e.currentTarget.scrollLeft, width: e.currentTarget.clientWidth || null };
            const now = visibleBars(layout, next.left, next.width);
            if (now[0] !== shown[0] || now.length !== shown.length) setView(next);
          }}
        >
          <div className="step-track" style={{ width: total }}>
            {shown.map((b) => {
              const p = pieces[b]!;
              return <StepBar key={p.first} piece={p} left={layout[b]!.left} width={layout[b]!.width} cells={barCells(p.first, p.steps)} disabled={disabled} click={click} />;
            })}
          </div>
        </div>
      </div>
      {others > 0 ? <p className="muted">{othersText(others)}</p> : null}
      <p className="muted">{STEPS_HINT}</p>
      <Drummer clip={clip} disabled={disabled} run={run} shell={props.shell} sections={props.sections} tabTracks={props.tabTracks} />
    </section>
  );
}

const StepBar = memo(function StepBar(props: { piece: BarPiece; left: number; width: number; cells: string; disabled: boolean; click(step: number, key: number, shift: boolean): void }) {
  const { piece: p, cells } = props;
  return (
    <div className="step-bar-at" style={{ left: props.left, width: props.width }}>
      <span className="step-bar-number">{p.bar}</span>
      <div className="step-bar" role="group" aria-label={`Bar ${p.bar}`}>
        {DRUM_ROWS.map((r, row) => (
          <div key={r.key} className="step-row">
            {Array.from({ length: p.steps }, (_, s) => {
              const cell = cells[row * p.steps + s];
              const on = cell !== '0';
              const accent = cell === '2';
              const beat = (p.offset + s) % 4 === 0;
              return (
                <button
                  key={s}
                  type="button"
                  className={`step${beat ? ' beat' : ''}${on ? ' on' : ''}${accent ? ' accent' : ''}`}
                  aria-pressed={on}
                  aria-label={`${r.name}, bar ${p.bar} step ${Math.round((p.offset + s) * 1000) / 1000 + 1}${accent ? ', accented' : ''}`}
                  disabled={props.disabled}
                  onClick={(e) => props.click(p.first + s, r.key, e.shiftKey)}
                />
              );
            })}
          </div>
        ))}
      </div>
    </div>
  );
});

/** Whether the track plays the built-in sound (a source of type "builtIn", or none). */
export function usesBuiltIn(track: Json): boolean {
  if (!isRecord(track)) return false;
  const source = track.source;
  return source === null || source === undefined || (isRecord(source) && source.type === 'builtIn');
}

export function KitChoice(props: { track: Json; disabled: boolean; run: Run }) {
  const track = isRecord(props.track) ? props.track : {};
  const program = typeof track.program === 'number' ? track.program : 0;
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
            void props.run((c) => c.command({ name: 'update_midi_track', args: { id: String(track.id ?? ''), patch: { program: next } } }));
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

// The piano roll of one MIDI clip: 128 key rows, the notes chosen, moved, lengthened, added and
// removed with the pointer and the keys, the toolbar (snap, velocity, quantize, delete), the
// groove section and the form that adds a note by its numbers. Every change goes through the
// change runner as one undo step.

import { memo, useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { Shell } from '../shell/client';
import type { ArrangementReply, NoteTool } from '../generated/commands';
import { barPieces, drumName, isBlackKey, keyName, noteId, setNotesOperation, type MidiClip, type MidiNote, type Run } from './bars';
import { Grooves } from './Grooves';
import {
  BOX_START_PX,
  DEFAULT_SNAP,
  KEYS,
  ROW,
  SNAPS,
  UNIT,
  applyLength,
  applyMove,
  boxed,
  carryChoice,
  choiceText,
  commonVelocity,
  doubleClickNote,
  exactNote,
  grabsLength,
  gridWidth,
  dragOffsets,
  moveBounds,
  noteWidth,
  openingLeft,
  openingScroll,
  rollKey,
  rowOf,
  scrollToNote,
  toolIndices,
  velocityToSend,
  withNote,
  type Bounds,
  type ExactFields,
} from './roll';

export const ROLL_HINT =
  'Drag notes to move them, a note\'s right edge to change its length, the empty grid to choose several (Ctrl or Shift adds). Arrow keys move (Shift+Up/Down: an octave), Delete removes, a double-click adds.';

export interface PianoRollProps {
  clip: MidiClip;
  name?: string;
  barStarts: readonly number[];
  drums: boolean;
  arrangement: ArrangementReply | null;
  disabled: boolean;
  run: Run;
  /** For the groove reads, which change nothing. */
  shell: Pick<Shell, 'command'>;
}

type Drag =
  | { kind: 'box'; x0: number; y0: number; x: number; y: number; base: Set<string>; started: boolean }
  | { kind: 'move'; x0: number; y0: number; bounds: Bounds | null }
  | { kind: 'length'; x0: number; dx: number };

export function noteLabel(note: MidiNote, i: number, drums: boolean): string {
  const name = (drums && drumName(note.key)) || (drums ? String(note.key) : keyName(note.key));
  return `Note ${i + 1}: ${name} (MIDI ${note.key}), beat ${Math.round((note.at / 4 + 1) * 1000) / 1000}, velocity ${note.velocity}`;
}

function rowName(key: number, drums: boolean): string {
  return drums ? (drumName(key) ?? String(key)) : keyName(key);
}

export function PianoRoll(props: PianoRollProps) {
  const { clip, drums, disabled, run } = props;
  const notes = clip.notes;
  const [chosen, setChosen] = useState<Set<string>>(() => new Set());
  const [snap, setSnap] = useState(DEFAULT_SNAP);
  const [drag, setDrag] = useState<Drag | null>(null);
  // A move drag's offsets: written to the grid's style each pointer move, so that only the CSS
  // of the chosen notes changes while dragging; read when the drag ends.
  const moved = useRef({ dt: 0, dk: 0 });
  const showMove = (dt: number, dk: number) => {
    moved.current = { dt, dk };
    grid.current?.style.setProperty('--drag-x', `${dt * UNIT}px`);
    grid.current?.style.setProperty('--drag-y', `${-dk * ROW}px`);
  };
  const scroller = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const width = gridWidth(clip.length);
  const height = KEYS * ROW;

  useLayoutEffect(() => {
    const el = scroller.current;
    if (el) {
      el.scrollTop = openingScroll(notes, el.clientHeight || 240);
      el.scrollLeft = openingLeft(notes.map((n) => n.at));
    }
    // Only on opening a clip: the panel is rebuilt for another clip.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [clip.id]);

  const send = (next: readonly MidiNote[]) => void run((c) => c.command(setNotesOperation(clip.id, next)));
  const tool = (t: NoteTool) =>
    void run((c) => c.command({ name: 'midi_note_tool', args: { clip: clip.id, notes: toolIndices(notes, chosen), tool: t } }));

  const pieces = useMemo(() => barPieces(clip.start, Math.max(1, Math.ceil(clip.length)), props.barStarts), [clip.start, clip.length, props.barStarts]);

  const local = (e: { clientX: number; clientY: number }) => {
    const r = grid.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || disabled) return;
    grid.current?.focus();
    (e.target as Element).setPointerCapture?.(e.pointerId);
    const adding = e.ctrlKey || e.shiftKey || e.metaKey;
    const { x, y } = local(e);
    const target = (e.target as Element).closest<HTMLElement>('.roll-note');
    const i = target ? Number(target.dataset.i) : -1;
    const note = i >= 0 ? notes[i] : undefined;
    if (!note) {
      const base = adding ? new Set(chosen) : new Set<string>();
      if (!adding) setChosen(base);
      setDrag({ kind: 'box', x0: x, y0: y, x, y, base, started: false });
      return;
    }
    const id = noteId(note);
    let next = chosen;
    if (adding || !chosen.has(id)) {
      if (adding && chosen.has(id)) {
        const less = new Set(chosen);
        less.delete(id);
        setChosen(less);
        return;
      }
      next = adding ? new Set([...chosen, id]) : new Set([id]);
      setChosen(next);
      if (adding) return;
    }
    showMove(0, 0);
    setDrag(grabsLength(note, x) ? { kind: 'length', x0: x, dx: 0 } : { kind: 'move', x0: x, y0: y, bounds: moveBounds(notes, next) });
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (!drag) return;
    const { x, y } = local(e);
    if (drag.kind === 'box') {
      const started = drag.started || Math.abs(x - drag.x0) + Math.abs(y - drag.y0) > BOX_START_PX;
      setDrag({ ...drag, x, y, started });
      if (started) setChosen(new Set([...drag.base, ...boxed(notes, drag.x0, drag.y0, x, y)]));
    } else if (drag.kind === 'move') {
      const { dt, dk } = dragOffsets(drag.bounds, clip.length, snap, x - drag.x0, y - drag.y0);
      if (dt !== moved.current.dt || dk !== moved.current.dk) showMove(dt, dk);
    } else setDrag({ ...drag, dx: x - drag.x0 });
  };

  const preview = (): MidiNote[] => {
    if (!drag || drag.kind === 'box') return notes;
    if (drag.kind === 'move') {
      const { dt, dk } = moved.current;
      return dt === 0 && dk === 0 ? notes : applyMove(notes, chosen, dt, dk);
    }
    return applyLength(notes, chosen, clip.length, snap, drag.dx);
  };

  const onPointerUp = () => {
    if (!drag) return;
    const done = drag;
    const next = preview();
    setDrag(null);
    showMove(0, 0);
    if (done.kind === 'box') return;
    if (next === notes || next.every((n, i) => n.at === notes[i]!.at && n.key === notes[i]!.key && n.length === notes[i]!.length)) return;
    setChosen(carryChoice(notes, next, chosen));
    send(next);
  };

  const onDoubleClick = (e: React.MouseEvent<HTMLDivElement>) => {
    if (disabled || (e.target as Element).closest('.roll-note')) return;
    const { x, y } = local(e);
    const added = doubleClickNote(x, y, clip.length, snap);
    if (!added) return;
    setChosen(new Set([noteId(added)]));
    send(withNote(notes, added));
  };

  const onKeyDown = (e: React.KeyboardEvent<HTMLDivElement>) => {
    if (disabled) return;
    if (e.key === 'Escape' && drag) {
      e.preventDefault();
      setDrag(null);
      showMove(0, 0);
      return;
    }
    const result = rollKey(e.key, { ctrl: e.ctrlKey, alt: e.altKey, meta: e.metaKey, shift: e.shiftKey }, notes, chosen, clip.length, snap);
    if (!result.handled) return;
    // A key the roll used is not also the window's command (Ctrl+A is Track Properties there).
    e.preventDefault();
    e.stopPropagation();
    if (result.chosen) setChosen(result.chosen);
    if (result.notes) {
      send(result.notes);
      const first = result.notes.find((n) => result.chosen?.has(noteId(n)));
      const el = scroller.current;
      if (first && el) {
        const to = scrollToNote(first, { left: el.scrollLeft, top: el.scrollTop, width: el.clientWidth, height: el.clientHeight });
        if (to?.left !== undefined) el.scrollLeft = to.left;
        if (to?.top !== undefined) el.scrollTop = to.top;
      }
    }
  };

  const shown = drag?.kind === 'length' ? preview() : notes;
  const latest = useRef({ notes, chosen });
  latest.current = { notes, chosen };
  // One handler for every note, so that a drag re-renders only the notes it moves.
  const [chooseByKey] = useState(() => (i: number, adding: boolean) => {
    const { notes: now, chosen: was } = latest.current;
    const id = noteId(now[i]!);
    setChosen(adding ? new Set([...was, id]) : new Set([id]));
  });
  const common = commonVelocity(notes, chosen);
  const box = drag?.kind === 'box' && drag.started ? drag : null;

  return (
    <section className="piano-roll" aria-label="Piano roll">
      <div className="arrange-toolbar">
        <strong>{props.name ?? 'Piano roll'}</strong>
        <span className="muted">{choiceText(notes.filter((n) => chosen.has(noteId(n))).length, notes.length)}</span>
        <label>
          Snap{' '}
          <select aria-label="Snap" value={String(snap)} onChange={(e) => setSnap(Number(e.target.value))}>
            {SNAPS.map((s) => (
              <option key={s.label} value={String(s.value)}>
                {s.label}
              </option>
            ))}
          </select>
        </label>
        <VelocityField key={[...chosen].join(',') + ':' + String(common)} common={common} enabled={chosen.size > 0 && !disabled} send={(v) => tool({ op: 'velocity', set: v })} />
        <button type="button" disabled={disabled || notes.length === 0} onClick={() => tool({ op: 'quantize', grid: 1 })}>
          Quantize 1/16
        </button>
        <button type="button" disabled={disabled || notes.length === 0} onClick={() => tool({ op: 'delete' })}>
          {chosen.size > 0 ? 'Delete chosen notes' : 'Delete all notes'}
        </button>
        <button type="button" disabled={chosen.size === 0} onClick={() => setChosen(new Set())}>
          Choose none
        </button>
      </div>
      <div className="roll-scroll" ref={scroller}>
        <div className="roll-keys" aria-hidden="true" style={{ height }}>
          {Array.from({ length: KEYS }, (_, r) => {
            const key = KEYS - 1 - r;
            const named = drums ? drumName(key) !== undefined : key % 12 === 0;
            return (
              <div key={key} className={`roll-key${!drums && isBlackKey(key) ? ' black' : ''}`} style={{ top: r * ROW }}>
                {named || drums ? rowName(key, drums) : ''}
              </div>
            );
          })}
        </div>
        <div
          className={`roll-grid${drag?.kind === 'move' ? ' moving' : ''}`}
          ref={grid}
          tabIndex={0}
          role="application"
          aria-label="Notes of the MIDI clip"
          aria-disabled={disabled || undefined}
          style={{ width, height, ['--unit' as string]: `${UNIT}px`, ['--row' as string]: `${ROW}px` }}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerCancel={() => {
            setDrag(null);
            showMove(0, 0);
          }}
          onDoubleClick={onDoubleClick}
          onKeyDown={onKeyDown}
        >
          {!drums
            ? Array.from({ length: KEYS }, (_, r) => KEYS - 1 - r)
                .filter(isBlackKey)
                .map((key) => <div key={key} className="roll-black" style={{ top: rowOf(key) * ROW, height: ROW }} />)
            : null}
          {pieces.map((p) => (
            <div key={p.first} className="roll-bar" data-bar={p.bar} style={{ left: p.first * UNIT }}>
              {p.bar}
              {Array.from({ length: p.steps }, (_, s) => s)
                .filter((s) => s > 0 && (p.offset + s) % 4 === 0)
                .map((s) => (
                  <span key={s} className="roll-beat" style={{ left: s * UNIT }} />
                ))}
            </div>
          ))}
          {shown.map((n, i) => (
            <RollNote key={i} note={n} i={i} on={chosen.has(noteId(notes[i]!))} drums={drums} choose={chooseByKey} />
          ))}
          {box ? (
            <div
              className="roll-box"
              style={{ left: Math.min(box.x0, box.x), top: Math.min(box.y0, box.y), width: Math.abs(box.x - box.x0), height: Math.abs(box.y - box.y0) }}
            />
          ) : null}
        </div>
      </div>
      <p className="muted roll-hint">{ROLL_HINT}</p>
      <Grooves arrangement={props.arrangement} disabled={disabled || notes.length === 0} apply={(source, timing, velocity) => tool({ op: 'groove', source, timing, velocity })} />
      <ExactNote clipLength={clip.length} disabled={disabled} add={(n) => send([...notes, n])} />
    </section>
  );
}

const RollNote = memo(function RollNote(props: { note: MidiNote; i: number; on: boolean; drums: boolean; choose(i: number, adding: boolean): void }) {
  const { note: n, i, on, drums } = props;
  const w = noteWidth(n);
  return (
    <button
      type="button"
      tabIndex={-1}
      className="roll-note"
      data-i={i}
      aria-pressed={on}
      aria-label={noteLabel(n, i, drums)}
      title={`${rowName(n.key, drums)} · velocity ${n.velocity}`}
      style={{ left: n.at * UNIT, top: rowOf(n.key) * ROW, width: w, height: ROW - 1, ['--level' as string]: String(n.velocity / 127) }}
      onClick={(e) => {
        // A keyboard click (no pointer travel) chooses the note, Ctrl or Shift adding.
        if (e.detail === 0) props.choose(i, e.ctrlKey || e.shiftKey);
      }}
    >
      {!drums && w >= 30 ? keyName(n.key) : ''}
    </button>
  );
});

function VelocityField(props: { common: number | null; enabled: boolean; send(v: number): void }) {
  const [text, setText] = useState(props.common === null ? '' : String(props.common));
  return (
    <label>
      Velocity{' '}
      <input
        type="number"
        min={1}
        max={127}
        aria-label="Velocity of the chosen notes"
        placeholder={props.common === null ? 'mixed' : undefined}
        disabled={!props.enabled}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
        }}
        onBlur={() => {
          const v = velocityToSend(text, props.common);
          if (v !== null) props.send(v);
        }}
      />
    </label>
  );
}

const EXACT_DEFAULT: ExactFields = { start: '0', key: '60', length: '1', velocity: '100' };

function ExactNote(props: { clipLength: number; disabled: boolean; add(n: MidiNote): void }) {
  const [f, setF] = useState<ExactFields>(EXACT_DEFAULT);
  const note = exactNote(f, props.clipLength);
  const past = Number(f.start) + Number(f.length) > props.clipLength + 1e-9;
  const field = (name: keyof ExactFields, label: string) => (
    <label>
      {label}{' '}
      <input type="number" aria-label={label} value={f[name]} onChange={(e) => setF({ ...f, [name]: e.target.value })} />
    </label>
  );
  return (
    <details className="roll-exact">
      <summary>Add a note by its numbers</summary>
      <form
        className="clip-tool"
        onSubmit={(e) => {
          e.preventDefault();
          if (note && !props.disabled) props.add(note);
        }}
      >
        {field('start', 'Start (16ths)')}
        {field('key', 'MIDI key')}
        {field('length', 'Length (16ths)')}
        {field('velocity', 'Note velocity')}
        <button type="submit" disabled={props.disabled || past}>
          Add note
        </button>
      </form>
    </details>
  );
}


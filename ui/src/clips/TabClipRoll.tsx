// A tab track shown and edited as a piano roll: each fretted note a bar on its key's row, moved
// by dragging or the arrow keys onto the string that can hold it there, in one undo step.

import { useLayoutEffect, useMemo, useRef, useState } from 'react';
import { openingLeft } from './roll';
import type { Song } from '../document/types';
import { isBlackKey, keyName, type Run } from './bars';
import {
  DRAG_ROW_PX,
  DRAG_SPACE_PX,
  DRUM_TAB_TEXT,
  KEY_ROW,
  ROLL_LEFT,
  TAB_UNIT,
  addTabNote,
  moveTabNote,
  nearestSpace,
  rollKeys,
  tabRollNotes,
  type RollNote,
} from './tabViews';

export const TAB_ROLL_HINT = 'Drag a note, or use the arrow keys (Shift+Up/Down: an octave); Delete removes it, a double-click adds one. The tab changes with it.';

export interface TabClipRollProps {
  song: Song;
  track: number;
  disabled: boolean;
  run: Run;
}

type Chosen = { space: number; string: number } | null;

export function TabClipRoll(props: TabClipRollProps) {
  const { song, disabled, run } = props;
  const track = song.tracks[props.track];
  const [chosen, setChosen] = useState<Chosen>(null);
  const [refusal, setRefusal] = useState<string | null>(null);
  const drag = useRef<{ note: RollNote; x0: number; y0: number; dx: number; dy: number } | null>(null);
  const [, redraw] = useState(0);
  const notes = useMemo(() => (track ? tabRollNotes(track) : []), [track]);
  const keys = useMemo(() => (track ? rollKeys(track, notes) : []), [track, notes]);
  const scroller = useRef<HTMLDivElement>(null);
  // Opened on the track's notes: a beat before the first, its median key in the middle.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || notes.length === 0) return;
    const sorted = notes.map((n) => n.key).sort((a, b) => a - b);
    const median = sorted[Math.floor((sorted.length - 1) / 2)]!;
    el.scrollTop = Math.max(0, ((keys[0] ?? median) - median) * KEY_ROW + KEY_ROW / 2 - el.clientHeight / 2);
    el.scrollLeft = openingLeft(notes.map((n) => n.start), TAB_UNIT);
    // Only on opening a track: the view is rebuilt for another one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.track, notes.length > 0]);
  if (!track) return null;
  if (track.percussion) return <p className="muted clip-view-drums">{DRUM_TAB_TEXT}</p>;

  const top = keys[0] ?? 0;
  const yOf = (key: number) => (top - key) * KEY_ROW;
  const width = song.length * TAB_UNIT + 50;
  const height = keys.length * KEY_ROW;
  const note = chosen ? notes.find((n) => n.space === chosen.space && n.string === chosen.string) : undefined;

  const apply = (result: ReturnType<typeof moveTabNote>) => {
    if ('refusal' in result) return setRefusal(result.refusal);
    setRefusal(null);
    setChosen(result.to);
    if (result.edits.length === 0) return;
    void run((c) => c.command({ name: 'edit', args: { edits: result.edits, merge: false } }));
  };
  const moveTo = (n: RollNote, space: number, key: number) => apply(moveTabNote(track, props.track, n, space, key));

  const local = (e: { clientX: number; clientY: number }, el: Element) => {
    const r = el.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };

  return (
    <section className="clip-view-roll" role="region" aria-label="Tab clip as piano roll">
      <div className="clip-view-scroll" ref={scroller}>
        <div
          className="clip-view-keys"
          tabIndex={0}
          role="application"
          aria-label="Notes of the tab clip"
          style={{ width, height }}
          onPointerDown={(e) => {
            if (e.button !== 0 || disabled) return;
            const target = (e.target as Element).closest<HTMLElement>('.clip-view-note');
            if (!target) return setChosen(null);
            const n = notes.find((m) => m.space === Number(target.dataset.space) && m.string === Number(target.dataset.string));
            if (!n) return;
            (e.target as Element).setPointerCapture?.(e.pointerId);
            setChosen({ space: n.space, string: n.string });
            drag.current = { note: n, x0: e.clientX, y0: e.clientY, dx: 0, dy: 0 };
          }}
          onPointerMove={(e) => {
            if (!drag.current) return;
            drag.current.dx = e.clientX - drag.current.x0;
            drag.current.dy = e.clientY - drag.current.y0;
            redraw((v) => v + 1);
          }}
          onPointerUp={() => {
            const d = drag.current;
            drag.current = null;
            redraw((v) => v + 1);
            if (!d || (Math.abs(d.dx) < DRAG_SPACE_PX && Math.abs(d.dy) < DRAG_ROW_PX)) return;
            const space = nearestSpace(track, d.note.start + d.dx / TAB_UNIT);
            moveTo(d.note, space, d.note.key - Math.round(d.dy / KEY_ROW));
          }}
          onPointerCancel={() => {
            drag.current = null;
            redraw((v) => v + 1);
          }}
          onDoubleClick={(e) => {
            if (disabled || (e.target as Element).closest('.clip-view-note')) return;
            const { x, y } = local(e, e.currentTarget);
            const key = top - Math.floor(y / KEY_ROW);
            const space = nearestSpace(track, Math.floor((x - ROLL_LEFT) / TAB_UNIT + 1e-9));
            apply(addTabNote(track, props.track, notes, x < ROLL_LEFT ? -1 : space, key));
          }}
          onKeyDown={(e) => {
            if (!note || disabled || e.ctrlKey || e.altKey || e.metaKey) return;
            const octave = e.shiftKey ? 12 : 1;
            const moves: Record<string, [number, number]> = { ArrowUp: [0, octave], ArrowDown: [0, -octave], ArrowLeft: [-1, 0], ArrowRight: [1, 0] };
            if (e.key === 'Delete' || e.key === 'Backspace') {
              e.preventDefault();
              setChosen(null);
              void run((c) => c.command({ name: 'edit', args: { edits: [{ op: 'setNote', track: props.track, space: note.space, string: note.string, value: 'empty' }], merge: false } }));
              return;
            }
            const m = moves[e.key];
            if (!m) return;
            e.preventDefault();
            moveTo(note, note.space + m[0], note.key + m[1]);
          }}
        >
          {keys.map((k) => (
            <div key={k} className={`clip-view-key${isBlackKey(k) ? ' black' : ''}`} style={{ top: yOf(k), height: KEY_ROW }}>
              {k % 12 === 0 ? keyName(k) : ''}
            </div>
          ))}
          {song.bars.map((b, i) => (
            <div key={i} className="clip-view-bar" data-bar={i + 1} style={{ left: ROLL_LEFT + b.space * TAB_UNIT }} />
          ))}
          {notes.map((n) => {
            const on = chosen?.space === n.space && chosen.string === n.string;
            const d = on && drag.current ? drag.current : null;
            return (
              <span
                key={`${n.space}|${n.string}`}
                className={`clip-view-note${on ? ' selected' : ''}`}
                data-key={n.key}
                data-start={n.start}
                data-space={n.space}
                data-string={n.string}
                title={`${keyName(n.key)} (string ${n.string + 1} from the low one, fret ${n.fret})`}
                style={{ left: ROLL_LEFT + n.start * TAB_UNIT + (d?.dx ?? 0), top: yOf(n.key) + 1 + (d?.dy ?? 0), width: Math.max(4, n.length * TAB_UNIT - 1), height: 8 }}
              />
            );
          })}
          {notes.length === 0 ? <p className="muted clip-view-empty">No notes on this track yet.</p> : null}
        </div>
      </div>
      <p className="muted" role={refusal ? 'status' : undefined}>
        {refusal ?? TAB_ROLL_HINT}
      </p>
    </section>
  );
}

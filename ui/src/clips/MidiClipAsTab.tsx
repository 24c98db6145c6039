// A MIDI clip shown and typed as guitar or bass tab. The back end proposes a string for each
// note; strings the user typed on are remembered per clip and instrument for the life of the
// window, so a redraw keeps them.

import type { TabPosition } from '../generated/commands';
import { useEffect, useMemo, useRef, useState } from 'react';
import type { Shell } from '../shell/client';
import { barPieces, keyName, setNotesOperation, type MidiClip, type Run } from './bars';
import {
  FretTyping,
  INSTRUMENTS,
  SECOND_DIGIT_MS,
  STRING_GAP,
  STRING_TOP,
  TAB_LEFT,
  TAB_UNIT,
  clickCursor,
  commitFret,
  placeNotes,
  toPlaces,
  removeAtCursor,
  stepCursor,
  unplacedText,
  type InstrumentId,
  type Place,
  type TabCursor,
} from './tabViews';

export const TAB_HINT = 'Click a place and type a fret; the arrow keys move, Delete removes. A new note is an 8th; its length is changed in the piano roll.';

/** Strings typed on, per "<clip>|<instrument>", kept while the window lives. */
const stringMemory = new Map<string, Map<string, number>>();

export function rememberedStrings(clip: string, instrument: InstrumentId): Map<string, number> {
  const key = `${clip}|${instrument}`;
  let m = stringMemory.get(key);
  if (!m) stringMemory.set(key, (m = new Map()));
  return m;
}

/** For tests: forgets every remembered string. */
export function forgetStrings(): void {
  stringMemory.clear();
}

export interface MidiClipAsTabProps {
  clip: MidiClip;
  disabled: boolean;
  run: Run;
  shell: Pick<Shell, 'command'>;
  barStarts: readonly number[];
}

export function MidiClipAsTab(props: MidiClipAsTabProps) {
  const { clip, disabled, run } = props;
  const [instrument, setInstrument] = useState<InstrumentId>('guitar');
  const [proposal, setProposal] = useState<{ for: string; places: Array<Place | null> } | null>(null);
  const [cursor, setCursor] = useState<TabCursor | null>(null);
  const [typed, setTyped] = useState<number | null>(null);
  const [memoryVersion, setMemoryVersion] = useState(0);
  const typing = useRef(new FretTyping());
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const open = INSTRUMENTS[instrument].open;
  const strings = open.length;
  const notesKey = JSON.stringify(clip.notes.map((n) => [n.at, n.key]));
  const askFor = `${clip.id}|${instrument}|${notesKey}`;

  useEffect(() => {
    let gone = false;
    const places = (reply: Array<TabPosition | null> | null) => !gone && setProposal({ for: askFor, places: toPlaces(reply, clip.notes.length) });
    props.shell.command('midi_notes_as_tab', { notes: clip.notes.map((n) => ({ at: n.at, key: n.key })), instrument }).then(places, () => places(null));
    return () => void (gone = true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [askFor]);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);

  const memory = rememberedStrings(clip.id, instrument);
  const ready = proposal?.for === askFor;
  const placed = useMemo(
    () => (ready ? placeNotes(clip.notes, proposal!.places, open, memory) : { places: clip.notes.map(() => null), unplaced: 0 }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [ready, proposal, clip.notes, instrument, memoryVersion],
  );

  const width = Math.max(clip.length, 16) * TAB_UNIT + 40;
  const height = strings * STRING_GAP + 10;
  const yOf = (s: number) => STRING_TOP + (strings - 1 - s) * STRING_GAP;

  const commit = (fret: number | null, at: TabCursor | null = cursor) => {
    if (fret === null || !at || disabled) return;
    const done = commitFret(clip.notes, placed.places, at, fret, open, clip.length);
    if (!done) return;
    memory.set(done.id, at.string);
    setMemoryVersion((v) => v + 1);
    void run((c) => c.command(setNotesOperation(clip.id, done.notes)));
  };
  const flush = (at: TabCursor | null = cursor) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setTyped(null);
    commit(typing.current.flush(), at);
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.ctrlKey || e.altKey || e.metaKey || !cursor || disabled) return;
    if (/^[0-9]$/.test(e.key)) {
      e.preventDefault();
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
      const fret = typing.current.press(Number(e.key));
      if (fret === null) {
        setTyped(typing.current.pending);
        const at = cursor;
        timer.current = setTimeout(() => flush(at), SECOND_DIGIT_MS);
      } else {
        setTyped(null);
        commit(fret);
      }
      return;
    }
    const starts = clip.notes.map((n) => n.at);
    let next: TabCursor | null = null;
    switch (e.key) {
      case 'Enter':
        e.preventDefault();
        return flush();
      case 'Delete':
      case 'Backspace': {
        e.preventDefault();
        flush();
        const left = removeAtCursor(clip.notes, placed.places, cursor);
        if (left) void run((c) => c.command(setNotesOperation(clip.id, left)));
        return;
      }
      case 'ArrowUp':
        next = { ...cursor, string: Math.min(strings - 1, cursor.string + 1) };
        break;
      case 'ArrowDown':
        next = { ...cursor, string: Math.max(0, cursor.string - 1) };
        break;
      case 'ArrowLeft':
        next = { ...cursor, at: stepCursor(cursor.at, -1, clip.length, starts) };
        break;
      case 'ArrowRight':
        next = { ...cursor, at: stepCursor(cursor.at, 1, clip.length, starts) };
        break;
      default:
        return;
    }
    e.preventDefault();
    flush();
    setCursor(next);
  };

  const pieces = barPieces(clip.start, Math.max(1, Math.ceil(clip.length)), props.barStarts);
  const labels = instrument === 'guitar' ? ['E', 'A', 'D', 'G', 'B', 'E'] : ['E', 'A', 'D', 'G'];

  return (
    <section className="clip-view-tab" role="region" aria-label="MIDI clip as tab">
      <div className="arrange-toolbar">
        <label>
          Show on{' '}
          <select
            className="clip-view-instrument"
            aria-label="Show the MIDI clip on"
            value={instrument}
            onChange={(e) => {
              flush();
              setCursor(null);
              setInstrument(e.target.value as InstrumentId);
            }}
          >
            {(Object.keys(INSTRUMENTS) as InstrumentId[]).map((id) => (
              <option key={id} value={id}>
                {INSTRUMENTS[id].label}
              </option>
            ))}
          </select>
        </label>
        {ready && placed.unplaced > 0 ? <span className="muted">{unplacedText(placed.unplaced, instrument)}</span> : null}
      </div>
      <div className="clip-view-scroll">
        <div
          className="clip-view-staff"
          tabIndex={0}
          role="application"
          aria-label="Tab of the MIDI clip: click a place and type a fret"
          style={{ width, height }}
          onKeyDown={onKeyDown}
          onBlur={() => flush()}
          onPointerDown={(e) => {
            if (disabled) return;
            const r = e.currentTarget.getBoundingClientRect();
            const list = clip.notes.flatMap((n, i) => (placed.places[i] ? [{ at: n.at, string: placed.places[i]!.string }] : []));
            const at = clickCursor(e.clientX - r.left, e.clientY - r.top, strings, clip.length, list);
            flush();
            setCursor(at);
          }}
        >
          {open.map((_, s) => (
            <div key={s} className="clip-view-string" style={{ top: yOf(s) }}>
              <span>{labels[s]}</span>
            </div>
          ))}
          {pieces.map((p) => (
            <div key={p.first} className="clip-view-bar" data-bar={p.bar} style={{ left: TAB_LEFT + p.first * TAB_UNIT - 4 }} />
          ))}
          {clip.notes.map((n, i) => {
            const p = placed.places[i];
            if (!p) return null;
            return (
              <span
                key={i}
                className="clip-view-fret"
                data-string={p.string}
                data-at={n.at}
                title={`${keyName(n.key)} · string ${p.string + 1} from the low one, fret ${p.fret}`}
                style={{ left: TAB_LEFT + n.at * TAB_UNIT, top: yOf(p.string) }}
              >
                {p.fret}
              </span>
            );
          })}
          {cursor ? (
            <span className="clip-view-cursor" style={{ left: TAB_LEFT + cursor.at * TAB_UNIT, top: yOf(cursor.string) }}>
              {typed ?? ''}
            </span>
          ) : null}
        </div>
      </div>
      <p className="muted">{TAB_HINT}</p>
    </section>
  );
}

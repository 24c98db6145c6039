// Typing into the tab: frets (two digits make one fret), muted strings and stops, technique
// letters, clearing, text lines, and the note preview. The typing state remembers what a cell
// was last written to, so that the second digit of a fret builds on the first before the
// back end has answered, and which cell the last edit was on, so that edits on one cell join
// one undo step.

import type { Song, SongTrack } from '../document/types';
import type { EditOperation } from '../generated/commands';
import type { KeyPress } from '../keys/chords';
import { TECHNIQUES } from '../keys/table';
import type { PreviewNotes } from '../settings/registry';
import { clampCursor, cursorPosition, onTextLine, selectionSpan, type Cursor, type Selection } from './cursor';
import { spaceExactlyAt } from './geometry';
import { noteAt, notesAt } from './notes';

/** What a cell shows. */
export interface CellState {
  fret: number | null;
  mark: 'x' | '*' | null;
  technique: string | null;
}

const EMPTY: CellState = { fret: null, mark: null, technique: null };

export function cellKey(c: Cursor): string {
  return `${c.track}:${c.s}:${c.g}`;
}

export class TypingState {
  written: { cell: string; state: CellState } | null = null;
  lastEdit: string | null = null;

  forget(): void {
    this.written = null;
    this.lastEdit = null;
  }

  moved(): void {
    this.written = null;
  }
}

/** What the cell under a cursor shows in the song: its note, else a loose technique, else nothing. */
export function cellContent(song: Pick<Song, 'tracks'>, c: Cursor): CellState {
  const track = song.tracks[c.track];
  if (!track) return EMPTY;
  const note = noteAt(track, c.s, c.g);
  if (note) {
    const mark = note.t === 'x' || note.t === '*' ? note.t : null;
    const fret = typeof note.fret === 'number' ? note.fret : mark === null && note.t !== '' && Number.isFinite(Number(note.t)) ? Number(note.t) : null;
    return { fret, mark, technique: note.fx ?? null };
  }
  const loose = (track.looseEffects ?? []).find(([s, g]) => s === c.s && g === c.g);
  return loose ? { ...EMPTY, technique: loose[2] } : EMPTY;
}

/** The highest fret typing allows on a track: its own, capped at 99, or 24 when it has none. */
export function highestFret(track: SongTrack | undefined): number {
  const own = track?.highestFret;
  if (typeof own !== 'number' || !Number.isFinite(own) || own <= 0) return 24;
  return Math.min(99, Math.floor(own));
}

export const highestFretSentence = (n: number) => `Highest fret on this track is ${n}.`;

const TECHNIQUE_CHARACTERS = new Set(TECHNIQUES.map(([c]) => c));

/** What a typed key asks the document to do. */
export interface Typed {
  edits: EditOperation[];
  /** Join the previous undo step. */
  join: boolean;
  /** A fret was written: the note preview may play. */
  fret: boolean;
}

export type TypeResult = Typed | { error: string } | null;

function shown(typing: TypingState, song: Pick<Song, 'tracks'>, c: Cursor): CellState {
  const key = cellKey(c);
  return typing.written?.cell === key ? typing.written.state : cellContent(song, c);
}

/**
 * A typing key ("0"–"9", "x", "X", "*", a technique character, or "clear") on the cell under
 * the cursor. Null: nothing to type (a text line, a repeated digit, an empty cell to clear, an
 * unknown key). The typing state is updated as if the edit succeeds.
 */
export function typeKey(
  song: Pick<Song, 'tracks'>,
  cursor: Cursor,
  selection: Selection | null,
  key: string,
  typing: TypingState,
  repeat = false,
): TypeResult {
  const track = song.tracks[cursor.track];
  if (!track) return null;
  if (key === 'clear') return clear(song, cursor, selection, typing);
  if (onTextLine(track, cursor.g)) return null;
  const c = clampCursor(song, cursor);
  const cell = cellKey(c);
  const before = shown(typing, song, c);
  const place = { track: c.track, space: c.s, string: c.g };
  let edit: EditOperation;
  let after: CellState;
  let fret = false;
  if (/^[0-9]$/.test(key)) {
    if (repeat) return null;
    const digit = Number(key);
    const highest = highestFret(track);
    let value = digit;
    if (before.fret !== null && before.fret <= 9 && before.fret * 10 + digit <= highest) value = before.fret * 10 + digit;
    if (value > highest) return { error: highestFretSentence(highest) };
    edit = { op: 'setNote', ...place, value: { fret: value } };
    after = { fret: value, mark: null, technique: before.technique };
    fret = true;
  } else if (key === 'x' || key === 'X' || key === '*') {
    const mark = key === '*' ? '*' : 'x';
    edit = { op: 'setNote', ...place, value: mark === '*' ? 'stop' : 'muted' };
    after = { fret: null, mark, technique: before.technique };
  } else {
    const technique = /^[A-Z]$/.test(key) ? key.toLowerCase() : key;
    if (!TECHNIQUE_CHARACTERS.has(technique)) return null;
    edit = { op: 'setTechnique', ...place, technique };
    after = { ...before, technique };
  }
  const join = typing.lastEdit === cell;
  typing.written = { cell, state: after };
  typing.lastEdit = cell;
  return { edits: [edit], join, fret };
}

/** "clear": the selection's spaces, else the cell's technique first, then its fret or mark. */
function clear(song: Pick<Song, 'tracks'>, cursor: Cursor, selection: Selection | null, typing: TypingState): TypeResult {
  if (selection) {
    typing.forget();
    const span = selectionSpan(song, selection);
    return { edits: [{ op: 'clearPlain', tracks: span.tracks, from: span.from, to: span.to, effects: false }], join: false, fret: false };
  }
  const track = song.tracks[cursor.track];
  if (!track || onTextLine(track, cursor.g)) return null;
  const c = clampCursor(song, cursor);
  const before = shown(typing, song, c);
  const place = { track: c.track, space: c.s, string: c.g };
  let edit: EditOperation;
  let after: CellState;
  if (before.technique !== null) {
    edit = { op: 'setTechnique', ...place, technique: null };
    after = { ...before, technique: null };
  } else if (before.fret !== null || before.mark !== null) {
    edit = { op: 'setNote', ...place, value: 'empty' };
    after = EMPTY;
  } else {
    return null;
  }
  // Remembered so that a second clear sees the first, but never joined: a clear is a step of its own.
  typing.written = { cell: cellKey(c), state: after };
  typing.lastEdit = null;
  return { edits: [edit], join: false, fret: false };
}

/**
 * Typing on a text line (no selection, the cursor on a text line): one character without
 * Ctrl, Alt or Meta writes itself (a space clears), Backspace clears the space before and
 * moves there. Null when the press is not text-line typing.
 */
export function typeOnTextLine(
  song: Pick<Song, 'tracks'>,
  cursor: Cursor,
  selection: Selection | null,
  press: Pick<KeyPress, 'key' | 'ctrlKey' | 'altKey' | 'metaKey'>,
): { edit: Extract<EditOperation, { op: 'setText' }>; cursor: Cursor } | null {
  if (selection) return null;
  const track = song.tracks[cursor.track];
  const line = onTextLine(track, cursor.g);
  if (!track || !line) return null;
  if (press.ctrlKey || press.altKey || press.metaKey) return null;
  if (press.key === 'Backspace') {
    const space = Math.max(0, cursor.s - 1);
    return { edit: { op: 'setText', track: cursor.track, space, line, ch: null }, cursor: { ...cursor, s: space } };
  }
  if ([...press.key].length !== 1) return null;
  const ch = press.key === ' ' ? null : press.key;
  return {
    edit: { op: 'setText', track: cursor.track, space: cursor.s, line, ch },
    cursor: clampCursor(song, { ...cursor, s: cursor.s + 1 }),
  };
}

/** The notes the preview plays at the cursor's position: none when off or playing. */
export function previewNotes(song: Pick<Song, 'tracks'>, cursor: Cursor, mode: PreviewNotes, playing: boolean): Array<{ track: number; string: number; fret: number }> {
  if (mode === 'off' || playing || !song.tracks[cursor.track]) return [];
  const p = cursorPosition(song, cursor);
  const tracks = mode === 'current' ? [cursor.track] : song.tracks.map((_, i) => i);
  const out: Array<{ track: number; string: number; fret: number }> = [];
  for (const index of tracks) {
    const track = song.tracks[index]!;
    const s = spaceExactlyAt(track, p);
    if (s < 0) continue;
    for (const note of notesAt(track, s)) {
      if (typeof note.fret === 'number') out.push({ track: index, string: note.g, fret: note.fret });
    }
  }
  return out;
}

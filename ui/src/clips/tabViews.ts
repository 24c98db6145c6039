// The rules of the clip's second views: a MIDI clip placed on guitar or bass strings (with the
// strings the user typed on remembered), typing frets into it, a tab track's notes as a piano
// roll and where a moved note lands, the drum step grid and its toggles, the kits and the
// drummer's sections.

import type { EditOperation, TabPosition } from '../generated/commands';
import type { SongTrack } from '../document/types';
import { DRUM_ROWS, keyName, noteId, sortNotes, type MidiNote } from './bars';
import { DRUM_KITS } from '../song/generalMidi';

// MIDI clip as tab ------------------------------------------------------------------------------

export const TAB_UNIT = 14;
export const STRING_GAP = 18;
export const STRING_TOP = 5;
export const TAB_LEFT = 30;
export const MAX_FRET = 24;
/** A first digit 1 or 2 waits this long for a second. */
export const SECOND_DIGIT_MS = 500;

export type InstrumentId = 'guitar' | 'bass';

export const INSTRUMENTS: Record<InstrumentId, { label: string; name: string; open: readonly number[] }> = {
  guitar: { label: 'Guitar (E A D G B E)', name: 'guitar', open: [40, 45, 50, 55, 59, 64] },
  bass: { label: 'Bass (E A D G)', name: 'bass', open: [28, 33, 38, 43] },
};

export type Place = TabPosition;

/** The places `midi_notes_as_tab` proposes, one place or null per note (none without a reply). */
export function toPlaces(reply: ReadonlyArray<TabPosition | null> | null, count: number): Array<Place | null> {
  return Array.from({ length: count }, (_, i) => {
    const p = reply?.[i];
    return p ? { string: p.string, fret: p.fret } : null;
  });
}

const timeKey = (at: number) => at.toFixed(4);

/**
 * Where each note goes: a remembered string first (when it can hold the key and no placed note
 * uses it at the same time), then the proposal's string, then the other strings by distance
 * from it. Notes without a proposal or a free string stay unplaced.
 */
export function placeNotes(
  notes: readonly MidiNote[],
  proposals: ReadonlyArray<Place | null>,
  open: readonly number[],
  memory: ReadonlyMap<string, number>,
): { places: Array<Place | null>; unplaced: number } {
  const taken = new Set<string>();
  const places: Array<Place | null> = notes.map(() => null);
  const fits = (i: number, s: number) => {
    const fret = notes[i]!.key - open[s]!;
    return s >= 0 && s < open.length && fret >= 0 && fret <= MAX_FRET && !taken.has(`${timeKey(notes[i]!.at)}|${s}`);
  };
  const put = (i: number, s: number) => {
    places[i] = { string: s, fret: notes[i]!.key - open[s]! };
    taken.add(`${timeKey(notes[i]!.at)}|${s}`);
  };
  notes.forEach((n, i) => {
    const s = memory.get(noteId(n));
    if (s !== undefined && fits(i, s)) put(i, s);
  });
  notes.forEach((_, i) => {
    if (places[i] || !proposals[i]) return;
    const wanted = proposals[i]!.string;
    const order = open.map((_, s) => s).sort((a, b) => Math.abs(a - wanted) - Math.abs(b - wanted) || a - b);
    const s = order.find((t) => fits(i, t));
    if (s !== undefined) put(i, s);
  });
  return { places, unplaced: places.filter((p) => p === null).length };
}

export function unplacedText(n: number, instrument: InstrumentId): string {
  return `${n} ${n === 1 ? 'note' : 'notes'} can't be placed on the ${INSTRUMENTS[instrument].name}.`;
}

export interface TabCursor {
  string: number;
  at: number;
}

/** The cursor a click sets: the nearest string, and a note's start on it near the pointer, else the whole space. */
export function clickCursor(
  x: number,
  y: number,
  strings: number,
  clipLength: number,
  placed: ReadonlyArray<{ at: number; string: number }>,
): TabCursor {
  // The highest string is drawn on top.
  const row = Math.round((y - STRING_TOP) / STRING_GAP);
  const string = Math.min(strings - 1, Math.max(0, strings - 1 - row));
  const t = (x - TAB_LEFT) / TAB_UNIT;
  const near = placed.filter((p) => p.string === string && p.at - t >= -1.2 && p.at - t <= 0.2).sort((a, b) => Math.abs(a.at - t) - Math.abs(b.at - t))[0];
  if (near) return { string, at: near.at };
  const last = Math.max(0, Math.ceil(clipLength) - 1);
  return { string, at: Math.min(last, Math.max(0, Math.floor(t))) };
}

/** Left or right: the nearer of the next whole space and the next note start that way, inside the clip. */
export function stepCursor(at: number, dir: 1 | -1, clipLength: number, starts: readonly number[]): number {
  const whole = dir > 0 ? Math.floor(at + 1e-9) + 1 : Math.ceil(at - 1e-9) - 1;
  const candidates = [whole, ...starts.filter((s) => (dir > 0 ? s > at + 1e-9 : s < at - 1e-9))];
  const inside = candidates.filter((c) => c >= 0 && c < clipLength);
  if (inside.length === 0) return at;
  return dir > 0 ? Math.min(...inside) : Math.max(...inside);
}

/**
 * The clip's notes after a fret is committed on the cursor's string: the note under the cursor
 * gets the new key, else a new one is added an 8th long (within the clip). Null when nothing
 * changes; `id` is the identity to remember the string for.
 */
export function commitFret(
  notes: readonly MidiNote[],
  places: ReadonlyArray<Place | null>,
  cursor: TabCursor,
  fret: number,
  open: readonly number[],
  clipLength: number,
): { notes: MidiNote[]; id: string } | null {
  if (!(fret >= 0 && fret <= MAX_FRET) || open[cursor.string] === undefined) return null;
  const key = open[cursor.string]! + fret;
  const under = notes.findIndex((n, i) => places[i]?.string === cursor.string && timeKey(n.at) === timeKey(cursor.at));
  if (under >= 0) {
    if (notes[under]!.key === key) return null;
    const next = notes.map((n, i) => (i === under ? { ...n, key } : n));
    return { notes: sortNotes(next), id: noteId(next[under]!) };
  }
  const length = Math.min(2, clipLength - cursor.at);
  if (!(length > 0)) return null;
  const added = { at: cursor.at, length, key, velocity: 100 };
  return { notes: sortNotes([...notes, added]), id: noteId(added) };
}

/** The list without the note under the cursor, or null when there is none. */
export function removeAtCursor(notes: readonly MidiNote[], places: ReadonlyArray<Place | null>, cursor: TabCursor): MidiNote[] | null {
  const under = notes.findIndex((n, i) => places[i]?.string === cursor.string && timeKey(n.at) === timeKey(cursor.at));
  if (under < 0) return null;
  return sortNotes(notes.filter((_, i) => i !== under));
}

/**
 * The typing of frets: a first digit 1 or 2 waits for a second, others commit at once. `press`
 * answers the fret to commit now (or null while waiting); `flush` the one waiting.
 */
export class FretTyping {
  pending: number | null = null;

  press(digit: number): number | null {
    if (this.pending !== null) {
      const fret = this.pending * 10 + digit;
      this.pending = null;
      // A fret past the last one (25…29) is refused when committed.
      return fret;
    }
    if (digit === 1 || digit === 2) {
      this.pending = digit;
      return null;
    }
    return digit;
  }

  flush(): number | null {
    const f = this.pending;
    this.pending = null;
    return f;
  }
}

// Tab track as piano roll ---------------------------------------------------------------------

export const KEY_ROW = 10;
export const ROLL_LEFT = 40;
export const DRAG_SPACE_PX = 7;
export const DRAG_ROW_PX = 5;
export const MAX_BAR = 16;

export const OUTSIDE_SONG = 'That is outside the song.';
export const NO_FREE_STRING = (key: number) => `${keyName(key)} has no free string there.`;
export const DRUM_TAB_TEXT = "A drum track's lines are drums, not pitches: no piano roll.";

export interface RollNote {
  space: number;
  string: number;
  fret: number;
  key: number;
  /** Song position and length in spaces. */
  start: number;
  length: number;
}

const positionOf = (track: SongTrack, s: number) => (track.x[s] ?? s);

/** Every fretted note of the track as a bar to the next note on its string (at least one space, at most 16). */
export function tabRollNotes(track: SongTrack): RollNote[] {
  const open = track.openKeys ?? [];
  const byString = new Map<number, Array<{ s: number; fret: number }>>();
  for (const n of track.notes) {
    if (typeof n.fret !== 'number' || open[n.g] === undefined) continue;
    const list = byString.get(n.g) ?? [];
    list.push({ s: n.s, fret: n.fret });
    byString.set(n.g, list);
  }
  const out: RollNote[] = [];
  for (const [g, list] of byString) {
    list.sort((a, b) => a.s - b.s);
    list.forEach((n, i) => {
      const start = positionOf(track, n.s);
      const nextSpace = positionOf(track, n.s + 1);
      const least = Math.max(1, nextSpace - start);
      const next = list[i + 1];
      const to = next ? positionOf(track, next.s) - start : MAX_BAR;
      out.push({ space: n.s, string: g, fret: n.fret, key: open[g]! + n.fret, start, length: Math.min(MAX_BAR, Math.max(least, to)) });
    });
  }
  return out.sort((a, b) => a.start - b.start || a.key - b.key);
}

export function highestFretOf(track: SongTrack): number {
  return typeof track.highestFret === 'number' && track.highestFret > 0 ? track.highestFret : MAX_FRET;
}

/** The key rows shown, highest first: 5 keys around the notes, within the instrument's range. */
export function rollKeys(track: SongTrack, notes: readonly RollNote[]): number[] {
  const open = track.openKeys ?? [];
  if (open.length === 0) return [];
  const low = Math.min(...open);
  const high = Math.max(...open) + highestFretOf(track);
  let from = low;
  let to = high;
  if (notes.length > 0) {
    from = Math.max(low, Math.min(...notes.map((n) => n.key)) - 5);
    to = Math.min(high, Math.max(...notes.map((n) => n.key)) + 5);
  }
  const keys: number[] = [];
  for (let k = to; k >= from; k--) keys.push(k);
  return keys;
}

function cellTaken(track: SongTrack, space: number, string: number, except: { space: number; string: number } | null): boolean {
  if (except && except.space === space && except.string === string) return false;
  if (track.notes.some((n) => n.s === space && n.g === string)) return true;
  return (track.looseEffects ?? []).some(([s, g]) => s === space && g === string);
}

/** The string a note goes on at (space, key): its own first, then by the closeness of the fret. */
export function findString(track: SongTrack, space: number, key: number, own: number | null, fret: number, except: { space: number; string: number } | null): number | null {
  const open = track.openKeys ?? [];
  const highest = highestFretOf(track);
  const order = open.map((_, g) => g).filter((g) => g !== own);
  order.sort((a, b) => Math.abs(key - open[a]! - fret) - Math.abs(key - open[b]! - fret) || a - b);
  if (own !== null && own >= 0 && own < open.length) order.unshift(own);
  for (const g of order) {
    const f = key - open[g]!;
    if (f >= 0 && f <= highest && !cellTaken(track, space, g, except)) return g;
  }
  return null;
}

/** The edits of moving a tab note to (space, key), or the refusal. */
export function moveTabNote(track: SongTrack, trackIndex: number, note: RollNote, space: number, key: number): { edits: EditOperation[]; to: { space: number; string: number } } | { refusal: string } {
  if (space < 0 || space >= track.spaceCount) return { refusal: OUTSIDE_SONG };
  const g = findString(track, space, key, note.string, note.fret, { space: note.space, string: note.string });
  if (g === null) return { refusal: NO_FREE_STRING(key) };
  const fret = key - (track.openKeys ?? [])[g]!;
  if (g === note.string && space === note.space) {
    if (fret === note.fret) return { edits: [], to: { space, string: g } };
    return { edits: [{ op: 'setNote', track: trackIndex, space, string: g, value: { fret } }], to: { space, string: g } };
  }
  const old = track.notes.find((n) => n.s === note.space && n.g === note.string);
  const edits: EditOperation[] = [
    { op: 'setNote', track: trackIndex, space: note.space, string: note.string, value: 'empty' },
    { op: 'setNote', track: trackIndex, space, string: g, value: { fret } },
  ];
  if (old?.fx) edits.push({ op: 'setTechnique', track: trackIndex, space, string: g, technique: old.fx });
  if (typeof old?.vel === 'number') edits.push({ op: 'setVelocity', track: trackIndex, notes: [{ space, string: g }], set: old.vel });
  return { edits, to: { space, string: g } };
}

/** The edits of a note added by a double-click at (space, key), preferring the fret of the nearest note in time. */
export function addTabNote(track: SongTrack, trackIndex: number, notes: readonly RollNote[], space: number, key: number): { edits: EditOperation[]; to: { space: number; string: number } } | { refusal: string } {
  if (space < 0 || space >= track.spaceCount) return { refusal: OUTSIDE_SONG };
  const at = positionOf(track, space);
  const nearest = notes.slice().sort((a, b) => Math.abs(a.start - at) - Math.abs(b.start - at))[0];
  const g = findString(track, space, key, null, nearest ? nearest.fret : 0, null);
  if (g === null) return { refusal: NO_FREE_STRING(key) };
  const fret = key - (track.openKeys ?? [])[g]!;
  return { edits: [{ op: 'setNote', track: trackIndex, space, string: g, value: { fret } }], to: { space, string: g } };
}

/** The space index whose position is nearest to a song position. */
export function nearestSpace(track: SongTrack, p: number): number {
  let best = 0;
  let bestD = Infinity;
  const n = Math.max(track.spaceCount, 1);
  // Positions ascend: a binary search finds the neighbours.
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (positionOf(track, mid) < p) lo = mid + 1;
    else hi = mid;
  }
  for (const s of [lo - 1, lo]) {
    if (s < 0 || s >= n) continue;
    const d = Math.abs(positionOf(track, s) - p);
    if (d < bestD) {
      bestD = d;
      best = s;
    }
  }
  return p < -0.5 ? -1 : best;
}

// Drum steps ------------------------------------------------------------------------------------

export const STEP_PX = 20;
export const BAR_EXTRA_PX = 6;
export const STEP_ROW = 22;
export const HIT = 90;
export const ACCENT = 120;
export const WINDOW_MARGIN_PX = 400;
export const ASSUMED_VIEW_PX = 1600;

export function stepCount(length: number): number {
  return Math.max(1, Math.round(length));
}

/** The lit cells ("<step>|<key>" to the note's index) and how many notes are not on the grid. */
export function litCells(notes: readonly MidiNote[], steps: number): { lit: Map<string, number>; others: number } {
  const keys = new Set(DRUM_ROWS.map((r) => r.key));
  const lit = new Map<string, number>();
  let others = 0;
  notes.forEach((n, i) => {
    const step = Math.round(n.at);
    const cell = `${step}|${n.key}`;
    if (keys.has(n.key) && Math.abs(n.at - step) <= 0.01 && step >= 0 && step < steps && !lit.has(cell)) lit.set(cell, i);
    else others++;
  });
  return { lit, others };
}

export function othersText(n: number): string {
  return `${n} other note${n === 1 ? '' : 's'} (not on these rows or steps) kept as they are: see the piano roll.`;
}

/** The list after a click on a step: Shift flips a lit step's accent, else lit steps go and unlit ones come. */
export function toggleStep(notes: readonly MidiNote[], steps: number, step: number, key: number, shift: boolean): MidiNote[] {
  const { lit } = litCells(notes, steps);
  const i = lit.get(`${step}|${key}`);
  let next: MidiNote[];
  if (i !== undefined) {
    if (shift) next = notes.map((n, j) => (j === i ? { ...n, velocity: n.velocity >= ACCENT ? HIT : ACCENT } : n));
    else next = notes.filter((_, j) => j !== i);
  } else {
    next = [...notes, { at: step, length: 1, key, velocity: shift ? ACCENT : HIT }];
  }
  return sortNotes(next);
}

/** Each bar piece's left edge and width in the grid (each bar 6 px wider than its steps). */
export function barLayout(pieces: ReadonlyArray<{ steps: number }>): Array<{ left: number; width: number }> {
  let x = 0;
  return pieces.map((p) => {
    const width = p.steps * STEP_PX + BAR_EXTRA_PX;
    const out = { left: x, width };
    x += width;
    return out;
  });
}

/** The pieces drawn: those within 400 px of the visible part. */
export function visibleBars(layout: ReadonlyArray<{ left: number; width: number }>, scroll: number, view: number | null): number[] {
  const width = view && view > 0 ? view : ASSUMED_VIEW_PX;
  const from = scroll - WINDOW_MARGIN_PX;
  const to = scroll + width + WINDOW_MARGIN_PX;
  // The layout ascends: skip to the first bar that reaches the window.
  let lo = 0;
  let hi = layout.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (layout[mid]!.left + layout[mid]!.width < from) lo = mid + 1;
    else hi = mid;
  }
  const out: number[] = [];
  for (let i = lo; i < layout.length && layout[i]!.left <= to; i++) out.push(i);
  return out;
}

// Kits and the drummer --------------------------------------------------------------------------

export const KITS: ReadonlyArray<{ program: number; name: string }> = DRUM_KITS.map(([program, name]) => ({ program, name }));

export function kitName(program: number): string {
  return KITS.find((k) => k.program === program)?.name ?? `Kit ${program + 1}`;
}

export const FALLBACK_STYLES: ReadonlyArray<[string, string]> = [['rock', 'Rock']];

/** The drummer's styles as `drummer_styles` lists them, or the fallback when it lists none. */
export function drummerStyles(reply: ReadonlyArray<[string, string]>): Array<[string, string]> {
  return reply.length > 0 ? reply.map(([id, name]) => [id, name]) : FALLBACK_STYLES.slice();
}

export interface DrumRange {
  name: string;
  from: number;
  to: number;
}

/** The song sections that overlap the clip, each cut to it; the whole clip when none does. */
export function drummerRanges(sections: unknown, clipStart: number, clipLength: number): DrumRange[] {
  const end = clipStart + clipLength;
  const out: DrumRange[] = [];
  for (const s of Array.isArray(sections) ? sections : []) {
    const { name, from, to } = (s ?? {}) as { name?: unknown; from?: unknown; to?: unknown };
    if (typeof from !== 'number' || typeof to !== 'number') continue;
    const a = Math.max(from, clipStart);
    const b = Math.min(to, end);
    if (b > a) out.push({ name: typeof name === 'string' && name.trim() !== '' ? name : 'Section', from: a, to: b });
  }
  return out.length > 0 ? out : [{ name: 'The whole clip', from: clipStart, to: end }];
}

export function fillButtonText(range: DrumRange, whole: boolean): string {
  return whole ? 'Fill the clip' : `Fill ${range.name}`;
}

// What the note editors share: a MIDI clip's notes and their identities, the order a note list
// is sent in, note names, and the clip's bar pieces (its steps cut at the song's bars).

import type { Operation } from '../document/client';
import type { CommandName, MidiClip as ClipRecord, MidiNote as NoteRecord, Reply } from '../generated/commands';

/** A note of a MIDI clip: at and length in spaces from the clip's start. */
export interface MidiNote {
  at: number;
  length: number;
  key: number;
  velocity: number;
}

export interface MidiClip {
  id: string;
  start: number;
  length: number;
  notes: MidiNote[];
}

/** Bars past the song's last bar start are this many spaces long. */
export const TAIL_BAR = 16;

/** A note's identity in the editors: its start to 4 decimals and its key. Notes alike share one. */
export function noteId(note: Pick<MidiNote, 'at' | 'key'>): string {
  return `${note.at.toFixed(4)}|${note.key}`;
}

/** Sorted by start, then key; equal notes keep their order. */
export function sortNotes(notes: readonly MidiNote[]): MidiNote[] {
  return notes.map((n, i) => [n, i] as const).sort((a, b) => a[0].at - b[0].at || a[0].key - b[0].key || a[1] - b[1]).map(([n]) => n);
}

const FLATS = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];

/** A MIDI key's name with its octave: 60 is "C4". */
export function keyName(key: number): string {
  const k = Math.round(key);
  return `${FLATS[((k % 12) + 12) % 12]}${Math.floor(k / 12) - 1}`;
}

export function isBlackKey(key: number): boolean {
  return [1, 3, 6, 8, 10].includes(((Math.round(key) % 12) + 12) % 12);
}

/** The eleven drum rows, top to bottom, with their General MIDI keys. */
export const DRUM_ROWS: ReadonlyArray<{ name: string; key: number }> = [
  { name: 'Crash', key: 49 },
  { name: 'Ride', key: 51 },
  { name: 'Open hat', key: 46 },
  { name: 'Closed hat', key: 42 },
  { name: 'Pedal hat', key: 44 },
  { name: 'High tom', key: 50 },
  { name: 'Mid tom', key: 47 },
  { name: 'Low tom', key: 45 },
  { name: 'Snare', key: 38 },
  { name: 'Side stick', key: 37 },
  { name: 'Kick', key: 36 },
];

const DRUM_NAMES = new Map(DRUM_ROWS.map((r) => [r.key, r.name]));

export function drumName(key: number): string | undefined {
  return DRUM_NAMES.get(key);
}

/** A piece of a clip inside one song bar. */
export interface BarPiece {
  /** The bar's number, from 1. */
  bar: number;
  /** The piece's first step, counted from the clip's start. */
  first: number;
  steps: number;
  /** How far the first step lies inside its bar, in spaces. */
  offset: number;
}

/** The bar holding a song position: its index from 0, start and end. */
function barAt(starts: readonly number[], p: number): { index: number; start: number; end: number } {
  const n = starts.length;
  if (n === 0 || p < starts[0]!) {
    const first = n === 0 ? 0 : starts[0]!;
    if (n > 0 && p < first) return { index: 0, start: 0, end: first };
    const k = Math.floor(p / TAIL_BAR);
    return { index: k, start: k * TAIL_BAR, end: (k + 1) * TAIL_BAR };
  }
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid]! <= p + 1e-9) lo = mid;
    else hi = mid - 1;
  }
  if (lo < n - 1) return { index: lo, start: starts[lo]!, end: starts[lo + 1]! };
  const k = Math.floor((p - starts[n - 1]! + 1e-9) / TAIL_BAR);
  const start = starts[n - 1]! + k * TAIL_BAR;
  return { index: n - 1 + k, start, end: start + TAIL_BAR };
}

/** The clip's steps (one per space from its start) cut at every song bar start. */
export function barPieces(clipStart: number, steps: number, barStarts: readonly number[]): BarPiece[] {
  const starts = barStarts.filter((s) => Number.isFinite(s)).slice().sort((a, b) => a - b);
  const pieces: BarPiece[] = [];
  let i = 0;
  while (i < steps) {
    const p = clipStart + i;
    const bar = barAt(starts, p);
    const count = Math.min(steps - i, Math.max(1, Math.ceil(bar.end - p - 1e-9)));
    pieces.push({ bar: bar.index + 1, first: i, steps: count, offset: Math.round((p - bar.start) * 1e6) / 1e6 });
    i += count;
  }
  return pieces;
}

/** A clip's notes as the arrangement lists them, those without a place, length, key or velocity left out. */
export function readNotes(notes: readonly NoteRecord[] | undefined): MidiNote[] {
  const out: MidiNote[] = [];
  for (const { at, length, key, velocity } of notes ?? []) {
    if (typeof at === 'number' && typeof length === 'number' && typeof key === 'number' && typeof velocity === 'number') out.push({ at, length, key, velocity });
  }
  return out;
}

/** A MIDI clip of the arrangement as the editors take it, or null without an id; an unset start is 0 and a length not above 0 is 0. */
export function readClip(clip: ClipRecord): MidiClip | null {
  if (clip.id === undefined) return null;
  const length = typeof clip.length === 'number' && clip.length > 0 ? clip.length : 0;
  return { id: clip.id, start: clip.start ?? 0, length, notes: readNotes(clip.notes) };
}

/** The `set_midi_notes` operation of a whole new list, in the order given. */
export function setNotesOperation(clip: string, notes: readonly MidiNote[]): Operation<'set_midi_notes'> {
  return { name: 'set_midi_notes', args: { clip, notes: notes.map((n) => ({ at: n.at, length: n.length, key: n.key, velocity: n.velocity })), cc: null } };
}

/** Runs a change through the document client as one undo step (the pane's change runner); false when refused. */
export type Run = (operation: (client: { command<K extends CommandName>(op: Operation<K>): Promise<Reply[K]> }) => Promise<unknown>) => Promise<boolean>;

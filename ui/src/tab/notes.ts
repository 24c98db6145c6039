// A track's notes in order of space, and the notes at a space, found by binary search. The back
// end sends them in that order; a list that is not is sorted once (a copy), so that no lookup
// depends on it.

import type { SongNote, SongTrack } from '../document/types';

const ordered = new WeakMap<SongTrack, readonly SongNote[]>();

export function orderedNotes(track: SongTrack): readonly SongNote[] {
  const known = ordered.get(track);
  if (known) return known;
  const notes = track.notes;
  let sorted = true;
  for (let i = 1; i < notes.length && sorted; i++) sorted = notes[i - 1]!.s <= notes[i]!.s;
  const list = sorted ? notes : [...notes].sort((a, b) => a.s - b.s || a.g - b.g);
  ordered.set(track, list);
  return list;
}

/** The index of the first note at or after space s. */
export function firstNoteFrom(track: SongTrack, s: number): number {
  const notes = orderedNotes(track);
  let lo = 0;
  let hi = notes.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (notes[mid]!.s < s) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The notes at space s. */
export function notesAt(track: SongTrack, s: number): SongNote[] {
  const notes = orderedNotes(track);
  const out: SongNote[] = [];
  for (let i = firstNoteFrom(track, s); i < notes.length && notes[i]!.s === s; i++) out.push(notes[i]!);
  return out;
}

/** The note on string g at space s. */
export function noteAt(track: SongTrack, s: number, g: number): SongNote | undefined {
  const notes = orderedNotes(track);
  for (let i = firstNoteFrom(track, s); i < notes.length && notes[i]!.s === s; i++) if (notes[i]!.g === g) return notes[i];
  return undefined;
}

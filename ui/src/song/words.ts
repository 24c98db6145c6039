// What the lyrics and chord dialogs decide without drawing: syllables of a text and the text of
// syllables, the position label of a space, counts of things, the chord list a change applies, the
// messages after naming chords, and the per-track words the hidden screen-reader text reads.

import type { Song, SongTrack } from '../document/types';
import { barAt } from '../tab/geometry';
import type { Annotation } from '../tab/geometry';

/** Split on white space into words, each word on "-"; every piece but a word's last keeps its "-". */
export function syllables(text: string): string[] {
  const out: string[] = [];
  for (const word of text.split(/\s+/)) {
    const pieces = word.split('-').filter((p) => p !== '');
    pieces.forEach((p, i) => out.push(i < pieces.length - 1 ? `${p}-` : p));
  }
  return out;
}

/** The text form of syllables: a space between them unless the previous one ends with "-". */
export function lyricsText(list: readonly string[]): string {
  let text = '';
  list.forEach((s, i) => {
    text += i === 0 || list[i - 1]!.endsWith('-') ? s : ` ${s}`;
  });
  return text;
}

/** "1 syllable", "3 notes": the number and the word, with "s" unless it is one. */
export const counted = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

/** "bar <n>, space <s+1>" of a track's space. */
export function positionLabel(song: Pick<Song, 'bars'>, track: SongTrack | undefined, space: number): string {
  const position = track?.x[space] ?? space;
  return `bar ${barAt(song.bars, position) + 1}, space ${space + 1}`;
}

/** The distinct spaces at or after a start that hold a fretted note. */
export function frettedSpaces(track: SongTrack | undefined, from: number): number {
  const spaces = new Set<number>();
  for (const n of track?.notes ?? []) if (n.s >= from && typeof n.fret === 'number' && n.t !== 'x' && n.t !== '*') spaces.add(n.s);
  return spaces.size;
}

/** The count line: "<syllables> for <notes>[: <d> won't fit]." */
export function lyricsCount(syllableCount: number, notes: number): string {
  const over = syllableCount > notes ? `: ${syllableCount - notes} won't fit` : '';
  return `${counted(syllableCount, 'syllable')} for ${counted(notes, 'note')}${over}.`;
}

export const lyricsWarning = (placed: number, total: number) =>
  `${placed} of ${counted(total, 'syllable')} found a note; the track ran out of notes for the rest. Add notes (or bars) and place the lyrics again.`;

/** The chord list after OK, or null when nothing changes. */
export function chordChange(chords: readonly Annotation[], space: number, typed: string): Annotation[] | null {
  const text = typed.trim();
  const here = chords.find((c) => c.space === space);
  if ((text === '' && !here) || (here && text === here.text)) return null;
  const others = chords.filter((c) => c.space !== space);
  return text === '' ? others : [...others, { space, text }].sort((a, b) => a.space - b.space);
}

/** The symbols inside a range (null for the whole track). */
export function chordsInside(chords: readonly Annotation[], range: { from: number; to: number } | null): Annotation[] {
  return range ? chords.filter((c) => c.space >= range.from && c.space <= range.to) : [...chords];
}

/** The message after Name All Chords. */
export function namedText(added: number, trackNumber: number, where: string): string {
  return added > 0
    ? `Named ${counted(added, 'chord')} on track ${trackNumber} (a symbol wherever the chord changes). Undo takes them away.`
    : `No chords named: the notes in ${where} don't make chords Tunvale can name.`;
}

/** "<first label> to <last label>" of a space range on a track. */
export function rangeLabel(song: Pick<Song, 'bars'>, track: SongTrack | undefined, from: number, to: number): string {
  return `${positionLabel(song, track, from)} to ${positionLabel(song, track, to)}`;
}

export interface TrackWords {
  chords: Annotation[];
  lyrics: Annotation[];
}

/** The words of every track that has any, under its key (its id, else "#<index>"). */
export function trackWordsMap(song: Pick<Song, 'tracks'>, chords: ReadonlyArray<Annotation[] | undefined>, lyrics: ReadonlyArray<Annotation[] | undefined>): Map<string, TrackWords> {
  const map = new Map<string, TrackWords>();
  song.tracks.forEach((t, i) => {
    const c = chords[i] ?? [];
    const l = lyrics[i] ?? [];
    if (c.length === 0 && l.length === 0) return;
    map.set(typeof t.id === 'string' && t.id !== '' ? t.id : `#${i}`, { chords: c, lyrics: l });
  });
  return map;
}

const sameList = (a: readonly Annotation[], b: readonly Annotation[]) => a.length === b.length && a.every((x, i) => x.space === b[i]!.space && x.text === b[i]!.text);

export function sameWords(a: ReadonlyMap<string, TrackWords>, b: ReadonlyMap<string, TrackWords>): boolean {
  if (a.size !== b.size) return false;
  for (const [key, w] of a) {
    const other = b.get(key);
    if (!other || !sameList(w.chords, other.chords) || !sameList(w.lyrics, other.lyrics)) return false;
  }
  return true;
}

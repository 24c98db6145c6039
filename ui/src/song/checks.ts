// What the song dialogs decide without drawing anything: the whole-number check of their fields,
// the beats field's length, the dialogs' own tap tempo, the transpose preview (subject, interval
// and the new key), the repeat count's note and the drop warning after a transpose.

import type { KeyEstimate } from '../generated/commands';

/** "<label> must be a whole number from <min> to <max>." */
export function wholeNumberSentence(label: string, min: number, max: number): string {
  return `${label} must be a whole number from ${min} to ${max}.`;
}

/** The number a field's text holds when it is a whole number from min to max, else the sentence. */
export function wholeNumber(text: string, min: number, max: number, label: string): number | { error: string } {
  const trimmed = text.trim();
  if (!/^[+-]?\d+$/.test(trimmed)) return { error: wholeNumberSentence(label, min, max) };
  const value = Number(trimmed);
  if (!Number.isSafeInteger(value) || value < min || value > max) return { error: wholeNumberSentence(label, min, max) };
  return value === 0 ? 0 : value;
}

export const isError = (value: unknown): value is { error: string } => typeof value === 'object' && value !== null && 'error' in value;

export const SENTENCES = {
  newSongBars: 'Bar lines go every 1/4 to 16 beats.',
  recreateQuarter: 'Choose at least a quarter of a beat, or None.',
  semitones: 'Semitones must be a whole number from -24 to 24.',
  noTransposeTrack: 'Choose at least one guitar or bass track.',
} as const;

// Beats field ------------------------------------------------------------------------------------

/** The fraction choices of a beats field: their text and the quarters they add. */
export const FRACTIONS: ReadonlyArray<[string, number]> = [
  ['-', 0],
  ['1/4', 1],
  ['1/2', 2],
  ['3/4', 3],
];

export interface BeatsValue {
  beats: string;
  fraction: number;
}

/** A beats field's value for a length in spaces: whole beats and the remaining quarter. */
export function beatsOf(spaces: number): BeatsValue {
  const s = Math.max(0, Math.round(spaces));
  return { beats: String(Math.floor(s / 4)), fraction: s % 4 };
}

/** The length in spaces a beats field gives (beats × 4 + quarters), or the "Beats" sentence. */
export function beatsSpaces(value: BeatsValue): number | { error: string } {
  const beats = wholeNumber(value.beats, 0, 16, 'Beats');
  if (isError(beats)) return beats;
  return beats * 4 + value.fraction;
}

// Tap tempo --------------------------------------------------------------------------------------

/**
 * The tap button of the Tempo and Track Effects dialogs. A press more than 2 s after the last, or
 * one whose gap differs from the mean gap by more than half of it, starts over; from three kept
 * presses on the tempo is the presses' rate, rounded and clamped to 30–500.
 */
export class DialogTapTempo {
  private presses: number[] = [];

  /** A press at time t (ms): the status text and, from three presses on, the tempo. */
  press(t: number): { status: string; bpm: number | null } {
    const last = this.presses[this.presses.length - 1];
    const gap = last === undefined ? 0 : t - last;
    const gaps = this.presses.slice(1).map((p, i) => p - this.presses[i]!);
    const mean = gaps.length === 0 ? gap : gaps.reduce((a, b) => a + b, 0) / gaps.length;
    if (gap > 2000 || (mean > 0 && Math.abs(gap - mean) > mean / 2)) this.presses = [];
    this.presses.push(t);
    const n = this.presses.length;
    if (n === 1) return { status: 'Keep tapping…', bpm: null };
    if (n === 2) return { status: 'One more…', bpm: null };
    const span = t - this.presses[0]!;
    const bpm = span > 0 ? Math.min(500, Math.max(30, Math.round((60000 * (n - 1)) / span))) : 500;
    return { status: `${bpm} BPM`, bpm };
  }
}

// Transpose --------------------------------------------------------------------------------------

const INTERVALS = ['a half step', 'a whole step', 'a minor third', 'a major third', 'a fourth', 'a tritone', 'a fifth', 'a minor sixth', 'a major sixth', 'a minor seventh', 'a major seventh', 'an octave'];

/** "up a fourth (5 semitones)", "down an octave and a half step (13 semitones)", "up two octaves (24 semitones)". */
export function intervalText(semitones: number): string {
  const n = Math.abs(semitones);
  let name: string;
  if (n === 24) name = 'two octaves';
  else if (n > 12) name = `an octave and ${INTERVALS[n - 13]!.replace(/^an? /, 'a ')}`;
  else name = INTERVALS[n - 1] ?? '';
  return `${semitones < 0 ? 'down' : 'up'} ${name} (${n} ${n === 1 ? 'semitone' : 'semitones'})`;
}

const SHARPS = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
const FLATS = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];
/** Majors spelt with flats: F, Bb, Eb, Ab, Db. */
const FLAT_MAJORS = new Set([5, 10, 3, 8, 1]);

/** What the Transpose dialog takes of the `song_key` reply. */
export type SongKey = Pick<KeyEstimate, 'key' | 'tonic' | 'minor'>;

/** The key's name after moving it by some semitones: "D minor", "Db major", "F# major". */
export function transposedKey(key: Pick<SongKey, 'tonic' | 'minor'>, semitones: number): string {
  const i = (((key.tonic + semitones) % 12) + 12) % 12;
  const major = key.minor ? (i + 3) % 12 : i;
  const names = FLAT_MAJORS.has(major) ? FLATS : SHARPS;
  return `${names[i]} ${key.minor ? 'minor' : 'major'}`;
}

export interface TransposePreviewInput {
  semitones: number | null;
  /** The offered tracks (not drums) by index, and those chosen. */
  offered: readonly number[];
  chosen: readonly number[];
  useCapo: boolean;
  key: SongKey | null;
}

export const TRANSPOSE_ZERO = 'Choose how many semitones with − and + (or the arrow keys); 0 changes nothing.';

/** The preview line of the Transpose dialog, or "" when nothing is chosen or the value is invalid. */
export function transposePreview(input: TransposePreviewInput): string {
  const { semitones: n, offered, chosen } = input;
  if (n === null) return '';
  if (n === 0) return TRANSPOSE_ZERO;
  if (chosen.length === 0) return '';
  const all = chosen.length === offered.length;
  const several = !all && chosen.length > 1;
  const subject = all && offered.length === 1 ? 'The track' : all ? 'Every guitar and bass track' : several ? `${chosen.length} tracks` : `Track ${chosen[0]! + 1}`;
  const verb = several ? 'move' : 'moves';
  const interval = intervalText(n);
  let text: string;
  if (input.useCapo) {
    const frets = Math.abs(n);
    text = `${subject} ${verb} ${interval} by moving the capo ${n > 0 ? 'up' : 'down'} ${frets} ${frets === 1 ? 'fret' : 'frets'}; the tab stays as written.`;
  } else text = `${subject} ${verb} ${interval}; tunings stay and chord names follow.`;
  if (all && input.key) text += ` Key: ${input.key.key} → ${transposedKey(input.key, n)}.`;
  return text;
}

/** The warning after a transpose that left notes out, or null when none were. */
export function droppedText(dropped: number): string | null {
  if (dropped <= 0) return null;
  return dropped === 1
    ? '1 note no longer fits on the neck (below the lowest string or past the top fret) and was left out. Undo brings it back.'
    : `${dropped} notes no longer fit on the neck (below the lowest string or past the top fret) and were left out. Undo brings them back.`;
}

/** The drum hint of the Transpose dialog, or "" without drum tracks. */
export function drumHint(drums: number): string {
  if (drums <= 0) return '';
  return `Drum tracks are left alone (${drums} drum ${drums === 1 ? 'track' : 'tracks'} not listed).`;
}

/** The note under the Repeat Close count. */
export function repeatNote(text: string): string {
  const count = wholeNumber(text, 1, 255, 'Repeats');
  return isError(count) ? '1 to 255.' : `The section plays ${count + 1} times.`;
}

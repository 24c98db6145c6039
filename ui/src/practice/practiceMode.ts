// Practice mode's layout: two bars of one track a line, in large text, with the next two bars
// smaller; string names, chord rows and the font size that fits the lines into the view.

import type { Song, SongTrack } from '../document/types';
import { barAt, type Annotation } from '../tab/geometry';
import { orderedNotes } from '../tab/notes';
import type { Section } from '../transport/controls';
import type { TransportSettings, TransportSnapshot } from '../transport/store';
import { practiceSections } from './actions';

const PITCHES = ['C', 'C♯', 'D', 'E♭', 'E', 'F', 'F♯', 'G', 'A♭', 'A', 'B♭', 'B'];

/** The open strings' names, lowest row first: pitch names, with the octave where a name repeats. */
export function stringNames(track: SongTrack): string[] {
  const keys = track.openKeys;
  if (track.percussion || !keys || keys.length === 0) return [...(track.labels ?? [])];
  const names = keys.map((k) => PITCHES[((Math.round(k) % 12) + 12) % 12]!);
  return names.map((name, i) => (names.filter((n) => n === name).length > 1 ? `${name}${Math.floor(keys[i]! / 12) - 1}` : name));
}

/** The space practice mode shows: the playhead while playing or counting in, else the loop start, else the playhead, else 0. */
export function referenceSpace(position: TransportSnapshot | null, settings: TransportSettings | null): number {
  if (position && (position.playing || position.countingIn)) return position.space;
  return settings?.loop?.start ?? position?.space ?? 0;
}

export interface Column {
  space: number;
  /** Each string's text, lowest row first. */
  texts: string[];
  barLine: boolean;
  width: number;
  chord: string;
}

export interface Line {
  from: number;
  to: number;
  columns: Column[];
  width: number;
}

const barSpace = (song: Pick<Song, 'bars' | 'length'>, index: number) => song.bars[index]?.space ?? song.length;

function buildLine(song: Song, track: SongTrack, from: number, to: number, chords: readonly Annotation[]): Line {
  const starts = new Set(song.bars.map((b) => b.space));
  const notes = orderedNotes(track);
  const spaces: number[] = [];
  for (let s = 0; s < track.spaceCount; s++) {
    const x = track.x[s]!;
    if (x >= from && x < to) spaces.push(s);
  }
  const columns = spaces.map((s, i) => {
    const texts = Array.from({ length: track.strings }, () => '');
    for (const note of notes) if (note.s === s && note.g >= 0 && note.g < track.strings) texts[note.g] = `${note.fx ?? ''}${note.t}`;
    const x = track.x[s]!;
    const nextX = i + 1 < spaces.length ? track.x[spaces[i + 1]!]! : to;
    const chord = chords
      .filter((c) => {
        const p = track.x[c.space] ?? -1;
        return p >= x && p < nextX;
      })
      .map((c) => c.text)
      .join(' ');
    return { space: s, texts, barLine: i > 0 && starts.has(x), width: Math.max(2, Math.max(0, ...texts.map((t) => [...t].length)) + 1), chord };
  });
  return { from, to, columns, width: 6 + columns.reduce((sum, c) => sum + c.width + (c.barLine ? 1 : 0), 0) };
}

/** One string's row of a line: its name, "|", each column padded with "-", then "|". */
export function rowText(name: string, line: Line, g: number): string {
  let out = `${name}|`;
  for (const c of line.columns) {
    if (c.barLine) out += '|';
    const text = c.texts[g] ?? '';
    out += text + '-'.repeat(Math.max(0, c.width - 1 - [...text].length)) + '-';
  }
  return `${out}|`;
}

/** The chord row above a line: an empty name, a blank bar cell, each chord in its column's width. */
export function chordRowText(nameWidth: number, line: Line): string {
  let out = `${' '.repeat(nameWidth)} `;
  for (const c of line.columns) {
    const width = c.width + (c.barLine ? 1 : 0);
    out += c.chord.padEnd(width).slice(0, Math.max(width, c.chord.length));
  }
  return out;
}

export interface PracticeLayout {
  reference: number;
  bar: number;
  beat: number;
  current: Line;
  next: Line | null;
  names: string[];
  withChords: boolean;
  fontSize: number;
  /** The current line's column holding the playhead while playing, else -1. */
  now: number;
}

/** The chords of the first track with chords, trying the chosen track first. */
export function chordTrack(song: Song, chosen: number, chords: ReadonlyArray<readonly Annotation[] | undefined>): { track: SongTrack; list: readonly Annotation[] } | null {
  const order = [chosen, ...song.tracks.map((_, i) => i).filter((i) => i !== chosen)];
  for (const i of order) {
    const list = chords[i];
    if (list && list.length > 0 && song.tracks[i]) return { track: song.tracks[i]!, list };
  }
  return null;
}

export function practiceLayout(
  song: Song,
  trackIndex: number,
  position: TransportSnapshot | null,
  settings: TransportSettings | null,
  chords: ReadonlyArray<readonly Annotation[] | undefined>,
  area: { width: number; height: number } = { width: 1200, height: 600 },
  /** A character's width in ems of the lines' font (0.56 for Consolas). */
  charWidth = 0.56,
): PracticeLayout {
  const track = song.tracks[Math.min(Math.max(0, trackIndex), song.tracks.length - 1)]!;
  const R = referenceSpace(position, settings);
  const b = barAt(song.bars, R);
  const z = b - (b % 2);
  const beat = Math.floor((R - barSpace(song, b)) / 4);
  // Chord positions follow the chord track's own columns, carried over to this track's spaces.
  const found = chordTrack(song, trackIndex, chords);
  const mapped: Annotation[] = found
    ? found.list.flatMap((c) => {
        const p = found.track.x[c.space];
        if (p === undefined) return [];
        const s = track.x.findIndex((x) => x >= p - 0.001);
        return s >= 0 && s < track.spaceCount ? [{ space: s, text: c.text }] : [];
      })
    : [];
  const current = buildLine(song, track, barSpace(song, z), barSpace(song, z + 2), mapped);
  const next = z + 2 < song.bars.length - 1 ? buildLine(song, track, barSpace(song, z + 2), barSpace(song, z + 4), mapped) : null;
  const withChords = found !== null;
  const rows = track.strings + (withChords ? 1 : 0);
  const w = Math.max(current.width, next ? 0.55 * next.width : 0, 24);
  const n = next ? 0.55 : 0;
  const fontSize = Math.max(12, Math.min(area.width / (w * charWidth), area.height / (rows * 1.45 * (1 + n) + 1.2), 120));
  const playing = position?.playing === true;
  let now = -1;
  if (playing) {
    now = current.columns.findIndex((c, i) => {
      const start = track.x[c.space]!;
      const end = i + 1 < current.columns.length ? track.x[current.columns[i + 1]!.space]! : current.to;
      return R >= start && R < end;
    });
  }
  return { reference: R, bar: b, beat, current, next, names: stringNames(track), withChords, fontSize, now };
}

/** Practice mode's figures. */
export function practiceFigures(song: Song, layout: PracticeLayout, settings: TransportSettings | null, sections: readonly Section[]) {
  const R = layout.reference;
  const named = sections.find((s) => s.from <= R && R < s.to);
  const group = named ?? practiceSections(song, sections).find((s) => s.from <= R && R < s.to);
  const loop = settings?.loop ?? null;
  const loopText = loop ? `Bars ${barAt(song.bars, loop.start) + 1}-${barAt(song.bars, Math.max(loop.start, loop.end - 1)) + 1}` : 'Off';
  const countIn = settings?.countInBars ?? 0;
  return {
    bar: String(layout.bar + 1),
    section: group?.name ?? '–',
    loop: loopText,
    speed: `${Math.round((settings?.speed ?? 1) * 100)}%`,
    countIn: countIn === 0 ? 'Off' : `${countIn} ${countIn === 1 ? 'bar' : 'bars'}`,
  };
}

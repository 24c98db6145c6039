// The rules of the Insert menu's time dialogs: the alternate-time region's ratio and its checks
// (with the reduce question), the remove dialog's portion, and the polyrhythm and polymeter rows
// with their checks, descriptions and the polymeter's preview.

import type { Song, SongTrack } from '../document/types';
import type { Args, EditOperation, PolymeterMeter, PolyrhythmPart } from '../generated/commands';
import { cursorBar, MAX_SPACES } from '../tab/builders';
import type { Cursor } from '../tab/cursor';
import { isError, wholeNumber } from './checks';

// Alternate-time region --------------------------------------------------------------------------

/** "<n> space is selected on track <t>." or "<n> spaces are selected on track <t>." */
export function selectedText(n: number, track: number): string {
  return `${n} ${n === 1 ? 'space is' : 'spaces are'} selected on track ${track + 1}.`;
}

export type RatioChoice = 'thirtySecond' | 'triplet' | 'custom';

export type RegionCheck = { error: string } | { ask: string; ratio: string } | { edit: Extract<EditOperation, { op: 'setTimeRegion' }> };

const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

/**
 * OK of the region dialog. `asked` is the ratio ("6:4") whose reduce question was shown last: the
 * same ratio again uses the reduced one.
 */
export function checkRegion(
  song: Song,
  region: { track: number; from: number; to: number },
  choice: RatioChoice,
  fit: string,
  into: string,
  asked: string | null,
): RegionCheck {
  let spaces: number;
  let inTimeOf: number;
  if (choice === 'thirtySecond') [spaces, inTimeOf] = [2, 1];
  else if (choice === 'triplet') [spaces, inTimeOf] = [3, 2];
  else {
    const a = wholeNumber(fit, 2, 16, 'The first number');
    if (isError(a)) return a;
    const b = wholeNumber(into, 1, 99, 'The second number');
    if (isError(b)) return b;
    if (a <= b) return { error: 'The first number must be greater than the second.' };
    const g = gcd(a, b);
    [spaces, inTimeOf] = [a, b];
    if (g > 1) {
      const ratio = `${a}:${b}`;
      if (asked !== ratio) return { ask: `${ratio} reduces to ${a / g}:${b / g}. Press OK again to use ${a / g}:${b / g}.`, ratio };
      [spaces, inTimeOf] = [a / g, b / g];
    }
  }
  const n = region.to - region.from;
  if (n % inTimeOf !== 0) return { error: `Select a multiple of ${inTimeOf} spaces (${n} ${n === 1 ? 'is' : 'are'} selected).` };
  const track = song.tracks[region.track];
  const grows = (n / inTimeOf) * (spaces - inTimeOf);
  if (!track || track.spaceCount + grows > MAX_SPACES) return { error: 'That would pass the limit of 32,000 spaces per track.' };
  return { edit: { op: 'setTimeRegion', track: region.track, from: region.from, to: region.to, spaces, inTimeOf } };
}

/** The region of the track that holds a space, if any. */
export function regionAt(track: SongTrack | undefined, space: number): { from: number; to: number; spaces: number; inTimeOf: number } | null {
  return (track?.regions ?? []).find((r) => space >= r.from && space < r.to) ?? null;
}

/** The remove dialog's second choice. */
export function portionText(track: SongTrack | undefined, space: number): string {
  const r = regionAt(track, space);
  return `Only the portion under the cursor (${r ? `${r.spaces} spaces in the time of ${r.inTimeOf}` : 'the group'})`;
}

// Where the new bars go --------------------------------------------------------------------------

export interface Reference {
  /** The cursor's bar, counted from 0. */
  bar: number;
  /** Its length in spaces (the last bar's when it has none). */
  length: number;
  /** The start of the next bar (or the song's last bar line) and of this bar. */
  after: number;
  before: number;
}

export function referenceBar(song: Song, cursor: Cursor): Reference {
  const bars = song.bars;
  const b = cursorBar(song, cursor);
  const start = bars[b]?.space ?? 0;
  const next = bars[b + 1]?.space;
  const lastLength = bars.length >= 2 ? bars[bars.length - 1]!.space - bars[bars.length - 2]!.space : 16;
  const length = next !== undefined && next > start ? next - start : lastLength > 0 ? lastLength : 16;
  return { bar: b, length, after: next ?? bars[bars.length - 1]?.space ?? song.length, before: start };
}

const beatsText = (spaces: number) => {
  const beats = spaces / 4;
  return Number.isInteger(beats) ? String(beats) : String(Math.round(beats * 100) / 100);
};

/** "Bars of <beats> beats, like bar <n>." */
export function referenceText(ref: Reference): string {
  return `Bars of ${beatsText(ref.length)} beats, like bar ${ref.bar + 1}.`;
}

// Polyrhythm -------------------------------------------------------------------------------------

export interface PolyRow {
  use: boolean;
  notes: string;
  beats: string;
  string: number;
  fret: string;
}

export function polyDefaults(song: Song): PolyRow[] {
  return song.tracks.map((_, i) => ({ use: i < 2, notes: i === 0 ? '3' : '2', beats: i === 0 ? '2' : '1', string: 0, fret: i === 0 ? '3' : 'x' }));
}

/** "3 notes every 2 beats (a tuplet)", "1 note every beat"; "" when the numbers are not valid. */
export function polyRowText(row: Pick<PolyRow, 'notes' | 'beats'>): string {
  const k = wholeNumber(row.notes, 1, 32, 'Notes');
  const b = wholeNumber(row.beats, 1, 8, 'Beats');
  if (isError(k) || isError(b)) return '';
  const notes = k === 1 ? '1 note' : `${k} notes`;
  const every = b === 1 ? 'every beat' : `every ${b} beats`;
  return `${notes} ${every}${(b * 4) % k !== 0 ? ' (a tuplet)' : ''}`;
}

export const POLYRHYTHM_HINT = 'New bars, each ticked track playing its own grouping over the same stretch, with a note on every pulse to start from. Later bars move along; nothing is overwritten.';

export function checkPolyrhythm(ref: Reference, where: 'after' | 'before', bars: string, rows: readonly PolyRow[]): { error: string } | { args: Args['insert_polyrhythm'] } {
  const count = wholeNumber(bars, 1, 64, 'Number of bars');
  if (isError(count)) return count;
  const parts: PolyrhythmPart[] = [];
  for (const [i, row] of rows.entries()) {
    if (!row.use) continue;
    const pulses = wholeNumber(row.notes, 1, 32, `Track ${i + 1} notes`);
    if (isError(pulses)) return pulses;
    const beats = wholeNumber(row.beats, 1, 8, `Track ${i + 1} beats`);
    if (isError(beats)) return beats;
    let fret: number | null = null;
    if (row.fret.trim().toLowerCase() !== 'x') {
      const f = wholeNumber(row.fret, 0, 99, `Track ${i + 1} fret`);
      if (isError(f)) return { error: `${f.error} (or x for a muted hit)` };
      fret = f;
    }
    parts.push({ track: i, pulses, beats, string: row.string, fret });
  }
  if (parts.length === 0) return { error: 'Tick at least one track.' };
  return { args: { at: where === 'after' ? ref.after : ref.before, bars: count, barSpaces: ref.length, parts } };
}

// Polymeter --------------------------------------------------------------------------------------

export interface MeterRow {
  beats: string;
  unit: number;
}

export const UNITS = [2, 4, 8, 16] as const;

export function meterDefaults(song: Song, ref: Reference): MeterRow[] {
  const beats = String(Math.max(1, Math.round(ref.length / 4)));
  return song.tracks.map((_, i) => (i === 1 ? { beats: '5', unit: 8 } : { beats, unit: 4 }));
}

/** A meter's bar length in spaces when it fits the sixteenth grid, else null. */
export function meterSpaces(beats: number, unit: number): number | null {
  if (!Number.isInteger(beats) || beats < 1 || ![1, 2, 4, 8, 16].includes(unit) || (beats * 16) % unit !== 0) return null;
  return (beats * 16) / unit;
}

const lcm = (a: number, b: number) => (a / gcd(a, b)) * b;

export const GRID_MISFIT = 'Each time signature must fit the 16th grid.';

/** "Lines up after 5 bars of 4/4 = 8 bars of 5/8." (", 2 times" before the stop with repeats). */
export function polymeterPreview(rows: readonly MeterRow[], repeats: string): string {
  const meters = rows.map((r) => {
    const b = wholeNumber(r.beats, 1, 64, 'Beats');
    return isError(b) ? null : { beats: b, unit: r.unit, spaces: meterSpaces(b, r.unit) };
  });
  if (meters.length === 0 || meters.some((m) => m === null || m.spaces === null)) return GRID_MISFIT;
  const length = meters.reduce((a, m) => lcm(a, m!.spaces!), 1);
  const parts: string[] = [];
  for (const m of meters) {
    const k = length / m!.spaces!;
    const text = `${k} ${k === 1 ? 'bar' : 'bars'} of ${m!.beats}/${m!.unit}`;
    if (!parts.includes(text)) parts.push(text);
  }
  const r = wholeNumber(repeats, 1, 16, 'Repeats');
  return `Lines up after ${parts.join(' = ')}${!isError(r) && r > 1 ? `, ${r} times` : ''}.`;
}

export const POLYMETER_HINT =
  'A new song section where each track has its own time signature and its own bar lines. It runs until the meters line up again (times the repeats). Later bars move along; nothing is overwritten.';

export function checkPolymeter(ref: Reference, where: 'after' | 'before', repeats: string, rows: readonly MeterRow[]): { error: string } | { args: Args['insert_polymeter'] } {
  const cycles = wholeNumber(repeats, 1, 16, 'Repeats');
  if (isError(cycles)) return cycles;
  const meters: PolymeterMeter[] = [];
  for (const [i, row] of rows.entries()) {
    const beats = wholeNumber(row.beats, 1, 64, `Track ${i + 1} beats`);
    if (isError(beats)) return beats;
    if (meterSpaces(beats, row.unit) === null) return { error: `Track ${i + 1}: ${beats}/${row.unit} doesn't fit the 16th grid.` };
    meters.push({ track: i, beats, unit: row.unit });
  }
  return { args: { at: where === 'after' ? ref.after : ref.before, cycles, meters } };
}

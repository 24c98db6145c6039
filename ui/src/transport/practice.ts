// The arithmetic behind the practice controls: speed steps, the loop's bar range and fields, tap
// tempo, the record-quantise grid, the engine-load meter and the control bar's tempo texts.

import type { Song } from '../document/types';
import { readText, writeText } from '../settings/store';
import { barAt } from '../tab/geometry';
import type { Loop } from './store';

export const MIN_SPEED = 0.25;
export const MAX_SPEED = 2;
export const SPEED_INVALID = 'Enter 25–200%';

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The speed as a percentage with one decimal ("97.5"). */
export function speedPercent(speed: number): number {
  return Math.round(speed * 1000) / 10;
}

/** "−5" and "+5": whole percent steps kept within 25–200%. */
export function speedStep(speed: number, step: number): number {
  return clamp(Math.round(speed * 100) + step, 25, 200) / 100;
}

/** A typed percentage: the speed to send, or null when the text is not one within 25–200. */
export function parseSpeedText(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  if (!Number.isFinite(value) || value < 25 || value > 200) return null;
  return value / 100;
}

/** The number of bars: the bar entries less the one that closes the song. */
export function barCount(song: Pick<Song, 'bars'>): number {
  return Math.max(0, song.bars.length - 1);
}

/** The start of bar number n (from 1); the song's end past the last bar. */
export function barStart(song: Pick<Song, 'bars' | 'length'>, n: number): number {
  return song.bars[n - 1]?.space ?? song.length;
}

/** The bar number (from 1) holding a space. */
export function barNumberAt(song: Pick<Song, 'bars'>, space: number): number {
  return barAt(song.bars, space) + 1;
}

/** The bars a loop covers, from 1: its start's bar through the bar holding end − 1. */
export function loopBars(song: Pick<Song, 'bars'>, loop: Loop): [number, number] {
  const first = barNumberAt(song, loop.start);
  return [first, Math.max(first, barNumberAt(song, loop.end - 1))];
}

export function validRange(first: number, last: number, bars: number): boolean {
  return Number.isInteger(first) && Number.isInteger(last) && first >= 1 && last >= first && last <= bars;
}

export function rangeText(first: number, last: number): string {
  return first === last ? String(first) : `${first}–${last}`;
}

/** The status text of the loop controls. */
export function loopStatus(loop: Loop | null, first: number, last: number, bars: number): string {
  if (loop) return `Looping bars ${first}–${last} · repeats ignored`;
  return validRange(first, last, bars) ? `Loop bars ${first}–${last}` : 'Enter a valid bar range';
}

/** The loop over bars first…last (from 1). */
export function loopOfBars(song: Pick<Song, 'bars' | 'length'>, first: number, last: number): Loop {
  return { start: barStart(song, first), end: barStart(song, last + 1) };
}

/** The loop fields' shown start and length. */
export function loopFieldValues(song: Pick<Song, 'bars'>, loop: Loop | null): { start: number; length: number } {
  const n = barCount(song);
  if (!loop) return { start: 1, length: Math.min(4, n) };
  const start = barNumberAt(song, loop.start);
  const last = Math.max(start, barNumberAt(song, loop.end - 0.001));
  return { start, length: last - start + 1 };
}

/** The loop a typed start and length set; null when a value is not a finite number of at least 1. */
export function loopFromFields(song: Pick<Song, 'bars' | 'length'>, start: number, length: number): Loop | null {
  const n = barCount(song);
  if (!Number.isFinite(start) || !Number.isFinite(length) || start < 1 || length < 1 || n < 1) return null;
  const j = clamp(Math.round(start), 1, n);
  const last = Math.max(j, Math.min(n, j + Math.max(1, Math.round(length)) - 1));
  return loopOfBars(song, j, last);
}

// Tap tempo -----------------------------------------------------------------------------------

export const TAP_WINDOW_MS = 2000;
export const TAP_KEEP = 5;

/** The presses of the last two seconds (at most five); a tempo from two presses on. */
export class TapTempo {
  presses: number[] = [];

  press(now: number): number | null {
    this.presses = [...this.presses.filter((t) => now - t <= TAP_WINDOW_MS), now].slice(-TAP_KEEP);
    if (this.presses.length < 2) return null;
    const mean = (this.presses[this.presses.length - 1]! - this.presses[0]!) / (this.presses.length - 1);
    const tempo = 60000 / mean;
    return Number.isFinite(tempo) && tempo > 0 ? tempo : null;
  }

  clear(): void {
    this.presses = [];
  }
}

/** The speed a tapped tempo gives against the written tempo; null when there is no written tempo. */
export function speedForTempo(tapped: number, written: number): number | null {
  if (!(written > 0)) return null;
  return clamp(Math.round((tapped / written) * 100) / 100, MIN_SPEED, MAX_SPEED);
}

// Record quantise ----------------------------------------------------------------------------

export const QUANTISE_KEY = 'tunvale.recordQuantise';
export const QUANTISE_GRIDS: ReadonlyArray<readonly [number, string]> = [
  [0, 'Off'],
  [1, '1/16'],
  [2, '1/8'],
  [4, '1/4'],
  [16, '1 bar'],
];

export function readQuantise(storage: Storage | null): number {
  const value = Number(readText(storage, QUANTISE_KEY));
  return QUANTISE_GRIDS.some(([g]) => g === value) ? value : 0;
}

export function writeQuantise(storage: Storage | null, grid: number): void {
  writeText(storage, QUANTISE_KEY, String(grid));
}

// Engine load --------------------------------------------------------------------------------

export function cpuPercent(cpu: number | null | undefined, ready: boolean): number | null {
  return ready && typeof cpu === 'number' && Number.isFinite(cpu) ? Math.round(cpu * 100) : null;
}

export function cpuClass(percent: number | null): string {
  if (percent === null) return 'cpu-meter';
  return percent >= 90 ? 'cpu-meter busy high' : percent >= 60 ? 'cpu-meter busy' : 'cpu-meter';
}

export function cpuTitle(percent: number | null): string {
  if (percent === null) return 'Audio engine load: shown once a song is open and the audio is running';
  return `Audio engine load: ${percent}% of each audio buffer's time. Near 100% the sound breaks up: raise the buffer size in Tools > Preferences > Audio, or freeze heavy tracks.`;
}

// Tempo and bar texts of the control bar ------------------------------------------------------

/** The tempo written at a position: the last tempo-map entry at or before it, else the song's. */
export function writtenTempo(song: Pick<Song, 'tempo' | 'tempoMap'> | null, position: number): number {
  if (!song) return 120;
  let bpm = song.tempo > 0 ? song.tempo : 120;
  for (const [at, value] of song.tempoMap ?? []) {
    if (at <= position && value > 0) bpm = value;
  }
  return bpm;
}

const oneDecimal = (v: number) => String(Math.round(v * 10) / 10);

export interface TempoInput {
  hasSong: boolean;
  written: number;
  playing: boolean;
  reportedBpm: number | null;
  linkOn: boolean;
  linkTempo: number;
  speed: number;
}

export function playbackTempo(t: TempoInput): number {
  if (t.playing && t.reportedBpm !== null) return t.reportedBpm;
  if (t.linkOn) return t.linkTempo;
  return t.written * t.speed;
}

export function tempoDisplay(t: TempoInput): string {
  return `${oneDecimal(playbackTempo(t))} BPM${t.linkOn ? ' · LINK' : ''}`;
}

export function tempoTitle(t: TempoInput): string {
  if (!t.hasSong) return 'Playback tempo';
  const ratio = t.linkOn ? playbackTempo(t) / t.written : t.speed;
  return `Playback tempo: written ${oneDecimal(t.written)} BPM × ${oneDecimal(ratio * 100)}% speed${t.linkOn ? ' · Link' : ''}`;
}

/** "3/4" when the bar holds a whole number of quarter notes, else "1.5 beats"; "4/4" without a song. */
export function barLengthText(song: Pick<Song, 'bars' | 'length'> | null, position: number): string {
  if (!song || song.bars.length < 2) return '4/4';
  const b = barAt(song.bars, position);
  const spaces = (song.bars[b + 1]?.space ?? song.length) - song.bars[b]!.space;
  const n = spaces / 4;
  return Number.isInteger(n) ? `${n}/4` : `${Math.round(n * 1000) / 1000} beats`;
}

/** "BAR 007" and "BEAT 2" at a position. */
export function positionTexts(song: Pick<Song, 'bars'>, position: number): { bar: string; beat: string } {
  const b = barAt(song.bars, position);
  const start = song.bars[b]?.space ?? 0;
  return { bar: `BAR ${String(b + 1).padStart(3, '0')}`, beat: `BEAT ${Math.floor((position - start) / 4) + 1}` };
}

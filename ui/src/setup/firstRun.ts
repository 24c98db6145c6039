// What the guitar set-up works out: its marker, the input meters, the tuner's reading, the loop
// it plays and the grade texts of the delay step.

import { writeText } from '../settings/store';
import { SETTING_KEYS } from '../settings/registry';
import type { Song } from '../document/types';
import type { Section } from '../transport/controls';
import type { Loop } from '../transport/store';
import type { LatencyFigure } from '../audio/audio';

export const FIRST_RUN_KEY = SETTING_KEYS.firstRun;
export const MOVING = 0.03;

export const STEPS = ['Plug in', 'Delay', 'Your sound', 'Tuner', 'Play along'] as const;
export const HEADINGS = ['Plug in your guitar', 'Check the delay', 'Your sound', 'Tune up', 'Play along'] as const;

export function markFirstRun(storage: Storage | null, how: 'skipped' | 'done'): void {
  writeText(storage, FIRST_RUN_KEY, how);
}

/** A meter's reading falls by 20% a reading unless the new one is higher. */
export function fallingPeak(shown: number, reading: number): number {
  return Math.max(reading, 0.8 * shown);
}

/** 20 log10(level), −90 for silence. */
export function decibels(level: number): number {
  return level > 0 && Number.isFinite(level) ? 20 * Math.log10(level) : -90;
}

/** How full a −60…0 dB meter is, in percent. */
export function meterPercent(level: number): number {
  return Math.min(100, Math.max(0, ((decibels(level) + 60) / 60) * 100));
}

/** The loudest channel at or above the moving threshold, or null. */
export function loudest(levels: readonly number[]): number | null {
  let best: number | null = null;
  levels.forEach((l, i) => {
    if (l >= MOVING && (best === null || l > levels[best]!)) best = i;
  });
  return best;
}

const NAMES = ['C', 'C♯', 'D', 'D♯', 'E', 'F', 'F♯', 'G', 'G♯', 'A', 'A♯', 'B'];

export interface TunerReading {
  note: string;
  cents: number;
}

/** A frequency as a note and cents off it; null for anything that is not a finite positive frequency. */
export function tunerReading(frequency: unknown): TunerReading | null {
  if (typeof frequency !== 'number' || !Number.isFinite(frequency) || frequency <= 0) return null;
  const exact = 69 + 12 * Math.log2(frequency / 440);
  if (!Number.isFinite(exact)) return null;
  const note = Math.round(exact);
  const cents = Math.round((exact - note) * 100);
  return { note: `${NAMES[((note % 12) + 12) % 12]}${Math.floor(note / 12) - 1}`, cents: cents === 0 ? 0 : cents };
}

export const signed = (c: number) => (c > 0 ? `+${c}` : String(c));

export function tunerText(r: TunerReading | null): string {
  if (!r) return 'Play one string at a time';
  const where = Math.abs(r.cents) <= 5 ? 'in tune' : r.cents < 0 ? 'flat' : 'sharp';
  return `${signed(r.cents)} cents · ${where}`;
}

/** The set-up's loop: the first named section, else bars 1 to min(4, bars). */
export function setupLoop(song: Pick<Song, 'bars' | 'length'>, sections: readonly Section[]): { name: string; loop: Loop } | null {
  const first = sections[0];
  if (first) return { name: first.name, loop: { start: first.from, end: first.to } };
  const n = Math.min(4, Math.max(1, song.bars.length));
  const start = song.bars[0]?.space ?? 0;
  const end = song.bars[n]?.space ?? song.length;
  return end > start ? { name: `Bars 1-${n}`, loop: { start, end } } : null;
}

export function speedUp(speed: number): number {
  return Math.min(1, Math.round((speed + 0.05) * 100) / 100);
}

/** The delay step's line for a figure. */
export function delayText(figure: LatencyFigure | null): string {
  if (!figure) return 'The audio is still starting…';
  const ms = Math.round(figure.ms);
  if (figure.grade === 'good') return `${ms} ms — feels instant`;
  const tail = figure.grade === 'fair' ? 'you may feel a slight delay; try ' : 'you may feel a delay; try ';
  return `${ms} ms — ${tail}"Find the best setting"`;
}

export const SPEAKER_DEVICE = /speaker|realtek|built-in output|macbook/i;

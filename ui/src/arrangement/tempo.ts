// The tempo lane's arithmetic: the song's bars and their beat units, the nearest beat to a
// position, the tempo map as `song_tempo_map` gives it, and the stepped tempo line.

import type { SignatureChange, SongTempoMap, TempoPoint } from '../generated/commands';
import type { Song } from '../document/types';

export type TempoChange = TempoPoint;
export type { SignatureChange };

/** The tempo map with its changes in order (sortedTempoMap). */
export type TempoMap = SongTempoMap;

export interface Bar {
  start: number;
  len: number;
}

export interface Beat {
  space: number;
  /** 1-based. */
  bar: number;
  /** 1-based; a fraction only when the unit does not divide the distance. */
  beat: number;
}


/** The map of `song_tempo_map` in the lane's order: tempos by space, signatures by bar. */
export function sortedTempoMap(reply: SongTempoMap): TempoMap {
  const tempos = reply.tempos.map((t) => ({ space: t.space, bar: t.bar, beat: t.beat, bpm: t.bpm }));
  const signatures = reply.signatures.map((s) => ({ bar: s.bar, space: s.space, numerator: s.numerator, denominator: s.denominator }));
  return { tempos: tempos.sort((a, b) => a.space - b.space), signatures: signatures.sort((a, b) => a.bar - b.bar) };
}

/** The song's bars from its bar starts; a song without bars is one bar of at least 16 spaces. */
export function songBars(song: Pick<Song, 'bars' | 'length'>): Bar[] {
  const starts = song.bars.map((b) => b.space).filter((s) => Number.isFinite(s));
  const out: Bar[] = [];
  for (let i = 0; i + 1 < starts.length; i++) {
    const len = starts[i + 1]! - starts[i]!;
    if (len > 0) out.push({ start: starts[i]!, len });
  }
  return out.length > 0 ? out : [{ start: 0, len: Math.max(16, song.length) }];
}

/** The spaces between the beats of a bar: a quarter, else an eighth, else a sixteenth. */
export function beatUnit(len: number): 4 | 2 | 1 {
  if (len === 0 || (len % 4 === 0 && len / 4 <= 32)) return 4;
  if (len % 2 === 0 && len / 2 <= 32) return 2;
  return 1;
}

/** The signature a bar of `len` spaces reads as. */
export function lengthSignature(len: number): { numerator: number; denominator: number } {
  const unit = beatUnit(len);
  return { numerator: len / unit, denominator: 16 / unit };
}

/** The index of the bar holding a position (the last bar past the end). */
export function barIndexAt(bars: readonly Bar[], position: number): number {
  for (let i = 0; i < bars.length; i++) if (position < bars[i]!.start + bars[i]!.len) return i;
  return bars.length - 1;
}

export function songEnd(bars: readonly Bar[], song: Pick<Song, 'length'>): number {
  const last = bars[bars.length - 1]!;
  return Math.max(song.length, last.start + last.len);
}

/** The beat nearest to a position; rounding up to a bar's end lands on beat 1 of the next bar. */
export function nearestBeat(song: Pick<Song, 'bars' | 'length'>, position: number, bars: readonly Bar[] = songBars(song)): Beat {
  const i = barIndexAt(bars, Math.max(0, position));
  const bar = bars[i]!;
  const unit = beatUnit(bar.len);
  let u = bar.start + Math.round((position - bar.start) / unit) * unit;
  if (u >= bar.start + bar.len && i + 1 < bars.length) return { space: bars[i + 1]!.start, bar: i + 2, beat: 1 };
  u = Math.max(0, Math.min(u, Math.max(0, songEnd(bars, song) - 1)));
  const at = barIndexAt(bars, u);
  const holder = bars[at]!;
  return { space: u, bar: at + 1, beat: 1 + (u - holder.start) / beatUnit(holder.len) };
}

/** The tempo in force at a space: the last change at or before it, else the song's tempo. */
export function tempoAt(map: TempoMap | null, space: number, fallback: number): number {
  let bpm = fallback;
  for (const t of map?.tempos ?? []) if (t.space <= space) bpm = t.bpm;
  return bpm;
}

export interface TempoStep {
  from: number;
  to: number;
  y: number;
}

export const LINE_TOP = 28;
export const LINE_BOTTOM = 40;
export const LINE_FLAT = 32;

/** One step per tempo, from its space to the next change (or the end); faster sits higher. */
export function tempoSteps(tempos: readonly TempoChange[], end: number): TempoStep[] {
  if (tempos.length === 0) return [];
  const bpms = tempos.map((t) => t.bpm);
  const lo = Math.min(...bpms);
  const hi = Math.max(...bpms);
  return tempos.map((t, i) => ({
    from: t.space,
    to: i + 1 < tempos.length ? tempos[i + 1]!.space : Math.max(end, t.space),
    y: hi === lo ? LINE_FLAT : LINE_BOTTOM - ((t.bpm - lo) / (hi - lo)) * (LINE_BOTTOM - LINE_TOP),
  }));
}

export interface LaneGeometry {
  unit: number;
  origin: number;
  scroll: number;
  embedded: boolean;
}

export function xOf(g: Pick<LaneGeometry, 'unit' | 'origin'>, space: number): number {
  return g.origin + space * g.unit;
}

export function laneWidth(g: LaneGeometry, length: number): number {
  return length * g.unit + 2 * g.origin + (g.embedded ? 80 : 0);
}

/** The beat's text in labels: up to two decimals. */
export function beatText(beat: number): string {
  return String(Math.round(beat * 100) / 100);
}

/** The BPM field's value, or null when it is not a whole number from 30 to 500. */
export function parseBpm(text: string): number | null {
  const v = Number(text.trim());
  return text.trim() !== '' && Number.isInteger(v) && v >= 30 && v <= 500 ? v : null;
}

/** The beats field's value, or null when it is not a whole number from 1 to 64. */
export function parseBeats(text: string): number | null {
  const v = Number(text.trim());
  return text.trim() !== '' && Number.isInteger(v) && v >= 1 && v <= 64 ? v : null;
}

export const TEMPO_TEXTS = {
  hint: 'Double-click to add a tempo change. Click a bar number for its time signature.',
  bpmRange: 'Tempos run from 30 to 500 BPM.',
  beatsRange: 'Beats must be a whole number from 1 to 64.',
  ramps: "Tempo changes are jumps; Tunvale has no ramps (Kelvane files can't hold them).",
  thisBar: 'This bar only: sixteenths are added or removed at its end on every track, and the bars after it move.',
} as const;

/** The notice when a bar set to one signature reads as another. */
export function byLengthNotice(bar: number, set: { numerator: number; denominator: number }, read: { numerator: number; denominator: number }): string {
  return `Bar ${bar} is now ${set.numerator}/${set.denominator} long; Tunvale shows bars by length, so it reads as ${read.numerator}/${read.denominator}.`;
}

/** The signature in force at a bar (1-based). */
export function signatureAt(map: TempoMap, bar: number): SignatureChange | null {
  let found: SignatureChange | null = null;
  for (const s of map.signatures) if (s.bar <= bar) found = s;
  return found;
}

// The rules of sampling an instrument from DI takes: reading a take's analysis, the fret of a
// note, the coverage of each suggested fret and loudness layer, and the name clash test.

import type { InstrumentInfo, TakeAnalysis } from '../generated/commands';
import { isRecord } from '../settings/store';

export const SUGGESTED_FRETS = [0, 3, 6, 9, 12, 15, 18, 21] as const;
export const LAYER_NAMES: Record<2 | 3, string[]> = { 2: ['Soft', 'Loud'], 3: ['Soft', 'Medium', 'Loud'] };
export const NAME_MAX = 80;
export const CLOSE_CENTS = 10;

export interface TakeNote {
  key: number | null;
  cents: number | null;
  layer: number;
  name: string | null;
  startSeconds: number;
  peakDb: number;
}

export interface Analysis {
  seconds: number;
  notes: TakeNote[];
}

const MAX_NOTES = 10000;
const finite = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/**
 * The declared analysis as the dialog shows it: its first notes, each layer 0 to 2 and the take's
 * length at least 0; a number the back end wrote as null (not finite) is none, or 0 where one is needed.
 */
export function readAnalysis(analysis: Pick<TakeAnalysis, 'seconds' | 'notes'>): Analysis {
  const notes = analysis.notes.slice(0, MAX_NOTES).map((n) => ({
    key: finite(n.key),
    cents: finite(n.cents),
    layer: Math.max(0, Math.min(2, Math.round(finite(n.layer) ?? 0))),
    name: n.name ?? null,
    startSeconds: finite(n.startSeconds) ?? 0,
    peakDb: finite(n.peakDb) ?? 0,
  }));
  return { seconds: Math.max(0, finite(analysis.seconds) ?? 0), notes };
}

/** The fret a note is on: its key less the open string's, rounded; null for an unknown key. */
export function noteFret(key: number | null, openKey: number): number | null {
  return key === null ? null : Math.round(key - openKey);
}

export type Coverage = 'detected' | 'review' | 'missing';

/** How well a fret and layer are covered by a take's notes. */
export function coverage(notes: readonly TakeNote[], openKey: number, fret: number, layer: number): Coverage {
  const here = notes.filter((n) => n.layer === layer && noteFret(n.key, openKey) === fret);
  if (here.length === 0) return 'missing';
  return here.some((n) => n.cents !== null && Math.abs(n.cents) <= CLOSE_CENTS) ? 'detected' : 'review';
}

export const COVERAGE_MARK: Record<Coverage, string> = { detected: '✓', review: '!', missing: '—' };

/** The fret text of a note in the note list. */
export function fretText(key: number | null, openKey: number): string {
  const fret = noteFret(key, openKey);
  if (fret === null) return 're-record';
  if (fret < 0) return 'below open string — check string or tuning';
  return `fret ${fret}`;
}

/** Whether a note needs the player's look: unknown key, below the open string or off by more than 10 cents. */
export function pitchWarning(note: TakeNote, openKey: number): boolean {
  const fret = noteFret(note.key, openKey);
  return fret === null || fret < 0 || note.cents === null || Math.abs(note.cents) > CLOSE_CENTS;
}

/** The line of a note in the note list. */
export function noteLine(note: TakeNote, openKey: number): string {
  const cents = note.cents === null ? '?' : String(Math.round(note.cents));
  return `${note.name ?? 'Unclear pitch'} · ${fretText(note.key, openKey)} · ${cents}¢ · L${note.layer + 1}`;
}

/** The name as two names are compared: lower case, a–z and 0–9 only. */
export function clashKey(name: string): string {
  return name.toLowerCase().replace(/[^a-z0-9]/g, '');
}

/** Whether a new name clashes with one of the listed instruments. */
export function nameClashes(name: string, listed: unknown): boolean {
  const key = clashKey(name.trim());
  const names = Array.isArray(listed) ? listed : [];
  return names.some((i) => isRecord(i) && typeof i.name === 'string' && clashKey(i.name) === key);
}

/** Whether the instrument can be built: not busy, a name, and a take for every string. */
export function canBuild(busy: boolean, name: string, strings: number, takes: ReadonlyMap<number, unknown>): boolean {
  if (busy || name.trim() === '' || strings <= 0) return false;
  for (let s = 0; s < strings; s++) if (!takes.has(s)) return false;
  return true;
}

export interface BuiltInstrument {
  id: string;
  name: string;
  notes: number;
  strings: number;
  layers: number;
}

/** The instrument `build_instrument` made, with its strings counted. */
export function toBuilt(info: InstrumentInfo): BuiltInstrument {
  return { id: info.id, name: info.name, notes: info.notes, strings: info.strings.length, layers: info.layers };
}

/** The sampled instruments list with the built one in place of any with the same id. */
export function withInstrument<T extends { id: string }>(list: readonly T[], built: T): T[] {
  const at = list.findIndex((i) => i.id === built.id);
  if (at < 0) return [...list, built];
  const next = [...list];
  next[at] = built;
  return next;
}

// The rules of the device panels: when two preset names are the same preset, preset name
// lengths and export file names, the drum kit's banks and pads, the sample's waveform, the
// loudness texts, the latency texts and the external instrument's fields.

import { fixedText } from '../../shell/numbers';
import type { Kit } from '../../generated/commands';

// Preset names -------------------------------------------------------------------------------

export const PRESET_NAME_MAX = 80;

/**
 * The key under which two preset names are the same preset: trimmed of white space and with
 * ASCII letters lower-cased. It is the back end's own rule for finding a stored preset (the one
 * a save overwrites and a rename clashes with), so what the menu warns about is what happens.
 */
export function presetKey(name: string): string {
  return name.trim().replace(/[A-Z]/g, (c) => c.toLowerCase());
}

export function sameNamePreset(a: string, b: string): boolean {
  return presetKey(a) === presetKey(b);
}

export function codePoints(text: string): number {
  return Array.from(text).length;
}

/** A name the presets take: 1…80 code points once trimmed. */
export function presetNameFits(name: string): boolean {
  const n = codePoints(name.trim());
  return n >= 1 && n <= PRESET_NAME_MAX;
}

/** The suggested export file name: the name without characters file names cannot hold, plus ".tnvpreset". */
export function exportFileName(name: string): string {
  return `${name.replace(/[\\/:*?"<>|]/g, '')}.tnvpreset`;
}

export const PRESET_TEXTS = {
  documentChanged: 'The document changed. Reopen the preset menu and try again.',
  saveAgain: 'A preset with this name exists. Save again to replace it.',
  working: 'Working on presets…',
  indexing: 'Factory presets are indexing. Refresh to see newly discovered presets.',
  noMatch: 'No presets match your search.',
  failed: 'No presets could be listed. Refresh to try again.',
  none: 'No presets available yet.',
} as const;

export interface PresetEntry {
  name: string;
  id: string;
  factory: boolean;
}

/** Presets as the menu lists them: a chain preset's name, or a preset record (a plug-in's carries its own id; another's id is its name). */
export function presetEntries(list: ReadonlyArray<string | { name: string; id?: string }>, factory: boolean): PresetEntry[] {
  return list.map((p) => (typeof p === 'string' ? { name: p, id: p, factory } : { name: p.name, id: p.id ?? p.name, factory }));
}

export function presetListText(s: { busy: boolean; shown: number; search: string; failed: boolean }): string {
  if (s.busy) return PRESET_TEXTS.working;
  if (s.shown > 0) return '';
  if (s.search !== '') return PRESET_TEXTS.noMatch;
  return s.failed ? PRESET_TEXTS.failed : PRESET_TEXTS.none;
}

export function filterPresets(list: readonly PresetEntry[], search: string): PresetEntry[] {
  const s = search.toLowerCase();
  return s === '' ? [...list] : list.filter((p) => p.name.toLowerCase().includes(s));
}

// Drum kit -----------------------------------------------------------------------------------

export const BANKS = Array.from({ length: 8 }, (_, b) => ({ first: b * 16, last: b * 16 + 15, label: `${b * 16}–${b * 16 + 15}` }));
export const START_BANK = 2;
export const START_PAD = 36;

/** Choosing a bank chooses its first pad (the panel opens on bank 32–47 with pad 36). */
export function padForBank(bank: number): number {
  return Math.max(0, Math.min(7, bank)) * 16;
}

export const PAD_FIELDS = [
  { id: 'levelDb', label: 'Pad level dB', min: -60, max: 12, step: 0.1 },
  { id: 'pan', label: 'Pad pan', min: -1, max: 1, step: 0.01 },
  { id: 'choke', label: 'Choke group', min: 0, max: 16, step: 1 },
] as const;

export interface Pad {
  key: number;
  file: string;
  settings: Record<string, number>;
  levelDb: number;
  pan: number;
  choke: number;
}

/** The kit's pads the panel shows: those with a key and a file; a missing level, pan or choke (or one written as null) is 0. */
export function readPads(kit: Kit): Pad[] {
  return kit.pads.flatMap((p) =>
    p.key !== undefined && p.file !== undefined ? [{ key: p.key, file: p.file, settings: p.settings ?? {}, levelDb: p.levelDb ?? 0, pan: p.pan ?? 0, choke: p.choke ?? 0 }] : [],
  );
}

/** The kit with a new file on a key (replacing that key's pad). */
export function withPad(pads: readonly Pad[], key: number, file: string): Pad[] {
  return [...pads.filter((p) => p.key !== key), { key, file, settings: {}, levelDb: 0, pan: 0, choke: 0 }].sort((a, b) => a.key - b.key);
}

// Waveform -----------------------------------------------------------------------------------

export const PEAK_BUCKETS = 180;

export function peakLine(min: number, max: number): { y1: number; y2: number } {
  return { y1: 30 - min * 28, y2: 30 - max * 28 };
}

export function markerX(settings: Record<string, unknown>, id: 'start' | 'end' | 'loopStart'): number {
  const v = settings[id];
  return (typeof v === 'number' && Number.isFinite(v) ? v : id === 'end' ? 1 : 0) * PEAK_BUCKETS;
}

// Loudness -----------------------------------------------------------------------------------

/** The engine's reading of silence: levels are taken from at least 10^-10, that is −200 dB. */
export const SILENCE_DB = -200;

/** A measurement with its unit, "−∞ <unit>" at the engine's silence, "Not measured" without a number. */
export function measured(v: unknown, unit: string): string {
  if (typeof v !== 'number' || !Number.isFinite(v)) return 'Not measured';
  return v <= SILENCE_DB + 0.05 ? `−∞ ${unit}` : `${fixedText(v)} ${unit}`;
}

export function meterValue(momentary: unknown): number {
  return typeof momentary === 'number' && Number.isFinite(momentary) ? Math.min(0, Math.max(-60, momentary)) : -60;
}

export function overZero(truePeak: unknown): boolean {
  return typeof truePeak === 'number' && Number.isFinite(truePeak) && truePeak > 0;
}

// Latency ------------------------------------------------------------------------------------

export function pairLabel(p: number): string {
  return `Inputs ${2 * p + 1}–${2 * p + 2}`;
}

export function pairCount(inputChannels: unknown): number {
  return typeof inputChannels === 'number' && Number.isFinite(inputChannels) ? Math.max(0, Math.floor(inputChannels / 2)) : 0;
}

export function roundTripText(r: { frames: number; ms: number; correlation: number }): string {
  return `Round trip ${r.frames} frames · ${r.ms.toFixed(2)} ms · match ${r.correlation.toFixed(2)}${r.correlation < 0.5 ? ': a weak match, check the patching and the gear\'s level' : ''}.`;
}

export const DELAY_MAX = 48000;

/** A delay typed in: stored when whole, non-negative and changed, at most 48,000; else null. */
export function delayToStore(text: string, current: number): number | null {
  const v = Number(text);
  if (text.trim() === '' || !Number.isFinite(v) || !Number.isInteger(v) || v < 0) return null;
  const next = Math.min(DELAY_MAX, v);
  return next === current ? null : next;
}

/** A level typed in: clamped to −60…24 when finite and changed; else null. */
export function levelToStore(v: number, current: number): number | null {
  if (!Number.isFinite(v)) return null;
  const next = Math.min(24, Math.max(-60, v));
  return next === current ? null : next;
}

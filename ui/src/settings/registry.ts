// The single-value keys the studio root view owns, each with its reader (what a missing or damaged
// value reads as) and writer. Storage failures are ignored.

import { readJson, readText, writeText } from './store';

export const SETTING_KEYS = {
  keys: 'tunvale.keys',
  arrangementWindow: 'tunvale.arrangementWindow',
  zoom: 'ortle.zoom',
  follow: 'ortle.follow',
  recent: 'ortle.recent',
  rewind: 'ortle.rewind',
  highlight: 'ortle.highlight',
  previewNotes: 'ortle.previewNotes',
  midiOverdub: 'tunvale.midiOverdub',
  punch: 'tunvale.punch',
  automationArm: 'tunvale.automationArm',
  midiPort: 'tunvale.midiPort',
  setup: 'tunvale.setup',
  welcomeSeen: 'tunvale.welcomeSeen',
  firstRun: 'tunvale.firstRun',
} as const;

export const ZOOM_MIN = 0.6;
export const ZOOM_MAX = 2;

/** A zoom factor from its text: a number clamped to 0.6–2; anything else reads 1. */
export function parseZoom(text: string | null): number {
  if (text === null || text.trim() === '') return 1;
  const value = Number(text);
  if (!Number.isFinite(value)) return 1;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, value));
}

/** "true" or "false"; anything else reads as the default. */
export function parseFlag(text: string | null, fallback: boolean): boolean {
  if (text === 'true') return true;
  if (text === 'false') return false;
  return fallback;
}

export type PreviewNotes = 'off' | 'current' | 'all';

/** Play Notes While Editing: "off", "current" or "all"; other values read "current". */
export function parsePreviewNotes(text: string | null): PreviewNotes {
  return text === 'off' || text === 'all' ? text : 'current';
}

export const FLAG_DEFAULTS = {
  'ortle.follow': true,
  'ortle.rewind': false,
  'ortle.highlight': true,
  'tunvale.midiOverdub': true,
  'tunvale.punch': false,
} as const;

export type FlagKey = keyof typeof FLAG_DEFAULTS;

export function readFlag(storage: Storage | null, key: FlagKey): boolean {
  return parseFlag(readText(storage, key), FLAG_DEFAULTS[key]);
}

export function writeFlag(storage: Storage | null, key: FlagKey, value: boolean): void {
  writeText(storage, key, value ? 'true' : 'false');
}

export function readZoom(storage: Storage | null): number {
  return parseZoom(readText(storage, SETTING_KEYS.zoom));
}

export function writeZoom(storage: Storage | null, zoom: number): void {
  writeText(storage, SETTING_KEYS.zoom, String(parseZoom(String(zoom))));
}

export function readPreviewNotes(storage: Storage | null): PreviewNotes {
  return parsePreviewNotes(readText(storage, SETTING_KEYS.previewNotes));
}

export function writePreviewNotes(storage: Storage | null, value: PreviewNotes): void {
  writeText(storage, SETTING_KEYS.previewNotes, value);
}

/** Automation arming: "false" turns it off, anything else (or nothing) is on. */
export function readAutomationArm(storage: Storage | null): boolean {
  return readText(storage, SETTING_KEYS.automationArm) !== 'false';
}

/** The last MIDI keyboard port chosen for a track, "" when none. */
export function readMidiPort(storage: Storage | null): string {
  return readText(storage, SETTING_KEYS.midiPort) ?? '';
}

export function readWelcomeSeen(storage: Storage | null): boolean {
  return readText(storage, SETTING_KEYS.welcomeSeen) === '1';
}

/** Present once the guitar set-up ran. */
export function readFirstRunDone(storage: Storage | null): boolean {
  return readText(storage, SETTING_KEYS.firstRun) !== null;
}

// The recent songs -------------------------------------------------------------------------

export const MAX_RECENT = 10;

/** The recent list: up to 10 paths, newest first; what is not a list reads empty, non-texts are dropped. */
export function parseRecent(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.filter((p): p is string => typeof p === 'string').slice(0, MAX_RECENT);
}

export function readRecent(storage: Storage | null): string[] {
  return parseRecent(readJson(storage, SETTING_KEYS.recent));
}

/** The list with a path put first (and removed further down), cut to 10. */
export function withRecent(list: readonly string[], path: string): string[] {
  return [path, ...list.filter((p) => p !== path)].slice(0, MAX_RECENT);
}

export function writeRecent(storage: Storage | null, list: readonly string[]): void {
  writeText(storage, SETTING_KEYS.recent, JSON.stringify(list.slice(0, MAX_RECENT)));
}

// What the sound browser lists and keeps: its categories and the stored choice, rig tags and
// favourites, the General MIDI families and drum kits, the search over words, song names and the
// waveform drawing.

import type { ChainPresetList, LibraryScan, SamplePeaks, TabAreaSearch, TabAreaTab } from '../generated/commands';
import { readJson, readText, writeText } from '../settings/store';
import { DRUM_KITS, GM_PROGRAMS } from '../song/generalMidi';

export const CATEGORIES = ['Tunvale instruments', 'Rigs', 'Instruments', 'Audio Effects', 'MIDI Effects', 'Plug-ins', 'Sounds', 'Samples', 'Songs & tabs'] as const;
export type Category = (typeof CATEGORIES)[number];
export const DEFAULT_CATEGORY: Category = 'Audio Effects';
/** Categories that keep their section while a search is typed, matches or not. */
export const ALWAYS_LISTED: ReadonlySet<Category> = new Set(['Tunvale instruments', 'Instruments', 'Plug-ins', 'Songs & tabs']);

export const CATEGORY_KEY = 'tunvale.browserCategory';
export const FAVOURITES_KEY = 'tunvale.rigFavourites';

export function readCategory(storage: Storage | null): Category {
  const stored = readText(storage, CATEGORY_KEY);
  return (CATEGORIES as readonly string[]).includes(stored ?? '') ? (stored as Category) : DEFAULT_CATEGORY;
}

export function writeCategory(storage: Storage | null, category: Category): void {
  writeText(storage, CATEGORY_KEY, category);
}

/** The search as items match it: trimmed and lower-cased. */
export function searchText(typed: string): string {
  return typed.trim().toLowerCase();
}

/** Whether an item with these words matches the search (empty matches all). */
export function matches(search: string, ...words: Array<string | number | null | undefined>): boolean {
  if (search === '') return true;
  return words
    .filter((w) => w !== null && w !== undefined && w !== '')
    .join(' ')
    .toLowerCase()
    .includes(search);
}

/** The sections shown for a search: each category that has results, plus the always-listed ones, in order. */
export function searchSections(hasResults: (category: Category) => boolean): Category[] {
  return CATEGORIES.filter((c) => ALWAYS_LISTED.has(c) || hasResults(c));
}

// Rigs -----------------------------------------------------------------------------------------

export const RIG_TAGS = ['All', 'Favourites', 'Clean', 'Crunch', 'High gain', 'Ambient', 'Bass', 'Mine'] as const;
export type RigTag = (typeof RIG_TAGS)[number];

export interface Rig {
  name: string;
  factory: boolean;
  tags: string[];
  key: string;
}

/** The tags of a rig: "Mine" for the user's; for factory rigs, from the name. */
export function rigTags(name: string, factory: boolean): string[] {
  if (!factory) return ['Mine'];
  const lower = name.toLowerCase();
  const tags: string[] = [];
  if (lower.includes('bass')) tags.push('Bass');
  if (lower.includes('clean')) tags.push('Clean');
  if (lower.includes('ambient')) tags.push('Ambient');
  if (lower.includes('crunch') || lower === 'bass drive') tags.push('Crunch');
  if (lower.includes('lead') || lower.includes('high gain')) tags.push('High gain');
  return tags;
}

export function rigKey(name: string, factory: boolean): string {
  return `${factory ? 'f' : 'u'}:${name}`;
}

const MAX_FAVOURITES = 1000;

export function readFavourites(storage: Storage | null): Set<string> {
  const value = readJson(storage, FAVOURITES_KEY);
  if (!Array.isArray(value)) return new Set();
  return new Set(value.filter((v): v is string => typeof v === 'string' && (v.startsWith('f:') || v.startsWith('u:')) && v.length <= 500).slice(0, MAX_FAVOURITES));
}

export function writeFavourites(storage: Storage | null, favourites: ReadonlySet<string>): void {
  writeText(storage, FAVOURITES_KEY, JSON.stringify([...favourites]));
}

/** Reads `chain_presets`: user rigs then factory rigs, favourites first, keeping that order otherwise. */
export function rigList(reply: ChainPresetList, favourites: ReadonlySet<string>): Rig[] {
  const names = (value: readonly string[]) => value.filter((n) => n !== '').slice(0, 5000);
  const all = [...names(reply.user).map((n) => ({ name: n, factory: false })), ...names(reply.factory).map((n) => ({ name: n, factory: true }))].map((r) => ({
    ...r,
    tags: rigTags(r.name, r.factory),
    key: rigKey(r.name, r.factory),
  }));
  return [...all.filter((r) => favourites.has(r.key)), ...all.filter((r) => !favourites.has(r.key))];
}

/** The rigs under a tag and the search. */
export function filterRigs(rigs: readonly Rig[], tag: RigTag, search: string, favourites: ReadonlySet<string>): Rig[] {
  return rigs.filter((r) => {
    const favourite = favourites.has(r.key);
    if (tag === 'Favourites' && !favourite) return false;
    if (tag !== 'All' && tag !== 'Favourites' && !r.tags.includes(tag)) return false;
    return matches(search, r.name, r.tags.join(' '), 'rig chain preset', favourite ? 'favourite' : '');
  });
}

export const AUDITION_DELAY_MS = 400;

// Sounds ---------------------------------------------------------------------------------------

export const FAMILIES = [
  'Piano',
  'Chromatic percussion',
  'Organ',
  'Guitar',
  'Bass',
  'Strings',
  'Ensemble',
  'Brass',
  'Reed',
  'Pipe',
  'Synth lead',
  'Synth pad',
  'Synth effects',
  'Ethnic',
  'Percussive',
  'Sound effects',
] as const;

// The General MIDI names and the drum kits are the song model's one table.
export { DRUM_KITS, GM_PROGRAMS } from '../song/generalMidi';

export interface SoundFolder {
  id: string;
  label: string;
  drums: boolean;
  sounds: Array<{ program: number; name: string; family: string }>;
}

/** The families with their matching programs and the drum kits; folders without matches are left out. */
export function soundFolders(search: string): SoundFolder[] {
  const folders: SoundFolder[] = FAMILIES.map((family, f) => ({
    id: family,
    label: family,
    drums: false,
    sounds: GM_PROGRAMS.slice(f * 8, f * 8 + 8)
      .map((name, i) => ({ program: f * 8 + i, name, family }))
      .filter((s) => matches(search, s.name, family, 'sound')),
  }));
  folders.push({ id: 'Drum kits', label: 'Drum kits', drums: true, sounds: DRUM_KITS.map(([program, name]) => ({ program, name, family: 'Drum kits' })).filter((s) => matches(search, s.name, 'drum kit sound')) });
  return folders.filter((f) => f.sounds.length > 0);
}

// Songs ------------------------------------------------------------------------------------

/** A song's display name: the last path part without .kve, .tnv or .ortle (any case). */
export function songDisplayName(path: string): string {
  const last = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return last.replace(/\.(kve|tnv|ortle)$/i, '');
}

export interface LibraryItem {
  path: string;
  name: string;
  title: string;
  artist: string;
  kind: string;
  instrument: string;
}

/** A tab the TabArea search found; its id as the collection gives it, passed back unchanged. */
export type TabHit = TabAreaTab;

/** The songs of a library scan as the browser lists them. */
export function toLibraryItems(scan: LibraryScan): LibraryItem[] {
  return scan.items.map((i) => ({ path: i.path, name: i.name, title: i.title, artist: i.artist, kind: i.kind, instrument: i.instrument }));
}

/** The hits of `tabarea_search` as the browser lists them. */
export function toHits(search: TabAreaSearch): TabHit[] {
  return search.hits.map(({ tab }) => ({ id: tab.id, title: tab.title, name: tab.name, artist: tab.artist, instruments: tab.instruments, by: tab.by }));
}

export const LIBRARY_SHOWN = 60;
export const TABAREA_LIMIT = 30;
export const TABAREA_DELAY_MS = 250;
export const TABAREA_MIN_CHARS = 2;

/** Joins the non-empty parts with " · ". */
export function joined(...parts: Array<string | null | undefined>): string {
  return parts.filter((p): p is string => typeof p === 'string' && p !== '').join(' · ');
}

// Waveform ---------------------------------------------------------------------------------

export interface Peaks {
  min: number[];
  max: number[];
  seconds: number;
}

const MAX_BUCKETS = 4096;

/** The waveform of `sample_peaks`: at most 4096 buckets, each value clamped to −1…1. */
export function toPeaks(reply: SamplePeaks): Peaks {
  const list = (v: readonly number[]) => v.slice(0, MAX_BUCKETS).map((x) => (Number.isFinite(x) ? Math.min(1, Math.max(-1, x)) : 0));
  return { min: list(reply.min), max: list(reply.max), seconds: Number.isFinite(reply.seconds) && reply.seconds >= 0 ? reply.seconds : 0 };
}

/** The path of the waveform: for each bucket a vertical stroke at x = i from 10 − max × 10 to 10 − min × 10. */
export function wavePath(peaks: Peaks): { width: number; d: string } {
  const n = Math.min(peaks.min.length, peaks.max.length);
  const strokes: string[] = [];
  for (let i = 0; i < n; i++) strokes.push(`M${i} ${round(10 - peaks.max[i] * 10)}V${round(10 - peaks.min[i] * 10)}`);
  return { width: n, d: strokes.join('') };
}

const round = (v: number) => Math.round(v * 100) / 100;

// What the sound browser lists, as plain functions of what it has read: the catalogues' entries,
// each category's items under the search, the samples a song uses and the chain a rig goes on.

import type { ChainTarget, EffectInfo, InstrumentInfo, Project } from '../generated/commands';
import type { BuiltinEntry, PluginInfo } from './pluginTree';
import { LIBRARY_SHOWN, filterRigs, matches, soundFolders, songDisplayName, type LibraryItem, type Rig, type RigTag } from './sounds';

export interface Named {
  name: string;
  kind: string;
  group?: string;
  description?: string;
}

export interface Instrument {
  id: string;
  name: string;
  notes: number;
  layers: number;
}

/** A catalogue's entries as the browser lists them (an entry without a name shows its kind). */
export function toNamed(list: readonly EffectInfo[]): Named[] {
  return list.map((e) => ({ name: e.name || e.kind, kind: e.kind, group: e.group, description: e.description }));
}

/** The sampled instruments as the browser lists them. */
export function toInstruments(list: readonly InstrumentInfo[]): Instrument[] {
  return list.map((i) => ({ id: i.id, name: i.name || i.id, notes: i.notes, layers: i.layers }));
}

export interface BrowserData {
  ownPlugins: { plugins: PluginInfo[]; builtins: ReadonlyMap<string, BuiltinEntry> };
  builtinInstruments: Named[];
  instruments: Instrument[];
  midiPorts: string[];
  effects: Named[];
  midiEffects: Named[];
  project: Project | null;
  recent: string[];
  library: LibraryItem[];
  rigs: Rig[];
  favourites: ReadonlySet<string>;
}

// The words of a library item, lower-cased once per item the library read gave.
const wordsOfItems = new WeakMap<LibraryItem, string>();
function libraryWords(item: LibraryItem): string {
  let words = wordsOfItems.get(item);
  if (words === undefined) {
    words = [item.name, item.title, item.artist, item.instrument].filter((w) => w !== '').join(' ').toLowerCase();
    wordsOfItems.set(item, words);
  }
  return words;
}

/** Each category's items under the search (lower-cased, trimmed). */
export function browserLists(d: BrowserData, search: string, rigTag: RigTag) {
  const ownRows = d.ownPlugins.plugins.filter((p) => {
    const b = d.ownPlugins.builtins.get(p.builtin ?? '');
    return matches(search, p.name, p.vendor, b?.by, b?.blurb, 'Tunvale instruments', 'Tunvale');
  });
  const builtinRows = d.builtinInstruments.filter((i) => matches(search, i.name, i.kind, 'tunvale instrument'));
  const tunvaleSounds = matches(search, 'tunvale sounds built-in soundfont general midi the instrument set in the tab guitar bass drums');
  const sampled = d.instruments.filter((i) => matches(search, i.name, 'sampled instrument di'));
  const ports = d.midiPorts.filter((p) => search === '' || 'midi out'.includes(search) || `midi out ${p}`.toLowerCase().includes(search));
  const fx = d.effects.filter((e) => search === '' || `${e.name} ${e.group ?? ''}`.toLowerCase().includes(search));
  const midiFx = d.midiEffects.filter((e) => matches(search, e.name, e.group, 'midi effect'));
  const folders = soundFolders(search);
  const samples = songSamples(d.project).filter((p) => matches(search, p, 'sample'));
  const recent = d.recent.filter((p) => matches(search, songDisplayName(p), p));
  const libraryItems: LibraryItem[] = [];
  for (const item of d.library) {
    if (libraryItems.length === LIBRARY_SHOWN) break;
    if (search === '' || libraryWords(item).includes(search)) libraryItems.push(item);
  }
  const shownRigs = filterRigs(d.rigs, search === '' ? rigTag : 'All', search, d.favourites);
  return { ownRows, builtinRows, tunvaleSounds, sampled, ports, fx, midiFx, folders, samples, recent, libraryItems, shownRigs };
}

/** The samples the song uses: sample sources and drum-kit pad files of its tracks, each once. */
export function songSamples(project: Pick<Project, 'tracks' | 'arrangement'> | null): string[] {
  const seen = new Set<string>();
  // The tab tracks' set-ups, and the MIDI tracks, which stand in the project's arrangement.
  const sources = [...(project?.tracks ?? []), ...(project?.arrangement?.midiTracks ?? [])].map((row) => row.source);
  for (const source of sources) {
    if (source?.type === 'sample' && source.file !== '') seen.add(source.file);
    if (source?.type === 'kit') for (const pad of source.pads) if (pad.file) seen.add(pad.file);
  }
  return [...seen];
}

/** The chain a rig goes on and its name: the selected arrangement row, else the tab track. */
export function rigTarget(
  lane: { kind: string; id: string } | null,
  project: Pick<Project, 'arrangement'> | null,
  track: number,
): { chain: ChainTarget; name: string } {
  const arrangement = project?.arrangement;
  const lists: Record<string, [ReadonlyArray<{ id?: string; name?: string }> | undefined, (id: string) => ChainTarget]> = {
    audio: [arrangement?.audioTracks, (id) => ({ audioTrack: id })],
    midi: [arrangement?.midiTracks, (id) => ({ midiTrack: id })],
    bus: [arrangement?.buses, (id) => ({ bus: id })],
  };
  const entry = lane ? lists[lane.kind] : undefined;
  if (lane && entry) {
    const row = entry[0]?.find((r) => r.id === lane.id);
    return { chain: entry[1](lane.id), name: row?.name || 'the selected track' };
  }
  return { chain: { track }, name: `Track ${track + 1}` };
}

// What the sound browser reads: the window's catalogues (empty until they arrive or when they
// failed), and the rigs, MIDI outputs, library and TabArea, each read once it is first wanted.

import { useEffect, useMemo, useState } from 'react';
import { useCatalogue, useCommand } from '../document/hooks';
import { toBuiltins, toPluginList, type BuiltinEntry, type PluginInfo } from './pluginTree';
import { withInstrument } from './sampling';
import { TABAREA_DELAY_MS, TABAREA_LIMIT, TABAREA_MIN_CHARS, rigList, toHits, toLibraryItems, type Category, type LibraryItem, type Rig, type TabHit } from './sounds';
import { toInstruments, toNamed, type Instrument, type Named } from './browserLists';

export const LIBRARY_CHANGED = 'tunvale-library-changed';

/** The catalogues, from the window's copies, with the instruments built here since. */
export function useBrowserCatalogues() {
  const builtinReply = useCatalogue('builtin_instruments');
  const builtinInstruments = useMemo<Named[]>(() => (builtinReply ?? []).map((i) => ({ name: i.name || i.kind, kind: i.kind })), [builtinReply]);
  const pluginReply = useCatalogue('plugin_list');
  const builtinPluginReply = useCatalogue('builtin_plugins');
  const ownPlugins = useMemo<{ plugins: PluginInfo[]; builtins: Map<string, BuiltinEntry> }>(
    () =>
      pluginReply
        ? { plugins: toPluginList(pluginReply).plugins.filter((p) => p.builtin !== null && p.kind === 'instrument'), builtins: builtinPluginReply ? toBuiltins(builtinPluginReply) : new Map() }
        : { plugins: [], builtins: new Map() },
    [pluginReply, builtinPluginReply],
  );
  const effectReply = useCatalogue('effect_catalog');
  const effects = useMemo(() => toNamed(effectReply ?? []), [effectReply]);
  const midiEffectReply = useCatalogue('midi_effect_catalog', []);
  const midiEffects = useMemo(() => (midiEffectReply ? toNamed(midiEffectReply) : null), [midiEffectReply]);
  const instrumentReply = useCatalogue('list_instruments');
  // Instruments built here show at once, before the window's list is read again.
  const [built, setBuilt] = useState<Instrument[]>([]);
  const instruments = useMemo(() => built.reduce((list, b) => withInstrument(list, b), toInstruments(instrumentReply ?? [])), [instrumentReply, built]);
  return { builtinInstruments, ownPlugins, effects, midiEffects, instruments, setBuilt };
}

/**
 * What the browser reads once it is first wanted (a category chosen, or a search). Each is read
 * through useCommand: a reply to an older read, or one after the browser closed, is dropped.
 */
export function useBrowserReads(category: Category, search: string, favourites: ReadonlySet<string>) {
  const wantsRigs = category === 'Rigs' || search !== '';
  const wantsMidiOut = category === 'Instruments' || search !== '';
  const wantsSongs = category === 'Songs & tabs' || search !== '';
  const [wanted, setWanted] = useState({ rigs: false, midiOut: false, songs: false });
  useEffect(() => {
    setWanted((w) => (w.rigs === (w.rigs || wantsRigs) && w.midiOut === (w.midiOut || wantsMidiOut) && w.songs === (w.songs || wantsSongs) ? w : { rigs: w.rigs || wantsRigs, midiOut: w.midiOut || wantsMidiOut, songs: w.songs || wantsSongs }));
  }, [wantsRigs, wantsMidiOut, wantsSongs]);

  // The rigs, ordered by the favourites as they were when the rigs were read.
  const rigRead = useCommand('chain_presets', {}, { enabled: wanted.rigs });
  const rigs = useMemo<Rig[] | null>(
    () => (rigRead.value ? rigList(rigRead.value, favourites) : rigRead.error ? [] : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [rigRead.value, rigRead.error],
  );

  const midiRead = useCommand('midi_outputs', {}, { enabled: wanted.midiOut });
  const midiOutputs = useMemo<{ ports: string[]; error: string } | null>(
    () => (midiRead.error ? { ports: [], error: midiRead.error } : midiRead.value ? { ports: midiRead.value.slice(0, 256), error: '' } : null),
    [midiRead.value, midiRead.error],
  );
  const readMidiOutputs = midiRead.reload;

  // The library: read when chosen or searched, and again whenever its folders change.
  const [libraryChanges, setLibraryChanges] = useState(0);
  useEffect(() => {
    const onChanged = () => setLibraryChanges((n) => n + 1);
    window.addEventListener(LIBRARY_CHANGED, onChanged);
    return () => window.removeEventListener(LIBRARY_CHANGED, onChanged);
  }, []);
  const libraryRead = useCommand('library_scan', {}, { enabled: wanted.songs, key: libraryChanges });
  const library = useMemo<LibraryItem[] | null>(() => (libraryRead.error ? [] : libraryRead.value ? toLibraryItems(libraryRead.value) : null), [libraryRead.value, libraryRead.error]);
  const tabAreaRead = useCommand('tabarea_status', {}, { enabled: wanted.songs, key: libraryChanges });
  const tabArea = useMemo(() => (tabAreaRead.value ? { available: tabAreaRead.value.available, count: tabAreaRead.value.count } : { available: false, count: 0 }), [tabAreaRead.value]);

  // TabArea search, 250 ms after the last key.
  const [asked, setAsked] = useState('');
  useEffect(() => {
    const timer = setTimeout(() => setAsked(search), TABAREA_DELAY_MS);
    return () => clearTimeout(timer);
  }, [search]);
  const searching = tabArea.available && search.length >= TABAREA_MIN_CHARS && asked.length >= TABAREA_MIN_CHARS;
  const hitRead = useCommand('tabarea_search', { query: asked, limit: TABAREA_LIMIT }, { enabled: searching });
  const hits = useMemo<TabHit[]>(() => (searching && hitRead.value && !hitRead.error ? toHits(hitRead.value) : []), [searching, hitRead.value, hitRead.error]);

  return { rigs, midiOutputs, readMidiOutputs, library, tabArea, hits };
}

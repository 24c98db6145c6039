// The sound browser beside the score: nine categories of what gives a track its sound or shapes
// it, one search over all of them, a click to use an item on the current track and a drag to put
// it on any track, a preview of the item under the pointer, and rigs heard on hover.

import { useEffect, useMemo, useRef, useState, type DragEvent, type ReactNode } from 'react';
import type { ChainTarget, EffectInfo, InstrumentInfo, Project, SoundSource, TrackSetup } from '../generated/commands';
import type { Shell } from '../shell/client';
import { errorText } from '../shell/client';
import { shownKeys } from '../keys/display';
import type { KeyStore } from '../keys/store';
import { pageStorage } from '../settings/store';
import { readRecent } from '../settings/registry';
import type { SelectedLaneStore } from '../practice/actions';
import type { ChangeRunner } from '../document/changes';
import { useCatalogue, useCommand, useWindowStore } from '../document/hooks';
import { effectDrag, midiEffectDrag, newEffectSpec, pluginDrag, sampleDrag, songDrag, soundDrag, sourceDrag, startDrag, type DragData } from './drag';
import { PluginBrowser } from './PluginBrowser';
import { toBuiltins, toPluginList, fileName, type BuiltinEntry, type PluginInfo } from './pluginTree';
import { SamplingDialog, type SamplingTrack } from './SamplingDialog';
import { withInstrument } from './sampling';
import {
  AUDITION_DELAY_MS,
  CATEGORIES,
  LIBRARY_SHOWN,
  RIG_TAGS,
  TABAREA_DELAY_MS,
  TABAREA_LIMIT,
  TABAREA_MIN_CHARS,
  filterRigs,
  joined,
  matches,
  toHits,
  toLibraryItems,
  readCategory,
  readFavourites,
  toPeaks,
  rigList,
  searchSections,
  searchText,
  songDisplayName,
  soundFolders,
  wavePath,
  writeCategory,
  writeFavourites,
  type Category,
  type LibraryItem,
  type TabHit,
  type Peaks,
  type Rig,
  type RigTag,
} from './sounds';

export const LIBRARY_CHANGED = 'tunvale-library-changed';

/**
 * The full-width plus of the browser's texts. The text keeps the character; the style sheet
 * draws it as a plain plus, since the fonts on this system lack the full-width one.
 */
function Plus() {
  return <span className="add-mark">＋</span>;
}

export interface SoundBrowserProps {
  shell: Shell;
  /** The column's width in pixels. */
  width?: number;
  runner: ChangeRunner;
  hasSong: boolean;
  /** The cursor's tab track (from 0). */
  track: number;
  /** The tab track as the song has it (strings, open keys, labels, percussion). */
  songTrack: { strings: number; openKeys?: number[]; labels?: string[]; percussion?: boolean } | null;
  trackSettings: TrackSetup | null;
  project: Project | null;
  selectedLane: SelectedLaneStore | null;
  disabled: boolean;
  inserting: boolean;
  keys?: KeyStore;
  insertPlugin(info: PluginInfo): void;
  addEffect(kind: string, name: string): void;
  popOut?: () => void;
  /** Opens the plug-in packs dialog; `closed`, when given, is called when it closes. */
  openPacks?: (closed?: () => void) => void;
  close(): void;
  showError(text: string): void;
  openSong(path: string): void;
}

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
function toNamed(list: readonly EffectInfo[]): Named[] {
  return list.map((e) => ({ name: e.name || e.kind, kind: e.kind, group: e.group, description: e.description }));
}

/** The sampled instruments as the browser lists them. */
function toInstruments(list: readonly InstrumentInfo[]): Instrument[] {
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

/** Asked of a browser column that may not be shown yet: a category to open, with an empty search and the search field focused. */
export const BROWSER_SHOW_EVENT = 'tunvale-browser-show';
let pendingShow: Category | null = null;

export function showBrowserCategory(category: Category): void {
  pendingShow = category;
  window.dispatchEvent(new Event(BROWSER_SHOW_EVENT));
}

export function SoundBrowser(props: SoundBrowserProps) {
  const { shell, runner, track } = props;
  const storage = pageStorage();
  const [category, setCategory] = useState<Category>(() => readCategory(storage));
  const [typed, setTyped] = useState('');
  const search = searchText(typed);
  const [preview, setPreview] = useState<{ name: string; kind: string; text: string; peaks?: Peaks } | null>(null);
  // The catalogues, from the window's copies: empty until they arrive or when they failed.
  const store = useWindowStore();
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
  const [rigTag, setRigTag] = useState<RigTag>('All');
  const [favourites, setFavourites] = useState<ReadonlySet<string>>(() => readFavourites(storage));
  const [hearing, setHearing] = useState<string | null>(null);
  const [openFolder, setOpenFolder] = useState<string | null>(null);
  const [sampling, setSampling] = useState(false);
  const peaks = useRef(new Map<string, Peaks | 'pending'>());
  const audition = useRef<{ timer: ReturnType<typeof setTimeout> | null; heard: boolean }>({ timer: null, heard: false });
  const gone = useRef(false);
  const searchField = useRef<HTMLInputElement | null>(null);
  const live = useRef(props);
  live.current = props;

  const trackText = `Track ${track + 1}`;
  const source = props.trackSettings?.source ?? null;

  useEffect(() => {
    gone.current = false;
    // A scan or an install may change the program's own plug-ins too; the store follows the list itself.
    const stop = shell.on('plugins-changed', () => store.invalidate('builtin_plugins'));
    return () => {
      gone.current = true;
      void stop.then((unlisten) => unlisten());
      endAudition();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shell]);

  // What the browser reads once it is first wanted (a category chosen, or a search). Each is read
  // through useCommand: a reply to an older read, or one after the browser closed, is dropped.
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

  // Rig audition.
  function endAudition() {
    const a = audition.current;
    if (a.timer !== null) clearTimeout(a.timer);
    a.timer = null;
    if (a.heard) {
      a.heard = false;
      void shell.command('rig_audition_end').catch(() => {});
    }
    if (!gone.current) setHearing(null);
  }
  const startAudition = (rig: Rig, chain: ChainTarget) => {
    endAudition();
    audition.current.timer = setTimeout(() => {
      audition.current.timer = null;
      const now = live.current;
      if (!now.hasSong || now.disabled || gone.current) return;
      shell.command('rig_audition', { chain, name: rig.name, factory: rig.factory }).then(
        (started) => {
          if (!started || gone.current) return;
          audition.current.heard = true;
          setHearing(rig.key);
        },
        () => {},
      );
    }, AUDITION_DELAY_MS);
  };

  // Changes.
  const run = (operation: Parameters<ChangeRunner['run']>[0]) => void runner.run(operation);
  const setSource = (next: SoundSource) => run((c) => c.command({ name: 'set_track_setup', args: { track, setup: { source: next } } }));
  const setSound = (program: number) =>
    run(async (c) => {
      await c.command({ name: 'edit', args: { edits: [{ op: 'setTrackProps', track, props: { program } }], merge: false } });
      return c.command({ name: 'set_track_setup', args: { track, setup: { source: { type: 'builtIn' } } } });
    });
  const addMidiEffect = (effect: Named) => {
    const lane = props.selectedLane?.get() ?? null;
    if (!lane || lane.kind !== 'midi') {
      props.showError(`${effect.name} goes on a MIDI track: drag it onto one, or select a MIDI track first.`);
      return;
    }
    // The track's MIDI effects so far (in the project's arrangement): the new one goes after them.
    const row = props.project?.arrangement?.midiTracks?.find((r) => r.id === lane.id);
    const list = row?.midiEffects ?? [];
    run((c) => c.command({ name: 'update_midi_track', args: { id: lane.id, patch: { midiEffects: [...list, newEffectSpec(effect.kind)] } } }));
  };
  const importSample = async () => {
    try {
      const chosen = await shell.openDialog({ multiple: false, filters: [{ name: 'Audio', extensions: ['wav'] }] });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (typeof path !== 'string' || path === '') return;
      const stored = await shell.command('import_sample', { path });
      if (stored === '') throw new Error('the sample was not stored');
      setSource({ type: 'sample', file: stored, settings: {} });
    } catch (failure) {
      props.showError(errorText(failure));
    }
  };
  const openTab = async (id: number) => {
    try {
      const path = await shell.command('tabarea_open', { id });
      if (path !== '') props.openSong(path);
    } catch (failure) {
      props.showError(errorText(failure));
    }
  };
  const toggleFavourite = (rig: Rig) => {
    const next = new Set(favourites);
    if (next.has(rig.key)) next.delete(rig.key);
    else next.add(rig.key);
    setFavourites(next);
    writeFavourites(storage, next);
  };

  const choose = (c: Category) => {
    setCategory(c);
    writeCategory(storage, c);
    setTyped('');
  };

  // A category asked for from elsewhere (the devices' "＋ Add effect"), now or before this column was shown.
  useEffect(() => {
    const take = () => {
      if (pendingShow === null) return;
      const c = pendingShow;
      pendingShow = null;
      choose(c);
      requestAnimationFrame(() => searchField.current?.focus());
    };
    take();
    window.addEventListener(BROWSER_SHOW_EVENT, take);
    return () => window.removeEventListener(BROWSER_SHOW_EVENT, take);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Preview of the item under the pointer or focus.
  const previewFrom = (target: EventTarget | null) => {
    const el = target instanceof Element ? target.closest<HTMLElement>('[data-preview-name]') : null;
    if (!el) return;
    const name = el.dataset.previewName ?? '';
    const sample = el.dataset.previewSample;
    const base = { name, kind: el.dataset.previewKind ?? '', text: el.dataset.previewText ?? '' };
    const known = sample ? peaks.current.get(sample) : undefined;
    setPreview(known && known !== 'pending' ? { ...base, peaks: known } : base);
    if (sample && known === undefined) {
      peaks.current.set(sample, 'pending');
      shell.command('sample_peaks', { file: sample, buckets: 120 }).then(
        (reply) => {
          const read = toPeaks(reply);
          peaks.current.set(sample, read);
          setPreview((p) => (p && p.name === name ? { ...p, peaks: read } : p));
        },
        () => peaks.current.delete(sample),
      );
    }
  };

  const target = rigTarget(props.selectedLane?.get() ?? null, props.project, track);
  const noSong = !props.hasSong;
  const off = props.disabled || noSong;

  // Each category's items under the search.
  const lists = useMemo(
    () =>
      browserLists(
        { ownPlugins, builtinInstruments, instruments, midiPorts: midiOutputs?.ports ?? [], effects, midiEffects: midiEffects ?? [], project: props.project, recent: readRecent(storage), library: library ?? [], rigs: rigs ?? [], favourites },
        search,
        rigTag,
      ),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [search, ownPlugins, builtinInstruments, instruments, midiOutputs, effects, midiEffects, props.project, library, rigs, rigTag, favourites],
  );

  const hasResults: Record<Category, boolean> = {
    'Tunvale instruments': lists.ownRows.length + lists.builtinRows.length > 0 || lists.tunvaleSounds,
    Rigs: lists.shownRigs.length > 0,
    Instruments: lists.sampled.length + lists.ports.length > 0,
    'Audio Effects': lists.fx.length > 0,
    'MIDI Effects': lists.midiFx.length > 0,
    'Plug-ins': true,
    Sounds: lists.folders.length > 0,
    Samples: lists.samples.length > 0,
    'Songs & tabs': lists.recent.length + lists.libraryItems.length + hits.length > 0,
  };

  const item = (key: string, label: ReactNode, small: string, p: { name: string; kind: string; text: string; sample?: string }, onClick: () => void, drag: DragData | null, extra?: { title?: string; disabled?: boolean; pressed?: boolean; className?: string }) => (
    <button
      key={key}
      type="button"
      className={`browser-item${extra?.className ? ` ${extra.className}` : ''}`}
      data-preview-name={p.name}
      data-preview-kind={p.kind}
      data-preview-text={p.text}
      data-preview-sample={p.sample}
      title={extra?.title}
      disabled={extra?.disabled}
      aria-pressed={extra?.pressed}
      draggable={drag !== null && !extra?.disabled}
      onDragStart={drag ? (e: DragEvent) => startDrag(e.dataTransfer, drag) : undefined}
      onClick={onClick}
    >
      <span className="browser-item-name">{label}</span>
      {small ? <small>{small}</small> : null}
    </button>
  );

  const sections: Record<Category, () => ReactNode> = {
    'Tunvale instruments': () => (
      <>
        {lists.ownRows.length > 0 ? (
          <div className="tunvale-instruments" role="group" aria-label="Tunvale instruments">
            {lists.ownRows.map((p) => {
              const b = ownPlugins.builtins.get(p.builtin ?? '');
              return (
                <div key={p.path + p.cid} className="plugin-row draggable builtin" draggable={!off} title={b?.description || b?.blurb || p.name} data-preview-name={p.name} data-preview-kind="Tunvale instrument" data-preview-text={b?.description || b?.blurb || ''} onDragStart={(e) => startDrag(e.dataTransfer, pluginDrag(p.raw, p.name))}>
                  <span className="plugin-name">
                    <span className="plugin-badge" title="Built into Tunvale">
                      Tunvale
                    </span>
                    {p.name}
                    {b?.by ? <span className="muted"> by {b.by}</span> : null}
                  </span>
                  {b?.blurb ? <span className="plugin-blurb">{b.blurb}</span> : null}
                  <span className="plugin-row-actions">
                    {b?.hasGuide ? (
                      <button type="button" aria-label={`Help: ${p.name} user guide`} title={`Open the ${p.name} user guide (PDF)`} onClick={() => shell.command('open_builtin_guide', { id: p.builtin! }).catch((f) => window.alert(errorText(f)))}>
                        Help
                      </button>
                    ) : null}
                    <button type="button" disabled={off} aria-label={`Use instrument: ${p.name}`} title="Make this the track's sound source" onClick={() => props.insertPlugin(p)}>
                      Use instrument
                    </button>
                  </span>
                </div>
              );
            })}
          </div>
        ) : null}
        {lists.builtinRows.map((i) => {
          const src = { type: 'instrument' as const, kind: i.kind, settings: {} };
          return item(
            `bi:${i.kind}`,
            i.name,
            'Tunvale instrument',
            { name: i.name, kind: 'Tunvale instrument', text: `Tunvale's own ${i.name.toLowerCase()}: click to play ${trackText} with it, or drag it onto any tab or MIDI track.` },
            () => setSource(src),
            sourceDrag(i.name, src),
            { disabled: off },
          );
        })}
        {lists.tunvaleSounds
          ? item(
              'tunvale-sounds',
              'Tunvale sounds',
              'The instrument set in the tab',
              {
                name: 'Tunvale sounds',
                kind: 'Tunvale instrument',
                text: 'The sounds that come with Tunvale: each track plays the instrument set for it in the tab (guitar, bass, drums and so on; Track Properties > Playback). Click to use them, or drag onto any tab or MIDI track.',
              },
              () => setSource({ type: 'builtIn' }),
              sourceDrag('Tunvale sounds', { type: 'builtIn' }),
              { disabled: off },
            )
          : null}
      </>
    ),
    Rigs: () => (
      <>
        {search === '' ? (
          <div className="rig-tags" role="group" aria-label="Rig tags">
            {RIG_TAGS.map((t) => (
              <button key={t} type="button" aria-pressed={rigTag === t} onClick={() => setRigTag(t)}>
                {t}
              </button>
            ))}
          </div>
        ) : null}
        {rigs === null ? <p className="muted">Reading rigs…</p> : null}
        {rigs !== null && lists.shownRigs.length === 0 ? (
          <p className="muted">{rigTag === 'Favourites' && search === '' ? "No favourites yet: the star on a rig's row makes it one." : search === '' ? 'No rigs match.' : 'No rigs match your search.'}</p>
        ) : null}
        {lists.shownRigs.map((rig) => {
          const fav = favourites.has(rig.key);
          return (
            <div
              key={rig.key}
              className="rig-row"
              data-hearing={hearing === rig.key ? 'true' : undefined}
              onPointerEnter={() => startAudition(rig, target.chain)}
              onPointerLeave={() => endAudition()}
            >
              {item(
                rig.key,
                rig.name,
                rig.factory ? rig.tags.join(' · ') || 'Chain' : 'My rig',
                {
                  name: rig.name,
                  kind: rig.factory ? `Rig · ${rig.tags.join(', ')}` : 'Rig · My rigs',
                  text: `Hover to hear it on ${target.name} while the song plays or while you play (nothing changes until you click). Click: ${target.name} gets this whole chain (its effects are replaced; one undo step).`,
                },
                () => {
                  // The loaded chain takes the audition's place: the timer stops and the heard row is forgotten.
                  if (audition.current.timer !== null) clearTimeout(audition.current.timer);
                  audition.current = { timer: null, heard: false };
                  setHearing(null);
                  run((c) => c.command({ name: 'load_chain_preset', args: { chain: target.chain, name: rig.name, factory: rig.factory } }));
                },
                null,
                { disabled: off, className: 'rig-load' },
              )}
              <button
                type="button"
                className="rig-fav"
                aria-label={`Favourite: ${rig.name}`}
                aria-pressed={fav}
                title={fav ? 'A favourite: listed first. Click to take the star off.' : 'Star this rig: favourites are listed first.'}
                onClick={() => toggleFavourite(rig)}
              >
                {fav ? '★' : '☆'}
              </button>
            </div>
          );
        })}
        {search === '' && rigs !== null && !rigs.some((r) => !r.factory) ? <p className="muted">Save your own from Devices › Chain presets: they show here first.</p> : null}
      </>
    ),
    Instruments: () => (
      <>
        <p className="browser-heading">Your sampled guitars and basses</p>
        {search === '' ? (
          <button type="button" className="browser-item browser-action" disabled={off || props.songTrack?.percussion === true || !props.songTrack} onClick={() => setSampling(true)}>
            <span className="browser-item-name">
              <Plus /> Sample DI instrument
            </span>
          </button>
        ) : null}
        {lists.sampled.map((i) => {
          const src = { type: 'sampler' as const, profile: i.id };
          return item(
            `si:${i.id}`,
            i.name,
            `${i.notes} notes · ${i.layers} layers`,
            { name: i.name, kind: 'Sampled instrument', text: `${i.notes} notes in ${i.layers} layers, sampled from your own playing. Drag onto a tab or MIDI track.` },
            () => setSource(src),
            sourceDrag(i.name, src),
            { disabled: off },
          );
        })}
        {lists.sampled.length === 0 ? <p className="muted">{search === '' ? 'No instruments sampled yet.' : 'No instruments match your search.'}</p> : null}
        <section className="midi-out" aria-label="MIDI out">
          <p className="browser-heading">MIDI out: a hardware or software synth plays the track (it goes silent in Tunvale’ mix)</p>
          <button type="button" className="link-button" onClick={() => void readMidiOutputs()}>
            Refresh MIDI outputs
          </button>
          {midiOutputs?.error ? <p className="muted">Couldn’t list MIDI outputs: {midiOutputs.error}</p> : null}
          {midiOutputs && !midiOutputs.error && midiOutputs.ports.length === 0 ? <p className="muted">No MIDI outputs found. Connect a synth or start a virtual MIDI port, then refresh.</p> : null}
          {lists.ports.map((port) =>
            item(
              `mo:${port}`,
              port,
              'MIDI out · the track’s own channels',
              { name: port, kind: 'MIDI out', text: 'A hardware or software synth plays the track.' },
              () => setSource({ type: 'midiOut', port, channel: null }),
              null,
              { disabled: off, pressed: source?.type === 'midiOut' && source.port === port },
            ),
          )}
          {search !== '' && midiOutputs && midiOutputs.ports.length > 0 && lists.ports.length === 0 && lists.sampled.length === 0 ? <p className="muted">No sounds match your search.</p> : null}
        </section>
      </>
    ),
    'Audio Effects': () => (
      <>
        {lists.fx.map((e) =>
          item(
            `fx:${e.kind}`,
            <>
              <small>{e.group}</small> {e.name} <Plus />
            </>,
            '',
            { name: e.name, kind: `Audio effect · ${e.group ?? ''}`, text: e.description ?? '' },
            () => props.addEffect(e.kind, e.name),
            effectDrag(e.kind),
            { title: e.description, disabled: off },
          ),
        )}
        {search !== '' && lists.fx.length === 0 ? <p className="muted">No effects match your search.</p> : null}
      </>
    ),
    'MIDI Effects': () => (
      <>
        {search === '' ? <p className="muted">They shape what a MIDI track plays before its instrument.</p> : null}
        {midiEffects === null ? <p className="muted">Loading MIDI effects…</p> : null}
        {lists.midiFx.map((e) =>
          item(
            `mfx:${e.kind}`,
            <>
              <small>MIDI</small> {e.name} <Plus />
            </>,
            '',
            { name: e.name, kind: 'MIDI effect', text: `${e.description ?? ''} Drag it onto a MIDI track.` },
            () => addMidiEffect(e),
            midiEffectDrag(e.name, e.kind),
            { disabled: off },
          ),
        )}
      </>
    ),
    'Plug-ins': () => <PluginBrowser shell={shell} search={search} disabled={off} inserting={props.inserting} insert={props.insertPlugin} offerInstruments popOut={props.popOut} openPacks={props.openPacks} />,
    Sounds: () => (
      <>
        {search === '' ? <p className="muted">General MIDI sounds on the built-in SoundFont</p> : null}
        {lists.folders.map((f) => {
          const open = search !== '' || openFolder === f.id;
          return (
            <div key={f.id} className="browser-folder">
              <button type="button" className="browser-folder-toggle" aria-expanded={open} onClick={() => setOpenFolder(openFolder === f.id ? null : f.id)}>
                <span aria-hidden="true">{open ? '▾' : '▸'}</span> {f.label}
              </button>
              {open
                ? f.sounds.map((s) =>
                    item(
                      `snd:${f.id}:${s.program}`,
                      s.name,
                      '',
                      f.drums
                        ? { name: s.name, kind: 'Drum kit', text: 'A General MIDI drum kit: drag it onto a MIDI track, or under the tracks for a new drum track.' }
                        : {
                            name: s.name,
                            kind: `Sound · ${s.family}`,
                            text: `General MIDI program ${s.program + 1} on the built-in SoundFont. Click: ${trackText} plays it; drag onto a tab or MIDI track, or under the tracks for a new MIDI track.`,
                          },
                      () => (f.drums ? undefined : setSound(s.program)),
                      soundDrag(s.name, s.program, f.drums),
                      { disabled: off, className: 'browser-leaf' },
                    ),
                  )
                : null}
            </div>
          );
        })}
        {search !== '' && lists.folders.length === 0 ? <p className="muted">No sounds match your search.</p> : null}
      </>
    ),
    Samples: () => (
      <>
        {search === ''
          ? item(
              'import-sample',
              <>
                <Plus /> Sample instrument from a WAV…
              </>,
              `${trackText} plays it across the keys`,
              { name: 'Sample instrument', kind: 'Samples', text: `Choose a WAV file: ${trackText} plays it across the keyboard (the sample instrument in Devices shapes it).` },
              () => void importSample(),
              null,
              { disabled: off, className: 'browser-action' },
            )
          : null}
        {lists.samples.map((path) =>
          item(
            `smp:${path}`,
            fileName(path),
            'Sample',
            { name: fileName(path), kind: 'Sample', text: "A sample this song uses. Click to play it on the cursor's track, drag it onto a tab or MIDI track, or onto an empty audio slot in the Session.", sample: path },
            () => setSource({ type: 'sample', file: path, settings: {} }),
            sampleDrag(path, fileName(path)),
            { disabled: off },
          ),
        )}
        {search === '' && lists.samples.length === 0 ? <p className="muted">Samples this song uses show here.</p> : null}
      </>
    ),
    'Songs & tabs': () => (
      <>
        {lists.recent.length > 0 ? <p className="browser-heading">Recent</p> : null}
        {lists.recent.map((path) =>
          item(`rs:${path}`, songDisplayName(path), 'Recent', { name: songDisplayName(path), kind: 'Recent song', text: `${path} · click to open, or drag onto the Arrangement.` }, () => props.openSong(path), songDrag(path, songDisplayName(path))),
        )}
        {library === null ? <p className="muted">Reading your library…</p> : null}
        {lists.libraryItems.length > 0 ? <p className="browser-heading">Your Library</p> : null}
        {lists.libraryItems.map((i) =>
          item(
            `lib:${i.path}`,
            i.title || i.name,
            joined(i.artist, i.kind),
            { name: i.title || i.name, kind: i.kind, text: joined(i.artist, i.instrument, i.path) },
            () => props.openSong(i.path),
            songDrag(i.path, i.title || i.name),
          ),
        )}
        {tabArea.available ? (
          <>
            <p className="browser-heading">TabArea</p>
            {search.length < TABAREA_MIN_CHARS ? <p className="muted">Type in the search to find a tab among {tabArea.count.toLocaleString('en-US')}.</p> : null}
            {search.length >= TABAREA_MIN_CHARS
              ? hits.map((h) =>
                  item(`tab:${String(h.id)}`, h.title || h.name, joined(h.artist, h.instruments), { name: h.title || h.name, kind: 'TabArea tab', text: joined(h.artist, h.instruments, h.by ? `transcribed by ${h.by}` : '') }, () => void openTab(h.id), null, {
                    className: 'tabarea-hit',
                  }),
                )
              : null}
          </>
        ) : null}
        {library !== null && lists.recent.length + lists.libraryItems.length + hits.length === 0 ? (
          <p className="muted">{search !== '' ? 'No songs match your search.' : 'Open a song once, or add folders in Library › Your Library, and they show here.'}</p>
        ) : null}
      </>
    ),
  };

  const closeKey = shownKeys('view.browser', props.keys);
  const wave = preview?.peaks ? wavePath(preview.peaks) : null;
  return (
    <aside
      className="sound-browser"
      aria-label="Sound browser"
      tabIndex={0}
      style={props.width !== undefined ? { width: props.width } : undefined}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
        const results = e.currentTarget.querySelector('.browser-results');
        if (e.key === 'Home' || e.key === 'End') {
          e.preventDefault();
          results?.scrollTo?.({ top: e.key === 'Home' ? 0 : results.scrollHeight });
        }
      }}
    >
      <header className="browser-header">
        <span className="eyebrow">BROWSER</span>
        <button type="button" className="browser-close" aria-label="Close browser" title={`Hide the browser${closeKey ? ` (${closeKey})` : ''}`} onClick={props.close}>
          ×
        </button>
      </header>
      <div className="browser-search">
        <input
          ref={searchField}
          type="search"
          placeholder="Search everything"
          aria-label="Search browser"
          value={typed}
          maxLength={200}
          onChange={(e) => setTyped(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape' && typed !== '') {
              e.preventDefault();
              e.stopPropagation();
              setTyped('');
            }
          }}
        />
        {typed !== '' ? (
          <button
            type="button"
            aria-label="Clear browser search"
            onClick={() => {
              setTyped('');
              searchField.current?.focus();
            }}
          >
            Clear
          </button>
        ) : null}
      </div>
      <div className="browser-categories" role="group" aria-label="Browser categories">
        {CATEGORIES.map((c) => (
          <button key={c} type="button" aria-pressed={search === '' && category === c} onClick={() => choose(c)}>
            {c}
          </button>
        ))}
      </div>
      <p className="browser-hint muted">{category === 'Plug-ins' && search === '' ? `Plug-ins → ${trackText}` : `Click: add to ${trackText} · or drag onto any track`}</p>
      <div className="browser-results" onPointerOver={(e) => previewFrom(e.target)} onFocus={(e) => previewFrom(e.target)}>
        {search === ''
          ? sections[category]()
          : searchSections((c) => hasResults[c]).map((c) => (
              <section key={c} className="browser-section" aria-label={`${c} results`}>
                <h3>{c}</h3>
                {sections[c]()}
              </section>
            ))}
      </div>
      <div className="browser-preview" role="status" aria-label="Preview">
        {preview ? (
          <>
            <strong>{preview.name}</strong> <span className="muted">{preview.kind}</span>
            {wave ? (
              <svg className="browser-wave" viewBox={`0 0 ${Math.max(1, wave.width)} 20`} preserveAspectRatio="none" role="img" aria-label={`${(preview.peaks?.seconds ?? 0).toFixed(1)} s`}>
                <path d={wave.d} />
              </svg>
            ) : null}
            <p>{preview.text}</p>
          </>
        ) : (
          <p className="muted">Point at an item to see what it is.</p>
        )}
      </div>
      <footer className="browser-footer">
        <button
          type="button"
          className="link-button"
          disabled={!props.openPacks}
          title="Free instruments and effects in packs by purpose (also Help > Get plugin packs…)"
          onClick={() => props.openPacks?.()}
        >
          <Plus /> Get plugin packs…
        </button>
      </footer>
      {sampling && props.songTrack ? (
        <SamplingDialog
          shell={shell}
          track={samplingTrack(props.songTrack)}
          onBuilt={(made) => {
            setBuilt((list) => withInstrument(list, { id: made.id, name: made.name, notes: made.notes, layers: made.layers }));
          }}
          onClose={() => setSampling(false)}
        />
      ) : null}
    </aside>
  );
}

export function samplingTrack(t: { strings: number; openKeys?: number[]; labels?: string[] }): SamplingTrack {
  return { strings: t.strings, openKeys: t.openKeys ?? [], labels: t.labels ?? [] };
}

// The sound browser's controller: the chosen category and search, what the browser reads, the
// rig audition under the pointer, the preview of the item under the pointer or focus, and the
// changes a click makes to the song. The views in SoundBrowser.tsx and BrowserSections.tsx draw it.

import { useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import type { ChainTarget, Project, SoundSource, TrackSetup } from '../generated/commands';
import type { Shell } from '../shell/client';
import { errorText } from '../shell/client';
import { pageStorage } from '../settings/store';
import { readRecent } from '../settings/registry';
import type { ChangeRunner } from '../document/changes';
import { useWindowStore } from '../document/hooks';
import { newEffectSpec } from './drag';
import { browserLists, rigTarget, type Named } from './browserLists';
import { useBrowserCatalogues, useBrowserReads } from './browserReads';
import type { SelectedLaneStore } from '../practice/actions';
import type { KeyStore } from '../keys/store';
import type { PluginInfo } from './pluginTree';
import { AUDITION_DELAY_MS, readCategory, readFavourites, searchText, toPeaks, writeCategory, writeFavourites, type Category, type Peaks, type Rig, type RigTag } from './sounds';

/** Asked of a browser column that may not be shown yet: a category to open, with an empty search and the search field focused. */
export const BROWSER_SHOW_EVENT = 'tunvale-browser-show';
let pendingShow: Category | null = null;

export function showBrowserCategory(category: Category): void {
  pendingShow = category;
  window.dispatchEvent(new Event(BROWSER_SHOW_EVENT));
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

export type SoundBrowserController = ReturnType<typeof useSoundBrowser>;

type Audition = MutableRefObject<{ timer: ReturnType<typeof setTimeout> | null; heard: boolean }>;

/** A rig heard on the target chain a moment after the pointer rests on it, until it leaves. */
function rigAudition(shell: Shell, audition: Audition, gone: MutableRefObject<boolean>, live: MutableRefObject<SoundBrowserProps>, setHearing: (key: string | null) => void) {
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
  return { endAudition, startAudition };
}

/** The changes a click in the browser makes, each one undo step through the runner. */
function browserChanges(props: SoundBrowserProps) {
  const { shell, runner, track } = props;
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
  return { run, setSource, setSound, addMidiEffect, importSample, openTab };
}

export function useSoundBrowser(props: SoundBrowserProps) {
  const { shell, track } = props;
  const storage = pageStorage();
  const [category, setCategory] = useState<Category>(() => readCategory(storage));
  const [typed, setTyped] = useState('');
  const search = searchText(typed);
  const [preview, setPreview] = useState<{ name: string; kind: string; text: string; peaks?: Peaks } | null>(null);
  const store = useWindowStore();
  const { builtinInstruments, ownPlugins, effects, midiEffects, instruments, setBuilt } = useBrowserCatalogues();
  const [rigTag, setRigTag] = useState<RigTag>('All');
  const [favourites, setFavourites] = useState<ReadonlySet<string>>(() => readFavourites(storage));
  const [hearing, setHearing] = useState<string | null>(null);
  const [openFolder, setOpenFolder] = useState<string | null>(null);
  const [sampling, setSampling] = useState(false);
  const peaks = useRef(new Map<string, Peaks | 'pending'>());
  const audition: Audition = useRef({ timer: null, heard: false });
  const gone = useRef(false);
  const searchField = useRef<HTMLInputElement | null>(null);
  const live = useRef(props);
  live.current = props;
  const { endAudition, startAudition } = rigAudition(shell, audition, gone, live, setHearing);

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

  const { rigs, midiOutputs, readMidiOutputs, library, tabArea, hits } = useBrowserReads(category, search, favourites);

  const toggleFavourite = (rig: Rig) => {
    const next = new Set(favourites);
    if (next.has(rig.key)) next.delete(rig.key);
    else next.add(rig.key);
    setFavourites(next);
    writeFavourites(storage, next);
  };
  /** The loaded chain takes the audition's place: the timer stops and the heard row is forgotten. */
  const forgetAudition = () => {
    if (audition.current.timer !== null) clearTimeout(audition.current.timer);
    audition.current = { timer: null, heard: false };
    setHearing(null);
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
  const off = props.disabled || !props.hasSong;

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

  return {
    ...browserChanges(props),
    props,
    trackText: `Track ${track + 1}`,
    source: props.trackSettings?.source ?? null,
    category,
    choose,
    typed,
    setTyped,
    search,
    searchField,
    preview,
    previewFrom,
    ownPlugins,
    midiEffects,
    setBuilt,
    rigTag,
    setRigTag,
    favourites,
    toggleFavourite,
    hearing,
    startAudition,
    endAudition,
    forgetAudition,
    openFolder,
    setOpenFolder,
    sampling,
    setSampling,
    rigs,
    midiOutputs,
    readMidiOutputs,
    library,
    tabArea,
    hits,
    target,
    off,
    lists,
  };
}

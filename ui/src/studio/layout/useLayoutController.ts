// The studio layout's controller: the change runner and its busy count, the cursor track's
// settings, the plug-in insert, the built-in effect add, a drop on the score, the two dialogs the
// layout holds, the selected arrangement row and the services the pane hands its faces.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { useCatalogue, useStore, useWindowStore } from '../../document/hooks';
import { selectedRow } from '../../devices/DevicesView';
import { DROP_REFUSALS, decodeDrop, runDrop } from '../../browser/drag';
import { tabEditorCovers } from '../../settings/layout';
import {
  ChangeRunner,
  builtInEffectCommand,
  paneFace,
  rowAutomation,
  runInsert,
  slotPollingGate,
  type InsertRequest,
  type PluginRef,
  type SelectedRowContext,
} from '../studioLayout';
import type { PaneProps, StudioLayoutProps } from './types';
import { layoutParamSetter } from './paramSetter';

type Instrument = { id: string } & Record<string, unknown>;

export type LayoutDialog = 'packs' | 'sampling' | null;

export function useLayoutController(props: StudioLayoutProps) {
  const { kind, layout, layoutStore, hasSong, client } = props;
  // The project settings are the store's: read once per stamp, the same object while their text is.
  const store = useWindowStore();
  const stored = useStore((s) => s.project);
  const project = hasSong ? stored : null;
  const [busy, setBusy] = useState(0);
  const inserting = useRef(false);
  const [runner] = useState(
    () =>
      new ChangeRunner({
        client,
        showError: props.showError,
        busyChanged: setBusy,
      }),
  );

  const tracks = project?.tracks ?? [];
  const songTracks = client.document?.song.tracks.length ?? 0;
  const trackSettings = tracks.length === songTracks && songTracks > 0 ? (tracks[props.track] ?? null) : null;
  const latest = useRef({ props, trackSettings, busy });
  latest.current = { props, trackSettings, busy };

  /** Inserts a plug-in on the cursor's tab track; '' when done, else the sentence why not. */
  const insertPlugin = (pluginKind: InsertRequest['kind'], plugin: PluginRef): Promise<string> => {
    const { props: now, trackSettings: settings, busy: count } = latest.current;
    return runInsert(
      { kind: pluginKind, plugin },
      { hasSong: client.document !== null, inserting: inserting.current, hasTrackSettings: settings !== null, busy: count > 0 || client.changingDocument },
      {
        pluginList: () => store.catalogue('plugin_list'),
        track: now.track,
        effects: settings?.effects ?? [],
        runner,
        setInserting: (on) => {
          inserting.current = on;
          setInsertingShown(on);
        },
        showDevices: () => {
          if (kind === 'full') layoutStore.change({ detail: true, detailTab: 'devices' });
        },
      },
    );
  };
  const [insertingShown, setInsertingShown] = useState(false);

  // The effect catalogue and the sampled instruments: the window store's copies (empty when they
  // could not be read).
  const catalog = useCatalogue('effect_catalog', []);
  const instrumentsReply = useCatalogue('list_instruments', []);
  const instruments = useMemo<Instrument[] | null>(() => (instrumentsReply === null ? null : instrumentsReply.map((i) => ({ ...i }))), [instrumentsReply]);

  // The two dialogs the layout holds; while either is open the frame counts a modal open.
  const [dialog, setDialog] = useState<LayoutDialog>(null);
  const modalChanged = useRef(props.modalChanged);
  modalChanged.current = props.modalChanged;
  useEffect(() => {
    modalChanged.current?.(dialog !== null);
  }, [dialog]);
  // Told when the packs dialog closes (the plug-in list reads itself again then).
  const packsClosed = useRef<(() => void) | null>(null);
  useEffect(() => {
    if (!props.packsAsked) return;
    packsClosed.current = null;
    setDialog('packs');
  }, [props.packsAsked]);

  // The arrangement row selected (an audio track, MIDI track or bus that exists).
  const lane = useSyncExternalStore(
    (l) => props.selectedLane?.subscribe(l) ?? (() => {}),
    () => props.selectedLane?.get() ?? null,
  );
  const found = selectedRow(props.arrangement ?? null, lane);
  const rowContext: SelectedRowContext | null = found
    ? { kind: found.kind, id: found.record.id ?? '', record: found.record, automation: rowAutomation(found.kind, found.record.id ?? '', found.record.name ?? '') }
    : null;

  /** A drop on the score goes to the cursor's tab track, by the drop rules. */
  const dropOnTrack = async (read: (type: string) => string) => {
    let kinds: Set<string>;
    let names = new Map<string, string>();
    try {
      const catalog = await store.catalogue('effect_catalog');
      kinds = new Set(catalog.map((c) => c.kind));
      names = new Map(catalog.map((c) => [c.kind, c.name]));
    } catch {
      kinds = new Set();
    }
    const item = decodeDrop(read, (k) => kinds.has(k), (k) => names.get(k) ?? k);
    if (!item) return;
    const settings = latest.current.trackSettings;
    const target = { kind: 'tab' as const, track: latest.current.props.track, effects: settings?.effects ?? null };
    await runner.run((c) => runDrop(item, target, null, { pluginList: () => store.catalogue('plugin_list'), send: (step) => c.command(step) }));
  };

  /**
   * The built-in effect add (the sound browser's click, a face's list or drop): inserted at the
   * index, else appended; ignored while a change runs, a plug-in is being inserted or the document
   * changes.
   */
  const addEffect = (effectKind: string, index?: number | null) => {
    const { trackSettings: settings, busy: count, props: now } = latest.current;
    if (!settings) {
      now.showError(DROP_REFUSALS.settingsLoading);
      return;
    }
    if (count > 0 || inserting.current || client.changingDocument) return;
    const effects = settings.effects ?? [];
    void runner.run((c) => c.command(builtInEffectCommand(now.track, effects, effectKind, index)));
  };

  const covers = tabEditorCovers(layout);
  const face = kind === 'full' ? paneFace(layout) : null;

  // The tab track's plug-in slots are polled only while its devices can show.
  const polling = slotPollingGate({ kind, face, active: props.active, hasSong, hasSettings: trackSettings !== null, changing: client.changingDocument });
  const disabled = busy > 0 || insertingShown || client.changingDocument || trackSettings === null;
  const disabledNow = useRef(disabled);
  disabledNow.current = disabled;
  const [setParam] = useState(() => layoutParamSetter(client, () => disabledNow.current));

  const song = client.document?.song ?? null;
  const pane: PaneProps | null = song
    ? {
        song,
        client,
        run: (operation) => runner.run(operation),
        catalog,
        instruments,
        disabled,
        busy: busy > 0 || insertingShown,
        showError: props.showError,
        selectedRow: rowContext,
        automation: rowContext?.automation ?? null,
        track: props.track,
        trackSettings,
        setPluginParam: setParam,
        addEffect,
        slotPolling: polling,
        openDialog: (which) => setDialog(which),
      }
    : null;

  return { runner, project, busy, insertingShown, trackSettings, latest, insertPlugin, addEffect, dropOnTrack, dialog, setDialog, packsClosed, covers, face, song, pane };
}

export type LayoutController = ReturnType<typeof useLayoutController>;

// The studio layout around the score: the browser column with its resizer, the score column,
// the bottom bar with the detail tabs and the footer, and the resizable detail pane. It also
// answers the plug-in browser window's insert requests and imports announced by other windows,
// and gives the pane's faces their services (see FaceProps): the effect catalogue and sampled
// instruments read once, the plug-in parameter set, the built-in effect add, the selected
// arrangement row with its automation context, the slot polling gate and the two dialog slots.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { ArrangementReply } from '../generated/commands';
import type { DocumentClient } from '../document/client';
import type { ImportItem } from '../document/flows';
import type { Shell } from '../shell/client';
import { ListenerGroup } from '../shell/listeners';
import { shownKeys } from '../keys/display';
import type { KeyStore } from '../keys/store';
import type { Layout, LayoutStore } from '../settings/layout';
import { isRecord } from '../settings/store';
import { tabEditorCovers } from '../settings/layout';
import { useCatalogue, useStore, useWindowStore } from '../document/hooks';
import {
  BROWSER_DEFAULT,
  BROWSER_MAX,
  BROWSER_MIN,
  ChangeRunner,
  PANE_DEFAULT,
  PANE_MIN,
  browserDrag,
  browserKey,
  detailTabTitle,
  paneFace,
  paneHeight,
  paneKey,
  paneMax,
  readPluginRef,
  UNREADABLE_PLUGIN,
  insertDoneText,
  runInsert,
  type InsertRequest,
  type PluginRef,
  type StudioLayoutKind,
  builtInEffectCommand,
  DOCUMENT_UNAVAILABLE,
  rowAutomation,
  slotPollingGate,
  type FaceProps,
  type SelectedRowContext,
  SCORE_ROOM,
  scoreRoomOf,
} from './studioLayout';
import { documentParamSetter, type SetPluginParam } from '../devices/plugins/SlotPanels';
import { SoundBrowser, samplingTrack } from '../browser/SoundBrowser';
import { SamplingDialog } from '../browser/SamplingDialog';
import { selectedRow } from '../devices/DevicesView';
import { DROP_REFUSALS, carriesTrackItem, decodeDrop, heldPayloads, runDrop } from '../browser/drag';
import type { SelectedLaneStore } from '../practice/actions';

export const LANE_SELECTED = 'tunvale-lane-selected';
export const IMPORT_COMMANDS: Record<string, ImportItem['command']> = { midi: 'import_midi', musicxml: 'import_musicxml' };

const FACE_LABELS = { clip: 'Clip', devices: 'Track devices', mixer: 'Mixer', routing: 'Routing' } as const;

export interface StudioLayoutProps {
  kind: StudioLayoutKind;
  shell: Shell;
  client: DocumentClient;
  layoutStore: LayoutStore;
  layout: Layout;
  hasSong: boolean;
  /** The cursor's tab track (from 0). */
  track: number;
  /** This layout is the one of its window that answers requests (the Studio shows). */
  active: boolean;
  score: ReactNode;
  footer: ReactNode;
  keys?: KeyStore;
  showError(text: string): void;
  /** Replaces the document (with the unsaved-changes question) by an import. */
  importPath(command: ImportItem['command'], path: string): void;
  showScoreWindow?: () => void;
  dock?: () => void;
  /** The row selected in the arrangement, for what the browser puts on it. */
  selectedLane?: SelectedLaneStore;
  /** Opens a song (with the unsaved-changes question). */
  openSong?: (path: string) => void;
  /** Opens the plug-in browser window. */
  popOutPlugins?: () => void;
  /** The Clip face, given the pane's services (FaceProps). */
  clipFace?: (pane: PaneProps) => ReactNode;
  /** The Devices face (of the selected arrangement row, else of the tab track), given the pane's services. */
  devicesFace?: (pane: PaneProps) => ReactNode;
  /** The Mixer face, given the pane's services. */
  mixerFace?: (pane: PaneProps) => ReactNode;
  /** The Routing face, given the pane's services. */
  routingFace?: (pane: PaneProps) => ReactNode;
  /** The arrangement from the mirror, for the selected row. */
  arrangement?: ArrangementReply | null;
  /** The plug-in packs dialog, shown while a face asked for it. */
  packsDialog?: (close: () => void) => ReactNode;
  /** Opens the plug-in packs dialog each time it changes (counts up from 0: the menu and the start's offer ask for it). */
  packsAsked?: number;
  /** Told when one of the layout's dialogs opens or closes (the frame treats it as a modal). */
  modalChanged?(open: boolean): void;
  /** The recording panels at the top of the score column. */
  recording?: ReactNode;
  /** MIDI step entry, under the bottom bar. */
  stepEntry?: ReactNode;
}

/** The pane's services, with the names the first faces took them by. */
export interface PaneProps extends FaceProps {
  /** A change runs or a plug-in is being inserted. */
  busy: boolean;
  /** Opens one of the layout's two dialogs: the plug-in packs, or sampling for the tab track. */
  openDialog(which: 'packs' | 'sampling'): void;
}

type Instrument = { id: string } & Record<string, unknown>;

/**
 * The slot panels' parameter set the layout hands its faces: refused "Document unavailable"
 * without a song or while the document changes, else the devices' document setter
 * (`plugin_set_param` then `document_status` in the client's queue, the set's reply back).
 */
export function layoutParamSetter(client: Pick<DocumentClient, 'document' | 'command' | 'refreshStatus' | 'changingDocument'>, disabled: () => boolean): SetPluginParam {
  const set = documentParamSetter(client, disabled);
  return (key, id, value) => (!client.document || client.changingDocument ? Promise.reject(DOCUMENT_UNAVAILABLE) : set(key, id, value));
}

export function StudioLayout(props: StudioLayoutProps) {
  const { kind, layout, layoutStore, hasSong, shell, client } = props;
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
  const [dialog, setDialog] = useState<'packs' | 'sampling' | null>(null);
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

  // Requests from other windows and views.
  useEffect(() => {
    const listeners = new ListenerGroup();
    const hold = (p: Promise<() => void>) => listeners.hold(p);
    const windowRequests = kind === 'full' || kind === 'panels';
    if (windowRequests) {
      hold(
        shell.listen('plugin-browser-insert', (event) => {
          const { props: now } = latest.current;
          if (!now.active || !isRecord(event.payload)) return;
          const request = event.payload.request;
          const info = event.payload.plugin;
          const plugin = readPluginRef(info);
          const reply = (ok: boolean, message: string) => void shell.emit('plugin-browser-insert-reply', { request, ok, message });
          if (!plugin) {
            reply(false, UNREADABLE_PLUGIN);
            return;
          }
          const pluginKind = isRecord(info) && (info.kind === 'effect' || info.kind === 'instrument') ? info.kind : 'other';
          void insertPlugin(pluginKind, plugin).then((text) => reply(text === '', text === '' ? insertDoneText(pluginKind, plugin.name, now.track + 1) : text));
        }),
      );
      hold(
        shell.listen('library-import', (event) => {
          if (!isRecord(event.payload) || typeof event.payload.path !== 'string') return;
          const command = IMPORT_COMMANDS[String(event.payload.kind)] ?? 'import_guitar_pro';
          // The Library asks from another destination and then shows the Studio: a request that
          // arrives while the Studio is hidden waits until it is shown.
          if (latest.current.props.active) latest.current.props.importPath(command, event.payload.path);
          else heldImport.current = { command, path: event.payload.path };
        }),
      );
    }
    const onLane = () => {
      if (kind !== 'full') return;
      const l = layoutStore.snapshot();
      layoutStore.change({ detail: true, detailTab: l.detail && l.detailTab === 'clip' ? 'clip' : 'devices' });
    };
    window.addEventListener(LANE_SELECTED, onLane);
    return () => {
      listeners.stop();
      window.removeEventListener(LANE_SELECTED, onLane);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [kind, shell, client, layoutStore, runner]);

  // An import asked for while the Studio was hidden runs once it is shown.
  const heldImport = useRef<{ command: ImportItem['command']; path: string } | null>(null);
  useEffect(() => {
    const held = heldImport.current;
    if (!props.active || held === null) return;
    heldImport.current = null;
    props.importPath(held.command, held.path);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.active]);

  // The pane's largest height follows the layout's size.
  const box = useRef<HTMLDivElement | null>(null);
  const bottom = useRef<HTMLDivElement | null>(null);
  const [room, setRoom] = useState(700);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const next = el.clientHeight - (bottom.current?.offsetHeight ?? 0);
      setRoom((r) => (Math.abs(r - next) < 2 ? r : next));
    };
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    measure();
    return () => observer.disconnect();
  }, []);
  // The score's least room: measured on its first lane whenever the column or that lane changes
  // size, and when the first lane comes or goes (a song opened, tracks reordered).
  const upper = useRef<HTMLDivElement | null>(null);
  const [scoreRoom, setScoreRoom] = useState(SCORE_ROOM);
  useLayoutEffect(() => {
    const el = upper.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const next = scoreRoomOf(el);
      if (next !== null) setScoreRoom((r) => (Math.abs(r - next) < 2 ? r : next));
    };
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    let lane: Element | null = null;
    const follow = () => {
      const now = el.querySelector('.track-header-block');
      if (now === lane) return;
      if (lane) observer.unobserve(lane);
      lane = now;
      if (lane) observer.observe(lane);
    };
    const lanes = typeof MutationObserver === 'undefined' ? null : new MutationObserver(follow);
    lanes?.observe(el, { childList: true, subtree: true });
    follow();
    measure();
    return () => {
      lanes?.disconnect();
      observer.disconnect();
    };
  }, []);
  const max = paneMax(room, 0, scoreRoom);

  const covers = tabEditorCovers(layout);
  const face = kind === 'full' ? paneFace(layout) : null;

  // The tab track's plug-in slots are polled only while its devices can show.
  const polling = slotPollingGate({ kind, face, active: props.active, hasSong, hasSettings: trackSettings !== null, changing: client.changingDocument });
  const disabled = busy > 0 || insertingShown || client.changingDocument || trackSettings === null;
  const disabledNow = useRef(disabled);
  disabledNow.current = disabled;
  const [setParam] = useState(() => layoutParamSetter(client, () => disabledNow.current));

  const height = paneHeight(layout.detailHeight, face, max);
  const showBrowser = layout.browser && !covers && kind !== 'score';
  const browserWidth = kind === 'panels' ? Math.max(300, layout.browserWidth) : layout.browserWidth;
  const detailKey = shownKeys('view.detail', props.keys);
  const clipDevicesKey = shownKeys('view.clipDevices', props.keys);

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
  const FACES = { clip: props.clipFace, devices: props.devicesFace, mixer: props.mixerFace, routing: props.routingFace };
  const faceBody = (f: keyof typeof FACE_LABELS) => {
    const render = FACES[f];
    return !hasSong || !pane ? (
      <p className="muted pane-empty">Open a song to get started.</p>
    ) : !trackSettings ? (
      <p className="muted pane-empty">Loading track settings…</p>
    ) : render ? (
      <div className="pane-face" data-face={f}>
        {render(pane)}
      </div>
    ) : (
      <div className="pane-face" data-face={f} />
    );
  };
  const dialogs =
    dialog === 'packs' && props.packsDialog ? (
      props.packsDialog(() => {
        setDialog(null);
        const closed = packsClosed.current;
        packsClosed.current = null;
        closed?.();
      })
    ) : dialog === 'sampling' && song?.tracks[props.track] ? (
      <SamplingDialog
        shell={shell}
        track={samplingTrack(song.tracks[props.track]!)}
        onClose={() => setDialog(null)}
      />
    ) : null;

  if (kind === 'mixer') {
    return (
      <div className="studio-layout mixer-only" ref={box}>
        {dialog === 'packs' ? dialogs : null}
        <section className="device-pane" aria-label="Mixer">
          {hasSong && pane && props.mixerFace ? (
            <div className="pane-face" data-face="mixer">
              {props.mixerFace(pane)}
            </div>
          ) : hasSong ? (
            <div className="pane-face" data-face="mixer" />
          ) : (
            <p className="muted pane-empty">Open a song in the main window to mix it here.</p>
          )}
        </section>
      </div>
    );
  }

  return (
    <div className={`studio-layout ${kind}`} ref={box}>
      {dialogs}
      <div className={`studio-upper${layout.browserSide === 'right' ? ' browser-right' : ''}`} ref={upper}>
        {showBrowser ? (
          <>
            <SoundBrowser
                width={browserWidth}
                shell={shell}
                runner={runner}
                hasSong={hasSong}
                track={props.track}
                songTrack={client.document?.song.tracks[props.track] ?? null}
                trackSettings={trackSettings}
                project={project}
                selectedLane={props.selectedLane ?? null}
                disabled={busy > 0}
                inserting={insertingShown}
                keys={props.keys}
                insertPlugin={(info) => {
                  const plugin = readPluginRef(info.raw);
                  if (!plugin) return props.showError(UNREADABLE_PLUGIN);
                  void insertPlugin(info.kind, plugin).then((text) => text !== '' && props.showError(text));
                }}
                addEffect={(effectKind) => addEffect(effectKind)}
                popOut={props.popOutPlugins}
                openPacks={
                  props.packsDialog
                    ? (closed) => {
                        packsClosed.current = closed ?? null;
                        setDialog('packs');
                      }
                    : undefined
                }
                close={() => layoutStore.change({ browser: false })}
                showError={props.showError}
                openSong={(path) => props.openSong?.(path)}
              />
            <BrowserResizer width={layout.browserWidth} side={layout.browserSide} set={(w) => layoutStore.change({ browserWidth: w })} />
          </>
        ) : null}
        {kind === 'panels' ? (
          <div className="studio-panels">
            <p className="panels-note">
              <strong>Score &amp; Arrangement</strong> are in their own window: the devices and mixer have this one.
              {props.showScoreWindow ? (
                <button type="button" onClick={props.showScoreWindow}>
                  Show score window
                </button>
              ) : null}
              {props.dock ? (
                <button type="button" title={`Put the score and arrangement back in this window${shownKeys('view.popOut', props.keys) ? ` (${shownKeys('view.popOut', props.keys)})` : ''}`} onClick={props.dock}>
                  ⇲ Dock back
                </button>
              ) : null}
            </p>
            {hasSong ? (
              <>
                <section className="device-pane" aria-label="Track devices">
                  {faceBody('devices')}
                </section>
                <section className="device-pane" aria-label={layout.detailTab === 'routing' ? 'Routing' : 'Mixer'}>
                  {faceBody(layout.detailTab === 'routing' ? 'routing' : 'mixer')}
                </section>
              </>
            ) : (
              <p className="muted pane-empty">Open a song to shape its sound.</p>
            )}
          </div>
        ) : (
          <div
            className="score-column"
            data-view-drop="score"
            onDragOver={(e) => {
              if (!hasSong || !carriesTrackItem(Array.from(e.dataTransfer.types))) return;
              e.preventDefault();
              e.dataTransfer.dropEffect = 'copy';
            }}
            onDrop={(e) => {
              if (!hasSong || !carriesTrackItem(Array.from(e.dataTransfer.types))) return;
              e.preventDefault();
              void dropOnTrack(heldPayloads(e.dataTransfer));
            }}
          >
            {props.recording}
            {props.score}
          </div>
        )}
      </div>
      {kind === 'full' && face && hasSong ? (
        <PaneResizer height={height} max={max} set={(h) => layoutStore.change({ detailHeight: h })} />
      ) : null}
      <div className={`bottom-bar${kind !== 'score' ? ' studio-tabs' : ''}`} ref={bottom}>
        {kind === 'panels' ? (
          <div className="detail-tabs" role="group" aria-label="Detail view" data-help="detailTabs">
            {(['mixer', 'routing'] as const).map((tab) => {
              const pressed = tab === 'routing' ? layout.detailTab === 'routing' : layout.detailTab !== 'routing';
              return (
                <button key={tab} type="button" aria-pressed={pressed} title={`Show the ${FACE_LABELS[tab]} under the devices`} onClick={() => layoutStore.change({ detailTab: tab })}>
                  {tab.toUpperCase()}
                </button>
              );
            })}
          </div>
        ) : kind === 'full' ? (
          <div className="detail-tabs" role="group" aria-label="Detail view" data-help="detailTabs">
            {(['clip', 'devices'] as const).map((tab) => {
              const showing = face === tab && hasSong;
              return (
                <button
                  key={tab}
                  type="button"
                  aria-pressed={showing}
                  title={detailTabTitle(tab, showing, hasSong ? props.track + 1 : null, { detail: detailKey, clipDevices: clipDevicesKey })}
                  onClick={() => layoutStore.toggleDetail(tab)}
                >
                  {tab.toUpperCase()}
                </button>
              );
            })}
          </div>
        ) : null}
        {props.footer}
      </div>
      {kind !== 'panels' && hasSong ? props.stepEntry : null}
      {kind === 'full' && face && hasSong ? (
        <section className="device-pane" aria-label={FACE_LABELS[face]} style={{ height }}>
          {faceBody(face)}
        </section>
      ) : null}
      {busy > 0 ? <span className="visually-hidden" role="status">Applying the change…</span> : null}
    </div>
  );
}

function BrowserResizer(props: { width: number; side: 'left' | 'right'; set: (width: number) => void }) {
  const drag = useRef<{ x: number; width: number } | null>(null);
  return (
    <div
      className="browser-resizer"
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize browser"
      aria-valuemin={BROWSER_MIN}
      aria-valuemax={BROWSER_MAX}
      aria-valuenow={props.width}
      tabIndex={0}
      title="Drag to resize the browser. Double-click resets."
      onDoubleClick={() => props.set(BROWSER_DEFAULT)}
      onKeyDown={(e) => {
        const next = browserKey(e.key, e.shiftKey, props.width, props.side);
        if (next !== null) {
          e.preventDefault();
          props.set(next);
        }
      }}
      onPointerDown={(e) => {
        drag.current = { x: e.clientX, width: props.width };
        (e.target as Element).setPointerCapture?.(e.pointerId);
        document.body.classList.add('column-resizing');
      }}
      onPointerMove={(e) => {
        if (drag.current) props.set(browserDrag(drag.current.width, e.clientX - drag.current.x, props.side));
      }}
      onPointerUp={() => {
        drag.current = null;
        document.body.classList.remove('column-resizing');
      }}
    />
  );
}

function PaneResizer(props: { height: number; max: number; set: (height: number) => void }) {
  const drag = useRef<{ y: number; height: number } | null>(null);
  const clamp = (h: number) => Math.min(props.max, Math.max(PANE_MIN, Math.round(h)));
  return (
    <div
      className="pane-resizer"
      role="separator"
      aria-orientation="horizontal"
      aria-label="Resize device view"
      aria-valuemin={PANE_MIN}
      aria-valuemax={props.max}
      aria-valuenow={props.height}
      tabIndex={0}
      title="Drag to resize the panel. Arrow keys resize it from the keyboard; double-click resets."
      onDoubleClick={() => props.set(clamp(PANE_DEFAULT))}
      onKeyDown={(e) => {
        const next = paneKey(e.key, e.shiftKey, props.height, props.max);
        if (next !== null) {
          e.preventDefault();
          props.set(next);
        }
      }}
      onPointerDown={(e) => {
        drag.current = { y: e.clientY, height: props.height };
        (e.target as Element).setPointerCapture?.(e.pointerId);
        document.body.classList.add('pane-resizing');
      }}
      onPointerMove={(e) => {
        if (drag.current) props.set(clamp(drag.current.height + drag.current.y - e.clientY));
      }}
      onPointerUp={() => {
        drag.current = null;
        document.body.classList.remove('pane-resizing');
      }}
    />
  );
}


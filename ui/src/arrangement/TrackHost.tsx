// The arrangement around the tab editor. The tab editor draws the tablature tracks; the host lays
// over it a header block beside every tab track and, between the tab tracks, the rows of the
// audio and MIDI tracks the lane order places after them, then the bus and master rows. It
// measures those rows and hands their heights to the tab layout, which leaves exactly that much
// room, so both scroll as one. It also moves, folds and resizes lanes and takes browser drops.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent as ReactKeyboardEvent, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { useWindowed } from '../controls/windowing';
import { AutoButtons, AutoLanes, type AutomationContext } from '../automation/AutomationLanes';
import { automationCaches } from '../automation/caches';
import { useWindowStore } from '../document/hooks';
import type { AutomationRecorder } from '../automation/recorder';
import { slotDrags } from '../browser/drag';
import type { AutomationViewState } from '../mirror/automationView';
import type { Song } from '../document/types';
import { matchGlobal, onControl } from '../keys/match';
import { keyStore } from '../keys/store';
import { laneOrder, moveLane, saveLanes, splitLanes, tabLaneId, type Lane } from '../mirror/lanes';
import type { ArrangementMirror, MirrorState } from '../mirror/mirror';
import { projectTracks, strips as stripsOf, type MixContext } from '../mirror/strips';
import type { SelectedLaneStore } from '../practice/actions';
import type { LayoutStore } from '../settings/layout';
import type { Shell } from '../shell/client';
import { errorText } from '../shell/client';
import { DismissableNotice } from '../shell/notices';
import type { Row } from '../tab/geometry';
import { THEME_EVENT } from '../tab/frames';
import type { Section } from '../transport/controls';
import { handleLaneKey } from './commands';
import { useDropTarget, type HostTarget } from './dropTarget';
import { LaneHandle, LaneResize } from './handles';
import { HeaderMixer, HeaderSends, MuteSolo as HeaderMuteSolo, MixButton, type HeaderContext } from './headers/controls';
import { deviceCaches, type DevicePlacing } from './headers/TrackHeader';
import { AddDevice } from './headers/AddDevice';
import { MASTER_ROW } from '../automation/targets';
import type { TransportStore } from '../transport/store';
import { dropTargetOf } from './dropTarget';
import type { LaneSizes } from './laneSizes';
import type { OpsClient } from './ops';
import { ArrangementRow, BusRows, HEADER_PX, type RowAutomation, type RowHeader } from './rows';
import { AtScrollLeft, ScrollPlace, useFollowTop } from './scrollPlace';
import { TempoLane } from './TempoLane';
import type { ArrangementStore, ClipRef } from './store';

export const RULER_PX = 40;
/** Up to this many tab tracks have every header drawn; past it only those within this many px of the view are. */
const HEADERS_WHOLE = 12;
const HEADER_MARGIN_PX = 800;
export const EMPTY_DROP = 'Drop an instrument here for a new MIDI track';

/** What the host hands to the tab layout. */
export interface HostInputs {
  folded: boolean[];
  extra: number[];
  /** Index 0 above the first tab row, index g below tab row g − 1; trailing zeros dropped. */
  extraBelow: number[];
  /** The least height of each tab row that its header's mixer and sends need (0: none). */
  headerHeights?: number[];
}

export function sameInputs(a: HostInputs | null, b: HostInputs): boolean {
  const same = (x: readonly unknown[], y: readonly unknown[]) => x.length === y.length && x.every((v, i) => v === y[i]);
  return a !== null && same(a.folded, b.folded) && same(a.extra, b.extra) && same(a.extraBelow, b.extraBelow) && same(a.headerHeights ?? [], b.headerHeights ?? []);
}

/** Rounded heights with the trailing zeros dropped. */
export function gapList(heights: readonly number[]): number[] {
  const out = heights.map((h) => Math.max(0, Math.round(h)));
  while (out.length > 0 && out[out.length - 1] === 0) out.pop();
  return out;
}

export interface TrackHostProps {
  song: Song;
  path: string | null;
  client: OpsClient & { busy?: boolean };
  shell: Shell;
  onError(text: string): void;
  zoom: number;
  mirror: ArrangementMirror;
  mirrorState: MirrorState;
  layoutStore: LayoutStore;
  /** The tab editor covers the window. */
  covers: boolean;
  sections: readonly Section[];
  onGoTo(position: number): void;
  /** The playhead in seconds, or null. */
  playhead(): number | null;
  selectedLane: SelectedLaneStore;
  store: ArrangementStore;
  sizes: LaneSizes;
  /** The tab layout's rows, as the tab editor last laid them out. */
  rows: readonly Row[];
  editor: HTMLDivElement | null;
  onInputs(inputs: HostInputs): void;
  /** The rows' automation lanes and modes; none leaves them out. */
  automation?: { view: AutomationViewState; recorder: AutomationRecorder };
  /** Opens an audio or MIDI track (and a clip of it) in the clip detail panel. */
  openDetail?(kind: 'audio' | 'midi', track: string, clip: string | null, tool?: 'import' | 'bounce' | 'tab' | 'remove' | 'newClip'): void;
  /** The window's transport: the header meters and the recording lock follow it. */
  transport?: TransportStore | null;
  children: ReactNode;
}

export function TrackHost(props: TrackHostProps) {
  const { song, store, sizes, mirrorState, rows, editor } = props;
  const windowStore = useWindowStore();
  // The window renders the host with every move of the cursor, handing it new callbacks each
  // time: the rows' overlays call the latest ones, so that they need not be drawn again for them.
  const live = useRef(props);
  live.current = props;
  const onError = useCallback((text: string) => live.current.onError(text), []);
  const state = useSyncExternalStore(
    (l) => store.subscribe(l),
    () => store.get(),
  );
  const sizesVersion = useSyncExternalStore(
    (l) => sizes.subscribe(l),
    () => sizes.version,
  );
  const selected = useSyncExternalStore(
    (l) => props.selectedLane.subscribe(l),
    () => props.selectedLane.get(),
  );
  const layout = useSyncExternalStore(
    (l) => props.layoutStore.subscribe(l),
    () => props.layoutStore.snapshot(),
  );
  const tempoLane = layout.tempoLane;
  const recording = useSyncExternalStore(
    (l) => (props.transport ? props.transport.subscribe('state', l) : () => {}),
    () => props.transport?.position?.recording === true,
  );
  // Where the editor is scrolled: the overlays follow it without this host drawing again. The
  // host draws again for a scroll only when it changes which tab tracks' headers are drawn.
  const place = useMemo(() => new ScrollPlace(), []);
  const [windowTop, setWindowTop] = useState(0);
  const [notice, setNotice] = useState('');
  const [reorder, setReorder] = useState<{ from: number; target: number; line: number } | null>(null);
  const groupEls = useRef<Array<HTMLDivElement | null>>([]);
  const lastInputs = useRef<HostInputs | null>(null);
  const overlay = useRef<HTMLDivElement | null>(null);
  const host = useRef<HTMLDivElement | null>(null);

  const arrangement = mirrorState.arrangement;
  const order = useMemo(() => laneOrder(song, arrangement), [song, arrangement]);
  const allStrips = useMemo(() => stripsOf(song, mirrorState), [song, mirrorState]);
  const tabIds = useMemo(() => song.tracks.map((t, i) => tabLaneId(t, i)), [song]);
  const groups = useMemo(() => {
    const { lead, after } = splitLanes(order, song.tracks.length);
    return [lead, ...after];
  }, [order, song.tracks.length]);
  const mix: MixContext = useMemo(() => ({ shell: props.shell, client: props.client, mirror: props.mirror }), [props.shell, props.client, props.mirror]);

  // A new song: its lane sizes, and nothing chosen.
  useEffect(() => {
    sizes.switchTo(props.path);
    store.clearEditing();
  }, [props.path, sizes, store]);

  // The tab editor's scroll positions every overlay; a press inside it lets go of the chosen lane.
  useEffect(() => {
    if (!editor) return;
    const follow = () => {
      place.set(editor.scrollLeft, editor.scrollTop);
      const top = editor.scrollTop;
      setWindowTop((old) => (sameHeaders.current(old, top) ? old : top));
    };
    const press = () => props.selectedLane.set(null);
    follow();
    editor.addEventListener('scroll', follow, { passive: true });
    editor.addEventListener('pointerdown', press);
    return () => {
      editor.removeEventListener('scroll', follow);
      editor.removeEventListener('pointerdown', press);
    };
  }, [editor, props.selectedLane, place]);

  // The overlays clip what lies outside them and never scroll on their own: the tab editor's
  // scroll places everything in them. The browser still scrolls a clipping box to bring a
  // focused control into sight (Tab onto a header below the fold), which would leave the headers
  // beside another track's staff; that scroll is handed to the tab editor instead.
  const hasLocators = props.sections.length > 0;
  useEffect(() => {
    const root = host.current;
    if (!editor || !root) return;
    const boxes = [...root.querySelectorAll<HTMLElement>(':scope > .track-overlays, :scope > .ruler-locators')];
    const handOver = (e: Event) => {
      const box = e.currentTarget as HTMLElement;
      const top = box.scrollTop;
      const left = box.scrollLeft;
      if (top === 0 && left === 0) return;
      box.scrollTop = 0;
      box.scrollLeft = 0;
      editor.scrollTop += top;
      editor.scrollLeft += left;
    };
    for (const box of boxes) box.addEventListener('scroll', handOver, { passive: true });
    return () => {
      for (const box of boxes) box.removeEventListener('scroll', handOver);
    };
  }, [editor, hasLocators]);

  const nonTab = (arrangement?.audioTracks?.length ?? 0) + (arrangement?.midiTracks?.length ?? 0);
  const masterAutomation = (arrangement?.master?.automation?.length ?? 0) > 0;
  const showBuses = !props.covers && (nonTab > 0 || (arrangement?.buses?.length ?? 0) > 0 || masterAutomation);
  const lastGroup = groups.length - 1;

  // Measure the groups after every render and whenever one resizes; hand changes on.
  // Many tab tracks: only the headers (and their automation and folded overlays) of the rows near
  // the view are drawn; they lie over the tab editor at the rows' places, so leaving out the others
  // moves nothing. The height a header not drawn needs is the one it needed when last drawn.
  const viewHeight = editor?.clientHeight ?? 0;
  const allHeaders = rows.length <= HEADERS_WHOLE || !(viewHeight > 0);
  const near = (row: Row, top: number) => row.top + row.height > top - HEADER_MARGIN_PX && row.top < top + viewHeight + HEADER_MARGIN_PX;
  const drawnRow = (row: Row) => allHeaders || near(row, windowTop);
  // Whether the editor scrolled to `b` draws the same headers as scrolled to `a`.
  const sameHeaders = useRef<(a: number, b: number) => boolean>(() => true);
  sameHeaders.current = (a, b) => allHeaders || rows.every((r) => near(r, a) === near(r, b));
  const shownRows = allHeaders ? rows : rows.filter(drawnRow);
  const firstShown = shownRows.length > 0 ? rows.indexOf(shownRows[0]!) : rows.length;
  const pastShown = shownRows.length > 0 ? rows.indexOf(shownRows[shownRows.length - 1]!) + 1 : rows.length;
  const needs = useRef(new Map<string, number>());

  const measure = () => {
    const heights = groups.map((_, g) => groupEls.current[g]?.getBoundingClientRect().height ?? 0);
    const next: HostInputs = { folded: tabIds.map((id) => sizes.folded(id)), extra: tabIds.map((id) => sizes.extra(id)), extraBelow: gapList(heights) };
    const drawnIds = new Set([...(host.current?.querySelectorAll<HTMLElement>('.track-header-block') ?? [])].map((b) => b.getAttribute('data-lane')));
    for (const id of tabIds) if (drawnIds.has(`tab:${id}`)) needs.current.set(id, headerNeed(host.current, id));
    const headerNeeds = tabIds.map((id) => needs.current.get(id) ?? 0);
    if (headerNeeds.some((h) => h > 0)) next.headerHeights = headerNeeds;
    if (sameInputs(lastInputs.current, next)) return;
    lastInputs.current = next;
    props.onInputs(next);
    window.dispatchEvent(new Event(THEME_EVENT));
  };
  const measureRef = useRef(measure);
  measureRef.current = measure;
  useLayoutEffect(() => measureRef.current());
  useEffect(() => {
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => measureRef.current());
    for (const el of groupEls.current) if (el) observer.observe(el);
    return () => observer.disconnect();
  }, [groups, showBuses]);
  useEffect(
    () => () => {
      if (lastInputs.current && lastInputs.current.extraBelow.length > 0) {
        props.onInputs({ folded: [], extra: [], extraBelow: [] });
        window.dispatchEvent(new Event(THEME_EVENT));
      }
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  const ctx = () => ({
    song,
    client: props.client,
    store,
    arrangement,
    order,
    playhead: live.current.playhead(),
    zoom: props.zoom,
    selectedLane: props.selectedLane.get(),
    onError,
    onNotice: setNotice,
  });

  const onRowsKey = (e: ReactKeyboardEvent<HTMLDivElement>) => {
    const target = e.target as Element;
    if (target.closest('input, select, textarea, button, [role=menu]')) {
      if (!e.ctrlKey && !e.metaKey && !e.altKey) e.stopPropagation();
      return;
    }
    if (handleLaneKey(e.nativeEvent, ctx())) {
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    const passes = e.ctrlKey || e.metaKey || e.altKey || /^F\d+$/.test(e.key) || e.key === 'Tab' || matchGlobal(e.nativeEvent, 'free', keyStore())?.free === true;
    if (!passes) e.stopPropagation();
  };
  const keepKeys = (e: ReactKeyboardEvent<HTMLElement>) => {
    if (onControl(e.target) && !e.ctrlKey && !e.metaKey && !e.altKey) e.stopPropagation();
  };
  const onWheel = (e: React.WheelEvent<HTMLDivElement>) => {
    if (!editor || e.ctrlKey) return;
    if (e.shiftKey) editor.scrollLeft += e.deltaY;
    else {
      editor.scrollTop += e.deltaY;
      editor.scrollLeft += e.deltaX;
    }
  };

  // Reordering lanes.
  const moveTo = (from: number, to: number) => {
    const next = moveLane(order, from, to);
    if (next.every((l, i) => l.type === order[i]!.type && l.id === order[i]!.id) || props.client.changingDocument) return;
    saveLanes(props.client, next, arrangement).catch((f: unknown) => onError(errorText(f)));
  };
  const grab = (from: number) => (e: ReactPointerEvent<HTMLButtonElement>) => {
    const root = host.current;
    if (!root) return;
    const address = `${order[from]!.type}:${order[from]!.id}`;
    const rects = [...root.querySelectorAll<HTMLElement>('[data-lane]')]
      .filter((el) => el.getAttribute('data-lane') !== address && order.some((l) => `${l.type}:${l.id}` === el.getAttribute('data-lane')))
      .map((el) => el.getBoundingClientRect())
      .sort((a, b) => a.top - b.top);
    const top = root.getBoundingClientRect().top;
    const place = (y: number) => {
      const target = rects.filter((r) => r.top + r.height / 2 < y).length;
      const line = (target === 0 ? (rects[0]?.top ?? top) : rects[target - 1]!.bottom) - top;
      setReorder({ from, target, line });
      return target;
    };
    const grip = e.currentTarget;
    grip.setPointerCapture?.(e.pointerId);
    let target = place(e.clientY);
    const move = (ev: PointerEvent) => {
      target = place(ev.clientY);
    };
    const done = (commit: boolean) => () => {
      grip.removeEventListener('pointermove', move);
      setReorder(null);
      if (commit && target !== from) moveTo(from, target);
    };
    grip.addEventListener('pointermove', move);
    grip.addEventListener('pointerup', done(true), { once: true });
    grip.addEventListener('pointercancel', done(false), { once: true });
  };

  // Browser drops.
  const lastTabId = tabIds[tabIds.length - 1] ?? null;
  const { over, handlers } = useDropTarget({
    catalogues: windowStore,
    client: props.client,
    arrangement: () => props.mirror.snapshot().arrangement,
    lastTabId: () => lastTabId,
    tabSettings: (track) => projectTracks(song, props.mirror.snapshot().project)?.[track] ?? null,
    onError,
    placed: (target: HostTarget) => {
      if (target.kind === 'audio' || target.kind === 'midi' || target.kind === 'bus') props.selectedLane.set({ kind: target.kind, id: target.id });
    },
  });
  const contentBottom = rows.length > 0 ? rows[rows.length - 1]!.top + rows[rows.length - 1]!.height : RULER_PX;
  const tabTargetAt = (clientY: number): HostTarget | null => {
    const root = host.current;
    if (!root) return null;
    const y = clientY - root.getBoundingClientRect().top + place.top;
    const row = rows.find((r) => y >= r.top && y < r.top + r.height);
    if (row) return { kind: 'tab', track: row.track };
    return y >= contentBottom ? { kind: 'empty' } : null;
  };
  const [tabOver, setTabOver] = useState<HostTarget | null>(null);

  const toSession = (ref: ClipRef) => {
    const index = allStrips.filter((s) => s.kind !== 'tab').findIndex((s) => s.kind === ref.kind && s.id === ref.track);
    slotDrags.set({ from: 'arrangement', track: Math.max(0, index), clip: { from: 'arrangement', ...ref } });
    props.layoutStore.change({ view: 'session', tabEditor: false });
  };

  const laneIndex = (lane: Lane) => order.findIndex((l) => l.type === lane.type && l.id === lane.id);
  const handleFor = (lane: Lane) => ({ index: laneIndex(lane), count: order.length, move: (to: number) => moveTo(laneIndex(lane), to), grab: grab(laneIndex(lane)) });
  const groupTop = (g: number) => (g === 0 ? RULER_PX : rows[g - 1] ? rows[g - 1]!.top + rows[g - 1]!.height : RULER_PX);
  const unit = 26 * props.zoom;
  // The clip detail panel shows the chosen clip: open it on the Clip tab.
  const onOpenClip = (track: string, clip: string | null) => {
    const kind = order.find((l) => l.id === track)?.type;
    if (clip && (kind === 'audio' || kind === 'midi')) store.update({ selection: [{ kind, track, clip }] });
    const open = live.current.openDetail;
    if (open && (kind === 'audio' || kind === 'midi')) open(kind, track, clip);
    else props.layoutStore.change({ detail: true, detailTab: 'clip' });
  };
  const automation = props.automation;
  const autoCtx: AutomationContext | null = automation
    ? {
        song,
        mirrorState,
        client: props.client,
        shell: props.shell,
        view: automation.view,
        recorder: automation.recorder,
        caches: automationCaches(props.shell, windowStore),
        zoom: props.zoom,
        // Each row's open lanes of points take the editor's left edge as it moves (place below).
        scroll: 0,
        onError,
      }
    : null;
  const auto: RowAutomation | undefined = autoCtx
    ? {
        buttons: (row) => <AutoButtons row={row} view={autoCtx.view} recorder={autoCtx.recorder} />,
        lanes: (row) => <AutoLanes row={row} ctx={autoCtx} place={place} />,
      }
    : undefined;
  const openTool = props.openDetail ? (kind: 'audio' | 'midi', track: string, tool: 'import' | 'bounce' | 'tab' | 'remove' | 'newClip') => live.current.openDetail?.(kind, track, null, tool) : undefined;
  // The same context while what it holds is the same, so that the rows' header controls are not
  // drawn again with every render of the window (the cursor moving on, for one).
  const recorder = automation?.recorder ?? null;
  const transport = props.transport ?? null;
  const headerCtx: HeaderContext = useMemo(
    () => ({ song, mirrorState, mix, devices: deviceCaches(props.shell), onError, recorder, transport, recording }),
    [song, mirrorState, mix, props.shell, onError, recorder, transport, recording],
  );
  const placing: DevicePlacing = {
    shell: props.shell,
    client: props.client,
    target: (strip) =>
      dropTargetOf(
        strip.kind === 'tab' ? { kind: 'tab', track: strip.index } : { kind: strip.kind, id: strip.id },
        props.mirror.snapshot().arrangement,
        lastTabId,
        strip.kind === 'tab' ? (projectTracks(song, props.mirror.snapshot().project)?.[strip.index] ?? null) : null,
      ),
    placed: (strip) => {
      if (strip.kind !== 'tab') props.selectedLane.set({ kind: strip.kind, id: strip.id });
    },
  };
  const header: RowHeader = { ctx: headerCtx, options: { io: layout.io, sends: layout.sends, mixer: layout.mixer }, placing, masterMode: () => automation?.view.mode(MASTER_ROW) ?? 'read' };
  const shared = { song, client: props.client, mix, onOpenClip, openTool, onError, zoom: props.zoom, place, store, state, sizes, order, arrangement, strips: allStrips, recording, toSession, auto, header };

  // The locators and the rows' overlays, made again only when what they show changes: not when
  // the window renders for the cursor or the playhead, which none of them shows.
  // A skipped run of headers taking the keyboard focus: the editor scrolls to the next (or, from
  // after it, the previous) header in the whole order, which is drawn there and takes the focus.
  const reachHeader = (index: number, e: React.FocusEvent<HTMLElement>) => {
    const from = e.relatedTarget;
    const backward = from instanceof Node && (e.currentTarget.compareDocumentPosition(from) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    const at = e.currentTarget.nextElementSibling === null ? (backward ? rows.length - 1 : index) : backward ? index : 0;
    const row = rows[at];
    if (!editor || !row) return;
    editor.scrollTop = Math.max(0, row.top - RULER_PX);
    place.set(editor.scrollLeft, editor.scrollTop);
    flushSync(() => setWindowTop(editor.scrollTop));
    const id = tabIds[row.track];
    const block = host.current?.querySelector<HTMLElement>(`.track-header-block[data-lane="tab:${id}"]`);
    const stops = [...(block?.querySelectorAll<HTMLElement>('button:not(:disabled), input:not(:disabled), select:not(:disabled), [tabindex="0"]') ?? [])];
    (backward ? stops[stops.length - 1] : stops[0])?.focus();
  };

  const overlays = useMemo(
    () => (
      <>
        {props.sections.length > 0 ? (
          <div className="ruler-locators" role="group" aria-label="Locators" data-help="sections" style={{ left: `${HEADER_PX}px` }} onKeyDown={keepKeys}>
            <AtScrollLeft place={place}>
              {(left) => props.sections.map((s) => {
                const bar = song.bars.filter((b) => b.space <= s.from).length || 1;
                // The flag starts at the section's bar line and its name after that bar's number;
                // the name stops before the next bar line, whose number the ruler draws there.
                const nextBar = song.bars.find((b) => b.space > s.from)?.space ?? s.to;
                const room = (Math.min(nextBar, s.to) - s.from) * unit - 4;
                return (
                  <button
                    key={`${s.name}-${s.from}`}
                    type="button"
                    className="ruler-locator"
                    style={{ left: `${s.from * unit - left + 3}px`, maxWidth: `${Math.max(28, room)}px`, ['--section' as string]: sectionColour(s.name) }}
                    title={`${s.name}: bar ${bar}. Click to go there.`}
                    onClick={() => live.current.onGoTo(s.from)}
                  >
                    {s.name}
                  </button>
                );
              })}
            </AtScrollLeft>
          </div>
        ) : null}

        <div className="track-overlays" style={{ top: `${RULER_PX}px` }}>
          <FollowingLayer place={place} className="track-header-overlay" aria-label="Track headers" onKeyDown={keepKeys}>
            {firstShown > 0 ? <div className="track-header-skipped" tabIndex={0} onFocus={(e) => reachHeader(firstShown - 1, e)} /> : null}
            {shownRows.map((row) => {
              const track = song.tracks[row.track];
              if (!track) return null;
              const id = tabIds[row.track]!;
              const strip = allStrips.find((s) => s.kind === 'tab' && s.id === id);
              const name = `track ${row.track + 1}`;
              const folded = sizes.folded(id);
              return (
                <div
                  key={id}
                  className={`track-header-block${folded ? ' folded' : ''}`}
                  data-lane={`tab:${id}`}
                  data-help="tabLane"
                  style={{ top: `${row.top - RULER_PX}px`, height: `${row.base}px`, ['--track' as string]: strip?.color }}
                >
                  {strip && !folded && (layout.mixer || layout.sends) ? (
                    <div className="track-header-mix">
                      {layout.mixer ? <HeaderMixer strip={strip} ctx={headerCtx} /> : null}
                      {layout.sends ? <HeaderSends strip={strip} ctx={headerCtx} /> : null}
                    </div>
                  ) : null}
                  {/* One row at the foot of the header, below the tuning's last string: the fold and
                      lane handle lead it, so that nothing covers the tuning's letters. */}
                  <span className="track-header-controls">
                    <button
                      type="button"
                      className="lane-fold"
                      aria-label={`${folded ? 'Unfold' : 'Fold'} track ${row.track + 1}`}
                      title={folded ? `Unfold track ${row.track + 1}` : `Fold track ${row.track + 1} to a thin lane`}
                      onClick={() => sizes.set(id, { folded: !folded })}
                    >
                      {folded ? '▸' : '▾'}
                    </button>
                    {!folded && order.length > song.tracks.length ? <LaneHandle name={name} items={[]} {...handleFor({ type: 'tab', id })} /> : null}
                    {strip ? <HeaderMuteSolo strip={strip} all={allStrips} ctx={headerCtx} /> : null}
                    {strip && !folded ? <MixButton strip={strip} ctx={headerCtx} /> : null}
                    {strip && !folded ? (
                      <AddDevice kind="effect" name={name} shell={props.shell} client={props.client} target={() => placing.target(strip)} onError={onError} placed={() => placing.placed(strip)} />
                    ) : null}
                    {auto && !folded ? auto.buttons({ id, kind: 'tab', name, index: row.track }) : null}
                  </span>
                  {folded ? null : <LaneResize id={id} name={name} sizes={sizes} />}
                </div>
              );
            })}
            {pastShown < rows.length ? <div className="track-header-skipped" tabIndex={0} onFocus={(e) => reachHeader(pastShown, e)} /> : null}
          </FollowingLayer>

          {auto ? (
            <FollowingLayer place={place} className="tab-auto-overlay">
              {shownRows.map((row) => {
                const id = tabIds[row.track];
                if (!id || row.folded || row.height <= row.base) return null;
                return (
                  <div key={id} className="tab-auto-lanes" style={{ top: `${row.top + row.base - RULER_PX}px`, height: `${row.height - row.base}px` }}>
                    {auto.lanes({ id, kind: 'tab', name: `track ${row.track + 1}`, index: row.track })}
                  </div>
                );
              })}
            </FollowingLayer>
          ) : null}

          <FollowingLayer place={place} className="track-lane-overlay folded-overlay" aria-hidden="true">
            {shownRows
              .filter((row) => row.folded)
              .map((row) => (
                <div key={row.track} className="folded-sections" style={{ top: `${row.top - RULER_PX}px`, left: `${HEADER_PX}px` }}>
                  <AtScrollLeft place={place}>
                    {(left) =>
                      props.sections.map((s) => (
                        <span key={`${s.name}-${s.from}`} className="folded-section" style={{ left: `${s.from * unit - left + 3}px`, width: `${Math.max(4, (s.to - s.from) * unit - 2)}px`, ['--section' as string]: sectionColour(s.name) }}>
                          {s.name}
                        </span>
                      ))
                    }
                  </AtScrollLeft>
                </div>
              ))}
          </FollowingLayer>

          <div className="lane-rows-overlay" aria-label="Audio and MIDI tracks" tabIndex={-1} ref={overlay} onKeyDown={onRowsKey} onWheel={onWheel}>
            {groups.map((lanes, g) => {
              const buses = showBuses && g === lastGroup;
              const tempo = g === 0 && tempoLane && !props.covers;
              if (lanes.length === 0 && !buses && !tempo) return null;
              const drawn = lanes.flatMap((lane) => {
                const strip = allStrips.find((s) => s.kind === lane.type && s.id === lane.id);
                return strip ? [{ lane, strip }] : [];
              });
              return (
                <LaneGroup
                  key={g}
                  after={g - 1}
                  elRef={(el) => {
                    groupEls.current[g] = el;
                  }}
                  top={groupTop(g) - RULER_PX}
                  place={place}
                  lanes={drawn}
                  head={
                    tempo ? (
                      <AtScrollLeft place={place}>
                        {(left) => (
                          <TempoLane
                            song={song}
                            shell={props.shell}
                            disabled={props.client.changingDocument === true}
                            run={(op) => props.client.command(op)}
                            embedded={{ unit, scroll: left, origin: 14, gutter: HEADER_PX, headerOrigin: HEADER_PX }}
                          />
                        )}
                      </AtScrollLeft>
                    ) : null
                  }
                  lane={({ lane, strip }, index) => {
                    const sessionTrack = allStrips.filter((s) => s.kind !== 'tab').indexOf(strip);
                    return (
                      <ArrangementRow
                        key={`${lane.type}:${lane.id}`}
                        {...shared}
                        strip={strip}
                        sessionTrack={sessionTrack}
                        windowIndex={index}
                        handle={handleFor(lane)}
                        selected={selected?.kind === lane.type && selected.id === lane.id}
                        onSelect={() => props.selectedLane.set({ kind: lane.type as 'audio' | 'midi', id: lane.id })}
                        drop={handlers({ kind: lane.type as 'audio' | 'midi', id: lane.id })}
                        dropping={over === `${lane.type}:${lane.id}`}
                      />
                    );
                  }}
                  foot={
                    buses ? (
                      <BusRows
                        mirror={mirrorState}
                        order={order}
                        sizes={sizes}
                        drop={(t) => handlers(t)}
                        dropping={over === 'master' ? 'master' : over?.startsWith('bus:') ? over : null}
                        auto={auto}
                        header={header}
                      />
                    ) : null
                  }
                />
              );
            })}
          </div>

          {notice !== '' ? <DismissableNotice className="lane-notice notice" label="Clip lanes" text={notice} onDismiss={() => setNotice('')} /> : null}

          {reorder ? <div className="lane-drop-line" style={{ top: `${reorder.line - RULER_PX}px` }} /> : null}

          {tabOver ? (
            <FollowingLayer place={place} className="track-drop-overlay" aria-hidden="true">
              {tabOver.kind === 'tab' && rows[tabOver.track] ? (
                <div className="track-drop-highlight" style={{ top: `${rows[tabOver.track]!.top - RULER_PX}px`, height: `${rows[tabOver.track]!.height}px` }} />
              ) : tabOver.kind === 'empty' ? (
                <div className="track-drop-highlight empty" style={{ top: `${contentBottom - RULER_PX}px` }}>
                  {EMPTY_DROP}
                </div>
              ) : null}
            </FollowingLayer>
          ) : null}
        </div>
      </>
    ),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [song, rows, windowTop, viewHeight, sizesVersion, order, allStrips, groups, showBuses, layout, headerCtx, selected, over, tabOver, notice, reorder, state, mirrorState, recording, props.covers, props.zoom, props.sections, props.client, props.client.changingDocument, props.shell, props.mirror, props.selectedLane, props.layoutStore, store, sizes, editor, automation?.view, automation?.recorder, props.openDetail === undefined],
  );

  return (
    <div
      className="track-host"
      ref={host}
      onDragOver={(e) => {
        const t = tabTargetAt(e.clientY);
        if (!t) return;
        handlers(t).onDragOver(e);
        if (tabOver?.kind !== t.kind || (t.kind === 'tab' && tabOver.kind === 'tab' && tabOver.track !== t.track)) setTabOver(t);
      }}
      onDragLeave={() => setTabOver(null)}
      onDrop={(e) => {
        const t = tabTargetAt(e.clientY);
        setTabOver(null);
        if (t) handlers(t).onDrop(e);
      }}
    >
      <div className="track-host-tab">{props.children}</div>

      {overlays}
    </div>
  );
}

/** Up to this many audio and MIDI lanes of a group are drawn whole; a lane's height before one is measured; how far past the view lanes are drawn. */
const LANES_WHOLE = 12;
const LANE_PX = 72;
const LANE_MARGIN_PX = 800;

interface GroupLane {
  lane: Lane;
  strip: ReturnType<typeof stripsOf>[number];
}

/**
 * The audio and MIDI rows after one tab track (or before the first), between what leads the group
 * (the tempo lane) and what ends it (the bus rows). Many of them: only the rows near the view are
 * drawn, with the room of the others kept, so the group is as tall as with every row drawn.
 */
function LaneGroup(p: { after: number; elRef(el: HTMLDivElement | null): void; top: number; place: ScrollPlace; lanes: readonly GroupLane[]; head: ReactNode; lane(l: GroupLane, index: number): ReactNode; foot: ReactNode }) {
  const group = useRef<HTMLDivElement | null>(null);
  const keyOf = (i: number) => `${p.lanes[i]!.lane.type}:${p.lanes[i]!.lane.id}`;
  // The editor's scroll moves the group (its top follows it) and then asks the window what to draw.
  const win = useWindowed(group, { count: p.lanes.length, keyOf, drawnWhole: LANES_WHOLE, estimate: LANE_PX, margin: LANE_MARGIN_PX, moved: (l) => p.place.subscribe(l), marginLater: true });
  useFollowTop(p.place, group, () => p.top);
  // A row drawn with the same inputs is handed over as the same element, which React does not
  // draw again: the window moving on draws the rows that come into it, not every row in it.
  const made = useMemo(() => new Map<string, ReactNode>(), [p.lane]);
  const rowAt = (l: GroupLane, i: number) => {
    const key = `${keyOf(i)}@${i}`;
    if (!made.has(key)) made.set(key, p.lane(l, i));
    return made.get(key);
  };
  return (
    <div
      className="lane-rows-group"
      data-after={p.after}
      ref={(el) => {
        group.current = el;
        p.elRef(el);
      }}
    >
      {p.head}
      {win.before ? <div key="window-before" className="lane-rows-skipped" {...win.before} /> : null}
      {p.lanes.slice(win.first, win.past).map((l, k) => rowAt(l, win.first + k))}
      {win.after ? <div key="window-after" className="lane-rows-skipped" {...win.after} /> : null}
      {p.foot}
    </div>
  );
}

/** Room at the top of a tab header for the name and tuning the tab editor draws there. */
const HEADER_TOP_ROOM = 64;

/** The height a tab track's header needs when it shows its mixer or sends; 0 otherwise. */
function headerNeed(root: HTMLElement | null, id: string): number {
  const block = [...(root?.querySelectorAll<HTMLElement>('.track-header-block') ?? [])].find((b) => b.getAttribute('data-lane') === `tab:${id}`);
  const mix = block?.querySelector<HTMLElement>('.track-header-mix');
  if (!block || !mix) return 0;
  const controls = block.querySelector<HTMLElement>('.track-header-controls');
  return Math.ceil(HEADER_TOP_ROOM + mix.offsetHeight + (controls?.offsetHeight ?? 0) + 16);
}

/** An overlay layer inset on the host's overlays, moved with the editor's vertical scroll. */
function FollowingLayer(p: { place: ScrollPlace; className: string; children: ReactNode; 'aria-label'?: string; 'aria-hidden'?: boolean | 'true'; onKeyDown?(e: ReactKeyboardEvent<HTMLDivElement>): void }) {
  const { place, children, ...rest } = p;
  const layer = useRef<HTMLDivElement | null>(null);
  useFollowTop(place, layer, () => 0, true);
  return (
    <div ref={layer} {...rest}>
      {children}
    </div>
  );
}

/** A steady colour per section name. */
function sectionColour(name: string): string {
  let h = 0;
  for (const ch of name) h = (h * 31 + ch.charCodeAt(0)) % 360;
  return `hsl(${h} 45% 55%)`;
}



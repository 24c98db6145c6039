// The track host's controller: what it reads of the stores, the lane order and strips, how it
// follows the editor's scroll and measures its rows, the keys and wheel over the rows, the lane
// reorder and the browser drops. The views draw what it returns.

import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore, type KeyboardEvent as ReactKeyboardEvent, type WheelEvent as ReactWheelEvent } from 'react';
import { useWindowStore } from '../../document/hooks';
import { matchGlobal, onControl } from '../../keys/match';
import { keyStore } from '../../keys/store';
import { laneOrder, splitLanes, tabLaneId } from '../../mirror/lanes';
import { projectTracks, strips as stripsOf, type MixContext } from '../../mirror/strips';
import { handleLaneKey } from '../commands';
import { useDropTarget, type HostTarget } from '../dropTarget';
import { RULER_PX } from './geometry';
import { useHostSong } from './heldSong';
import type { TrackHostProps } from './props';
import { useHostMeasure } from './useHostMeasure';
import { useHostScroll } from './useHostScroll';
import { useLaneReorder } from './useLaneReorder';
import { useRowContext } from './useRowContext';

export function useTrackHost(props: TrackHostProps) {
  const { store, sizes, mirrorState, rows, editor } = props;
  // What the host draws of the song: a typed note leaves it as it was.
  const song = useHostSong(props.song);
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
  const recording = useSyncExternalStore(
    (l) => (props.transport ? props.transport.subscribe('state', l) : () => {}),
    () => props.transport?.position?.recording === true,
  );
  const [notice, setNotice] = useState('');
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

  const scroll = useHostScroll({ editor, host, rows, tabIds, selectedLane: props.selectedLane, hasLocators: props.sections.length > 0 });
  const place = scroll.place;

  const nonTab = (arrangement?.audioTracks?.length ?? 0) + (arrangement?.midiTracks?.length ?? 0);
  const masterAutomation = (arrangement?.master?.automation?.length ?? 0) > 0;
  const showBuses = !props.covers && (nonTab > 0 || (arrangement?.buses?.length ?? 0) > 0 || masterAutomation);
  const groupEls = useHostMeasure({ host, groups, tabIds, sizes, showBuses, onInputs: props.onInputs });

  const ctx = () => ({
    song: live.current.song,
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
  const onWheel = (e: ReactWheelEvent<HTMLDivElement>) => {
    if (!editor || e.ctrlKey) return;
    if (e.shiftKey) editor.scrollLeft += e.deltaY;
    else {
      editor.scrollTop += e.deltaY;
      editor.scrollLeft += e.deltaX;
    }
  };

  const { reorder, handleFor } = useLaneReorder({ host, order, arrangement, client: props.client, onError });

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

  const rowContext = useRowContext({ props, song, live, windowStore, onError, place, order, allStrips, state, recording, layout, mix, lastTabId });
  const groupTop = (g: number) => (g === 0 ? RULER_PX : rows[g - 1] ? rows[g - 1]!.top + rows[g - 1]!.height : RULER_PX);

  return {
    props,
    song,
    live,
    host,
    overlay,
    groupEls,
    ...scroll,
    ...rowContext,
    state,
    sizesVersion,
    selected,
    layout,
    recording,
    order,
    allStrips,
    tabIds,
    groups,
    showBuses,
    onError,
    notice,
    setNotice,
    onRowsKey,
    keepKeys,
    onWheel,
    reorder,
    handleFor,
    over,
    handlers,
    contentBottom,
    tabTargetAt,
    tabOver,
    setTabOver,
    groupTop,
    unit: 26 * props.zoom,
  };
}

export type TrackHostModel = ReturnType<typeof useTrackHost>;

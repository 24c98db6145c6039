// The body of an audio or MIDI row: the grid, the clips with their drawings, the time selection
// or insert marker, the drag ghosts, and the pointer gestures that choose, move, copy and trim
// clips or choose a stretch of time across lanes.

import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type PointerEvent as ReactPointerEvent } from 'react';
import type { Song } from '../document/types';
import { decodeSlot, DRAG, heldPayloads, slotDrags } from '../browser/drag';
import type { Lane } from '../mirror/lanes';
import { numberOf, textOf } from '../mirror/mirror';
import type { ArrangementReply } from '../generated/commands';
import type { Shell } from '../shell/client';
import { errorText } from '../shell/client';
import type { ClipBlock } from './blocks';
import { ClipNotes, ClipWave } from './ClipDrawing';
import { CLIP_STEP_PX, clipsInSpan, drawnSpan, MIN_CLIP_PX } from './clipWindow';
import { barStarts, gridLines, gridStep, LANE_ORIGIN, laneUnit, positionAtX, snap, type GridLine } from './grid';
import { pressedClip, watchPresses } from './doublePress';
import { applyClipOps, moveOrCopy, trim, LANE_ROWS_SELECTOR, type OpsClient } from './ops';
import type { ScrollPlace } from './scrollPlace';
import { clampLaneShift, clipsInRange, isCut, isSelected, laneAddress, lanesOfKind, parseLaneAddress, spanOf, type ArrangementState, type ArrangementStore, type ClipKind, type ClipRef } from './store';

export const EDGE_PX = 6;
export const TRIM_MIN_PX = 18;
export const DRAG_START_PX = 4;
export { MIN_CLIP_PX };
export const GRID_WINDOW_PX = 4000;
export const GRID_BLOCK_PX = 1000;
export const CLIP_COLOURS: Record<ClipKind, string> = { audio: '#6b7c93', midi: '#7a5c99' };

export const LANE_EMPTY: Record<ClipKind, string> = {
  audio: 'No audio yet: arm and record, or Import WAV from the track menu (⋯).',
  midi: 'No clips yet: arm and play your keyboard, or New MIDI clip in the track menu (⋯).',
};

export const slotRefusal = (track: string) => `A slot's clip goes into its own track's lane: drop it on that track, not ${track}.`;

type ClipDrag = { type: 'clip'; ref: ClipRef; mode: 'move' | 'start' | 'end'; x0: number; y0: number; moved: boolean; toggleOff: boolean; only: boolean; start: number; end: number; pointer: number };
type TimeDrag = { type: 'time'; anchor: number; lane: string; x0: number; moved: boolean; pointer: number };

export interface ClipLaneProps {
  song: Song;
  kind: ClipKind;
  track: string;
  name: string;
  colour?: string;
  client: OpsClient & { shell?: Pick<Shell, 'command'> | null };
  onError(text: string): void;
  zoom: number;
  /** The editor's scroll: the lane's layer follows it on its own, drawn again only when the stretch of clips or grid drawn moves. */
  place: ScrollPlace;
  folded: boolean;
  blocks: readonly ClipBlock[];
  arrangement: ArrangementReply | null;
  order: readonly Lane[];
  store: ArrangementStore;
  state: ArrangementState;
  /** This track's place among the session's tracks (for slot drops). */
  sessionTrack?: number;
  /** Hands a clip to the session view (the drag then carries it there). */
  toSession?(ref: ClipRef): void;
  onOpenClip?(clip: string): void;
}

/** The lane address under a screen point, through the elements that carry `data-lane`. */
function laneUnder(x: number, y: number): string | null {
  if (typeof document === 'undefined' || typeof document.elementsFromPoint !== 'function') return null;
  for (const el of document.elementsFromPoint(x, y)) {
    const lane = el.closest('[data-lane]')?.getAttribute('data-lane');
    if (lane) return lane;
  }
  return null;
}

function overSession(x: number, y: number): boolean {
  if (typeof document === 'undefined' || typeof document.elementsFromPoint !== 'function') return false;
  return document.elementsFromPoint(x, y).some((el) => el.closest('[data-view-drop]')?.getAttribute('data-view-drop') === 'session');
}

/**
 * What of the editor's left edge a lane draws by: the step of the clips' stretch and the grid's
 * block it lies in. The layer itself is moved along with each scroll without drawing the lane.
 */
function drawnSteps(left: number): string {
  const x = Math.max(0, left);
  return `${Math.floor(x / CLIP_STEP_PX)}:${Math.floor(x / GRID_BLOCK_PX)}`;
}

/** Moves a lane's layer to the editor's left edge. */
function followLeft(el: HTMLElement | null, place: ScrollPlace): void {
  const transform = `translateX(${-place.left}px)`;
  if (el && el.style.transform !== transform) el.style.transform = transform;
}

export function ClipLane(props: ClipLaneProps) {
  const { song, kind, track, store, state, zoom, place } = props;
  const steps = useSyncExternalStore(
    (l) => place.subscribe(l),
    () => drawnSteps(place.left),
  );
  const [clipStep, block] = steps.split(':').map(Number) as [number, number];
  const unit = laneUnit(zoom);
  const starts = useMemo(() => barStarts(song), [song]);
  const step = gridStep(unit, state.grid.level);
  const address = `${kind}:${track}`;
  const body = useRef<HTMLDivElement | null>(null);
  const drag = useRef<ClipDrag | TimeDrag | null>(null);
  const ghostLayer = useRef<HTMLDivElement | null>(null);
  const layer = useRef<HTMLDivElement | null>(null);
  // The layer takes the editor's left edge by its style: set after every render and with each
  // scroll (before the scroll's readers), so that a scroll within the drawn stretch only moves it.
  useLayoutEffect(() => followLeft(layer.current, place));
  useLayoutEffect(() => place.onMove(() => followLeft(layer.current, place)), [place]);
  const [cursor, setCursor] = useState<string | undefined>(undefined);
  const [slotAt, setSlotAt] = useState<number | null>(null);
  useEffect(() => watchPresses(), []);

  const lines = useMemo(() => {
    if (props.folded) return [];
    const from = (block * GRID_BLOCK_PX) / unit - 2;
    return gridLines(starts, step, Math.max(0, from), from + GRID_WINDOW_PX / unit);
  }, [props.folded, block, unit, starts, step]);

  const position = (clientX: number, free: boolean) => {
    const left = body.current?.getBoundingClientRect().left ?? 0;
    const p = positionAtX(clientX, left, place.left, unit);
    return free || !store.get().grid.snap ? p : snap(starts, p, step);
  };
  const ops = () => ({ song, arrangement: props.arrangement, order: props.order });

  const grabMode = (b: ClipBlock, clientX: number, el: Element): 'move' | 'start' | 'end' => {
    const rect = el.getBoundingClientRect();
    const width = Math.max(MIN_CLIP_PX, b.length * unit);
    if (props.folded || b.pass > 0 || width < TRIM_MIN_PX) return 'move';
    const x = clientX - rect.left;
    if (x <= EDGE_PX) return 'start';
    if (x >= width - EDGE_PX) return 'end';
    return 'move';
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || props.client.changingDocument || !props.arrangement) return;
    document.querySelector<HTMLElement>(LANE_ROWS_SELECTOR)?.focus({ preventScroll: true });
    const modifier = e.ctrlKey || e.shiftKey || e.metaKey;
    const target = (e.target as Element).closest('[data-clip]');
    const b = target ? props.blocks.find((x) => x.id === target.getAttribute('data-clip')) : undefined;
    const sel = store.get().selection;
    if (b && target) {
      const ref: ClipRef = { kind, track, clip: b.clip };
      const was = isSelected(sel, kind, track, b.clip);
      const selection = was ? sel : modifier ? [...sel, ref] : [ref];
      store.update({ selection, time: null });
      drag.current = { type: 'clip', ref, mode: grabMode(b, e.clientX, target), x0: e.clientX, y0: e.clientY, moved: false, toggleOff: modifier && was, only: !modifier && was && sel.length > 1, start: b.start, end: b.start + b.length, pointer: e.pointerId };
      return;
    }
    const at = position(e.clientX, e.altKey);
    store.update({ time: { from: at, to: at, lanes: [address] }, ...(modifier ? {} : { selection: [] }) });
    drag.current = { type: 'time', anchor: at, lane: address, x0: e.clientX, moved: false, pointer: e.pointerId };
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) {
      const target = (e.target as Element).closest?.('[data-clip]');
      const b = target ? props.blocks.find((x) => x.id === target.getAttribute('data-clip')) : undefined;
      const next = b && target && grabMode(b, e.clientX, target) !== 'move' ? 'ew-resize' : undefined;
      if (next !== cursor) setCursor(next);
      return;
    }
    if (!d.moved) {
      const dy = d.type === 'clip' ? Math.abs(e.clientY - d.y0) : 0;
      if (Math.abs(e.clientX - d.x0) < DRAG_START_PX && dy < DRAG_START_PX) return;
      d.moved = true;
      if (e.pointerType !== 'touch') (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
    }
    if (d.type === 'time') {
      const under = laneUnder(e.clientX, e.clientY) ?? d.lane;
      const addresses = props.order.map(laneAddress);
      const a = addresses.indexOf(d.lane);
      const b = addresses.indexOf(under);
      const lanes = a < 0 || b < 0 ? [d.lane] : addresses.slice(Math.min(a, b), Math.max(a, b) + 1);
      const p = position(e.clientX, e.altKey);
      const time = { from: Math.min(d.anchor, p), to: Math.max(d.anchor, p), lanes };
      store.update({ time, selection: clipsInRange(song, props.arrangement, lanes, time.from, time.to) });
      return;
    }
    const travel = (e.clientX - d.x0) / unit;
    if (d.mode === 'move') {
      if (props.toSession && overSession(e.clientX, e.clientY)) {
        drag.current = null;
        store.update({ drag: null });
        props.toSession(d.ref);
        return;
      }
      const free = e.altKey || !store.get().grid.snap;
      const moved = d.start + travel;
      const delta = (free ? Math.max(0, moved) : snap(starts, moved, step)) - d.start;
      const under = parseLaneAddress(laneUnder(e.clientX, e.clientY) ?? '');
      let laneShift = 0;
      if (under && under.type === kind) {
        const ids = lanesOfKind(props.order, kind);
        laneShift = clampLaneShift(props.order, store.get().selection, ids.indexOf(under.id) - ids.indexOf(track));
      }
      store.setDrag({ mode: 'move', delta, laneShift, copy: e.ctrlKey || e.metaKey });
    } else {
      const edge = d.mode === 'start' ? d.start : d.end;
      const moved = edge + travel;
      const at = e.altKey || !store.get().grid.snap ? Math.max(0, moved) : snap(starts, moved, step);
      store.setDrag({ mode: d.mode, delta: at - edge, laneShift: 0, copy: false });
    }
  };

  const onPointerUp = () => {
    const d = drag.current;
    drag.current = null;
    if (!d) return;
    const preview = store.get().drag;
    store.update({ drag: null });
    if (d.type !== 'clip') return;
    const sel = store.get().selection;
    if (!d.moved) {
      if (d.toggleOff) store.update({ selection: sel.filter((r) => !(r.kind === d.ref.kind && r.track === d.ref.track && r.clip === d.ref.clip)) });
      else if (d.only) store.update({ selection: [d.ref] });
      return;
    }
    if (!preview) return;
    const batch =
      preview.mode === 'move'
        ? preview.delta !== 0 || preview.laneShift !== 0 || preview.copy
          ? moveOrCopy(ops(), sel, preview.delta, preview.laneShift, preview.copy)
          : []
        : preview.delta !== 0
          ? trim(ops(), sel, preview.mode, preview.delta)
          : [];
    void applyClipOps(props.client, store, batch, props.onError);
  };

  const onPointerCancel = () => {
    drag.current = null;
    store.update({ drag: null });
  };

  // Slot drops from the session.
  const carriesSlot = (types: readonly string[]) => types.includes(DRAG.slot) || slotDrags.get()?.from === 'session';
  const onDragOver = (e: React.DragEvent<HTMLDivElement>) => {
    if (!carriesSlot([...e.dataTransfer.types]) || props.client.changingDocument) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    const at = position(e.clientX, e.altKey);
    if (at !== slotAt) setSlotAt(at);
  };
  const onDrop = (e: React.DragEvent<HTMLDivElement>) => {
    if (!carriesSlot([...e.dataTransfer.types]) || props.client.changingDocument) return;
    e.preventDefault();
    setSlotAt(null);
    const held = slotDrags.get();
    slotDrags.set(null);
    const slot = decodeSlot(heldPayloads(e.dataTransfer)) ?? (held && held.from === 'session' && typeof held.row === 'number' ? { track: held.track, row: held.row } : null);
    if (!slot) return;
    // A slot drops only onto its own track's lane, so the command names this lane's track by its
    // id (the drag knows the track by its place among the session's columns).
    if (props.sessionTrack === undefined || slot.track !== props.sessionTrack) {
      props.onError(slotRefusal(props.name));
      return;
    }
    const at = Math.round(position(e.clientX, e.altKey) * 1000) / 1000;
    props.client.command({ name: 'slot_to_arrangement', args: { track: props.track, row: slot.row, at } }).catch((f: unknown) => props.onError(errorText(f)));
  };

  const x = (p: number) => p * unit + LANE_ORIGIN;
  const time = state.time && state.time.lanes.includes(address) ? state.time : null;
  // Ghosts of a move sit at their clips' places in a layer shifted by the delta, so a pointer
  // move changes one transform per lane; trims change the ghosts themselves.
  const preview = state.drag;
  const ghostMode = preview?.mode ?? null;
  const ghostEdge = preview && preview.mode !== 'move' ? preview.delta : 0;
  const ghosts = useMemo(() => {
    const out: Array<{ key: string; start: number; length: number }> = [];
    if (ghostMode === null) return out;
    const ids = lanesOfKind(props.order, kind);
    for (const ref of state.selection) {
      if (ref.kind !== kind) continue;
      const i = ids.indexOf(ref.track);
      if (i < 0 || ids[i + (preview?.laneShift ?? 0)] !== track) continue;
      const span = spanOf(song, props.arrangement, ref);
      if (!span) continue;
      let [s, e] = span;
      if (ghostMode === 'start') s = Math.min(e - 0.25, s + ghostEdge);
      else if (ghostMode === 'end') e = Math.max(s + 0.25, e + ghostEdge);
      out.push({ key: `${ref.track}/${ref.clip}`, start: s, length: e - s });
    }
    return out;
    // The lane shift and the trimmed edge are all of the preview the ghosts depend on.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ghostMode, ghostEdge, preview?.laneShift, state.selection, props.order, kind, track, song, props.arrangement]);
  // A move's delta alone changes without a render (see `setDrag`): the layer takes it from the
  // store here and from the drag listener below, so it never shows a stale shift.
  const live = store.get().drag;
  const ghostShift = live?.mode === 'move' ? live.delta * unit : 0;
  useEffect(
    () =>
      store.subscribeDrag((d) => {
        if (d?.mode === 'move' && ghostLayer.current) ghostLayer.current.style.transform = `translateX(${d.delta * unit}px)`;
      }),
    [store, unit],
  );
  const chosen = useMemo(() => new Set(state.selection.filter((r) => r.kind === kind && r.track === track).map((r) => r.clip)), [state.selection, kind, track]);
  // Only the clips near the view are drawn (the window's width bounds the lane's); the drawn
  // stretch moves in steps, so most scrolls only move the layer.
  const span = drawnSpan(clipStep * CLIP_STEP_PX, typeof window === 'undefined' ? 0 : window.innerWidth);
  const drawn = clipsInSpan(props.blocks, unit, span);
  const empty = props.blocks.length === 0 && !props.folded && !time;
  const shell = props.client.shell ?? null;

  return (
    <div
      ref={body}
      className="arrange-row-body clip-lane"
      data-help={kind === 'audio' ? 'audioLane' : 'midiLane'}
      data-track={track}
      style={{ ['--clip' as string]: props.colour || CLIP_COLOURS[kind], cursor }}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerCancel}
      onDragOver={onDragOver}
      onDragLeave={() => setSlotAt(null)}
      onDrop={onDrop}
      onMouseDown={(e) => {
        if (e.button !== 0) return;
        // A drag from the lane selects no text on its way (to "Session" over the control bar,
        // say); the pointer press has already focused the lanes.
        e.preventDefault();
        // A first press on a clip notes it; the press the browser counts as its second opens it,
        // wherever that one lands (see doublePress.ts). The count is read rather than the
        // double-click event, which needs both clicks on one element.
        if (e.detail !== 1) return;
        const id = (e.target as Element).closest('[data-clip-id]')?.getAttribute('data-clip-id');
        const open = props.onOpenClip;
        if (id && open) pressedClip(() => open(id));
      }}
    >
      <div ref={layer} className="arrange-row-clips" style={{ width: `${song.length * unit + 80}px` }}>
        <GridLayer lines={lines} unit={unit} />
        {time ? (
          <div className={time.to > time.from ? 'lane-time-selection' : 'lane-insert-marker'} style={{ left: `${x(time.from)}px`, width: time.to > time.from ? `${(time.to - time.from) * unit}px` : undefined }} />
        ) : null}
        {drawn.map((b) => {
          const selected = chosen.has(b.clip);
          return (
            <ClipView
              key={b.id}
              block={b}
              kind={kind}
              unit={unit}
              folded={props.folded}
              selected={selected}
              moving={selected && preview !== null && !preview.copy}
              cut={isCut(state.clipboard, kind, track, b.clip)}
              shell={shell}
            />
          );
        })}
        {ghosts.length > 0 ? (
          <div ref={ghostLayer} className="lane-ghosts" style={{ transform: `translateX(${ghostShift}px)` }}>
            <GhostLayer ghosts={ghosts} unit={unit} />
          </div>
        ) : null}
        {slotAt !== null ? <div className="lane-insert-marker slot-drop-marker" style={{ left: `${x(slotAt)}px` }} /> : null}
      </div>
      {empty ? (
        <p className="arrange-row-empty">
          {LANE_EMPTY[kind]}
          <span className="visually-hidden"> {props.name}</span>
        </p>
      ) : null}
    </div>
  );
}


/**
 * The bar and beat lines: drawn again only when the window of lines or the scale changes, as two
 * paths (bars, beats) rather than an element a line, so that a new window of lines changes two
 * attributes instead of adding and taking away an element for every line that comes and goes.
 */
const GridLayer = memo(function GridLayer(props: { lines: readonly GridLine[]; unit: number }) {
  if (props.lines.length === 0) return null;
  let bars = '';
  let beats = '';
  let right = 0;
  for (const l of props.lines) {
    const x = l.at * props.unit + LANE_ORIGIN + 0.5;
    if (l.bar) bars += `M${x} 0V1`;
    else beats += `M${x} 0V1`;
    right = Math.max(right, x + 1);
  }
  const width = Math.ceil(right);
  return (
    <svg className="lane-grid" aria-hidden="true" width={width} viewBox={`0 0 ${width} 1`} preserveAspectRatio="none">
      {beats ? <path d={beats} /> : null}
      {bars ? <path className="bar" d={bars} /> : null}
    </svg>
  );
});

/** One clip block; drawn again only when it or its state changes, not on every pointer move. */
const ClipView = memo(function ClipView(props: { block: ClipBlock; kind: ClipKind; unit: number; folded: boolean; selected: boolean; moving: boolean; cut: boolean; shell: Pick<Shell, 'command'> | null }) {
  const { block: b, kind, unit } = props;
  const classes = ['arrange-clip', b.muted && 'muted', b.pass > 0 && 'later-pass', props.selected && 'selected', props.moving && 'moving', props.cut && 'cut'].filter(Boolean).join(' ');
  const title =
    b.pass > 0
      ? `${b.clip} (continues on repeat pass ${b.pass + 1}). Double-click: open in the Clip view`
      : `${b.clip}. Drag to move (Alt: off the grid, Ctrl: a copy), drag an edge to trim. Double-click: open in the Clip view`;
  return (
    <div className={classes} data-clip={b.id} data-clip-id={b.clip} data-pass={b.pass} aria-selected={props.selected} title={title} style={{ left: `${b.start * unit + LANE_ORIGIN}px`, width: `${Math.max(MIN_CLIP_PX, b.length * unit)}px` }}>
      {props.folded ? null : kind === 'audio' ? (
        <ClipWave
          shell={props.shell}
          clip={{ take: textOf(b.source, 'take'), start: numberOf(b.source, 'start', 0), offset: numberOf(b.source, 'offset', 0), gainDb: numberOf(b.source, 'gainDb', 0), reversed: 'reversed' in b.source && b.source.reversed === true }}
          from={b.from ?? 0}
          to={b.to ?? 0}
        />
      ) : (
        <ClipNotes clip={{ length: numberOf(b.source, 'length', 0), notes: 'notes' in b.source && Array.isArray(b.source.notes) ? (b.source.notes as Array<{ at: number; length: number; key: number }>) : [] }} />
      )}
    </div>
  );
});

const GhostLayer = memo(function GhostLayer(props: { ghosts: ReadonlyArray<{ key: string; start: number; length: number }>; unit: number }) {
  return (
    <>
      {props.ghosts.map((g) => (
        <div key={`ghost-${g.key}`} className="arrange-clip ghost" aria-hidden="true" style={{ left: `${g.start * props.unit + LANE_ORIGIN}px`, width: `${Math.max(MIN_CLIP_PX, g.length * props.unit)}px` }} />
      ))}
    </>
  );
});

// The tab editor: a canvas under a scrolling area whose spacer gives the scroll size. The
// scroll area takes the focus, the pointer and the wheel; keys reach the editor through the
// studio root view's key routing. It draws once per animation frame after any change.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { ArrangementReply } from '../generated/commands';
import type { Song } from '../document/types';
import { clampRow, type Cursor, type Selection } from './cursor';
import { DEFAULT_TAB_OPTIONS, drawTab, readPalette, type OtherCursor, type Section, type TabOptions } from './draw';
import { FrameScheduler, loadedTabFont, THEME_EVENT } from './frames';
import {
  barAt,
  BOTTOM_ROOM,
  columnWidth,
  fitRows,
  HEADER_WIDTH,
  headerGeometry,
  layoutRows,
  polymeterPassages,
  firstSpaceAt,
  positionOf,
  RULER_HEIGHT,
  type HeaderSide,
  type RowInputs,
  type RowLayout,
} from './geometry';
import { hitTest, RulerDrag, type Loop, type View } from './pointer';
import { Follower, scrollForCursor, scrollForRow, wheelAction } from './scroll';

export const EDITOR_LABEL =
  'Tablature editor. Arrow keys move by space and string; Page Up and Down change tracks. Digits enter frets; Shift with movement selects track spaces; Control C, X and V copy, cut and paste.';
export const RULER_TIP = 'Drag across the bars to loop them; click a bar number to go there';

export interface TabEditorProps {
  song: Song;
  cursor: Cursor;
  selection: Selection | null;
  zoom: number;
  /** The playhead's plain position while playing (after the count-in), else null. */
  playhead: number | null;
  follow: boolean;
  highlight: boolean;
  options?: TabOptions;
  loop?: Loop | null;
  sections?: readonly Section[];
  /** The arrangement (for its polymeter passages). */
  arrangement?: ArrangementReply | null;
  /** Chords, lyrics, folds and lane heights from the arrangement views. */
  rowInputs?: RowInputs;
  side?: HeaderSide;
  /** Spread Tab to Fit (the main editor only). */
  fitLanes?: boolean;
  others?: readonly OtherCursor[];
  /** The Clip view's copy shows this one track. */
  clipTrack?: number | null;
  onCursor(cursor: Cursor, extend: boolean): void;
  onZoom(zoom: number): void;
  /** Setting a loop by dragging across the ruler; without it the ruler only goes to bars. */
  onLoop?(loop: Loop): void;
  onOpenClip?(track: number): void;
  /** Called with the editor's scroll area when it mounts (for focusing and measuring). */
  scrollRef?(element: HTMLDivElement | null): void;
  /** Told the rows after every new layout (the arrangement places its lanes by them). */
  onLayout?(layout: RowLayout): void;
}

/** Counts `ortle-theme` events: a view that draws with the theme's colours and sizes draws again on each. */
export function useRelayoutCount(): number {
  const [count, setCount] = useState(0);
  useEffect(() => {
    const bump = () => setCount((n) => n + 1);
    window.addEventListener(THEME_EVENT, bump);
    return () => window.removeEventListener(THEME_EVENT, bump);
  }, []);
  return count;
}

/** The details of the track effects at a cell, joined by " · ". */
export function effectDetails(song: Song, cursor: Cursor): string {
  const track = song.tracks[cursor.track];
  return (track?.effects ?? [])
    .filter((e) => e.s === cursor.s && typeof e.detail === 'string' && e.detail !== '')
    .map((e) => e.detail!)
    .join(' · ');
}

export function TabEditor(props: TabEditorProps) {
  const { song, zoom } = props;
  const options = props.options ?? DEFAULT_TAB_OPTIONS;
  const clipView = props.clipTrack !== undefined && props.clipTrack !== null;
  const side: HeaderSide = clipView ? 'left' : (props.side ?? 'left');
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const scrollEl = useRef<HTMLDivElement | null>(null);
  const [size, setSize] = useState({ width: 0, height: 0, clientWidth: 0 });
  const relayouts = useRelayoutCount();
  const [preview, setPreview] = useState<Loop | null>(null);
  const follower = useMemo(() => new Follower(), []);
  const scroll = useRef({ left: 0, top: 0 });

  const passages = useMemo(() => polymeterPassages(props.arrangement ?? null), [props.arrangement]);
  const layout = useMemo(() => {
    if (clipView) return layoutRows(song, {}, undefined, props.clipTrack!);
    if (props.fitLanes && size.height > 0) return fitRows(song, props.rowInputs ?? {}, size.height);
    return layoutRows(song, props.rowInputs ?? {});
    // The registry inputs change with `ortle-theme` (relayouts).
  }, [song, props.rowInputs, props.fitLanes, clipView, props.clipTrack, size.height, relayouts]);
  const onLayout = props.onLayout;
  useEffect(() => onLayout?.(layout), [layout, onLayout]);
  const geometry = useMemo(() => headerGeometry(size.width, side, size.clientWidth || size.width), [size.width, size.clientWidth, side]);

  // The latest inputs, for the frame callback.
  const latest = useRef({ props, layout, geometry, options, preview, passages, size });
  latest.current = { props, layout, geometry, options, preview, passages, size };

  const scheduler = useMemo(
    () =>
      new FrameScheduler(() => {
        const canvas = canvasRef.current;
        const { props: p, layout: l, geometry: g, options: o, preview: pv, passages: ps, size: sz } = latest.current;
        if (!canvas || sz.width <= 0 || sz.height <= 0) return;
        const dpr = window.devicePixelRatio || 1;
        const w = Math.round(sz.width * dpr);
        const h = Math.round(sz.height * dpr);
        if (canvas.width !== w) canvas.width = w;
        if (canvas.height !== h) canvas.height = h;
        const ctx = canvas.getContext('2d');
        if (!ctx) return;
        const { palette, tabFont } = readPalette(getComputedStyle(canvas));
        const chords = p.clipTrack !== undefined && p.clipTrack !== null ? [] : (p.rowInputs?.chords ?? []);
        const lyrics = p.clipTrack !== undefined && p.clipTrack !== null ? [] : (p.rowInputs?.lyrics ?? []);
        drawTab(ctx, {
          song: p.song,
          rows: l.rows,
          geometry: g,
          cursor: p.cursor,
          selection: p.selection,
          zoom: p.zoom,
          scrollLeft: scroll.current.left,
          scrollTop: scroll.current.top,
          width: sz.width,
          height: sz.height,
          dpr,
          playhead: p.playhead,
          highlight: p.highlight,
          options: o,
          loop: pv ?? p.loop ?? null,
          loopPreview: pv !== null,
          sections: p.sections ?? [],
          passages: ps,
          others: p.others ?? [],
          chords,
          lyrics,
          main: !(p.clipTrack !== undefined && p.clipTrack !== null),
          palette,
          tabFont: loadedTabFont(tabFont),
        });
      }),
    [],
  );
  useEffect(() => () => scheduler.stop(), [scheduler]);

  // A change of anything drawn draws again in the next frame; a render that changed none of it
  // (the studio rendering again for a reply of its own) draws nothing.
  useEffect(() => {
    scheduler.request();
  }, [
    scheduler,
    props.song,
    layout,
    geometry,
    options,
    preview,
    passages,
    size,
    props.cursor,
    props.selection,
    props.zoom,
    props.playhead,
    props.highlight,
    props.loop,
    props.sections,
    props.others,
    props.rowInputs,
    props.clipTrack,
  ]);

  // The canvas follows the viewport's size.
  useLayoutEffect(() => {
    const el = scrollEl.current;
    if (!el) return;
    const measure = () => {
      const box = el.getBoundingClientRect();
      setSize((old) => {
        const next = { width: Math.round(box.width), height: Math.round(box.height), clientWidth: el.clientWidth || Math.round(box.width) };
        return old.width === next.width && old.height === next.height && old.clientWidth === next.clientWidth ? old : next;
      });
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const view = (): View => ({ geometry, rows: layout.rows, scrollLeft: scroll.current.left, scrollTop: scroll.current.top, zoom });

  // The cursor comes into view when it moves and nothing plays; vertically also while
  // playing when it changed track.
  const lastTrack = useRef(props.cursor.track);
  useEffect(() => {
    const el = scrollEl.current;
    if (!el) return;
    const track = song.tracks[props.cursor.track];
    const trackChanged = lastTrack.current !== props.cursor.track;
    lastTrack.current = props.cursor.track;
    if (!track) return;
    if (props.playhead === null) {
      const p = positionOf(track, props.cursor.s);
      const bar = song.bars[barAt(song.bars, p)]?.space ?? 0;
      const left = scrollForCursor({ scrollLeft: el.scrollLeft, span: geometry.span, zoom, scrollByBar: options.scrollByBar }, p, bar);
      if (left !== null) el.scrollLeft = left;
    }
    if (props.playhead === null || trackChanged) {
      const row = layout.rows.find((r) => r.track === props.cursor.track);
      const top = row ? scrollForRow(row, el.scrollTop, size.height) : null;
      if (top !== null) el.scrollTop = top;
    }
    // Only a moved cursor scrolls.
  }, [props.cursor.track, props.cursor.s, props.cursor.g]);

  // Following the playhead.
  useEffect(() => {
    const el = scrollEl.current;
    if (!el || props.playhead === null) {
      if (props.playhead === null) follower.reset();
      return;
    }
    if (!props.follow) return;
    const bar = song.bars[barAt(song.bars, props.playhead)]?.space ?? 0;
    const left = follower.update({ scrollLeft: el.scrollLeft, span: geometry.span, zoom, scrollByBar: options.scrollByBar }, props.playhead, bar);
    if (left !== null) el.scrollLeft = left;
  }, [props.playhead, props.follow, follower, song, geometry.span, zoom, options.scrollByBar]);

  // The wheel: Ctrl zooms, Shift turns the direction.
  useEffect(() => {
    const el = scrollEl.current;
    if (!el) return;
    const onWheel = (event: WheelEvent) => {
      const action = wheelAction(event, latest.current.props.zoom, latest.current.options.wheelVertical);
      if (!action) return;
      event.preventDefault();
      if ('zoom' in action) latest.current.props.onZoom(action.zoom);
      else el.scrollBy({ left: action.dx, top: action.dy });
    };
    el.addEventListener('wheel', onWheel, { passive: false });
    return () => el.removeEventListener('wheel', onWheel);
  }, []);

  const drag = useRef<{ kind: 'ruler'; ruler: RulerDrag; id: number } | { kind: 'cells'; last: string; id: number } | null>(null);

  const local = (event: { clientX: number; clientY: number }) => {
    const box = scrollEl.current!.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  };

  const onPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    const el = scrollEl.current;
    if (!el || event.button !== 0) return;
    const { x, y } = local(event);
    // A press on a scroll bar (outside the client area) is not the editor's.
    if (x >= el.clientWidth || y >= el.clientHeight) return;
    const hit = hitTest(song, view(), props.cursor, x, y);
    if (!hit) return;
    const capture = () => {
      if (event.pointerType !== 'touch') el.setPointerCapture?.(event.pointerId);
    };
    if (hit.kind === 'ruler') {
      event.preventDefault();
      drag.current = { kind: 'ruler', ruler: new RulerDrag(x, y, hit.p), id: event.pointerId };
      capture();
      return;
    }
    el.focus({ preventScroll: true });
    props.onCursor(hit.cursor, event.shiftKey);
    drag.current = { kind: 'cells', last: `${hit.cursor.track}:${hit.cursor.s}:${hit.cursor.g}`, id: event.pointerId };
    capture();
  };

  const onPointerMove = (event: React.PointerEvent<HTMLDivElement>) => {
    const el = scrollEl.current;
    if (!el) return;
    const { x, y } = local(event);
    const d = drag.current;
    if (d && d.id === event.pointerId) {
      if (d.kind === 'ruler') {
        if (!props.onLoop) return;
        const p = hitTest(song, view(), props.cursor, x, Math.min(y, RULER_HEIGHT - 1));
        const at = p && p.kind === 'ruler' ? p.p : d.ruler.startP;
        const loop = d.ruler.move(song, x, y, at);
        if (loop) setPreview(loop);
        return;
      }
      const hit = hitTest(song, view(), props.cursor, x, y);
      if (hit && hit.kind === 'cell') {
        const key = `${hit.cursor.track}:${hit.cursor.s}:${hit.cursor.g}`;
        if (key !== d.last) {
          d.last = key;
          props.onCursor(hit.cursor, true);
        }
      }
      return;
    }
    // Hovering: the ruler's tip, or the track effects at the cell.
    const hit = hitTest(song, view(), props.cursor, x, y);
    let title = '';
    let cursorStyle = '';
    if (hit?.kind === 'ruler') {
      title = RULER_TIP;
      cursorStyle = 'ew-resize';
    } else if (hit?.kind === 'cell') {
      title = effectDetails(song, hit.cursor);
    }
    if (el.title !== title) el.title = title;
    if (el.style.cursor !== cursorStyle) el.style.cursor = cursorStyle;
  };

  const onPointerUp = (event: React.PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.id !== event.pointerId) return;
    drag.current = null;
    scrollEl.current?.releasePointerCapture?.(event.pointerId);
    if (d.kind !== 'ruler') return;
    setPreview(null);
    const { x, y } = local(event);
    const hit = hitTest(song, view(), props.cursor, x, Math.min(y, RULER_HEIGHT - 1));
    const at = hit && hit.kind === 'ruler' ? hit.p : d.ruler.startP;
    const done = props.onLoop ? d.ruler.release(song, at) : { bar: song.bars[barAt(song.bars, d.ruler.startP)]?.space ?? 0 };
    if ('loop' in done) {
      props.onLoop?.(done.loop);
      return;
    }
    const track = song.tracks[props.cursor.track];
    if (!track) return;
    scrollEl.current?.focus({ preventScroll: true });
    props.onCursor({ track: props.cursor.track, s: firstSpaceAt(track, done.bar), g: clampRow(track, props.cursor.g) }, false);
  };

  const onPointerCancel = () => {
    drag.current = null;
    setPreview(null);
  };

  const onDoubleClick = (event: React.MouseEvent<HTMLDivElement>) => {
    const { x, y } = local(event);
    const hit = hitTest(song, view(), props.cursor, x, y);
    if (hit?.kind === 'cell') props.onOpenClip?.(hit.cursor.track);
  };

  const onScroll = () => {
    const el = scrollEl.current;
    if (!el) return;
    const before = scroll.current.left;
    scroll.current = { left: el.scrollLeft, top: el.scrollTop };
    follower.scrolled(el.scrollLeft, before, props.playhead !== null);
    scheduler.request();
  };

  const spacer = {
    width: HEADER_WIDTH + song.length * columnWidth(zoom) + 80,
    height: layout.total + BOTTOM_ROOM,
  };

  return (
    <div className="tab-viewport">
      <canvas ref={canvasRef} aria-hidden="true" />
      <div
        ref={(el) => {
          scrollEl.current = el;
          props.scrollRef?.(el);
        }}
        className={clipView ? 'tab-scroll-detail' : 'tab-scroll'}
        role="application"
        tabIndex={0}
        aria-label={EDITOR_LABEL}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerCancel}
        onDoubleClick={onDoubleClick}
        onScroll={onScroll}
      >
        <div className="tab-spacer" style={{ width: `${spacer.width}px`, height: `${spacer.height}px` }} />
      </div>
    </div>
  );
}

// The overview strip above the arrangement: the song in miniature with a box over what the tab
// editor shows, which the user drags (or clicks beside) to scroll. It redraws only when what
// it shows changes; scrolling moves only the box.

import { useEffect, useMemo, useRef, useState } from 'react';
import type { ArrangementReply } from '../generated/commands';
import type { Song } from '../document/types';
import { playOrder } from '../mirror/songTime';
import { readPalette, type Section } from '../tab/draw';
import { columnWidth, headerGeometry, inHeader, type HeaderSide } from '../tab/geometry';
import type { Loop } from '../tab/pointer';
import { drawOverview, drawOverviewPlayhead, grabOffset, OVERVIEW_HEIGHT, overviewBox, overviewPosition, overviewScale, shownSong, visibleSpaces, type OverviewInput, type ShownSong } from './overview';
import { editorOf, useTabScroll } from './tabScroll';
import { useRelayoutCount } from '../tab/TabEditor';

export interface OverviewProps {
  song: Song;
  arrangement: ArrangementReply | null;
  sections?: readonly Section[];
  loop?: Loop | null;
  playhead: number | null;
  zoom: number;
  side: HeaderSide;
}

export function Overview(props: OverviewProps) {
  const { song, zoom, side } = props;
  const strip = useRef<HTMLDivElement | null>(null);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const scroll = useTabScroll(strip);
  const [width, setWidth] = useState(0);
  const order = playOrder(song);
  // What the strip draws of the song, kept while an edit changes none of it.
  const shownRef = useRef<ShownSong | null>(null);
  const shown = useMemo(() => (shownRef.current = shownSong(song, shownRef.current)), [song]);

  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    const measure = () => setWidth(Math.round(el.getBoundingClientRect().width));
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const geometry = useMemo(() => headerGeometry(width, side), [width, side]);
  const editorGeometry = useMemo(() => headerGeometry(scroll.width || width, side, scroll.clientWidth || scroll.width || width), [scroll.width, scroll.clientWidth, width, side]);
  const scale = overviewScale(song, geometry);
  const [from, to] = visibleSpaces(scale, scroll.scrollLeft, editorGeometry.span, zoom);
  const box = overviewBox(scale, from, to);

  // Everything but the playhead is drawn when what it shows changes and its pixels kept; a move
  // of the playhead (every snapshot while playing) puts them back and draws the line over them.
  // The colours come from the style sheet: a theme change draws everything again.
  const themeCount = useRelayoutCount();
  const drawn = useRef<{ inputs: readonly unknown[]; pixels: ImageData; palette: OverviewInput['palette'] } | null>(null);
  useEffect(() => {
    const el = canvas.current;
    if (!el || width <= 0) return;
    const dpr = window.devicePixelRatio || 1;
    const ctx = el.getContext('2d');
    if (!ctx) return;
    const inputs = [shown, props.arrangement, order, props.sections, props.loop, geometry, width, dpr, themeCount];
    const before = drawn.current;
    const pixels = [Math.round(width * dpr), Math.round(OVERVIEW_HEIGHT * dpr)] as const;
    if (before && el.width === pixels[0] && el.height === pixels[1] && sameInputs(before.inputs, inputs)) {
      ctx.putImageData(before.pixels, 0, 0);
      drawOverviewPlayhead(ctx, { song: shown.song, geometry, playhead: props.playhead, dpr, palette: before.palette });
      return;
    }
    el.width = pixels[0];
    el.height = pixels[1];
    const palette = readPalette(getComputedStyle(el)).palette;
    const input: OverviewInput = {
      song: shown.song,
      arrangement: props.arrangement,
      order,
      sections: props.sections ?? [],
      loop: props.loop ?? null,
      playhead: null,
      geometry,
      width,
      dpr,
      palette,
    };
    drawOverview(ctx, input);
    // The pixels themselves, read back once: putting them back is exact whatever the canvas's
    // transform, and (unlike drawing one canvas onto another each frame) it has held up in this
    // web view.
    drawn.current = { inputs, pixels: ctx.getImageData(0, 0, el.width, el.height), palette };
    drawOverviewPlayhead(ctx, { ...input, playhead: props.playhead });
  }, [shown, props.arrangement, order, props.sections, props.loop, props.playhead, geometry, width, themeCount]);

  const grab = useRef<{ offset: number; id: number } | null>(null);
  const scrollTo = (p: number, offset: number) => {
    const editor = editorOf(strip.current);
    if (editor) editor.scrollLeft = Math.max(0, (p - offset) * columnWidth(zoom));
  };
  const position = (event: { clientX: number }) => overviewPosition(scale, event.clientX - strip.current!.getBoundingClientRect().left);

  const first = Math.floor(from);
  const last = Math.max(first, Math.ceil(to));
  return (
    <div
      ref={strip}
      className="arrangement-overview"
      data-help="overview"
      role="slider"
      aria-label="Overview"
      aria-valuemin={1}
      aria-valuemax={Math.max(1, song.bars.length - 1)}
      aria-valuenow={first}
      aria-valuetext={`Showing spaces ${first} to ${last} of ${scale.k}`}
      tabIndex={-1}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        const x = event.clientX - strip.current!.getBoundingClientRect().left;
        if (inHeader(geometry, x)) return;
        const p = position(event);
        const offset = grabOffset(p, from, to);
        grab.current = { offset, id: event.pointerId };
        if (event.pointerType !== 'touch') strip.current?.setPointerCapture?.(event.pointerId);
        if (!(p >= from && p <= to)) scrollTo(p, offset);
      }}
      onPointerMove={(event) => {
        if (grab.current?.id === event.pointerId) scrollTo(position(event), grab.current.offset);
      }}
      onPointerUp={(event) => {
        if (grab.current?.id === event.pointerId) grab.current = null;
      }}
      onPointerCancel={() => {
        grab.current = null;
      }}
    >
      <canvas ref={canvas} aria-hidden="true" />
      <div className="overview-head" style={{ [side === 'left' ? 'left' : 'right']: side === 'left' ? 0 : `${Math.max(0, width - geometry.headerRight)}px` }}>
        OVERVIEW
      </div>
      <div className="overview-box" style={{ left: `${box.left}px`, width: `${box.width}px` }} />
    </div>
  );
}

function sameInputs(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
}

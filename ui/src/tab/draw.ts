// Drawing the tab editor on its canvas: the rows of the tracks (selection, section marks,
// strings, bar lines and repeats, polymeter labels, alternate-time brackets, notes with their
// techniques, texts, track effects and automation marks, chords, lyrics, other people's
// cursors and the cursor), the header column, the ruler with the loop and the playhead. Only
// what lies in the visible plain range is drawn; items are found by binary search.

import type { Song, SongNote, SongTrack } from '../document/types';
import { tabLaneId } from '../mirror/lanes';
import { fontStack } from '../styles/fonts';
import type { Cursor, Selection } from './cursor';
import { noteAt, orderedNotes } from './notes';
import { selectionSpan } from './cursor';
import {
  barAt,
  chordY,
  clamp,
  columnWidth,
  effectY,
  firstAtLeast,
  HEADER_WIDTH,
  lyricsY,
  RULER_HEIGHT,
  rowY,
  type Annotation,
  type HeaderGeometry,
  type Passage,
  type Row,
} from './geometry';
import { BRACKET_LABEL_HEIGHT, bracketY, layoutMarks, overStaffY, type Box } from './marks';
import type { Loop } from './pointer';

/** The theme colours the drawing uses, read from the canvas's CSS variables at every draw. */
export interface Palette {
  editor: string;
  panel: string;
  ink: string;
  muted: string;
  accent: string;
  selectedTrack: string;
  selection: string;
  string: string;
  bar: string;
  border: string;
  playhead: string;
}

export const PALETTE_VARIABLES: Readonly<Record<keyof Palette, string>> = {
  editor: '--editor',
  panel: '--panel',
  ink: '--ink',
  muted: '--muted',
  accent: '--accent',
  selectedTrack: '--selected-track',
  selection: '--selection',
  string: '--string',
  bar: '--bar',
  border: '--border',
  playhead: '--playhead',
};

/** Reads the palette (and the tab font variable) from an element's computed style. */
export function readPalette(style: Pick<CSSStyleDeclaration, 'getPropertyValue'>): { palette: Palette; tabFont: string } {
  const palette = {} as Palette;
  for (const [key, variable] of Object.entries(PALETTE_VARIABLES) as Array<[keyof Palette, string]>) palette[key] = style.getPropertyValue(variable).trim() || '#000';
  return { palette, tabFont: style.getPropertyValue('--tab-font').trim() };
}

export interface FontChoice {
  family: string;
  size: number;
}

/** The tab editor's options (from the options store). */
export interface TabOptions {
  scrollByBar: boolean;
  wheelVertical: boolean;
  transparentNumbers: boolean;
  hideCursorWhilePlaying: boolean;
  movingBar: boolean;
  font: FontChoice;
  smallFont: FontChoice;
}

export const DEFAULT_TAB_OPTIONS: Readonly<TabOptions> = Object.freeze({
  scrollByBar: true,
  wheelVertical: true,
  transparentNumbers: false,
  hideCursorWhilePlaying: true,
  movingBar: false,
  font: { family: 'Consolas', size: 13 },
  smallFont: { family: 'Consolas', size: 10 },
});

const SANS = new Set(['segoe ui', 'arial', 'tahoma']);

/** A canvas font: optional "bold ", the size, the family (with its stand-ins) and its generic family. */
export function fontString(family: string, size: number, bold = false): string {
  const generic = SANS.has(family.toLowerCase()) ? 'sans-serif' : 'monospace';
  return `${bold ? 'bold ' : ''}${size}px ${fontStack([family, generic])}`;
}

/** The note font size: the normal size times the zoom within ±2, grown with the line spacing, to one decimal. */
export function noteSize(normal: number, zoom: number, line: number): number {
  const z = clamp(normal * zoom, normal - 2, normal + 2);
  return Math.round(z * Math.min(1.4, 1 + (line - 15) / 30) * 10) / 10;
}

/** The plain range in view: from max(0, (scrollLeft − 35) / c) to (scrollLeft + width) / c + 1. */
export function visibleRange(scrollLeft: number, contentWidth: number, zoom: number): [number, number] {
  const c = columnWidth(zoom);
  return [Math.max(0, (scrollLeft - 35) / c), (scrollLeft + contentWidth) / c + 1];
}

export interface Section {
  from: number;
  to: number;
  colour: string;
}

export interface OtherCursor {
  cursor: Cursor;
  name: string;
  colour: string;
}

export interface DrawInput {
  song: Song;
  rows: readonly Row[];
  geometry: HeaderGeometry;
  cursor: Cursor;
  selection: Selection | null;
  zoom: number;
  scrollLeft: number;
  scrollTop: number;
  /** Canvas size in CSS pixels. */
  width: number;
  height: number;
  dpr: number;
  playhead: number | null;
  highlight: boolean;
  options: TabOptions;
  loop: Loop | null;
  loopPreview: boolean;
  sections: readonly Section[];
  passages: readonly Passage[];
  others: readonly OtherCursor[];
  chords: ReadonlyArray<readonly Annotation[] | undefined>;
  lyrics: ReadonlyArray<readonly Annotation[] | undefined>;
  /** The main editor shows the drop hint under the last row. */
  main: boolean;
  palette: Palette;
  /** A loaded family named by `--tab-font`, used for both fonts; "" for none. */
  tabFont: string;
}

/** What the drawing needs of a 2D context. */
export type DrawContext = Pick<
  CanvasRenderingContext2D,
  | 'fillStyle'
  | 'strokeStyle'
  | 'lineWidth'
  | 'lineCap'
  | 'font'
  | 'textAlign'
  | 'textBaseline'
  | 'globalAlpha'
  | 'setTransform'
  | 'fillRect'
  | 'strokeRect'
  | 'beginPath'
  | 'moveTo'
  | 'lineTo'
  | 'closePath'
  | 'stroke'
  | 'fill'
  | 'arc'
  | 'rect'
  | 'clip'
  | 'save'
  | 'restore'
  | 'fillText'
  | 'measureText'
>;

// Per-track lookups, built once per track object (a new document brings new objects).

interface TrackIndex {
  effects: Array<{ s: number; p: number; text: string }>;
  automation: Array<{ s: number; p: number }>;
  effectSpaces: Set<number>;
  top: Array<{ p: number; text: string }>;
  bottom: Array<{ p: number; text: string }>;
  loose: Array<{ p: number; g: number; letter: string }>;
  topAt: Map<number, string>;
  bottomAt: Map<number, string>;
  notes: readonly SongNote[];
}

const indexes = new WeakMap<SongTrack, TrackIndex>();

const starts = new WeakMap<Song['bars'], number[]>();

/** The bar lines' positions, built once per list of bars. */
function barStarts(bars: Song['bars']): number[] {
  let known = starts.get(bars);
  if (!known) {
    known = bars.map((b) => b.space);
    starts.set(bars, known);
  }
  return known;
}

function indexOf(track: SongTrack): TrackIndex {
  const known = indexes.get(track);
  if (known) return known;
  const px = (s: number) => track.x[s] ?? s;
  const notes = orderedNotes(track);
  const groups = new Map<number, string[]>();
  for (const e of track.effects ?? []) groups.set(e.s, [...(groups.get(e.s) ?? []), e.letter]);
  const effects = [...groups]
    .map(([s, letters]) => ({ s, p: px(s), text: letters.length > 1 ? '+' : (letters[0] ?? '') }))
    .sort((a, b) => a.p - b.p);
  const autoSpaces = [...new Set((track.automation ?? []).map((a) => a.s))].map((s) => ({ s, p: px(s) })).sort((a, b) => a.p - b.p);
  const text = (list: SongTrack['topText']) => (list ?? []).map(([s, ch]) => ({ p: px(s), text: ch })).sort((a, b) => a.p - b.p);
  const index: TrackIndex = {
    effects,
    automation: autoSpaces,
    effectSpaces: new Set(groups.keys()),
    top: text(track.topText),
    bottom: text(track.bottomText),
    loose: (track.looseEffects ?? []).map(([s, g, letter]) => ({ p: px(s), g, letter })).sort((a, b) => a.p - b.p),
    topAt: new Map((track.topText ?? []).map(([s, ch]) => [s, ch])),
    bottomAt: new Map((track.bottomText ?? []).map(([s, ch]) => [s, ch])),
    notes,
  };
  indexes.set(track, index);
  return index;
}

/** The space of the last note at or before the playhead (+ 0.001), or -1. */
export function highlightedSpace(track: SongTrack, playhead: number): number {
  const index = indexOf(track);
  const i = firstAtLeast(index.notes, playhead + 0.001 + 1e-12, (n) => track.x[n.s] ?? n.s) - 1;
  if (i < 0) return -1;
  // Of several notes at that position, any gives the same space.
  return index.notes[i]!.s;
}

/** A track name without a leading "Track 3 - ". */
export function shownName(name: string): string {
  return name.replace(/^\s*Track\s*\d+\s*-\s*/i, '');
}

type StateKey = 'fillStyle' | 'strokeStyle' | 'lineWidth' | 'lineCap' | 'font' | 'textAlign' | 'textBaseline' | 'globalAlpha';
const STATE_KEYS: readonly StateKey[] = ['fillStyle', 'strokeStyle', 'lineWidth', 'lineCap', 'font', 'textAlign', 'textBaseline', 'globalAlpha'];

/**
 * A 2D context that passes on only the state changes that change something: setting a colour
 * or a font costs a canvas a parse even when the value is the one it has, and the drawing sets
 * them for nearly every item. The state it remembers follows save() and restore().
 */
export function withStateCache(ctx: DrawContext): DrawContext {
  const known = new Map<StateKey, unknown>();
  const saved: Array<Map<StateKey, unknown>> = [];
  const cached = Object.create(null) as Record<string, unknown>;
  for (const key of STATE_KEYS) {
    Object.defineProperty(cached, key, {
      get: () => (known.has(key) ? known.get(key) : ctx[key]),
      set: (value: unknown) => {
        if (known.has(key) && known.get(key) === value) return;
        (ctx as unknown as Record<string, unknown>)[key] = value;
        known.set(key, value);
      },
    });
  }
  cached.save = () => {
    saved.push(new Map(known));
    ctx.save();
  };
  cached.restore = () => {
    ctx.restore();
    const back = saved.pop();
    known.clear();
    if (back) for (const [k, v] of back) known.set(k, v);
  };
  for (const name of ['setTransform', 'fillRect', 'strokeRect', 'beginPath', 'moveTo', 'lineTo', 'closePath', 'stroke', 'fill', 'arc', 'rect', 'clip', 'fillText', 'measureText'] as const) {
    const method = (ctx[name] as (...args: unknown[]) => unknown).bind(ctx);
    cached[name] = method;
  }
  return cached as unknown as DrawContext;
}

class Painter {
  private widths = new Map<string, number>();

  constructor(readonly ctx: DrawContext) {}

  width(text: string): number {
    const key = `${this.ctx.font}\u0000${text}`;
    let w = this.widths.get(key);
    if (w === undefined) {
      w = this.ctx.measureText(text).width;
      this.widths.set(key, w);
    }
    return w;
  }

  /** A 1 px horizontal line at a rounded y plus half a pixel. */
  hline(x1: number, x2: number, y: number, colour: string): void {
    const ctx = this.ctx;
    ctx.strokeStyle = colour;
    ctx.lineWidth = 1;
    ctx.beginPath();
    const yy = Math.round(y) + 0.5;
    ctx.moveTo(x1, yy);
    ctx.lineTo(x2, yy);
    ctx.stroke();
  }

  /** Horizontal 1 px lines [x1, x2, y] in one path. */
  hlines(lines: ReadonlyArray<readonly [number, number, number]>, colour: string): void {
    if (lines.length === 0) return;
    const ctx = this.ctx;
    ctx.strokeStyle = colour;
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (const [x1, x2, y] of lines) {
      const yy = Math.round(y) + 0.5;
      ctx.moveTo(x1, yy);
      ctx.lineTo(x2, yy);
    }
    ctx.stroke();
  }

  /** Vertical lines [x, y1, y2] of one width in one path. */
  vlines(lines: ReadonlyArray<readonly [number, number, number]>, colour: string, width = 1): void {
    if (lines.length === 0) return;
    const ctx = this.ctx;
    ctx.strokeStyle = colour;
    ctx.lineWidth = width;
    ctx.beginPath();
    const half = width % 2 === 1 ? 0.5 : 0;
    for (const [x, y1, y2] of lines) {
      const xx = Math.round(x) + half;
      ctx.moveTo(xx, y1);
      ctx.lineTo(xx, y2);
    }
    ctx.stroke();
  }

  /** A vertical line at a rounded x (plus half a pixel for odd widths). */
  vline(x: number, y1: number, y2: number, colour: string, width = 1): void {
    const ctx = this.ctx;
    ctx.strokeStyle = colour;
    ctx.lineWidth = width;
    ctx.beginPath();
    const xx = Math.round(x) + (width % 2 === 1 ? 0.5 : 0);
    ctx.moveTo(xx, y1);
    ctx.lineTo(xx, y2);
    ctx.stroke();
  }

  text(text: string, x: number, y: number, font: string, colour: string, align: CanvasTextAlign = 'left', baseline: CanvasTextBaseline = 'alphabetic'): void {
    const ctx = this.ctx;
    ctx.font = font;
    ctx.fillStyle = colour;
    ctx.textAlign = align;
    ctx.textBaseline = baseline;
    ctx.fillText(text, x, y);
  }

  /** A stop mark: an asterisk of three strokes through the centre. */
  asterisk(x: number, y: number, size: number, colour: string): void {
    const ctx = this.ctx;
    const arm = 0.36 * size;
    ctx.strokeStyle = colour;
    ctx.lineWidth = Math.max(1.4, 0.12 * size);
    ctx.lineCap = 'round';
    ctx.beginPath();
    for (const degrees of [90, 150, 210]) {
      const a = (degrees * Math.PI) / 180;
      const dx = Math.cos(a) * arm;
      const dy = Math.sin(a) * arm;
      ctx.moveTo(x - dx, y - dy);
      ctx.lineTo(x + dx, y + dy);
    }
    ctx.stroke();
    ctx.lineCap = 'butt';
  }
}

/** Wraps a text at word boundaries to a width. */
function wrap(paint: Painter, text: string, width: number): string[] {
  const words = text.split(/\s+/).filter(Boolean);
  const lines: string[] = [];
  let line = '';
  for (const word of words) {
    const next = line ? `${line} ${word}` : word;
    if (line && paint.width(next) > width) {
      lines.push(line);
      line = word;
    } else {
      line = next;
    }
  }
  if (line || lines.length === 0) lines.push(line);
  return lines;
}

/** Draws the whole editor. */
export function drawTab(target: DrawContext, input: DrawInput): void {
  const ctx = withStateCache(target);
  const paint = new Painter(ctx);
  const { song, rows, geometry: g, palette: pal, options, zoom, scrollLeft, scrollTop, width: W, height: H } = input;
  const c = columnWidth(zoom);
  const xOf = (p: number) => g.x0 + p * c - scrollLeft + 14;
  const [vFrom, vTo] = visibleRange(scrollLeft, g.span, zoom);
  const family = input.tabFont || options.font.family;
  const smallFamily = input.tabFont || options.smallFont.family;
  const normal = options.font.size;
  const small = options.smallFont.size;
  const line = rows[0]?.line ?? 15;
  const size = noteSize(normal, zoom, line);
  const noteFont = fontString(family, size);
  const smallFont = fontString(smallFamily, small);
  // Letters moved above their string: the small font, no larger than the numbers.
  const markSize = Math.min(small, size);
  const markFont = fontString(smallFamily, markSize);
  const playing = input.playhead !== null;
  const contentWidth = g.contentRight - g.contentLeft;
  const span = input.selection ? selectionSpan(song, input.selection) : null;
  const boxH = Math.max(16, Math.round(size + 3));
  const boxW = Math.max(20, Math.min(32, c));

  // 1. The canvas, scaled to the device pixels, filled with the editor colour.
  ctx.setTransform(input.dpr, 0, 0, input.dpr, 0, 0);
  ctx.globalAlpha = 1;
  ctx.fillStyle = pal.editor;
  ctx.fillRect(0, 0, W, H);

  // 2. The rows, clipped to the content below the ruler.
  ctx.save();
  ctx.beginPath();
  ctx.rect(g.contentLeft, RULER_HEIGHT, contentWidth, Math.max(0, H - RULER_HEIGHT));
  ctx.clip();

  const firstRow = Math.max(0, firstAtLeast(rows, scrollTop + RULER_HEIGHT, (r) => r.top + r.height) );
  const visibleRows: Row[] = [];
  for (let i = firstRow; i < rows.length; i++) {
    const row = rows[i]!;
    if (row.top - scrollTop >= H) break;
    if (row.top + row.height - scrollTop > RULER_HEIGHT) visibleRows.push(row);
  }

  for (const row of visibleRows) {
    const track = song.tracks[row.track];
    if (!track) continue;
    const ti = row.track;
    const top = row.top - scrollTop;
    const staff = row.staff - scrollTop;
    const bottom = row.bottom - scrollTop;
    const isCursorTrack = input.cursor.track === ti;
    const numberBox = isCursorTrack ? pal.selectedTrack : pal.editor;
    const index = indexOf(track);
    const yOf = (gRow: number) => rowY(row, track, gRow) - scrollTop;

    // 3.1 The cursor's track.
    if (isCursorTrack) {
      ctx.fillStyle = pal.selectedTrack;
      ctx.fillRect(g.contentLeft, top, contentWidth, row.height);
    }

    // 3.2 Section marks.
    for (const section of input.sections) {
      if (!(section.from < vTo && section.to > vFrom)) continue;
      ctx.globalAlpha = 0.7;
      ctx.fillStyle = section.colour;
      ctx.fillRect(xOf(section.from) - 11, top, Math.max(1, (section.to - section.from) * c - 1), 3);
      ctx.globalAlpha = 1;
    }

    // 3.3 A folded row shows only its bottom border.
    if (row.folded) {
      paint.hline(g.contentLeft, g.contentRight, top + row.height - 1, pal.border);
      continue;
    }

    // 3.4 The selection.
    if (span && span.tracks.includes(ti)) {
      ctx.fillStyle = pal.selection;
      ctx.fillRect(xOf(span.from) - 8, staff - 9, (span.to - span.from) * c, bottom - staff + 18);
    }

    // 3.5 Strings, to the track's last position.
    const end = Math.min(g.contentRight, xOf(track.x[track.spaceCount] ?? song.length));
    const strings = Math.max(1, track.strings || 0);
    paint.hlines(
      Array.from({ length: strings }, (_, s) => [g.contentLeft, end, yOf(s)] as const),
      pal.string,
    );

    // 3.6 Polymeter labels and the track's own bar lines in its passages.
    // Labels over the staff keep clear of the top string's numbers; the technique letters keep
    // clear of them in turn.
    const reserved: Box[] = [];
    const overStaff = (text: string, x: number, wanted: number, font: string, fontPx: number) => {
      const y = overStaffY(staff, size, wanted, fontPx);
      ctx.font = font;
      reserved.push({ x, y: y - fontPx / 2, w: paint.width(text), h: fontPx });
      paint.text(text, x, y, font, pal.accent, 'left', 'middle');
    };
    const laneId = tabLaneId(track, ti);
    const labelPx = Math.max(9, small - 1);
    const labelFont = fontString(smallFamily, labelPx);
    const differing: Passage[] = [];
    for (const passage of input.passages) {
      const meter = passage.meters.get(laneId);
      if (!meter) continue;
      if (meter.spaces === passage.reference) {
        if (passage.start >= vFrom - 64 && passage.start <= vTo) overStaff(meter.label, xOf(passage.start) - 8, staff - 3 - labelPx / 2, labelFont, labelPx);
        continue;
      }
      differing.push(passage);
      let n = 1;
      for (let p = passage.start; p < passage.end; p += meter.spaces, n++) {
        if (p > vTo) break;
        if (p < vFrom - meter.spaces) continue;
        const x = xOf(p) - 11;
        if (n > 1) paint.vline(x, staff, bottom, pal.bar);
        overStaff(n === 1 ? `${meter.label}  1` : String(n), x + 3, staff - 3 - labelPx / 2, labelFont, labelPx);
      }
    }

    // 3.7 Bar lines with double lines, repeats and the final line.
    const bars = song.bars;
    const thin: Array<[number, number, number]> = [];
    const thick: Array<[number, number, number]> = [];
    for (let b = barAt(bars, vFrom); b < bars.length; b++) {
      const bar = bars[b]!;
      if (bar.space > vTo) break;
      if (bar.space < vFrom) continue;
      if (differing.some((p) => bar.space > p.start && bar.space < p.end)) continue;
      const closing = typeof bar.closeRepeat === 'number';
      const final = b === bars.length - 1 && bar.space >= song.length;
      const x = xOf(bar.space) - 11;
      thin.push([x, staff, bottom]);
      if (bar.double || bar.openRepeat || closing || final) thick.push([x - 4, staff, bottom]);
    }
    paint.vlines(thin, pal.bar);
    paint.vlines(thick, pal.bar, 2);
    for (let b = barAt(bars, vFrom); b < bars.length; b++) {
      const bar = bars[b]!;
      if (bar.space > vTo) break;
      if (bar.space < vFrom || !(bar.openRepeat || typeof bar.closeRepeat === 'number')) continue;
      if (differing.some((p) => bar.space > p.start && bar.space < p.end)) continue;
      const closing = typeof bar.closeRepeat === 'number';
      const x = xOf(bar.space) - 11;
      const middle = (staff + bottom) / 2;
      ctx.fillStyle = pal.ink;
      for (const [on, dx] of [
        [bar.openRepeat === true, 5],
        [closing, -10],
      ] as const) {
        if (!on) continue;
        for (const dy of [-5, 5]) {
          ctx.beginPath();
          ctx.arc(x + dx, middle + dy, 2, 0, Math.PI * 2);
          ctx.fill();
        }
      }
      if (closing) overStaff(`×${bar.closeRepeat}`, x - 20, staff - 10 - (small + 1) / 2, fontString(smallFamily, small + 1), small + 1);
    }

    // 3.8 Alternate-time brackets.
    for (const region of track.regions ?? []) {
      const a = track.x[region.from];
      const b = track.x[region.to];
      if (a === undefined || b === undefined || !(a < vTo && b > vFrom)) continue;
      const x1 = xOf(a) - 11;
      const x2 = xOf(b) - 11;
      const y = bracketY(staff, size);
      ctx.strokeStyle = pal.accent;
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(Math.round(x1) + 0.5, y);
      ctx.lineTo(Math.round(x1) + 0.5, y - 4 + 0.5);
      ctx.lineTo(Math.round(x2) + 0.5, y - 4 + 0.5);
      ctx.lineTo(Math.round(x2) + 0.5, y);
      ctx.stroke();
      const label = `${region.spaces}:${region.inTimeOf}`;
      const font = fontString(smallFamily, small - 1, true);
      ctx.font = font;
      const w = paint.width(label) + 6;
      const mid = (x1 + x2) / 2;
      ctx.fillStyle = numberBox;
      const labelBox = { x: mid - w / 2, y: y - 4 - BRACKET_LABEL_HEIGHT / 2, w, h: BRACKET_LABEL_HEIGHT };
      reserved.push(labelBox);
      ctx.fillRect(labelBox.x, labelBox.y, labelBox.w, labelBox.h);
      paint.text(label, mid, y - 4, font, pal.accent, 'center', 'middle');
    }

    // 3.9 Notes, with the highlighted space during playback, then the technique letters and
    // the loose techniques where they cover no number.
    const highlighted = input.highlight && input.playhead !== null ? highlightedSpace(track, input.playhead) : -1;
    const placed = layoutMarks({
      track,
      notes: index.notes,
      loose: index.loose,
      from: vFrom,
      to: vTo,
      bars: barStarts(song.bars),
      xOf,
      yOf,
      staff,
      column: c,
      noteFont,
      size,
      markFont,
      markSize,
      measure: (text, font) => {
        ctx.font = font;
        return paint.width(text);
      },
      reserved,
    });
    for (const { note, x, y, box } of placed.numbers) {
      const lit = note.s === highlighted;
      if (!options.transparentNumbers || lit) {
        ctx.fillStyle = lit ? pal.playhead : numberBox;
        ctx.fillRect(box.x, box.y, box.w, box.h);
      }
      const colour = lit ? pal.editor : pal.ink;
      if (note.t === '*') paint.asterisk(x, y, size, colour);
      else paint.text(note.t, x, y, noteFont, colour, 'center', 'middle');
    }
    for (const mark of placed.marks) paint.text(mark.text, mark.x, mark.y, mark.font, pal.accent, 'center', 'middle');

    // 3.11 Text lines.
    const textFont = fontString(family, normal - 1);
    for (const [list, y] of [
      [index.top, staff - 20],
      [index.bottom, bottom + 20],
    ] as const) {
      for (let i = firstAtLeast(list, vFrom, (e) => e.p); i < list.length; i++) {
        const e = list[i]!;
        if (e.p > vTo) break;
        paint.text(e.text, xOf(e.p) - 4, y, textFont, pal.ink, 'left', 'middle');
      }
    }

    // 3.12 Track effects and automation points.
    const fxY = effectY(row, track) - scrollTop;
    for (let i = firstAtLeast(index.effects, vFrom, (e) => e.p); i < index.effects.length; i++) {
      const e = index.effects[i]!;
      if (e.p > vTo) break;
      paint.text(e.text, xOf(e.p) - 4, fxY, smallFont, pal.accent, 'left', 'middle');
    }
    for (let i = firstAtLeast(index.automation, vFrom, (e) => e.p); i < index.automation.length; i++) {
      const e = index.automation[i]!;
      if (e.p > vTo) break;
      const shift = index.effectSpaces.has(e.s) ? Math.round(0.7 * small) : 0;
      paint.text('◆', xOf(e.p) - 4 + shift, fxY, smallFont, pal.accent, 'left', 'middle');
    }

    // 3.13 Chords, none overlapping the one before.
    const chords = input.chords[ti] ?? [];
    if (chords.length > 0) {
      const font = fontString(family, normal, true);
      const y = chordY(row, track) - scrollTop;
      let prevEnd = -Infinity;
      const px = (e: Annotation) => track.x[e.space] ?? e.space;
      for (let i = Math.max(0, firstAtLeast(chords, vFrom, px) - 1); i < chords.length; i++) {
        const e = chords[i]!;
        const p = px(e);
        if (p > vTo) break;
        ctx.font = font;
        const x = Math.max(xOf(p) - 4, prevEnd + 6);
        paint.text(e.text, x, y, font, pal.ink, 'left', 'middle');
        prevEnd = x + paint.width(e.text);
      }
    }

    // 3.14 Lyrics, centred on their notes, none overlapping the one before.
    const lyrics = input.lyrics[ti] ?? [];
    if (lyrics.length > 0) {
      const font = fontString(family, normal - 1);
      const y = lyricsY(row, track) - scrollTop;
      let prevEnd = -Infinity;
      const px = (e: Annotation) => track.x[e.space] ?? e.space;
      for (let i = Math.max(0, firstAtLeast(lyrics, vFrom, px) - 1); i < lyrics.length; i++) {
        const e = lyrics[i]!;
        const p = px(e);
        if (p > vTo) break;
        ctx.font = font;
        const w = paint.width(e.text);
        const x = Math.max(xOf(p) - w / 2, prevEnd + 4, xOf(0) - 8);
        paint.text(e.text, x, y, font, pal.ink, 'left', 'middle');
        prevEnd = x + w;
      }
    }

    // 3.15 Other people's cursors.
    for (const other of input.others) {
      if (other.cursor.track !== ti) continue;
      const x = xOf(track.x[other.cursor.s] ?? other.cursor.s);
      const y = yOf(other.cursor.g);
      ctx.strokeStyle = other.colour;
      ctx.lineWidth = 2;
      ctx.strokeRect(x - 10, y - boxH / 2, boxW, boxH);
      paint.text(other.name, x - 10, y - boxH / 2 - 4, fontString(smallFamily, 10), other.colour);
    }

    // 3.16 The cursor and what its cell holds.
    if (isCursorTrack && !(options.hideCursorWhilePlaying && playing)) {
      const cur = input.cursor;
      const x = xOf(track.x[cur.s] ?? cur.s);
      const y = yOf(cur.g);
      ctx.fillStyle = pal.accent;
      ctx.fillRect(x - 10, y - boxH / 2, boxW, boxH);
      const content = cur.g >= strings ? index.topAt.get(cur.s) : cur.g < 0 ? index.bottomAt.get(cur.s) : noteAt(track, cur.s, cur.g)?.t;
      if (content === '*' && cur.g >= 0 && cur.g < strings) paint.asterisk(x + 1, y, size, pal.editor);
      else if (content) paint.text(content, x + 1, y, noteFont, pal.editor, 'center', 'middle');
    }

    // 3.17 The row's bottom border.
    paint.hline(g.contentLeft, g.contentRight, top + row.height - 1, pal.border);
  }
  ctx.restore();

  // 4. The header column.
  ctx.save();
  ctx.beginPath();
  ctx.rect(g.headerLeft, RULER_HEIGHT, HEADER_WIDTH, Math.max(0, H - RULER_HEIGHT));
  ctx.clip();
  const label10 = fontString('Segoe UI', 10);
  for (const row of visibleRows) {
    const track = song.tracks[row.track];
    if (!track) continue;
    const top = row.top - scrollTop;
    const isCursorTrack = input.cursor.track === row.track;
    ctx.fillStyle = pal.panel;
    ctx.fillRect(g.headerLeft, top, HEADER_WIDTH, row.height);
    if (isCursorTrack) {
      ctx.fillStyle = pal.accent;
      ctx.fillRect(g.accentX, top + 8, 3, row.height - 16);
    }
    const number = String(row.track + 1);
    // The cursor's track is marked by the accent bar; its number takes the ink, which reads on
    // every theme's header (an accent does not on the light ones).
    const numberColour = isCursorTrack ? pal.ink : pal.muted;
    const name = shownName(track.name ?? '');
    if (row.folded) {
      paint.text(number, g.nameX + 15, top + 16, label10, numberColour);
      paint.text([...name].slice(0, 18).join(''), g.nameX + 32, top + 16, fontString('Segoe UI', 11), pal.ink);
      paint.hline(g.headerLeft, g.headerRight, top + row.height - 1, pal.border);
      continue;
    }
    ctx.save();
    ctx.beginPath();
    ctx.rect(g.nameX + 12, top + 22, 142, row.height - 24);
    ctx.clip();
    paint.text(number, g.nameX + 15, top + 42, label10, numberColour);
    const offset = 15 + Math.max(12, paint.width(number) + 6);
    const nameFont = fontString('Segoe UI', 12);
    ctx.font = nameFont;
    const lines = wrap(paint, name, 154 - offset);
    lines.forEach((text, i) => paint.text(text, g.nameX + offset, top + 42 + i * 17, nameFont, pal.ink));
    const count = `${track.strings} ${track.percussion ? 'drum lines' : 'strings'}`;
    paint.text(count, g.nameX + offset, top + 42 + (lines.length - 1) * 17 + 23, label10, pal.muted);
    ctx.restore();
    const labelFont = 'bold 11px ' + fontStack(['Consolas', 'monospace']);
    const labels = track.labels ?? [];
    for (let s = 0; s < Math.max(1, track.strings || 0); s++) {
      const label = labels[s];
      if (label) paint.text(label, g.labelX, rowY(row, track, s) - scrollTop, labelFont, pal.ink, g.labelAlign, 'middle');
    }
    paint.hline(g.headerLeft, g.headerRight, top + row.height - 1, pal.border);
  }
  ctx.restore();

  // 5. The drop hint under the last row.
  const last = rows[rows.length - 1];
  if (input.main && last) {
    const lastBottom = last.top + last.height - scrollTop;
    if (lastBottom + 44 < H && lastBottom > RULER_HEIGHT) {
      ctx.globalAlpha = 0.55;
      paint.text('Drop an instrument or a sound from the browser here for a new track', g.contentLeft + 16, lastBottom + 30, fontString('Segoe UI', 11), pal.muted);
      ctx.globalAlpha = 1;
    }
  }

  // 6. The ruler.
  ctx.fillStyle = pal.panel;
  ctx.fillRect(0, 0, W, RULER_HEIGHT);
  paint.text('TRACKS / TUNING', g.headerLeft + 15, 25, label10, pal.muted);
  ctx.save();
  ctx.beginPath();
  ctx.rect(g.contentLeft, 0, contentWidth, RULER_HEIGHT);
  ctx.clip();
  const loop = input.loop;
  if (loop && loop.end > loop.start) {
    const x1 = xOf(loop.start) - 11;
    const x2 = xOf(loop.end) - 11;
    ctx.fillStyle = pal.accent;
    ctx.globalAlpha = input.loopPreview ? 0.24 : 0.14;
    ctx.fillRect(x1, 0, x2 - x1, RULER_HEIGHT);
    ctx.globalAlpha = input.loopPreview ? 0.6 : 0.9;
    ctx.fillRect(x1, 0, x2 - x1, 4);
    ctx.globalAlpha = 1;
  }
  const bars = song.bars;
  const lastWhole = Math.min(Math.floor(vTo), Math.ceil(song.length));
  let b = barAt(bars, Math.ceil(vFrom));
  const ticks: Array<[number, number, number]> = [];
  for (let k = Math.ceil(vFrom); k <= lastWhole; k++) {
    while (b + 1 < bars.length - 1 && bars[b + 1]!.space <= k) b++;
    const start = bars[b]?.space ?? 0;
    const tall = (k - start) % 4 === 0;
    ticks.push([xOf(k) - 11, RULER_HEIGHT - (tall ? 11 : 5), RULER_HEIGHT]);
  }
  paint.vlines(ticks, pal.bar);
  const barFont = '11px ' + fontStack(['Consolas', 'monospace']);
  for (let i = barAt(bars, vFrom); i < bars.length - 1; i++) {
    const start = bars[i]!.space;
    if (start > vTo) break;
    paint.text(String(i + 1).padStart(2, '0'), xOf(start) - 9, 17, barFont, pal.ink);
    if (c > 20) {
      const next = bars[i + 1]!.space;
      for (let p = start + 4, n = 2; p < next; p += 4, n++) {
        if (p < vFrom || p > vTo) continue;
        paint.text(String(n), xOf(p) - 9, 22, barFont, pal.muted);
      }
    }
  }
  const playX = input.playhead !== null ? xOf(input.playhead) : null;
  const playShows = playX !== null && playX >= g.contentLeft && playX <= g.contentRight;
  if (playShows) {
    ctx.fillStyle = pal.playhead;
    ctx.beginPath();
    ctx.moveTo(playX - 4, 0);
    ctx.lineTo(playX + 4, 0);
    ctx.lineTo(playX, 8);
    ctx.closePath();
    ctx.fill();
  }
  ctx.restore();

  // 7. The moving bar.
  if (options.movingBar && playShows) {
    const x = playX - 11;
    const w = Math.max(8, 26 * zoom);
    ctx.globalAlpha = 0.18;
    ctx.fillStyle = pal.playhead;
    ctx.fillRect(x, RULER_HEIGHT, g.side === 'right' ? Math.max(0, Math.min(w, g.contentRight - x)) : w, H - RULER_HEIGHT);
    ctx.globalAlpha = 1;
  }

  // 8. The playhead line, the divider and the ruler's bottom line.
  if (playShows) {
    ctx.strokeStyle = pal.playhead;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.moveTo(playX, 8);
    ctx.lineTo(playX, H);
    ctx.stroke();
  }
  paint.vline(g.divider, 0, H, pal.border);
  paint.hline(0, W, RULER_HEIGHT, pal.border);
}

// The tab editor's geometry: the header column on either side, the rows of the tracks, plain
// positions and the spaces and bars at them, and the polymeter passages that give a track bars
// of its own.

import type { Song, SongTrack } from '../document/types';
import type { ArrangementReply } from '../generated/commands';
import { tabLaneId } from '../mirror/lanes';
import { isRecord } from '../settings/store';

export const HEADER_WIDTH = 196;
export const RULER_HEIGHT = 40;
export const LINE_SPACING = 15;
export const MAX_LINE_SPACING = 26;
export const RIGHT_HEADER_GAP = 14;
export const FOLDED_HEIGHT = 30;
export const SPACE_WIDTH = 26;
export const ZOOM_MIN = 0.6;
export const ZOOM_MAX = 2;
export const ZOOM_STEP = 1.1;
/** Room kept below the last row (scroll height) and taken from the free height when spreading. */
export const BOTTOM_ROOM = 24;
/** The header x below which a press picks a track on the left side. */
export const LEFT_HEADER_HIT = 158;
/** Lyrics and chords lines. */
export const TEXT_LINE_ROOM = 18;

export type HeaderSide = 'left' | 'right';

export interface HeaderGeometry {
  side: HeaderSide;
  contentLeft: number;
  contentRight: number;
  headerLeft: number;
  headerRight: number;
  /** The x of plain position 0 before scrolling (less the 14 px margin). */
  x0: number;
  /** The width of the content that shows the grid. */
  span: number;
  divider: number;
  labelX: number;
  labelAlign: 'right' | 'left';
  nameX: number;
  accentX: number;
}

/**
 * The header column and the content beside it, for a canvas `width` wide whose scroll area
 * shows `clientWidth` of it (the width less a vertical scroll bar).
 */
export function headerGeometry(width: number, side: HeaderSide, clientWidth = width): HeaderGeometry {
  if (side === 'right') {
    const r = Math.max(0, width - RIGHT_HEADER_GAP - HEADER_WIDTH);
    return {
      side,
      contentLeft: 0,
      contentRight: r,
      headerLeft: r,
      headerRight: r + HEADER_WIDTH,
      x0: 0,
      span: r,
      divider: r - 1,
      labelX: r + 14,
      labelAlign: 'left',
      nameX: r + 28,
      accentX: r + 193,
    };
  }
  return {
    side,
    contentLeft: HEADER_WIDTH,
    contentRight: width,
    headerLeft: 0,
    headerRight: HEADER_WIDTH,
    x0: HEADER_WIDTH,
    span: clientWidth - HEADER_WIDTH,
    divider: HEADER_WIDTH,
    labelX: 182,
    labelAlign: 'right',
    nameX: 0,
    accentX: 0,
  };
}

/** Whether an x of the scroll area lies over the header. */
export function inHeader(g: HeaderGeometry, x: number): boolean {
  return g.side === 'left' ? x < HEADER_WIDTH : x >= g.headerLeft;
}

export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function clampZoom(zoom: number): number {
  return Number.isFinite(zoom) ? clamp(zoom, ZOOM_MIN, ZOOM_MAX) : 1;
}

/** The width of one plain space at a zoom. */
export function columnWidth(zoom: number): number {
  return SPACE_WIDTH * zoom;
}

// Positions -------------------------------------------------------------------------------

/** The plain position of a track's space (its last known one beyond the list). */
export function positionOf(track: SongTrack, s: number): number {
  const x = track.x;
  if (x.length === 0) return 0;
  return x[clamp(Math.trunc(s), 0, x.length - 1)]!;
}

/** The position of the space after a track's space. */
export function positionAfterSpace(track: SongTrack, s: number): number {
  const next = track.x[s + 1];
  return next ?? positionOf(track, s) + 1;
}

/**
 * A track's space at a plain position: the one at that position, else the last before it,
 * clamped to the track's spaces.
 */
export function spaceAt(track: SongTrack, p: number): number {
  const last = Math.max(0, Math.min(track.spaceCount, track.x.length) - 1);
  let lo = 0;
  let hi = last;
  if (!(p >= (track.x[0] ?? 0))) return 0;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (track.x[mid]! <= p + 1e-9) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** The first space of a track at or after a position (a bar's first space), else its last space. */
export function firstSpaceAt(track: SongTrack, p: number): number {
  const s = spaceAt(track, p);
  const x = track.x[s];
  return x !== undefined && x < p - 0.001 && s + 1 < track.spaceCount ? s + 1 : s;
}

/** The index of the space exactly at a position (within 0.001), or -1. */
export function spaceExactlyAt(track: SongTrack, p: number): number {
  const s = spaceAt(track, p + 0.001);
  const x = track.x[s];
  return x !== undefined && s < track.spaceCount && Math.abs(x - p) <= 0.001 ? s : -1;
}

/** The bar at a plain position: the last bar starting at or before it, clamped to 0…bars − 2. */
export function barAt(bars: Song['bars'], p: number): number {
  const last = bars.length - 2;
  if (last <= 0) return 0;
  let lo = 0;
  let hi = last;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (bars[mid]!.space <= p) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** The start of the bar after bar b (the song's length after the last bar). */
export function barEnd(song: Pick<Song, 'bars' | 'length'>, b: number): number {
  return song.bars[b + 1]?.space ?? song.length;
}

/** First index in a sorted list whose key is at least p. */
export function firstAtLeast<T>(list: readonly T[], p: number, key: (item: T) => number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (key(list[mid]!) < p) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Rows ------------------------------------------------------------------------------------

export interface Annotation {
  space: number;
  text: string;
}

/** What the arrangement adds to the rows; each list is per track, missing entries are nothing. */
export interface RowInputs {
  chords?: ReadonlyArray<readonly Annotation[] | undefined>;
  lyrics?: ReadonlyArray<readonly Annotation[] | undefined>;
  folded?: ReadonlyArray<boolean | undefined>;
  /** The fold store's extra height per track. */
  extra?: ReadonlyArray<number | undefined>;
  /** The measured height of each track's header controls. */
  headerHeights?: ReadonlyArray<number | undefined>;
  /** Heights of lanes between the rows: index 0 above the first row, index i below row i − 1. */
  extraBelow?: ReadonlyArray<number | undefined>;
  /** The automation lanes' height under each track. */
  automation?: ReadonlyArray<number | undefined>;
}

export interface Row {
  /** The song track the row shows. */
  track: number;
  top: number;
  /** The y of the highest string line. */
  staff: number;
  /** The y of the lowest string line. */
  bottom: number;
  height: number;
  base: number;
  folded: boolean;
  /** The line spacing. */
  line: number;
  hasChords: boolean;
  hasLyrics: boolean;
}

export interface RowLayout {
  rows: Row[];
  total: number;
  line: number;
}

const size = (v: number | undefined) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);

/** Lays out the rows of the given tracks (all of them by default) at a line spacing. */
export function layoutRows(song: Pick<Song, 'tracks'>, inputs: RowInputs = {}, line = LINE_SPACING, only: number | null = null): RowLayout {
  const rows: Row[] = [];
  const indices = only === null ? song.tracks.map((_, i) => i) : only >= 0 && only < song.tracks.length ? [only] : [];
  const use = only === null ? inputs : {};
  let y = RULER_HEIGHT + size(use.extraBelow?.[0]);
  for (const i of indices) {
    const track = song.tracks[i]!;
    const below = size(use.extraBelow?.[i + 1]);
    const hasChords = (use.chords?.[i]?.length ?? 0) > 0;
    const hasLyrics = (use.lyrics?.[i]?.length ?? 0) > 0;
    if (use.folded?.[i]) {
      rows.push({ track: i, top: y, staff: y + 15, bottom: y + 15, height: FOLDED_HEIGHT, base: FOLDED_HEIGHT, folded: true, line, hasChords, hasLyrics });
      y += FOLDED_HEIGHT + below;
      continue;
    }
    const strings = Math.max(1, track.strings || 0);
    const staff = y + 36 + (track.hasTopText ? TEXT_LINE_ROOM : 0) + (hasChords ? TEXT_LINE_ROOM : 0);
    const bottom = staff + (strings - 1) * line;
    const natural = bottom - y + 40 + (track.hasBottomText ? TEXT_LINE_ROOM : 0) + (hasLyrics ? TEXT_LINE_ROOM : 0);
    const base = Math.max(natural + size(use.extra?.[i]), size(use.headerHeights?.[i]));
    const height = base + size(use.automation?.[i]);
    rows.push({ track: i, top: y, staff, bottom, height, base, folded: false, line, hasChords, hasLyrics });
    y += height + below;
  }
  const last = rows[rows.length - 1];
  const total = last ? last.top + last.height + size(use.extraBelow?.[last.track + 1]) : y;
  return { rows, total, line };
}

/**
 * Spread Tab to Fit: the line spacing that fills a visible height with the unfolded tracks'
 * strings (at most 26 px), and the rows laid out with it.
 */
export function fitRows(song: Pick<Song, 'tracks'>, inputs: RowInputs, visibleHeight: number): RowLayout {
  const plain = layoutRows(song, inputs);
  const free = visibleHeight - BOTTOM_ROOM - plain.total;
  const n = song.tracks.reduce((sum, t, i) => sum + (inputs.folded?.[i] ? 0 : Math.max(0, (t.strings || 0) - 1)), 0);
  if (!(free > 0) || n <= 0) return plain;
  const line = Math.min(MAX_LINE_SPACING, LINE_SPACING + Math.floor(free / n));
  return line > LINE_SPACING ? layoutRows(song, inputs, line) : plain;
}

/** The y of a string row (or a text line) of a row. */
export function rowY(row: Row, track: SongTrack, g: number): number {
  if (g >= track.strings) return row.staff - 20;
  if (g < 0) return row.bottom + 20;
  return row.bottom - g * row.line;
}

export function chordY(row: Row, track: SongTrack): number {
  return row.staff - 20 - (track.hasTopText ? TEXT_LINE_ROOM : 0);
}

export function effectY(row: Row, track: SongTrack): number {
  return row.bottom + (track.hasBottomText ? 37 : 20);
}

export function lyricsY(row: Row, track: SongTrack): number {
  return effectY(row, track) + TEXT_LINE_ROOM;
}

/** The index of the row holding a content y (scrolling included), or -1. */
export function rowAt(rows: readonly Row[], y: number): number {
  let lo = 0;
  let hi = rows.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const row = rows[mid]!;
    if (y < row.top) hi = mid - 1;
    else if (y >= row.top + row.height) lo = mid + 1;
    else return mid;
  }
  return -1;
}

/** The chords or lyrics of each track from the project's tracks (one per song track), sorted and inside the track. */
export function trackAnnotations(song: Pick<Song, 'tracks'>, project: unknown, key: 'chords' | 'lyrics'): Array<Annotation[] | undefined> {
  const tracks = isRecord(project) && Array.isArray(project.tracks) ? project.tracks : null;
  if (!tracks || tracks.length !== song.tracks.length) return [];
  return song.tracks.map((track, i) => {
    const own = tracks[i];
    const list = isRecord(own) && Array.isArray(own[key]) ? (own[key] as unknown[]) : [];
    return list
      .filter((e): e is Annotation => isRecord(e) && typeof e.space === 'number' && Number.isInteger(e.space) && e.space >= 0 && e.space < track.spaceCount && typeof e.text === 'string' && e.text !== '')
      .map((e) => ({ space: e.space, text: e.text }))
      .sort((a, b) => a.space - b.space);
  });
}

// Polymeter ---------------------------------------------------------------------------------

export interface TrackMeter {
  spaces: number;
  label: string;
}

export interface Passage {
  start: number;
  end: number;
  /** The bar length of the first meter. */
  reference: number;
  /** Per tab track id, its meter in the passage. */
  meters: Map<string, TrackMeter>;
}

const UNITS = new Set([1, 2, 4, 8, 16]);

function meterOf(value: unknown): TrackMeter | null {
  if (!isRecord(value)) return null;
  const { beats, unit } = value;
  if (typeof beats !== 'number' || typeof unit !== 'number' || !Number.isInteger(beats) || beats < 1 || !UNITS.has(unit)) return null;
  const spaces = (beats * 16) / unit;
  if (!Number.isInteger(spaces)) return null;
  return { spaces, label: `${beats}/${unit}` };
}

/** The arrangement's polymeter passages that have a valid first meter and an end after their start. */
export function polymeterPassages(arrangement: Pick<ArrangementReply, 'polymeters'> | null): Passage[] {
  const out: Passage[] = [];
  for (const entry of arrangement?.polymeters ?? []) {
    if (typeof entry.start !== 'number' || typeof entry.end !== 'number' || !(entry.end > entry.start)) continue;
    const meters = entry.meters ?? [];
    const first = meterOf(meters[0]);
    if (!first) continue;
    const byTrack = new Map<string, TrackMeter>();
    for (const m of meters) {
      const meter = meterOf(m);
      if (meter && isRecord(m) && typeof m.track === 'string' && !byTrack.has(m.track)) byTrack.set(m.track, meter);
    }
    out.push({ start: entry.start, end: entry.end, reference: first.spaces, meters: byTrack });
  }
  return out;
}

/** The passages in which a track's meter differs from the reference. */
export function differingPassages(passages: readonly Passage[], trackId: string): Passage[] {
  return passages.filter((p) => {
    const meter = p.meters.get(trackId);
    return meter !== undefined && meter.spaces !== p.reference;
  });
}

/**
 * A track's own bar starts when it has passages of another meter: the song's bar lines outside
 * those passages, plus each passage's start and every multiple of the track's bar length
 * inside it. Null when the track keeps the song's bars.
 */
export function trackBarStarts(song: Pick<Song, 'bars' | 'tracks'>, passages: readonly Passage[], trackIndex: number): number[] | null {
  const track = song.tracks[trackIndex];
  if (!track) return null;
  const id = tabLaneId(track, trackIndex);
  const own = differingPassages(passages, id);
  if (own.length === 0) return null;
  const inside = (p: number) => own.some((q) => p >= q.start && p < q.end);
  const starts = song.bars.map((b) => b.space).filter((p) => !inside(p));
  for (const q of own) {
    const len = q.meters.get(id)!.spaces;
    for (let p = q.start; p < q.end; p += len) starts.push(p);
  }
  return [...new Set(starts)].sort((a, b) => a - b);
}

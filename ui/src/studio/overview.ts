// The overview strip's scale and drawing: the whole song in miniature (sections, the bars
// holding notes on each tab track, audio and MIDI clips, the loop and the playhead).

import type { Song, SongTrack } from '../document/types';
import { laneOrder, tabLaneId } from '../mirror/lanes';
import type { ArrangementReply } from '../generated/commands';
import { positionsDuring, type PlayOrder } from '../mirror/songTime';
import type { DrawContext, Palette, Section } from '../tab/draw';
import { orderedNotes } from '../tab/notes';
import { barAt, columnWidth, type HeaderGeometry } from '../tab/geometry';
import type { Loop } from '../tab/pointer';

export const OVERVIEW_HEIGHT = 30;
export const AUDIO_CLIP_COLOUR = '#d9874a';
export const MIDI_CLIP_COLOUR = '#b48fd6';

export interface Scale {
  /** The song's length in plain spaces, at least 1. */
  k: number;
  x0: number;
  /** The pixels the song spans. */
  n: number;
}

export function overviewScale(song: Pick<Song, 'length'>, g: HeaderGeometry): Scale {
  return { k: Math.max(1, Number.isFinite(song.length) ? song.length : 0), x0: g.x0, n: Math.max(1, g.contentRight - g.contentLeft) };
}

export function overviewX(scale: Scale, p: number): number {
  return scale.x0 + (p / scale.k) * scale.n;
}

/** The position under an x of the strip. */
export function overviewPosition(scale: Scale, x: number): number {
  return ((x - scale.x0) / scale.n) * scale.k;
}

/** The plain range the tab editor shows. */
export function visibleSpaces(scale: Scale, scrollLeft: number, span: number, zoom: number): [number, number] {
  const c = columnWidth(zoom);
  return [Math.max(0, (scrollLeft - 14) / c), Math.min(scale.k, (scrollLeft + span - 14) / c)];
}

/** The box over the visible range: at least 6 px wide. */
export function overviewBox(scale: Scale, from: number, to: number): { left: number; width: number } {
  const left = overviewX(scale, from);
  return { left, width: Math.max(6, overviewX(scale, to) - left) };
}

/** Where a press at position p grabs the box: inside it, where it was pressed; else its middle, after a jump there. */
export function grabOffset(p: number, from: number, to: number): number {
  return p >= from && p <= to ? p - from : (to - from) / 2;
}

// Per track object, against the bar list it was found with: a track the document reader kept
// from the reply before is not walked again.
const found = new WeakMap<SongTrack, { bars: Song['bars']; list: readonly number[] }>();

/** The bars holding at least one fretted note of a track. */
export function barsWithNotes(track: SongTrack, bars: Song['bars']): readonly number[] {
  const known = found.get(track);
  if (known && known.bars === bars) return known.list;
  const list = findBarsWithNotes(track, bars);
  found.set(track, { bars, list });
  return list;
}

function findBarsWithNotes(track: SongTrack, bars: Song['bars']): number[] {
  // The notes in order of space meet the bars in order: one walk over both.
  const out: number[] = [];
  const last = bars.length - 2;
  let b = 0;
  let previous = -Infinity;
  for (const note of orderedNotes(track)) {
    if (typeof note.fret !== 'number') continue;
    const p = track.x[note.s] ?? note.s;
    // A grid going back (or a position that is no number): looked up note by note.
    if (!(p >= previous)) return searchBarsWithNotes(track, bars);
    previous = p;
    while (b < last && bars[b + 1]!.space <= p) b++;
    if (out[out.length - 1] !== b) out.push(b);
  }
  return out;
}

function searchBarsWithNotes(track: SongTrack, bars: Song['bars']): number[] {
  const found = new Set<number>();
  for (const note of track.notes) {
    if (typeof note.fret !== 'number') continue;
    found.add(barAt(bars, track.x[note.s] ?? note.s));
  }
  return [...found].sort((a, b) => a - b);
}

/** What the strip draws of a song: the song, and per track the bars holding notes. */
export interface ShownSong {
  song: Song;
  marks: ReadonlyArray<readonly number[]>;
}

const sameList = (a: readonly number[], b: readonly number[]) => a === b || (a.length === b.length && a.every((v, i) => v === b[i]));

/**
 * The song as the strip draws it; `before` itself when an edit changed nothing the strip shows
 * (the bars, the length, the tracks' lanes and the bars holding notes on each), so that typing a
 * fret into a bar that had notes draws nothing again. Only tracks whose objects changed are
 * walked.
 */
export function shownSong(song: Song, before: ShownSong | null): ShownSong {
  const marks = song.tracks.map((t) => barsWithNotes(t, song.bars));
  if (
    before &&
    before.song.bars === song.bars &&
    before.song.length === song.length &&
    before.marks.length === marks.length &&
    song.tracks.every((t, i) => tabLaneId(t, i) === tabLaneId(before.song.tracks[i]!, i)) &&
    marks.every((m, i) => sameList(m, before.marks[i]!))
  )
    return before;
  return { song, marks };
}

export interface OverviewInput {
  song: Song;
  arrangement: ArrangementReply | null;
  order: PlayOrder;
  sections: readonly Section[];
  loop: Loop | null;
  playhead: number | null;
  geometry: HeaderGeometry;
  width: number;
  dpr: number;
  palette: Pick<Palette, 'accent' | 'playhead' | 'panel'>;
}

export function drawOverview(ctx: DrawContext, input: OverviewInput): void {
  const { song, geometry } = input;
  const scale = overviewScale(song, geometry);
  const x = (p: number) => overviewX(scale, p);
  ctx.setTransform(input.dpr, 0, 0, input.dpr, 0, 0);
  ctx.globalAlpha = 1;
  ctx.fillStyle = input.palette.panel;
  ctx.fillRect(0, 0, input.width, OVERVIEW_HEIGHT);

  for (const section of input.sections) {
    ctx.globalAlpha = 0.85;
    ctx.fillStyle = section.colour;
    ctx.fillRect(x(section.from), 0, Math.max(1, x(section.to) - x(section.from) - 1), 4);
  }

  const lanes = laneOrder(song, input.arrangement);
  const h = Math.max(1.5, Math.min(5, 22 / Math.max(1, lanes.length)));
  const audio = input.arrangement?.audioTracks ?? [];
  const midi = input.arrangement?.midiTracks ?? [];
  const finite = (v: number | null | undefined) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  lanes.forEach((lane, i) => {
    const y = 6 + i * h;
    if (y >= 29) return;
    if (lane.type === 'tab') {
      const index = song.tracks.findIndex((t, j) => tabLaneId(t, j) === lane.id);
      const track = song.tracks[index];
      if (!track) return;
      ctx.globalAlpha = 0.7;
      ctx.fillStyle = input.palette.accent;
      for (const b of barsWithNotes(track, song.bars)) {
        const a = song.bars[b]!.space;
        const e = song.bars[b + 1]?.space ?? song.length;
        ctx.fillRect(x(a), y, x(e) - x(a) - 0.5, h - 0.5);
      }
    } else if (lane.type === 'audio') {
      const clips = audio.find((t) => t.id === lane.id)?.clips ?? [];
      ctx.globalAlpha = 0.8;
      ctx.fillStyle = AUDIO_CLIP_COLOUR;
      for (const clip of clips) {
        const start = finite(clip.start);
        for (const [a, e] of positionsDuring(input.order, start, start + finite(clip.length))) ctx.fillRect(x(a), y, x(e) - x(a), h - 0.5);
      }
    } else if (lane.type === 'midi') {
      const clips = midi.find((t) => t.id === lane.id)?.clips ?? [];
      ctx.globalAlpha = 0.8;
      ctx.fillStyle = MIDI_CLIP_COLOUR;
      for (const clip of clips) {
        const start = finite(clip.start);
        ctx.fillRect(x(start), y, x(start + finite(clip.length)) - x(start), h - 0.5);
      }
    }
  });

  if (input.loop && input.loop.end > input.loop.start) {
    ctx.globalAlpha = 0.18;
    ctx.fillStyle = input.palette.accent;
    ctx.fillRect(x(input.loop.start), 0, x(input.loop.end) - x(input.loop.start), OVERVIEW_HEIGHT);
  }
  drawOverviewPlayhead(ctx, input);
}

/** The playhead's line over the overview drawn by `drawOverview` (nothing while it is null). */
export function drawOverviewPlayhead(ctx: DrawContext, input: Pick<OverviewInput, 'song' | 'geometry' | 'playhead' | 'dpr' | 'palette'>): void {
  ctx.setTransform(input.dpr, 0, 0, input.dpr, 0, 0);
  ctx.globalAlpha = 1;
  if (input.playhead === null) return;
  const scale = overviewScale(input.song, input.geometry);
  ctx.fillStyle = input.palette.playhead;
  ctx.fillRect(Math.round(overviewX(scale, input.playhead)), 0, 1, OVERVIEW_HEIGHT);
}

// The tab cursor and selection: rows a track allows, clamping, the selection's span in plain
// positions, the studio root view's cursor reducer and selecting all tracks.

import type { Song, SongTrack } from '../document/types';
import { clamp, positionAfterSpace, positionOf, spaceAt } from './geometry';

export interface Cursor {
  track: number;
  /** The space index within the track. */
  s: number;
  /** The string row: 0 the lowest line; strings the top text line, −1 the bottom one. */
  g: number;
}

export interface Selection {
  anchor: Cursor;
  focus: Cursor;
}

export interface Span {
  tracks: number[];
  from: number;
  to: number;
}

export const HOME: Readonly<Cursor> = Object.freeze({ track: 0, s: 0, g: 0 });

/** The rows a track allows: from the bottom text line (or 0) to the top text line (or the highest string). */
export function rowRange(track: SongTrack | undefined): [number, number] {
  if (!track) return [0, 0];
  const strings = Math.max(1, track.strings || 0);
  return [track.hasBottomText ? -1 : 0, track.hasTopText ? strings : strings - 1];
}

export function clampRow(track: SongTrack | undefined, g: number): number {
  const [lo, hi] = rowRange(track);
  return clamp(Math.trunc(Number.isFinite(g) ? g : 0), lo, hi);
}

/** A row at or above the strings is the top text line, below 0 the bottom one. */
export function onTextLine(track: SongTrack | undefined, g: number): 'top' | 'bottom' | null {
  if (!track) return null;
  if (g >= Math.max(1, track.strings || 0)) return 'top';
  if (g < 0) return 'bottom';
  return null;
}

/** A cursor kept to the song: an existing track, one of its spaces and an allowed row. */
export function clampCursor(song: Pick<Song, 'tracks'>, cursor: Cursor): Cursor {
  const n = song.tracks.length;
  if (n === 0) return { ...HOME };
  const track = clamp(Math.trunc(Number.isFinite(cursor.track) ? cursor.track : 0), 0, n - 1);
  const t = song.tracks[track]!;
  const s = clamp(Math.trunc(Number.isFinite(cursor.s) ? cursor.s : 0), 0, Math.max(0, t.spaceCount - 1));
  return { track, s, g: clampRow(t, cursor.g) };
}

/** A cursor's plain position. */
export function cursorPosition(song: Pick<Song, 'tracks'>, cursor: Cursor): number {
  const t = song.tracks[cursor.track];
  return t ? positionOf(t, cursor.s) : 0;
}

/** The tracks and plain positions a selection covers. */
export function selectionSpan(song: Pick<Song, 'tracks'>, selection: Selection): Span {
  const { anchor, focus } = selection;
  const lo = Math.min(anchor.track, focus.track);
  const hi = Math.max(anchor.track, focus.track);
  const at = (c: Cursor) => {
    const t = song.tracks[c.track];
    return t ? [positionOf(t, c.s), positionAfterSpace(t, c.s)] : [0, 0];
  };
  const [a0, a1] = at(anchor);
  const [f0, f1] = at(focus);
  const tracks: number[] = [];
  for (let i = lo; i <= hi; i++) tracks.push(i);
  return { tracks, from: Math.min(a0!, f0!), to: Math.max(a1!, f1!) };
}

export interface CursorState {
  cursor: Cursor;
  selection: Selection | null;
}

export const INITIAL_CURSOR: CursorState = { cursor: { ...HOME }, selection: null };

export type CursorAction =
  | { type: 'load'; song: Pick<Song, 'tracks'> }
  | { type: 'update'; song: Pick<Song, 'tracks'>; keepSelection: boolean }
  | { type: 'select'; selection: Selection | null }
  | { type: 'move'; cursor: Cursor; extend: boolean }
  | { type: 'remote'; song: Pick<Song, 'tracks'>; cursor: Cursor; selection: Selection | null };

function clampSelection(song: Pick<Song, 'tracks'>, selection: Selection | null): Selection | null {
  if (!selection || song.tracks.length === 0) return null;
  return { anchor: clampCursor(song, selection.anchor), focus: clampCursor(song, selection.focus) };
}

function sameCursor(a: Cursor, b: Cursor): boolean {
  return a.track === b.track && a.s === b.s && a.g === b.g;
}

function sameSelection(a: Selection | null, b: Selection | null): boolean {
  if (a === null || b === null) return a === b;
  return sameCursor(a.anchor, b.anchor) && sameCursor(a.focus, b.focus);
}

/** The studio root view's cursor state. */
export function cursorReducer(state: CursorState, action: CursorAction): CursorState {
  switch (action.type) {
    case 'load':
      return { cursor: clampCursor(action.song, HOME), selection: null };
    case 'update': {
      // A new view mostly leaves the cursor where it was: the same state then, so that nothing
      // that shows the cursor draws again for it.
      const cursor = clampCursor(action.song, state.cursor);
      const selection = action.keepSelection ? clampSelection(action.song, state.selection) : null;
      if (sameCursor(cursor, state.cursor) && sameSelection(selection, state.selection)) return state;
      return { cursor, selection };
    }
    case 'select':
      return { ...state, selection: action.selection };
    case 'move':
      if (!action.extend && state.selection === null && sameCursor(action.cursor, state.cursor)) return state;
      return {
        cursor: action.cursor,
        selection: action.extend ? { anchor: state.selection?.anchor ?? state.cursor, focus: action.cursor } : null,
      };
    case 'remote':
      return { cursor: clampCursor(action.song, action.cursor), selection: clampSelection(action.song, action.selection) };
  }
}

/** A cursor from another window's message: a place with three numbers, else null. */
export function readCursor(value: unknown): Cursor | null {
  if (value === null || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  if (![v.track, v.s, v.g].every((n) => typeof n === 'number' && Number.isFinite(n))) return null;
  return { track: v.track as number, s: v.s as number, g: v.g as number };
}

/** A selection from another window's message, or null. */
export function readSelection(value: unknown): Selection | null {
  if (value === null || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  const anchor = readCursor(v.anchor);
  const focus = readCursor(v.focus);
  return anchor && focus ? { anchor, focus } : null;
}

function coverOn(song: Pick<Song, 'tracks'>, trackIndex: number, from: number, to: number, g: number): [Cursor, Cursor] {
  const t = song.tracks[trackIndex]!;
  const first = spaceAt(t, from);
  const last = Math.max(first, spaceAt(t, to - 0.001));
  const row = clampRow(t, g);
  return [
    { track: trackIndex, s: first, g: row },
    { track: trackIndex, s: last, g: row },
  ];
}

/**
 * Select all tracks: a selection over every track of a song of several tracks shrinks to the
 * cursor's track; otherwise every track is selected over the selection's span (or the
 * cursor's space).
 */
export function selectAllTracks(song: Pick<Song, 'tracks'>, state: CursorState): Selection | null {
  const n = song.tracks.length;
  if (n === 0) return null;
  const span = state.selection ? selectionSpan(song, state.selection) : null;
  const from = span ? span.from : cursorPosition(song, state.cursor);
  const to = span ? span.to : positionAfterSpace(song.tracks[state.cursor.track]!, state.cursor.s);
  if (span && n > 1 && span.tracks.length === n) {
    const [anchor, focus] = coverOn(song, state.cursor.track, from, to, state.cursor.g);
    return { anchor, focus };
  }
  const [anchor] = coverOn(song, 0, from, to, state.cursor.g);
  const [, focus] = coverOn(song, n - 1, from, to, state.cursor.g);
  return { anchor: anchor!, focus: focus! };
}

/** The studio root view's cursor state outside React, so that input read right after a dispatch sees it. */
export class CursorStore {
  private value: CursorState = INITIAL_CURSOR;
  private readonly listeners = new Set<() => void>();

  get state(): CursorState {
    return this.value;
  }

  dispatch(action: CursorAction): void {
    const next = cursorReducer(this.value, action);
    if (next === this.value) return;
    this.value = next;
    for (const listener of [...this.listeners]) listener();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

/**
 * Where the cursor goes while the song plays: the playhead's space on the cursor's track
 * (kept to its spaces); the same cursor when it is already there.
 */
export function cursorAtPlayhead(song: Pick<Song, 'tracks'>, cursor: Cursor, playhead: number): Cursor {
  const track = song.tracks[cursor.track];
  if (!track) return cursor;
  const s = spaceAt(track, playhead);
  return s === cursor.s ? cursor : { ...cursor, s };
}

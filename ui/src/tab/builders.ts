// The edits behind the Song, Insert and Edit menus' structural actions: bar lines, staff
// breaks, repeats, shifting notes and bar lines, moving a note to another string, clearing
// track effects, removing the bars after the cursor, re-creating bar lines, adding bars and
// marking an alternate-time region. Each builder gives the edits to send as one undo step, or
// one sentence saying why it cannot, in which case nothing is sent.

import type { Song, SongTrack } from '../document/types';
import type { EditOperation } from '../generated/commands';
import { clampCursor, cursorPosition, onTextLine, selectionSpan, type Cursor, type Selection } from './cursor';
import { barAt } from './geometry';

export type Built = { edits: EditOperation[] } | { error: string };

export const MAX_SPACES = 32000;
const NEAR = 0.001;

export const REFUSALS = {
  barLineInRegion: 'A bar line can\'t go here: the cursor is partway through an alternate-time region.',
  barLineAtStart: "The start of the song can't have a bar line added or removed.",
  staffBreakBar1: "Bar 1 can't have a staff break.",
  shiftOffGrid: "Move the cursor onto a sixteenth note first: this can't start partway through an alternate-time region.",
  shiftNotAligned: (n: number) => `Track ${n} has no space lined up with the cursor, so this can't shift all tracks.`,
  shiftLeftInRegion: (n: number) => `The cursor is inside an alternate-time region on track ${n}, so notes can't shift left here.`,
  lastSpaceInRegion: (n: number) => `The last space on track ${n} is in an alternate-time region.`,
  lastSpaceNotEmpty: (n: number) => `The last space on track ${n} isn't empty. Use Add Bars to make room first.`,
  trackTooLong: "A track can't pass 32,000 spaces.",
  oneSpaceLeft: "Only one space remains, so there's nothing to remove.",
  textLineNote: 'Text lines hold no notes to move.',
  noString: "There's no string in that direction.",
  noBarsAfter: "There are no bars after the cursor's bar.",
  barsAfterNotEmpty: "Bars after the cursor's bar aren't empty on every track, so they can't be removed.",
  recreateRange: 'Bars hold at most 16 beats (64 spaces).',
  addBarsCount: 'Add 1 to 10,000 bars.',
  addBarsLength: 'Bars can be 1/4 beat to 16 beats long.',
  addBarsLimit: 'That would pass the limit of 32,000 spaces per track.',
  regionNoSelection: 'Select the spaces for the region first: hold Shift and move, or drag.',
  regionTracks: 'Alternate-time regions take one track at a time.',
  regionOffGrid: 'A selection must start and end on sixteenth notes.',
  regionOverlap: 'Part of the selection is already in an alternate-time region; remove it first.',
} as const;

/** The whole sixteenth a position stands on, or null when it is partway between two. */
export function sixteenthAt(p: number): number | null {
  const column = Math.round(p);
  return Math.abs(p - column) <= NEAR ? column : null;
}

/** The cursor's bar: the last bar starting at or before the cursor (never the closing line). */
export function cursorBar(song: Pick<Song, 'bars' | 'tracks'>, cursor: Cursor): number {
  return barAt(song.bars, cursorPosition(song, cursor));
}

function barFields(bar: Song['bars'][number]) {
  return { space: bar.space, double: bar.double === true, openRepeat: bar.openRepeat === true, closeRepeat: bar.closeRepeat ?? null };
}

export function barLine(song: Song, cursor: Cursor): Built {
  const column = sixteenthAt(cursorPosition(song, cursor));
  if (column === null) return { error: REFUSALS.barLineInRegion };
  if (column === 0) return { error: REFUSALS.barLineAtStart };
  const exists = song.bars.slice(0, -1).some((b) => b.space === column);
  return { edits: [{ op: exists ? 'removeBarLine' : 'addBarLine', space: column }] };
}

export function staffBreak(song: Song, cursor: Cursor): Built {
  const b = cursorBar(song, cursor);
  const bar = song.bars[b];
  if (!bar || b === 0) return { error: REFUSALS.staffBreakBar1 };
  const fields = barFields(bar);
  return { edits: [{ op: 'setBarLine', ...fields, double: !fields.double }] };
}

export function repeatOpen(song: Song, cursor: Cursor): Built {
  const bar = song.bars[cursorBar(song, cursor)];
  if (!bar) return { edits: [] };
  const fields = barFields(bar);
  return { edits: [{ op: 'setBarLine', ...fields, openRepeat: !fields.openRepeat }] };
}

/**
 * Repeat Close on the line after the cursor's bar: a set repeat is cleared; otherwise the
 * count is needed (the window asks for it) and the line gets it.
 */
export function repeatClose(song: Song, cursor: Cursor, count?: number): Built | { needsCount: true } {
  const bar = song.bars[cursorBar(song, cursor) + 1];
  if (!bar) return { edits: [] };
  const fields = barFields(bar);
  if (fields.closeRepeat !== null) return { edits: [{ op: 'setBarLine', ...fields, closeRepeat: null }] };
  if (count === undefined) return { needsCount: true };
  return { edits: [{ op: 'setBarLine', ...fields, closeRepeat: count }] };
}

/** The track's space standing exactly at a position (within 0.001), or -1. */
function alignedSpace(track: SongTrack, p: number): number {
  for (let s = 0; s < track.spaceCount; s++) {
    const x = track.x[s]!;
    if (Math.abs(x - p) <= NEAR) return s;
    if (x > p) break;
  }
  return -1;
}

function inRegion(track: SongTrack, s: number): boolean {
  return (track.regions ?? []).some((r) => s >= r.from && s < r.to);
}

function holdsAnything(track: SongTrack, s: number): boolean {
  return (
    track.notes.some((n) => n.s === s) ||
    (track.looseEffects ?? []).some((e) => e[0] === s) ||
    (track.topText ?? []).some((e) => e[0] === s) ||
    (track.bottomText ?? []).some((e) => e[0] === s) ||
    (track.effects ?? []).some((e) => e.s === s) ||
    (track.automation ?? []).some((e) => e.s === s)
  );
}

/** The last-space check: null when the track's last space can be pushed out. */
function lastSpaceRefusal(track: SongTrack, index: number): string | null {
  const last = track.spaceCount - 1;
  if (last < 0) return null;
  if (inRegion(track, last)) return REFUSALS.lastSpaceInRegion(index + 1);
  if (holdsAnything(track, last)) return REFUSALS.lastSpaceNotEmpty(index + 1);
  return null;
}

export interface ShiftKind {
  direction: 'right' | 'left';
  /** All tracks, or only the cursor's. */
  allTracks: boolean;
  what: 'notes' | 'bars' | 'both';
}

/** The eight shift entries of the menus and keys. */
export const SHIFTS: Readonly<Record<string, ShiftKind>> = {
  'tab.shiftRight': { direction: 'right', allTracks: false, what: 'notes' },
  'tab.shiftLeft': { direction: 'left', allTracks: false, what: 'notes' },
  'tab.shiftRightAll': { direction: 'right', allTracks: true, what: 'notes' },
  'tab.shiftLeftAll': { direction: 'left', allTracks: true, what: 'notes' },
  'tab.barsRight': { direction: 'right', allTracks: false, what: 'bars' },
  'tab.barsLeft': { direction: 'left', allTracks: false, what: 'bars' },
  'tab.bothRight': { direction: 'right', allTracks: true, what: 'both' },
  'tab.bothLeft': { direction: 'left', allTracks: true, what: 'both' },
};

export function shift(song: Song, cursor: Cursor, kind: ShiftKind): Built {
  const c = clampCursor(song, cursor);
  const column = sixteenthAt(cursorPosition(song, c));
  if (column === null) return { error: REFUSALS.shiftOffGrid };
  const all = song.tracks.map((_, i) => i);
  const moving = kind.what === 'bars' ? [] : kind.allTracks || kind.what === 'both' ? all : [c.track];
  const concerned = kind.allTracks || kind.what !== 'notes' ? all : [c.track];
  const aligned = new Map<number, number>();
  for (const t of concerned) {
    const s = alignedSpace(song.tracks[t]!, column);
    if (s < 0) return { error: REFUSALS.shiftNotAligned(t + 1) };
    aligned.set(t, s);
  }
  if (kind.direction === 'left') {
    for (const t of moving) if (inRegion(song.tracks[t]!, aligned.get(t)!)) return { error: REFUSALS.shiftLeftInRegion(t + 1) };
  }
  const edits: EditOperation[] = [];
  const track = (t: number) => song.tracks[t]!;
  if (kind.what === 'notes') {
    for (const t of moving) {
      if (kind.direction === 'right') {
        const refusal = lastSpaceRefusal(track(t), t);
        if (refusal) return { error: refusal };
        edits.push({ op: 'insertSpaces', tracks: [t], at: aligned.get(t)! }, { op: 'deleteSpaces', tracks: [t], at: track(t).spaceCount });
      } else {
        edits.push({ op: 'deleteSpaces', tracks: [t], at: aligned.get(t)! }, { op: 'insertSpaces', tracks: [t], at: track(t).spaceCount - 1 });
      }
    }
    return { edits };
  }
  if (kind.direction === 'right') {
    if (moving.some((t) => track(t).spaceCount + 1 > MAX_SPACES)) return { error: REFUSALS.trackTooLong };
    for (const t of moving) edits.push({ op: 'insertSpaces', tracks: [t], at: aligned.get(t)! });
    edits.push({ op: 'shiftBarLines', at: column, count: 1 });
    return { edits };
  }
  if (song.length <= 1 || song.tracks.some((t) => t.spaceCount <= 1)) return { error: REFUSALS.oneSpaceLeft };
  if (kind.what === 'both') {
    for (const t of moving) edits.push({ op: 'deleteSpaces', tracks: [t], at: aligned.get(t)! });
    edits.push({ op: 'shiftBarLines', at: column, count: -1 });
    return { edits };
  }
  for (const t of all) {
    const refusal = lastSpaceRefusal(track(t), t);
    if (refusal) return { error: refusal };
  }
  edits.push({ op: 'shiftBarLines', at: column, count: -1 });
  for (const t of all) edits.push({ op: 'deleteSpaces', tracks: [t], at: track(t).spaceCount - 1 });
  return { edits };
}

/** Move Note Up (up) or Down: the note at the cursor to the next string that way. */
export function moveNote(song: Song, cursor: Cursor, up: boolean): Built {
  const track = song.tracks[cursor.track];
  if (!track) return { edits: [] };
  if (onTextLine(track, cursor.g)) return { error: REFUSALS.textLineNote };
  const target = cursor.g + (up ? 1 : -1);
  if (target < 0 || target >= track.strings) return { error: REFUSALS.noString };
  return { edits: [{ op: 'moveNoteString', track: cursor.track, space: cursor.s, string: cursor.g, up }] };
}

/** Clear Track Effects: those of the selected tracks within the selection, else those at the cursor's space. */
export function clearTrackEffects(song: Song, cursor: Cursor, selection: Selection | null): Built {
  const edits: EditOperation[] = [];
  if (selection) {
    const span = selectionSpan(song, selection);
    for (const t of span.tracks) {
      const track = song.tracks[t]!;
      for (const e of track.effects ?? []) {
        const p = track.x[e.s] ?? e.s;
        if (p >= span.from - NEAR && p < span.to - NEAR) edits.push({ op: 'removeTrackEffect', track: t, space: e.s, kind: e.kind });
      }
    }
    return { edits };
  }
  const track = song.tracks[cursor.track];
  for (const e of track?.effects ?? []) if (e.s === cursor.s) edits.push({ op: 'removeTrackEffect', track: cursor.track, space: e.s, kind: e.kind });
  return { edits };
}

/** Remove Unused Bars: the bars after the cursor's bar, when they hold nothing on any track. */
export function removeBarsAfter(song: Song, cursor: Cursor): Built {
  const next = song.bars[cursorBar(song, cursor) + 1]?.space ?? song.length;
  if (next >= song.length) return { error: REFUSALS.noBarsAfter };
  for (const track of song.tracks) {
    const at = (s: number) => (track.x[s] ?? s) >= next - NEAR;
    const used =
      track.notes.some((n) => at(n.s)) ||
      (track.looseEffects ?? []).some((e) => at(e[0])) ||
      (track.topText ?? []).some((e) => at(e[0])) ||
      (track.bottomText ?? []).some((e) => at(e[0])) ||
      (track.effects ?? []).some((e) => at(e.s));
    if (used) return { error: REFUSALS.barsAfterNotEmpty };
  }
  return { edits: [{ op: 'removeBarsAfter', space: next }] };
}

/** Recreate Bar Lines every n spaces (0: none) from the cursor's bar on. */
export function recreateBarLines(song: Song, cursor: Cursor, every: number): Built {
  if (!Number.isInteger(every) || every < 0 || every > 64) return { error: REFUSALS.recreateRange };
  const start = song.bars[cursorBar(song, cursor)]?.space ?? 0;
  if (start === 0) return { edits: [{ op: 'recreateBarLines', every }] };
  const wanted = new Set<number>();
  if (every > 0) for (let p = start + every; p < song.length; p += every) wanted.add(p);
  const existing = new Set(song.bars.map((b) => b.space).filter((p) => p > start && p < song.length));
  const edits: EditOperation[] = [];
  for (const p of [...existing].sort((a, b) => a - b)) if (!wanted.has(p)) edits.push({ op: 'removeBarLine', space: p });
  for (const p of [...wanted].sort((a, b) => a - b)) if (!existing.has(p)) edits.push({ op: 'addBarLine', space: p });
  return { edits };
}

/** Add Bars: count bars of `spaces` spaces at the end. */
export function addBars(song: Song, count: number, spaces: number): Built {
  if (!Number.isInteger(count) || count < 1 || count > 10000) return { error: REFUSALS.addBarsCount };
  if (!Number.isInteger(spaces) || spaces < 1 || spaces > 64) return { error: REFUSALS.addBarsLength };
  if (song.tracks.some((t) => t.spaceCount + count * spaces > MAX_SPACES)) return { error: REFUSALS.addBarsLimit };
  return { edits: [{ op: 'addBars', count, spaces }] };
}

/** The alternate-time region a selection would make, for the region dialog. */
export function regionFromSelection(song: Song, selection: Selection | null): { region: { track: number; from: number; to: number } } | { error: string } {
  if (!selection) return { error: REFUSALS.regionNoSelection };
  if (selection.anchor.track !== selection.focus.track) return { error: REFUSALS.regionTracks };
  const t = selection.anchor.track;
  const track = song.tracks[t];
  if (!track) return { error: REFUSALS.regionNoSelection };
  const from = Math.min(selection.anchor.s, selection.focus.s);
  const to = Math.max(selection.anchor.s, selection.focus.s) + 1;
  const a = track.x[from];
  const b = track.x[to];
  if (a === undefined || b === undefined || sixteenthAt(a) === null || sixteenthAt(b) === null) return { error: REFUSALS.regionOffGrid };
  if ((track.regions ?? []).some((r) => r.from < to && from < r.to)) return { error: REFUSALS.regionOverlap };
  return { region: { track: t, from, to } };
}

// The ten movements of the tab cursor.

import type { Song } from '../document/types';
import type { Movement } from '../keys/table';
import { clampCursor, clampRow, cursorPosition, type Cursor } from './cursor';
import { barAt, firstSpaceAt, spaceAt, trackBarStarts, type Passage } from './geometry';

const NEAR = 0.001;

function lastNoteSpace(song: Pick<Song, 'tracks'>, track: number): number {
  const notes = song.tracks[track]?.notes ?? [];
  let last = -1;
  for (const note of notes) if (note.s > last) last = note.s;
  return last < 0 ? 0 : last;
}

function barTarget(song: Pick<Song, 'tracks' | 'bars' | 'length'>, cursor: Cursor, forward: boolean, passages: readonly Passage[]): number {
  const p = cursorPosition(song, cursor);
  const own = trackBarStarts(song, passages, cursor.track);
  if (own && own.length > 0) {
    if (forward) return own.find((start) => start > p + NEAR) ?? own[own.length - 1]!;
    let found = 0;
    for (const start of own) if (start < p - NEAR) found = start;
    return found;
  }
  const bars = song.bars;
  if (bars.length === 0) return forward ? song.length : 0;
  const b = barAt(bars, p);
  if (forward) return bars[Math.min(b + 1, bars.length - 1)]!.space;
  const onLine = Math.abs(p - bars[b]!.space) <= NEAR;
  return bars[onLine ? Math.max(0, b - 1) : b]!.space;
}

/** Where a movement takes the cursor, kept to the track's spaces and rows. */
export function moveCursor(song: Pick<Song, 'tracks' | 'bars' | 'length'>, cursor: Cursor, movement: Movement, passages: readonly Passage[] = []): Cursor {
  if (song.tracks.length === 0) return clampCursor(song, cursor);
  const c = clampCursor(song, cursor);
  switch (movement) {
    case 'previousTrack':
    case 'nextTrack': {
      const track = Math.min(song.tracks.length - 1, Math.max(0, c.track + (movement === 'nextTrack' ? 1 : -1)));
      const t = song.tracks[track]!;
      return clampCursor(song, { track, s: spaceAt(t, cursorPosition(song, c)), g: clampRow(t, c.g) });
    }
    case 'higherString':
      return clampCursor(song, { ...c, g: c.g + 1 });
    case 'lowerString':
      return clampCursor(song, { ...c, g: c.g - 1 });
    case 'firstSpace':
      return { ...c, s: 0 };
    case 'lastNote':
      return clampCursor(song, { ...c, s: lastNoteSpace(song, c.track) });
    case 'previousSpace':
      return clampCursor(song, { ...c, s: c.s - 1 });
    case 'nextSpace':
      return clampCursor(song, { ...c, s: c.s + 1 });
    case 'previousBar':
    case 'nextBar': {
      const target = barTarget(song, c, movement === 'nextBar', passages);
      return clampCursor(song, { ...c, s: firstSpaceAt(song.tracks[c.track]!, target) });
    }
  }
}

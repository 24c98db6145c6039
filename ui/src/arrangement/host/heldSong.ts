// The song as the track host reads it. The host draws a song's timeline (bars, length, tempi)
// and its tracks' heads (ids, names, settings, automation and the spaces' positions it is drawn
// at), never a track's notes: a typed note hands the host a new song whose timeline and heads are
// as they were, and the host keeps the song it held, so that its headers, rows and lanes keep
// their drawing.

import { useRef } from 'react';
import type { Song, SongTrack } from '../../document/types';

/** Whether two values read from the document are equal: primitives as they are, arrays and records member by member. */
function sameValue(a: unknown, b: unknown): boolean {
  if (Object.is(a, b)) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  return keys.every((k) => k in y && sameValue(x[k], y[k]));
}

/**
 * Whether two tracks have the same head: every member but the notes is equal. A track read
 * again is parsed whole, its members made anew, so they compare by value; the notes, the only
 * member a typed note changes that the host never reads, are passed over.
 */
export function sameTrackHead(a: SongTrack, b: SongTrack): boolean {
  if (a === b) return true;
  const keys = Object.keys(a) as (keyof SongTrack)[];
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((k) => k === 'notes' || (k in b && sameValue(a[k], b[k])));
}

/** Whether the host draws two songs alike: the same timeline, and as many tracks with the same heads. */
export function sameHostSong(a: Song, b: Song): boolean {
  if (a === b) return true;
  if (a.length !== b.length || a.tempo !== b.tempo || a.tracks.length !== b.tracks.length) return false;
  return sameValue(a.bars, b.bars) && sameValue(a.tempoMap, b.tempoMap) && a.tracks.every((t, i) => sameTrackHead(t, b.tracks[i]!));
}

/**
 * The song given, or the one held while it is drawn alike (`sameHostSong`). The held song's
 * notes may be older than the document's: read only its timeline and its tracks' heads.
 */
export function useHostSong(song: Song): Song {
  const held = useRef(song);
  if (!sameHostSong(held.current, song)) held.current = song;
  return held.current;
}

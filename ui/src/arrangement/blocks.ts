// The pieces of clips a lane draws: an audio clip once per repeat pass it plays on, a MIDI clip
// once. Later passes have their own ids ("<clip>#<pass>") and are only moved, never trimmed.

import type { Song } from '../document/types';
import type { AudioClip, MidiClip } from '../generated/commands';
import { playOrder, positionsDuring, secondsBetween } from '../mirror/songTime';
import type { ClipKind } from './store';

export interface ClipBlock {
  id: string;
  clip: string;
  start: number;
  length: number;
  muted: boolean;
  pass: number;
  /** The song seconds this piece plays (audio only). */
  from?: number;
  to?: number;
  source: AudioClip | MidiClip;
}

/** An audio or MIDI track as the arrangement declares it: its clips are what the lane draws. */
type ClipTrack = { readonly clips?: ReadonlyArray<AudioClip | MidiClip> };

// The blocks of the latest copy of each track: the mirror keeps a track's object until it reads
// the arrangement again, so lanes re-rendered during a drag keep the same blocks.
const cache = new WeakMap<ClipTrack, { song: Song; blocks: ClipBlock[] }>();

export function clipBlocks(song: Song, track: ClipTrack | null, kind: ClipKind): ClipBlock[] {
  if (!track) return [];
  const known = cache.get(track);
  if (known && known.song === song) return known.blocks;
  const blocks = workOutBlocks(song, track, kind);
  cache.set(track, { song, blocks });
  return blocks;
}

/** A finite number, or the fallback (a number the back end could not write finite arrives as null). */
const finite = (value: number | null | undefined, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

function workOutBlocks(song: Song, track: ClipTrack, kind: ClipKind): ClipBlock[] {
  const out: ClipBlock[] = [];
  const order = playOrder(song);
  for (const clip of track.clips ?? []) {
    const id = clip.id ?? '';
    const start = finite(clip.start, 0);
    const length = Math.max(0, finite(clip.length, 0));
    const muted = clip.muted === true;
    if (kind === 'midi') {
      out.push({ id, clip: id, start, length, muted, pass: 0, source: clip });
      continue;
    }
    // The seconds before each piece are summed pass by pass, so each draws its own part of the wave.
    let seconds = start;
    positionsDuring(order, start, start + length).forEach(([a, b], pass) => {
      const piece = secondsBetween(order.map, a, b);
      out.push({ id: pass === 0 ? id : `${id}#${pass}`, clip: id, start: a, length: b - a, muted, pass, from: seconds, to: seconds + piece, source: clip });
      seconds += piece;
    });
  }
  return out;
}


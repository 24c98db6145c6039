// Inserting and deleting time: one `edit_time` command that changes every tablature track, the bar
// lines and everything behind the cut in the lanes together (one undo step).

import type { Song } from '../document/types';
import type { EditOperation } from '../generated/commands';
import { playOrder, secondsAt, tempoMap } from '../mirror/songTime';
import { barStarts, round6 } from './grid';

export const MAX_TRACK_SPACES = 32000;

export const TIME_TEXTS = {
  nothingChosen: 'Choose a stretch of time in the lanes first (drag across empty lane space).',
  nothingAfterEnd: "There's nothing after the end of the song to delete.",
  pastEnd: "That's past the end of the song: use Song › Add Bars there.",
  wholeSong: 'That would delete the whole song.',
  tooLong: `A track can't pass ${MAX_TRACK_SPACES.toLocaleString('en-US')} spaces.`,
  alternate: (track: number, del: boolean) => `Track ${track} has an alternate-time region there, so time can't be ${del ? 'deleted' : 'inserted'} there.`,
  noDeleteTime: 'Drag across empty lane space to choose the time to delete.',
  noInsertMarker: 'Click in a lane to place the insert marker first (or drag to choose how much time).',
} as const;

export interface TimeEdit {
  edits: EditOperation[];
  at: number;
  length: number;
  atSeconds: number;
  seconds: number;
  delete: boolean;
}

/** The space index of a track drawn at position u (within 0.001), or null. */
function indexAt(x: readonly number[], u: number): number | null {
  let lo = 0;
  let hi = x.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const v = x[mid]!;
    if (Math.abs(v - u) <= 0.001) return mid;
    if (v < u) lo = mid + 1;
    else hi = mid - 1;
  }
  return null;
}

/** The `edit_time` arguments, or the refusal. */
export function buildTimeEdit(song: Song, from: number, length: number, del: boolean): TimeEdit | { refusal: string } {
  const starts = barStarts(song);
  const end = starts[starts.length - 1]!;
  const h = Math.round(del ? Math.min(length, end - from) : length);
  const u = Math.round(from);
  // A stretch chosen at or after the end is told so: shortened to the end it would be empty and
  // read as nothing chosen.
  if (Math.round(length) > 0 && u >= end) return { refusal: del ? TIME_TEXTS.nothingAfterEnd : TIME_TEXTS.pastEnd };
  if (!(h > 0)) return { refusal: TIME_TEXTS.nothingChosen };
  if (del && u <= 0 && h >= end) return { refusal: TIME_TEXTS.wholeSong };
  if (!del && song.tracks.some((t) => (t.spaceCount || 0) + h > MAX_TRACK_SPACES)) return { refusal: TIME_TEXTS.tooLong };

  const edits: EditOperation[] = [];
  for (let i = 0; i < song.tracks.length; i++) {
    const track = song.tracks[i]!;
    const x = Array.isArray(track.x) ? track.x : [];
    const at = indexAt(x, u);
    const until = del ? (u + h >= end ? track.spaceCount : indexAt(x, u + h)) : null;
    if (at === null || (del && (until === null || until - at !== h))) return { refusal: TIME_TEXTS.alternate(i + 1, del) };
    edits.push({ op: del ? 'deleteSpaces' : 'insertSpaces', tracks: [i], at, count: h });
  }

  if (del) {
    for (const r of starts) if (u < r && r <= u + h && r < end) edits.push({ op: 'removeBarLine', space: r });
    if (u + h >= end && u !== 0 && starts.includes(u)) edits.push({ op: 'removeBarLine', space: u });
    edits.push({ op: 'shiftBarLines', at: u, count: -h });
  } else {
    edits.push({ op: 'shiftBarLines', at: u, count: h });
    const i = starts.indexOf(u);
    const d = i >= 0 && i + 1 < starts.length ? starts[i + 1]! - u : 0;
    if (d > 0 && h % d === 0) for (let k = u + d; k <= u + h; k += d) edits.push({ op: 'addBarLine', space: k });
  }

  const order = playOrder(song);
  const atSeconds = secondsAt(order, u);
  let seconds: number;
  if (del) seconds = Math.max(0, secondsAt(order, u + h) - atSeconds);
  else {
    const map = tempoMap(song);
    const bpm = [...map].reverse().find(([p]) => p <= u)?.[1] ?? map[0]![1];
    seconds = (h * 15) / bpm;
  }
  return { edits, at: u, length: h, atSeconds: round6(atSeconds), seconds: round6(seconds), delete: del };
}

/** "1 bar", "3 bars", "6 sixteenths". */
export function amountText(length: number): string {
  if (length % 16 === 0) return length === 16 ? '1 bar' : `${length / 16} bars`;
  return `${length} sixteenths`;
}

/** "Deleted 1 bar at bar 5. Ctrl+Z undoes it." */
export function timeNotice(song: Song, edit: TimeEdit, undoKey: string): string {
  const bar = barStarts(song).filter((s) => s <= edit.at).length;
  return `${edit.delete ? 'Deleted' : 'Inserted'} ${amountText(edit.length)} at bar ${bar}. ${undoKey === '' ? 'Edit > Undo' : undoKey} undoes it.`;
}

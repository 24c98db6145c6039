// Reading the replies that carry the document view, sharing with the view read before what did
// not change. Every editing reply carries the whole view, yet an edit changes one track or a
// few: the reader keeps the text of each track it read, and a track whose text in the next reply
// is the same keeps the object read before. Only the tracks whose text changed are parsed, and
// whatever the page keys by a track object (the drawing's indexes, the overview's bars, the
// ordered notes) is redone for those tracks alone. The members of the song before its tracks
// (bars, tempo map …) are shared the same way when their text is unchanged.
//
// The value read is always the one JSON.parse gives for the whole text; a reply of another
// form, or one the reader cannot take apart, is parsed whole. Objects a view hands out are
// shared between views: the page never changes them.

import { decodeReply, type DecodedReply } from '../wire/bridge';
import type { DocumentView, Song, SongTrack } from './types';

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

/** The index after the string whose opening quote is at i, or -1. */
function stringEnd(text: string, i: number): number {
  const n = text.length;
  for (let j = i + 1; j < n; j++) {
    const c = text.charCodeAt(j);
    if (c === BACKSLASH) j++;
    else if (c === QUOTE) return j + 1;
  }
  return -1;
}

/** The index after the compact JSON value that starts at i, or -1. */
export function valueEnd(text: string, i: number): number {
  const n = text.length;
  const first = text.charCodeAt(i);
  if (first === QUOTE) return stringEnd(text, i);
  if (first !== OPEN_BRACE && first !== OPEN_BRACKET) {
    let j = i;
    while (j < n) {
      const c = text.charCodeAt(j);
      if (c === COMMA || c === CLOSE_BRACE || c === CLOSE_BRACKET) break;
      j++;
    }
    return j > i ? j : -1;
  }
  let depth = 0;
  for (let j = i; j < n; j++) {
    const c = text.charCodeAt(j);
    if (c === QUOTE) {
      const end = stringEnd(text, j);
      if (end < 0) return -1;
      j = end - 1;
    } else if (c === OPEN_BRACE || c === OPEN_BRACKET) depth++;
    else if ((c === CLOSE_BRACE || c === CLOSE_BRACKET) && --depth === 0) return j + 1;
  }
  return -1;
}

/** Where the value of the member `key` of the compact object at i starts, or -1. */
function memberAt(text: string, i: number, key: string): number {
  if (text.charCodeAt(i) !== OPEN_BRACE) return -1;
  const wanted = `${JSON.stringify(key)}:`;
  let j = i + 1;
  while (text.charCodeAt(j) === QUOTE) {
    const keyEnd = stringEnd(text, j);
    if (keyEnd < 0 || text.charCodeAt(keyEnd) !== COLON) return -1;
    if (keyEnd + 1 - j === wanted.length && text.startsWith(wanted, j)) return keyEnd + 1;
    const end = valueEnd(text, keyEnd + 1);
    if (end < 0 || text.charCodeAt(end) !== COMMA) return -1;
    j = end + 1;
  }
  return -1;
}

/**
 * Where a changed track that starts at j ends, found from the reply before: an edit moves the
 * track's end by a few bytes at most, and there the text that followed the track before (the
 * next track, or the song's members after the list) follows again. The text between is then
 * parsed, which proves it one value (an object's end is where its braces close). -1 when it is
 * not found that way, and the track is scanned.
 */
function endBeside(text: string, j: number, length: number, following: string, separator: number): number {
  for (let d = 0; d <= REACH; d = d > 0 ? -d : 1 - d) {
    const p = j + length + d;
    if (p > j && text.charCodeAt(p) === separator && text.startsWith(following, separator === COMMA ? p + 1 : p)) return p;
  }
  return -1;
}

/** How far from its old end a changed track's end is looked for. */
const REACH = 256;

const OK = '{"ok":';
const VIEW = '{"song":';
const UPDATE = '{"update":{"song":';

interface Held {
  /** The reply's text up to and with the opening bracket of the track list. */
  head: string;
  /** The song's text from the closing bracket of the track list to the song's end. */
  after: string;
  song: Song;
  texts: string[];
  tracks: SongTrack[];
}

/**
 * The track whose text starts at j, the i-th of the list: where it ends, and its object (the
 * held one when its text is that of a held track). Null when it cannot be taken apart.
 */
function readTrack(text: string, j: number, i: number, held: Held | null): { end: number; track: SongTrack } | null {
  const before = held?.texts[i];
  if (held && before !== undefined && text.startsWith(before, j)) return { end: j + before.length, track: held.tracks[i]! };
  let end = -1;
  if (held && before !== undefined) {
    const next = held.texts[i + 1];
    end = next !== undefined ? endBeside(text, j, before.length, next, COMMA) : endBeside(text, j, before.length, held.after, CLOSE_BRACKET);
  }
  const beside = end >= 0;
  if (!beside) end = valueEnd(text, j);
  if (end < 0) return null;
  const own = text.slice(j, end);
  // A track moved or came back: a held track with the same text.
  const k = held ? held.texts.findIndex((t) => t.length === own.length && t === own) : -1;
  if (k >= 0) return { end, track: held!.tracks[k]! };
  try {
    return { end, track: JSON.parse(own) as SongTrack };
  } catch (failure) {
    // An end found beside the old one that is no value's end: the track is scanned after all.
    if (!beside) throw failure;
    end = valueEnd(text, j);
    return end < 0 ? null : { end, track: JSON.parse(text.slice(j, end)) as SongTrack };
  }
}

/** Reads the document replies of one window, each against the one before. */
export class ViewReader {
  private held: Held | null = null;

  /** Reads a reply text as the bridge does ({"ok": …} or {"err": …}); usable as a call's reader. */
  readonly read = (reply: unknown): DecodedReply => {
    if (typeof reply === 'string' && reply.startsWith(OK)) {
      let value: unknown = null;
      try {
        value = this.readShared(reply);
      } catch {
        value = null;
      }
      if (value !== null) return { ok: true, value };
    }
    return decodeReply(reply);
  };

  /** The reply's value with the view's unchanged tracks shared, or null to parse it whole. */
  private readShared(text: string): unknown {
    const inUpdate = text.startsWith(UPDATE, OK.length);
    if (!inUpdate && !text.startsWith(VIEW, OK.length)) return null;
    const viewAt = inUpdate ? OK.length + UPDATE.length - VIEW.length : OK.length;
    const songAt = viewAt + VIEW.length;
    const listAt = memberAt(text, songAt, 'tracks');
    if (listAt < 0 || text.charCodeAt(listAt) !== OPEN_BRACKET) return null;

    const held = this.held;
    const texts: string[] = [];
    const tracks: SongTrack[] = [];
    let j = listAt + 1;
    if (text.charCodeAt(j) !== CLOSE_BRACKET) {
      for (;;) {
        const got = readTrack(text, j, texts.length, held);
        if (!got) return null;
        const end = got.end;
        texts.push(text.slice(j, end));
        tracks.push(got.track);
        const next = text.charCodeAt(end);
        if (next === CLOSE_BRACKET) {
          j = end;
          break;
        }
        if (next !== COMMA) return null;
        j = end + 1;
      }
    }

    // The song's members after the list, to find the end of a changed last track next time.
    let k = j + 1;
    while (text.charCodeAt(k) === COMMA) {
      const keyEnd = stringEnd(text, k + 1);
      if (keyEnd < 0 || text.charCodeAt(keyEnd) !== COLON) return null;
      k = valueEnd(text, keyEnd + 1);
      if (k < 0) return null;
    }
    if (text.charCodeAt(k) !== CLOSE_BRACE) return null;
    const after = text.slice(j, k + 1);

    // Everything but the tracks, parsed with an empty track list in their place.
    const head = text.slice(0, listAt + 1);
    const reply = JSON.parse(head + text.slice(j)) as { ok: unknown };
    const view = (inUpdate ? (reply.ok as { update: unknown }).update : reply.ok) as DocumentView;
    const song = view?.song as (Song & Record<string, unknown>) | undefined;
    if (!song || typeof song !== 'object' || !Array.isArray(song.tracks) || song.tracks.length !== 0) return null;
    if (held && head === held.head) {
      // The members before the tracks read the same: their objects are kept.
      const heldSong = held.song as Song & Record<string, unknown>;
      for (const key of Object.keys(song)) {
        if (key === 'tracks') break;
        const kept = heldSong[key];
        if (kept !== null && typeof kept === 'object') song[key] = kept;
      }
    }
    song.tracks = tracks;
    this.held = { head, after, song, texts, tracks };
    return reply.ok;
  }
}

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

import { decodeReply, type DecodedReply } from '../shell/bridge';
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

const OK = '{"ok":';
const VIEW = '{"song":';
const UPDATE = '{"update":{"song":';

interface Held {
  /** The reply's text up to and with the opening bracket of the track list. */
  head: string;
  song: Song;
  texts: string[];
  tracks: SongTrack[];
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

  /** Forgets what was read (its objects stay as they are). */
  forget(): void {
    this.held = null;
  }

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
        const i = texts.length;
        const before = held?.texts[i];
        let track: SongTrack | undefined;
        let end: number;
        if (before !== undefined && text.startsWith(before, j)) {
          end = j + before.length;
          track = held!.tracks[i];
        } else {
          end = valueEnd(text, j);
          if (end < 0) return null;
        }
        const own = text.slice(j, end);
        if (track === undefined) {
          // A track moved or came back (an undo): a held track with the same text.
          const k = held ? held.texts.findIndex((t) => t.length === own.length && t === own) : -1;
          track = k >= 0 ? held!.tracks[k]! : (JSON.parse(own) as SongTrack);
        }
        texts.push(own);
        tracks.push(track);
        const next = text.charCodeAt(end);
        if (next === CLOSE_BRACKET) {
          j = end;
          break;
        }
        if (next !== COMMA) return null;
        j = end + 1;
      }
    }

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
    this.held = { head, song, texts, tracks };
    return reply.ok;
  }
}

// Reading the replies that carry the document view, sharing with the view read before what did
// not change. Every editing reply carries the whole view, yet an edit changes one track or a
// few: the reader keeps the text of each track it read, and a track whose text in the next reply
// is the same keeps the object read before. Only the tracks whose text changed are parsed, and
// whatever the page keys by a track object (the drawing's indexes, the overview's bars, the
// ordered notes) is redone for those tracks alone. The members of the song before its tracks
// (bars, tempo map …) are shared the same way when their text is unchanged.
//
// The shell's replies carry hints first ({"hints": …, "ok": …}, PROTOCOL.md): a key per text of
// the song's head and of each track, and where the text lies. A track whose key the reader holds
// keeps its object without its text being looked at, so that the cost follows the tracks that
// changed, not the song. The hints are checked, never trusted: each place must hold an object
// that ends where the next begins, a kept text must have the held length, the stamp must be the
// view's; a failed check reads the reply as one without hints.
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
const HINTS = '{"hints":';
const OK_AFTER_HINTS = ',"ok":';
const LIST = ',"tracks":[';

/** The revisions of the parts of the document read apart from the view (PROTOCOL.md). */
export interface PartRevisions {
  /** project_settings */
  project: number;
  /** get_arrangement */
  arrangement: number;
  /** get_session */
  session: number;
}

/** One text's key, its place in the reply's value and its length, in UTF-16 units. */
type Placed = [key: number, at: number, length: number];

interface Hints {
  stamp: string;
  head: Placed;
  tracks: Placed[];
  parts: PartRevisions;
}

const isCount = (n: unknown): n is number => typeof n === 'number' && Number.isSafeInteger(n) && n >= 0;
const isPlaced = (p: unknown): p is Placed => Array.isArray(p) && p.length === 3 && p.every(isCount);

/** The hints object when it has the form PROTOCOL.md gives, else null. */
function hintsOf(value: unknown): Hints | null {
  if (value === null || typeof value !== 'object') return null;
  const h = value as Record<string, unknown>;
  const parts = h.parts as Record<string, unknown> | null;
  if (typeof h.stamp !== 'string' || !isPlaced(h.head) || !Array.isArray(h.tracks) || !h.tracks.every(isPlaced)) return null;
  if (parts === null || typeof parts !== 'object' || !isCount(parts.project) || !isCount(parts.arrangement) || !isCount(parts.session)) return null;
  return { stamp: h.stamp, head: h.head, tracks: h.tracks, parts: { project: parts.project, arrangement: parts.arrangement, session: parts.session } };
}

/** A track read under its key: its object and the length of its text. */
interface Keyed {
  length: number;
  track: SongTrack;
}

/** What a hinted read keeps for the next one. */
interface HeldKeys {
  head: { key: number; length: number; members: Record<string, unknown> } | null;
  /** The tracks of this read and of the read before it (an undo brings those back), by key. */
  now: Map<number, Keyed>;
  before: Map<number, Keyed>;
}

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
  if (held && before !== undefined) {
    const next = held.texts[i + 1];
    const end = next !== undefined ? endBeside(text, j, before.length, next, COMMA) : endBeside(text, j, before.length, held.after, CLOSE_BRACKET);
    if (end >= 0) {
      try {
        return { end, track: trackOf(text.slice(j, end), held) };
      } catch {
        // An end found beside the old one that is no value's end (the text that followed the
        // track before also stands inside this one): the track is scanned after all.
      }
    }
  }
  const end = valueEnd(text, j);
  return end < 0 ? null : { end, track: trackOf(text.slice(j, end), held) };
}

/**
 * The object of the track whose text is `own`: a held track with the same text (a track moved,
 * came back, or was scanned because the end guessed for it was wrong), else the text parsed.
 */
function trackOf(own: string, held: Held | null): SongTrack {
  const k = held ? held.texts.findIndex((t) => t.length === own.length && t === own) : -1;
  return k >= 0 ? held!.tracks[k]! : (JSON.parse(own) as SongTrack);
}

/** Reads the document replies of one window, each against the one before. */
export class ViewReader {
  private held: Held | null = null;
  private keys: HeldKeys | null = null;
  private revisions: PartRevisions | null = null;
  /** How many replies were read through their hints, and how many of those the checks sent to the scan. */
  readonly counts = { hinted: 0, fellBack: 0 };

  /**
   * The part revisions the last reply read carried (null when it carried none, or before any
   * was read): a part whose revision moved since the page read it is to be read again.
   */
  parts(): PartRevisions | null {
    return this.revisions;
  }

  /** Reads a reply text as the bridge does ({"ok": …} or {"err": …}); usable as a call's reader. */
  readonly read = (reply: unknown): DecodedReply => {
    // Revisions are the reply's own: one without hints leaves them unknown, not those of the one before.
    this.revisions = null;
    if (typeof reply === 'string' && reply.startsWith(HINTS)) {
      const hinted = this.readWithHints(reply);
      if (hinted) return hinted;
    } else if (typeof reply === 'string' && reply.startsWith(OK)) {
      this.keys = null;
      let value: unknown = null;
      try {
        value = this.readShared(reply, OK.length);
      } catch {
        value = null;
      }
      if (value !== null) return { ok: true, value };
    }
    return decodeReply(reply);
  };

  /** A reply with hints: read through them, or (a check failed) scanned as one without; null to parse it whole. */
  private readWithHints(text: string): DecodedReply | null {
    let hints: Hints | null = null;
    let okAt = -1;
    try {
      const end = valueEnd(text, HINTS.length);
      if (end > 0 && text.startsWith(OK_AFTER_HINTS, end)) {
        hints = hintsOf(JSON.parse(text.slice(HINTS.length, end)));
        okAt = end + OK_AFTER_HINTS.length;
      }
    } catch {
      hints = null;
    }
    if (!hints) return null;
    this.counts.hinted++;
    let value: unknown = null;
    try {
      value = this.readHinted(text, okAt, hints);
    } catch {
      value = null;
    }
    if (value === null) {
      this.counts.fellBack++;
      this.keys = null;
      try {
        value = this.readShared(text, okAt);
      } catch {
        value = null;
      }
    }
    if (value === null) return null;
    this.revisions = hints.parts;
    return { ok: true, value };
  }

  /** The reply's value read through its hints, or null when a check fails. */
  private readHinted(text: string, okAt: number, hints: Hints): unknown {
    if (text.charCodeAt(text.length - 1) !== CLOSE_BRACE) return null;
    const inUpdate = text.startsWith(UPDATE, okAt);
    if (!inUpdate && !text.startsWith(VIEW, okAt)) return null;
    const viewAt = inUpdate ? okAt + UPDATE.length - VIEW.length : okAt;
    const songAt = viewAt + VIEW.length;
    // The head: the song's members before its tracks, from the song's brace to the list.
    const [headKey, headAt, headLength] = hints.head;
    if (headAt !== songAt - okAt || text.charCodeAt(songAt) !== OPEN_BRACE) return null;
    const listAt = songAt + headLength + LIST.length;
    if (!text.startsWith(LIST, songAt + headLength)) return null;

    const heldKeys = this.keys;
    const now = new Map<number, Keyed>();
    const tracks: SongTrack[] = [];
    const texts: string[] = [];
    let place = listAt;
    const count = hints.tracks.length;
    for (let i = 0; i < count; i++) {
      const [key, at, length] = hints.tracks[i]!;
      const start = okAt + at;
      const end = start + length;
      // Each track where the one before ends, an object up to a comma or the list's end.
      if (start !== place || length < 2 || text.charCodeAt(start) !== OPEN_BRACE) return null;
      if (text.charCodeAt(end - 1) !== CLOSE_BRACE || text.charCodeAt(end) !== (i + 1 < count ? COMMA : CLOSE_BRACKET)) return null;
      const held = heldKeys?.now.get(key) ?? heldKeys?.before.get(key);
      const own = text.slice(start, end);
      let track: SongTrack;
      if (held && held.length === length) track = held.track;
      else {
        const parsed: unknown = JSON.parse(own);
        if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
        track = parsed as SongTrack;
      }
      now.set(key, { length, track });
      tracks.push(track);
      texts.push(own);
      place = end + 1;
    }
    const listEnd = count === 0 ? listAt : place - 1;
    if (text.charCodeAt(listEnd) !== CLOSE_BRACKET) return null;

    // The song's members after the list (the warnings), then the rest of the value.
    let k = listEnd + 1;
    while (text.charCodeAt(k) === COMMA) {
      const keyEnd = stringEnd(text, k + 1);
      if (keyEnd < 0 || text.charCodeAt(keyEnd) !== COLON) return null;
      k = valueEnd(text, keyEnd + 1);
      if (k < 0) return null;
    }
    if (text.charCodeAt(k) !== CLOSE_BRACE) return null;
    const afterText = text.slice(listEnd, k + 1);
    const after = JSON.parse(`{${text.slice(listEnd + 2, k)}}`) as Record<string, unknown>;

    const heldHead = heldKeys?.head;
    const members =
      heldHead && heldHead.key === headKey && heldHead.length === headLength
        ? heldHead.members
        : (JSON.parse(`${text.slice(songAt, songAt + headLength)}}`) as Record<string, unknown>);
    if (members === null || typeof members !== 'object' || Array.isArray(members) || 'tracks' in members) return null;

    // The value with the song in place of a stand-in, the song's members in the text's order.
    const rest = text.slice(k + 1, text.length - 1);
    const value = JSON.parse(`${inUpdate ? '{"update":{"song":0' : '{"song":0'}${rest}`) as Record<string, unknown>;
    const view = (inUpdate ? value.update : value) as Record<string, unknown> | null;
    if (!view || typeof view !== 'object' || view.song !== 0) return null;
    const status = view.status as { stamp?: unknown } | null;
    if (!status || typeof status !== 'object' || status.stamp !== hints.stamp) return null;
    if ('tracks' in after) return null;
    const song = { ...members, tracks, ...after } as unknown as Song;
    view.song = song;

    this.keys = { head: { key: headKey, length: headLength, members }, now, before: heldKeys?.now ?? new Map() };
    // What the scan of a reply without hints compares with.
    this.held = { head: '', after: afterText, song, texts, tracks };
    return value;
  }

  /** The reply's value with the view's unchanged tracks shared, or null to parse it whole. */
  private readShared(text: string, okAt: number): unknown {
    const inUpdate = text.startsWith(UPDATE, okAt);
    if (!inUpdate && !text.startsWith(VIEW, okAt)) return null;
    const viewAt = inUpdate ? okAt + UPDATE.length - VIEW.length : okAt;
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

    // Everything but the tracks, parsed with an empty track list in their place (from the value's
    // start: hints before it are not part of it).
    const head = text.slice(okAt, listAt + 1);
    const reply = JSON.parse(`{"ok":${head}${text.slice(j)}`) as { ok: unknown };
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

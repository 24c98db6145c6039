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
// A call may list the keys of the texts the reader holds (pin): the shell then leaves those texts
// out of the reply, a stand-in in their place and their keys in the hints' "held", and the reader
// puts back the objects it read from them, pinned when the call was made. A reply that leaves out
// a text the call did not list, or whose stand-ins are not where the hints place them, is refused
// (a BridgeError), never read as a view with holes.
//
// The value read is always the one JSON.parse gives for the whole text; a reply of another
// form, or one the reader cannot take apart, is parsed whole. Objects a view hands out are
// shared between views: the page never changes them.

import { BridgeError, decodeReply, type DecodedReply, type HoldingReader, type ReplyReader } from '../wire/bridge';
import type { PartRevisions } from '../generated/commands';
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


/** One text's key, its place in the reply's value and its length, in UTF-16 units. */
type Placed = [key: number, at: number, length: number];
/** A run of a track's notes: its key, place and length, and how many notes it holds. */
type PlacedRun = [key: number, at: number, length: number, notes: number];
/** A track: its text placed, and (when the shell tells them) its grid and runs placed in it. */
type PlacedTrack = [key: number, at: number, length: number, parts?: [Placed, ...PlacedRun[]]];

interface Hints {
  stamp: string;
  head: Placed;
  tracks: PlacedTrack[];
  parts: PartRevisions;
  /** The texts left out, by key: their lengths. */
  held: Map<number, number>;
}

/** What stands in a reply in place of a held track's text, and of the head's. */
const HELD_TRACK = '0';
const HELD_HEAD = '{"":0';

const isCount = (n: unknown): n is number => typeof n === 'number' && Number.isSafeInteger(n) && n >= 0;
const isPlaced = (p: unknown): p is Placed => Array.isArray(p) && p.length === 3 && p.every(isCount);
const isRun = (p: unknown): p is PlacedRun => Array.isArray(p) && p.length === 4 && p.every(isCount);
const isTrack = (p: unknown): p is PlacedTrack =>
  Array.isArray(p) &&
  (p.length === 3 || (p.length === 4 && Array.isArray(p[3]) && p[3].length > 0 && isPlaced(p[3][0]) && p[3].slice(1).every(isRun))) &&
  p.slice(0, 3).every(isCount);

/** The hints object when it has the form PROTOCOL.md gives, else null. */
function hintsOf(value: unknown): Hints | null {
  if (value === null || typeof value !== 'object') return null;
  const h = value as Record<string, unknown>;
  const parts = h.parts as Record<string, unknown> | null;
  if (typeof h.stamp !== 'string' || !isPlaced(h.head) || !Array.isArray(h.tracks) || !h.tracks.every(isTrack)) return null;
  if (parts === null || typeof parts !== 'object' || !isCount(parts.project) || !isCount(parts.arrangement) || !isCount(parts.session)) return null;
  const held = new Map<number, number>();
  if (h.held !== undefined) {
    if (!Array.isArray(h.held)) return null;
    for (const entry of h.held as unknown[]) {
      if (!Array.isArray(entry) || entry.length !== 2 || !isCount(entry[0]) || !isCount(entry[1])) return null;
      held.set(entry[0], entry[1]);
    }
  }
  return { stamp: h.stamp, head: h.head, tracks: h.tracks, parts: { project: parts.project, arrangement: parts.arrangement, session: parts.session }, held };
}

/** A part of a track read under its key: the grid's array or a run's notes, and its text's length. */
interface KeyedPart {
  length: number;
  value: readonly unknown[];
}

/**
 * A track read under its key: its object, its text (null when parts of it were put back rather
 * than sent) and the text's length, and its parts by key in their order (null when the shell
 * told none).
 */
interface Keyed {
  length: number;
  track: SongTrack;
  text: string | null;
  parts: Array<[key: number, part: KeyedPart]> | null;
}

/** The head read under its key: the song's members before its tracks, and the text's length. */
interface KeyedHead {
  key: number;
  length: number;
  members: Record<string, unknown>;
}

/** What a hinted read keeps for the next one. */
interface HeldKeys {
  /** The head of this read and of the read before it. */
  head: KeyedHead | null;
  headBefore: KeyedHead | null;
  /** The tracks of this read and of the read before it (an undo brings those back), by key. */
  now: Map<number, Keyed>;
  before: Map<number, Keyed>;
}

/** The texts a call listed as held, as they were when it was made. */
interface Pinned {
  heads: Map<number, KeyedHead>;
  tracks: Map<number, Keyed>;
  parts: Map<number, KeyedPart>;
}

/** The most keys a call may list as held (PROTOCOL.md). */
const MAX_HOLDS = 65536;

/** The failure of a reply whose left-out texts cannot be put back. */
const UNHELD = 'The shell gave a reply that leaves out a text the page does not hold.';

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
export class ViewReader implements HoldingReader {
  private held: Held | null = null;
  private keys: HeldKeys | null = null;
  private revisions: PartRevisions | null = null;
  /**
   * How many replies were read through their hints, how many of those the checks sent to the
   * scan, how many track texts were parsed, how many texts replies left out for the reader, and
   * how many of those were parts of a track sent (its grid, runs of its notes).
   */
  readonly counts = { hinted: 0, fellBack: 0, tracksParsed: 0, putBack: 0, partsPutBack: 0 };

  /**
   * The keys of the texts held now, for a call to list, and the reader of its reply, which puts
   * back what those keys named when the call was made, whatever the reader read in between.
   */
  pin(): { holds: readonly number[]; read: ReplyReader } {
    const keys = this.keys;
    if (!keys) return { holds: [], read: this.read };
    const pinned: Pinned = { heads: new Map(), tracks: new Map([...keys.before, ...keys.now]), parts: new Map() };
    for (const head of [keys.headBefore, keys.head]) if (head) pinned.heads.set(head.key, head);
    for (const track of pinned.tracks.values()) for (const [key, part] of track.parts ?? []) pinned.parts.set(key, part);
    const texts = [...pinned.heads.keys(), ...pinned.tracks.keys()];
    // The shell takes a list of at most MAX_HOLDS keys: past that, the parts are not listed.
    if (texts.length + pinned.parts.size > MAX_HOLDS) pinned.parts.clear();
    if (texts.length > MAX_HOLDS) return { holds: [], read: this.read };
    return { holds: [...texts, ...pinned.parts.keys()], read: (reply) => this.readReply(reply, pinned) };
  }

  /**
   * The part revisions the last reply read carried (null when it carried none, or before any
   * was read): a part whose revision moved since the page read it is to be read again.
   */
  parts(): PartRevisions | null {
    return this.revisions;
  }

  /** Reads a reply text as the bridge does ({"ok": …} or {"err": …}); usable as a call's reader. */
  readonly read = (reply: unknown): DecodedReply => this.readReply(reply, null);

  private readReply(reply: unknown, pinned: Pinned | null): DecodedReply {
    // Revisions are the reply's own: one without hints leaves them unknown, not those of the one before.
    this.revisions = null;
    if (typeof reply === 'string' && reply.startsWith(HINTS)) {
      const hinted = this.readWithHints(reply, pinned);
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
  }

  /** A reply with hints: read through them, or (a check failed) scanned as one without; null to parse it whole. */
  private readWithHints(text: string, pinned: Pinned | null): DecodedReply | null {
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
      value = this.readHinted(text, okAt, hints, hints.held.size > 0 ? pinned : null);
    } catch {
      value = null;
    }
    // Texts left out can only be put back through the hints: there is no whole text to fall back on.
    if (value === null && hints.held.size > 0) {
      this.keys = null;
      this.held = null;
      throw new BridgeError(UNHELD);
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

  /** The reply's value read through its hints, or null when a check fails (or a left-out text is not pinned). */
  private readHinted(text: string, okAt: number, hints: Hints, pinned: Pinned | null): unknown {
    if (hints.held.size > 0 && !pinned) return null;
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
    const putBackBefore = this.counts.putBack;
    const now = new Map<number, Keyed>();
    const tracks: SongTrack[] = [];
    const texts: string[] = [];
    let place = listAt;
    const count = hints.tracks.length;
    let scanBase = true;
    for (let i = 0; i < count; i++) {
      const [key, at, length, placedParts] = hints.tracks[i]!;
      const start = okAt + at;
      const end = start + length;
      // Each track where the one before ends, up to a comma or the list's end.
      if (start !== place || text.charCodeAt(end) !== (i + 1 < count ? COMMA : CLOSE_BRACKET)) return null;
      const leftOut = hints.held.get(key);
      if (leftOut !== undefined) {
        // A left-out text: its stand-in where the hints place it, the object pinned by the call.
        const kept = pinned?.tracks.get(key);
        if (!kept || kept.length !== leftOut || length !== HELD_TRACK.length || !text.startsWith(HELD_TRACK, start)) return null;
        now.set(key, kept);
        tracks.push(kept.track);
        if (kept.text === null) scanBase = false;
        texts.push(kept.text ?? '');
        this.counts.putBack++;
        place = end + 1;
        continue;
      }
      // Any other, an object.
      if (length < 2 || text.charCodeAt(start) !== OPEN_BRACE || text.charCodeAt(end - 1) !== CLOSE_BRACE) return null;
      const held = heldKeys?.now.get(key) ?? heldKeys?.before.get(key);
      const own = text.slice(start, end);
      let keyed: Keyed;
      if (held && held.length === length && !placedParts?.some(([k]) => hints.held.has(k))) keyed = held;
      else {
        const made = this.trackWithParts(text, okAt, start, end, own, placedParts ?? null, hints, pinned);
        if (!made) return null;
        keyed = made;
        this.counts.tracksParsed++;
      }
      now.set(key, keyed);
      tracks.push(keyed.track);
      if (keyed.text === null) scanBase = false;
      texts.push(keyed.text ?? '');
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

    // The head: left out (its stand-in in place, its members pinned), held under its key, or parsed.
    const headLeftOut = hints.held.get(headKey);
    let head: KeyedHead;
    if (headLeftOut !== undefined) {
      const kept = pinned?.heads.get(headKey);
      if (!kept || kept.length !== headLeftOut || headLength !== HELD_HEAD.length || !text.startsWith(HELD_HEAD, songAt)) return null;
      head = kept;
      this.counts.putBack++;
    } else {
      const heldHead = [heldKeys?.head, heldKeys?.headBefore].find((h) => h && h.key === headKey && h.length === headLength);
      head = heldHead ?? { key: headKey, length: headLength, members: JSON.parse(`${text.slice(songAt, songAt + headLength)}}`) as Record<string, unknown> };
    }
    const members = head.members;
    if (members === null || typeof members !== 'object' || Array.isArray(members) || 'tracks' in members) return null;
    // Every text the hints say was left out stood in its place.
    if (this.counts.putBack - putBackBefore !== hints.held.size) return null;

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

    const headBefore = heldKeys?.head && heldKeys.head.key !== headKey ? heldKeys.head : (heldKeys?.headBefore ?? null);
    this.keys = { head, headBefore, now, before: heldKeys?.now ?? new Map() };
    // What the scan of a reply without hints compares with (none when texts were put back in parts).
    this.held = scanBase ? { head: '', after: afterText, song, texts, tracks } : null;
    return value;
  }

  /**
   * The track sent at [start, end) of the reply (its text `own`; places in the hints count from
   * okAt): parsed, its grid and the runs the reply
   * left out put back from those the call pinned, and its parts kept by key for the next reply.
   * Null when a check fails.
   */
  private trackWithParts(text: string, okAt: number, start: number, end: number, own: string, parts: PlacedTrack[3] | null, hints: Hints, pinned: Pinned | null): Keyed | null {
    const parsed: unknown = JSON.parse(own);
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return null;
    const track = parsed as SongTrack & Record<string, unknown>;
    if (!parts) return { length: end - start, track, text: own, parts: null };
    // Each part in the track, in order; a left-out one its stand-in, pinned with its length.
    let from = start;
    let length = end - start;
    let leftOut = false;
    const taken: Array<KeyedPart | null> = [];
    for (const [key, placedAt, units] of parts) {
      const at = okAt + placedAt;
      if (at < from || at + units > end) return null;
      from = at + units;
      const heldLength = hints.held.get(key);
      if (heldLength === undefined) {
        taken.push(null);
        continue;
      }
      const kept = pinned?.parts.get(key);
      if (!kept || kept.length !== heldLength || units !== HELD_TRACK.length || !text.startsWith(HELD_TRACK, at)) return null;
      taken.push(kept);
      length += heldLength - units;
      leftOut = true;
      this.counts.putBack++;
      this.counts.partsPutBack++;
    }
    // The grid: the array sent, or the one put back.
    const [gridKey, , gridUnits] = parts[0];
    const grid = taken[0] ? taken[0].value : track.x;
    if (!Array.isArray(grid)) return null;
    const keyedParts: Array<[number, KeyedPart]> = [[gridKey, taken[0] ?? { length: gridUnits, value: grid }]];
    // The notes: the runs in order, each the notes sent (its count of them) or those put back.
    const sent = track.notes as unknown[];
    if (!Array.isArray(sent)) return null;
    const notes: unknown[] = [];
    let n = 0;
    for (let p = 1; p < parts.length; p++) {
      const [key, , units, count] = parts[p] as PlacedRun;
      const kept = taken[p];
      let run: readonly unknown[];
      if (kept) {
        if (sent[n] !== 0) return null;
        n += 1;
        run = kept.value;
      } else {
        if (n + count > sent.length) return null;
        run = sent.slice(n, n + count);
        if (run.some((note) => note === null || typeof note !== 'object')) return null;
        n += count;
      }
      for (const note of run) notes.push(note);
      keyedParts.push([key, kept ?? { length: units, value: run }]);
    }
    if (n !== sent.length) return null;
    if (leftOut) {
      track.x = grid as number[];
      track.notes = notes as SongTrack['notes'];
    }
    return { length, track, text: leftOut ? null : own, parts: keyedParts };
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

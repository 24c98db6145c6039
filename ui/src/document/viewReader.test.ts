import fc from 'fast-check';
import { describe, expect, it, vi } from 'vitest';
import { BridgeError, decodeReply } from '../wire/bridge';
import { bar, song, track, type TrackFields } from '../tab/testing/songs';
import type { DocumentView, Song, SongTrack } from './types';
import { ViewReader, valueEnd } from './viewReader';

const status = (stamp: string) => ({ path: null, kind: 'kve', dirty: true, canUndo: true, canRedo: false, revision: 1, clipboardTracks: 0, projectOnly: false, docId: 1, stamp });
const view = (s: Song, stamp = 's'): DocumentView => ({ song: s, status: status(stamp) });
const ok = (value: unknown) => JSON.stringify({ ok: value });
const notes = (n: number, fret: number) => Array.from({ length: n }, (_, s) => ({ s, g: s % 6, t: String(fret), fret, plays: 95 }));

/** Checks that every track of `now` whose text a track of `before` had is one of those objects. */
function expectKept(before: DocumentView, now: DocumentView) {
  const old = new Map<string, SongTrack[]>();
  for (const t of before.song.tracks) old.set(JSON.stringify(t), [...(old.get(JSON.stringify(t)) ?? []), t]);
  for (const t of now.song.tracks) {
    const same = old.get(JSON.stringify(t));
    if (same) expect(same).toContain(t);
  }
}

/** Reads a text and checks the value is exactly what JSON.parse makes of it. */
function readChecked(reader: ViewReader, text: string) {
  const read = reader.read(text);
  const whole = decodeReply(text);
  expect(read).toStrictEqual(whole);
  // The members in the same order too.
  expect(JSON.stringify(read)).toBe(JSON.stringify(whole));
  return read.ok ? read.value : read.reason;
}

describe('reading document replies against the one before', () => {
  it('an edit of one track keeps the other tracks and the bars, and parses the changed track alone', () => {
    const reader = new ViewReader();
    const tracks = [0, 1, 2].map((i) => ({ name: `Guitar ${i}`, spaces: 64, notes: notes(64, i) }));
    const first = readChecked(reader, ok(view(song({ tracks }), 'a'))) as DocumentView;
    const edited = song({ tracks: tracks.map((t, i) => (i === 1 ? { ...t, notes: notes(64, 7) } : t)) });
    const text = ok(view(edited, 'b'));
    const parse = vi.spyOn(JSON, 'parse');
    const second = readChecked(reader, text) as DocumentView;
    const parsed = parse.mock.calls.map(([t]) => String(t).length);
    parse.mockRestore();
    expect(second.song.tracks[0]).toBe(first.song.tracks[0]);
    expect(second.song.tracks[2]).toBe(first.song.tracks[2]);
    expect(second.song.tracks[1]).not.toBe(first.song.tracks[1]);
    expect(second.song.bars).toBe(first.song.bars);
    expect(second.status.stamp).toBe('b');
    // The checked read above parses the whole text once; the reader parses the changed track and
    // what surrounds the tracks, never the unchanged tracks.
    const trackText = JSON.stringify(edited.tracks[1]).length;
    const own = parsed.slice(0, parsed.indexOf(text.length) < 0 ? parsed.length : parsed.indexOf(text.length));
    expect(own).toContain(trackText);
    expect(own.reduce((a, b) => a + b, 0)).toBeLessThan(text.length / 2);
  });

  it('an undo that brings a track back, a moved track and a new bar line', () => {
    const reader = new ViewReader();
    const a = track({ name: 'A', notes: notes(8, 1) });
    const b = track({ name: 'B', notes: notes(8, 2) });
    const first = readChecked(reader, ok(view({ ...song(), tracks: [a, b] }))) as DocumentView;
    const moved = readChecked(reader, ok(view({ ...song({ bars: [0, 8, 16] }), tracks: [b, a] }))) as DocumentView;
    expect(moved.song.tracks[0]).toBe(first.song.tracks[1]);
    expect(moved.song.tracks[1]).toBe(first.song.tracks[0]);
    expect(moved.song.bars).not.toBe(first.song.bars);
    const back = readChecked(reader, ok(view({ ...song(), tracks: [a, b] }))) as DocumentView;
    expect(back.song.tracks).toEqual(first.song.tracks);
    expect(back.song.tracks[0]).toBe(first.song.tracks[0]);
  });

  it('a fret typed into the first, a middle and the last track finds the track ends it changed', () => {
    const reader = new ViewReader();
    const tracks = [0, 1, 2].map((i) => track({ name: `T${i}`, notes: notes(40, 3) }));
    let before = readChecked(reader, ok(view({ ...song(), tracks }))) as DocumentView;
    for (const [at, fret] of [[0, 13], [1, 7], [2, 21], [2, 4]] as const) {
      const edited = before.song.tracks.map((t, i) => (i === at ? { ...t, notes: t.notes.map((n, k) => (k === 5 ? { ...n, fret, t: String(fret) } : n)) } : t));
      const now = readChecked(reader, ok(view({ ...song(), tracks: edited }))) as DocumentView;
      now.song.tracks.forEach((t, i) => (i === at ? expect(t).not.toBe(before.song.tracks[i]) : expect(t).toBe(before.song.tracks[i])));
      expect(now.song.tracks[at]!.notes[5]!.fret).toBe(fret);
      before = now;
    }
  });

  // The end guessed for a changed track is where the text that followed the old track stands
  // again; when that text also stands inside the track (a name or a text holding the song's
  // closing "]}"), the guess is wrong, the track is scanned, and a track it finds unchanged keeps
  // its object.
  it.each<[string, TrackFields[], (old: TrackFields[]) => TrackFields[]]>([
    ['a track added before a track named like the song\'s end', [{ name: '' }, { name: ']}' }], (old) => [{ name: 'New' }, ...old]],
    ['a copy of the first track added before it', [{ name: '' }, { name: ']}' }], (old) => [old[0]!, ...old]],
    [
      'a longer track moved to the end past a shorter one',
      [{ name: 'Long', notes: notes(4, 3), topText: [[0, ']}']], hasTopText: true }, { name: 'Short' }],
      (old) => [old[1]!, old[0]!],
    ],
  ])('%s: the unchanged tracks keep their objects', (_name, start, change) => {
    const reader = new ViewReader();
    const first = readChecked(reader, ok(view(song({ tracks: start })))) as DocumentView;
    const now = readChecked(reader, ok(view(song({ tracks: change(start) })))) as DocumentView;
    expectKept(first, now);
  });

  it('texts that look like the structure stay texts', () => {
    const reader = new ViewReader();
    const tricky = ['"tracks":[', '},{"id":', '\\', '\\"', ']}]}', 'é – 🎸', '\u2028'];
    for (const name of tricky) {
      const s = { ...song({ title: name, tracks: [{ name }, { name: `${name}${name}` }] }), warnings: [name] };
      readChecked(reader, ok(view(s, name)));
    }
  });

  it.each<[string, unknown]>([
    ['no document', { ok: null }],
    ['a refusal', { err: 'Nothing to undo.' }],
    ['a refusal object', { err: { message: 'x' } }],
    ['another value', { ok: [1, 2] }],
    ['a view in an update', { ok: { update: view(song()), track: 't-1' } }],
    ['a song without tracks', { ok: { song: { title: 'x' }, status: status('s') } }],
  ])('%s reads as the bridge reads it', (_name, reply) => {
    const reader = new ViewReader();
    readChecked(reader, ok(view(song())));
    readChecked(reader, JSON.stringify(reply));
  });

  it('a text that is not JSON is the bridge error', () => {
    const reader = new ViewReader();
    readChecked(reader, ok(view(song())));
    const broken = ok(view(song())).slice(0, -3);
    expect(() => reader.read(broken)).toThrow(BridgeError);
    expect(() => reader.read(42)).toThrow(BridgeError);
  });

  it('finds the end of every kind of value', () => {
    const text = '[{"a":"}\\"]","b":[1,[2]]},-1.5e3,true,null,"x\\\\"]';
    const parsed = JSON.parse(text) as unknown[];
    let i = 1;
    for (const item of parsed) {
      const end = valueEnd(text, i);
      expect(JSON.parse(text.slice(i, end))).toEqual(item);
      i = end + 1;
    }
    expect(valueEnd('{"a":1', 0)).toBe(-1);
  });
});

// Songs changed at random the ways a document changes: a track edited, added, removed, moved or
// renamed, bars and the tempo changed, the title changed; each reply read against the last.
// Texts are short, often ones that look like the reply's structure (the song's closing "]}", a
// track boundary), which the reader's guessed track ends must not be fooled by.
const textArb = (maxLength: number) => fc.oneof(fc.string({ maxLength }), fc.constantFrom(']}', '}]}', '],', '},{', ']', '\\', '"'));
const trackArb: fc.Arbitrary<SongTrack> = fc
  .record({
    name: textArb(6),
    fret: fc.integer({ min: 0, max: 24 }),
    count: fc.integer({ min: 0, max: 12 }),
    text: fc.array(fc.tuple(fc.nat(15), textArb(1)), { maxLength: 3 }),
  })
  .map(({ name, fret, count, text }) => track({ name, notes: notes(count, fret), topText: text, hasTopText: text.length > 0 }));

type Step = { kind: 'fret' | 'edit' | 'add' | 'remove' | 'move' | 'bars' | 'title'; at: number; track: SongTrack; value: string };
const stepArb: fc.Arbitrary<Step> = fc.record({
  kind: fc.constantFrom('fret', 'fret', 'edit', 'add', 'remove', 'move', 'bars', 'title'),
  at: fc.nat(5),
  track: trackArb,
  value: fc.string({ maxLength: 4 }),
});

function apply(s: Song, step: Step): Song {
  const tracks = [...s.tracks];
  const at = tracks.length ? step.at % tracks.length : 0;
  switch (step.kind) {
    case 'fret': {
      // A fret typed into a note: the track's text changes by a byte or two.
      const t = tracks[at];
      if (!t || t.notes.length === 0) return s;
      const notesNow = [...t.notes];
      const n = step.at % notesNow.length;
      const fret = (step.value.length * 7 + step.at) % 25;
      notesNow[n] = { ...notesNow[n]!, fret, t: String(fret) };
      tracks[at] = { ...t, notes: notesNow };
      return { ...s, tracks };
    }
    case 'edit':
      if (tracks.length) tracks[at] = step.track;
      return { ...s, tracks };
    case 'add':
      tracks.splice(at, 0, step.track);
      return { ...s, tracks };
    case 'remove':
      tracks.splice(at, 1);
      return { ...s, tracks };
    case 'move':
      if (tracks.length > 1) tracks.push(tracks.splice(at, 1)[0]!);
      return { ...s, tracks };
    case 'bars':
      return { ...s, bars: [...s.bars.slice(0, -1), bar({ space: s.length, double: step.value.length > 1 })], tempoMap: [[0, 60 + step.value.length]] };
    case 'title':
      return { ...s, title: step.value };
  }
}

describe('random document changes', () => {
  it('every reply reads as JSON.parse reads it, and a track whose text is unchanged keeps its object', () => {
    fc.assert(
      fc.property(fc.array(trackArb, { maxLength: 4 }), fc.array(stepArb, { maxLength: 12 }), (start, steps) => {
        const reader = new ViewReader();
        let current = song({ tracks: [] });
        current = { ...current, tracks: start };
        let before = readChecked(reader, ok(view(current, 's0'))) as DocumentView;
        steps.forEach((step, n) => {
          current = apply(current, step);
          const text = n % 5 === 4 ? JSON.stringify({ ok: { update: view(current, `s${n}`), track: 'x' } }) : ok(view(current, `s${n}`));
          const value = readChecked(reader, text) as DocumentView | { update: DocumentView };
          const now = 'update' in value ? value.update : value;
          expectKept(before, now);
          before = now;
        });
      }),
      { numRuns: 150 },
    );
  });
});

// Replies with hints as the shell sends them: a key per text (the same text, the same key), and
// where each lies in the value, counted in UTF-16 units from the value's first character.
type Placed = [number, number, number];
const keyOf = new Map<string, number>();
const key = (text: string) => {
  if (!keyOf.has(text)) keyOf.set(text, keyOf.size + 1);
  return keyOf.get(text)!;
};
interface HintsShape {
  stamp: string;
  head: Placed;
  tracks: Placed[];
  parts: { project: number; arrangement: number; session: number };
}
/** The hints of a view whose text starts `at` units into the value text. */
function hintsFor(v: DocumentView, at = 0, parts = { project: 1, arrangement: 2, session: 3 }): HintsShape {
  const text = JSON.stringify(v);
  const songAt = at + '{"song":'.length;
  const list = text.indexOf(',"tracks":[');
  const head = text.slice('{"song":'.length, list);
  let place = at + list + ',"tracks":['.length;
  const placed = v.song.tracks.map((t): Placed => {
    const own = JSON.stringify(t);
    const p: Placed = [key(own), place, own.length];
    place += own.length + 1;
    return p;
  });
  return { stamp: v.status.stamp, head: [key(head), songAt, head.length], tracks: placed, parts };
}
const hinted = (value: unknown, hints: HintsShape) => `{"hints":${JSON.stringify(hints)},"ok":${JSON.stringify(value)}}`;

function readHinted(reader: ViewReader, text: string) {
  const read = reader.read(text);
  const whole = decodeReply(text);
  expect(read).toStrictEqual(whole);
  expect(JSON.stringify(read)).toBe(JSON.stringify(whole));
  return (read as { value: unknown }).value;
}

describe('reading replies through their hints', () => {
  const three = (fret: number, title = 'Song') =>
    view(song({ title, tracks: [0, 1, 2].map((i) => ({ name: `G${i} é🎸`, spaces: 64, notes: notes(64, i === 1 ? fret : i) })) }), `s${fret}`);

  it('keeps the tracks whose key it holds without parsing their text, and parses the changed one', () => {
    const reader = new ViewReader();
    const a = three(1);
    const first = readHinted(reader, hinted(a, hintsFor(a))) as DocumentView;
    const b = three(9);
    const text = hinted(b, hintsFor(b));
    const parse = vi.spyOn(JSON, 'parse');
    const second = reader.read(text);
    const lengths = parse.mock.calls.map(([t]) => String(t).length);
    parse.mockRestore();
    expect(second).toStrictEqual(decodeReply(text));
    const now = (second as { value: DocumentView }).value;
    expect(now.song.tracks[0]).toBe(first.song.tracks[0]);
    expect(now.song.tracks[2]).toBe(first.song.tracks[2]);
    expect(now.song.tracks[1]).not.toBe(first.song.tracks[1]);
    expect(now.song.bars).toBe(first.song.bars);
    expect(lengths).toContain(JSON.stringify(b.song.tracks[1]).length);
    expect(lengths.reduce((x, y) => x + y, 0)).toBeLessThan(text.length / 2);
    expect(reader.counts).toEqual({ hinted: 2, fellBack: 0, tracksParsed: 4, putBack: 0, partsPutBack: 0 });
    expect(reader.parts()).toEqual({ project: 1, arrangement: 2, session: 3 });
  });

  it('brings back the objects of the reply before last (an undo after an edit)', () => {
    const reader = new ViewReader();
    const a = three(1);
    const first = readHinted(reader, hinted(a, hintsFor(a))) as DocumentView;
    const b = three(9);
    readHinted(reader, hinted(b, hintsFor(b)));
    const back = readHinted(reader, hinted(a, hintsFor(a))) as DocumentView;
    back.song.tracks.forEach((t, i) => expect(t).toBe(first.song.tracks[i]));
  });

  it('reads a view carried as `update` and records the part revisions', () => {
    const reader = new ViewReader();
    const a = three(2);
    readHinted(reader, hinted({ update: a, track: 't-1' }, hintsFor(a, '{"update":'.length, { project: 7, arrangement: 8, session: 9 })));
    expect(reader.parts()).toEqual({ project: 7, arrangement: 8, session: 9 });
    expect(reader.counts.fellBack).toBe(0);
  });

  // Each wrong hint is caught by a check: the reply is then scanned, and still reads as JSON.parse reads it.
  it.each<[string, (h: HintsShape, v: DocumentView) => unknown]>([
    ['a track placed a unit off', (h) => ({ ...h, tracks: h.tracks.map(([k, at, n], i) => [k, i === 1 ? at + 1 : at, n]) })],
    ['a track one unit too long', (h) => ({ ...h, tracks: h.tracks.map(([k, at, n], i) => [k, at, i === 2 ? n + 1 : n]) })],
    ['a track left out', (h) => ({ ...h, tracks: h.tracks.slice(0, 2) })],
    ['a track too many', (h) => ({ ...h, tracks: [...h.tracks, [99, 1, 2]] })],
    ['the head a unit short', (h) => ({ ...h, head: [h.head[0], h.head[1], h.head[2] - 1] })],
    ['the head somewhere else', (h) => ({ ...h, head: [h.head[0], h.head[1] + 1, h.head[2]] })],
    ['another stamp', (h) => ({ ...h, stamp: 'old' })],
    ['no parts', (h) => ({ ...h, parts: null })],
    ['a key that is no number', (h) => ({ ...h, tracks: h.tracks.map(([, at, n]) => ['k', at, n]) })],
    ['hints that are no object', () => 5],
  ])('%s', (_name, spoil) => {
    const reader = new ViewReader();
    const a = three(1);
    readHinted(reader, hinted(a, hintsFor(a)));
    const b = three(9, 'Other');
    readHinted(reader, `{"hints":${JSON.stringify(spoil(hintsFor(b), b))},"ok":${JSON.stringify(b)}}`);
    expect(reader.counts.hinted - reader.counts.fellBack).toBeLessThanOrEqual(1);
  });

  it('a stale key whose text now has another length parses the text', () => {
    const reader = new ViewReader();
    const a = three(1);
    readHinted(reader, hinted(a, hintsFor(a)));
    const b = three(19);
    const h = hintsFor(b);
    // Track 1 changed from one-digit frets to two-digit ones, yet is sent under its old key.
    const stale = { ...h, tracks: h.tracks.map(([k, at, n], i): Placed => [i === 1 ? hintsFor(a).tracks[1]![0] : k, at, n]) };
    const read = readHinted(reader, hinted(b, stale)) as DocumentView;
    expect(read.song.tracks[1]!.notes[0]!.fret).toBe(19);
  });
});

// Replies that leave out what the call said the page holds, as the shell writes them: each held
// text replaced by its stand-in (0 for a track, {"":0 for the head), placed by the hints, its key
// and length in the hints' "held".
function leavingOut(value: unknown, v: DocumentView, at: number, holds: readonly number[]): { whole: string; sent: string } {
  const hints = hintsFor(v, at);
  const whole = hinted(value, hints);
  const text = JSON.stringify(value);
  const held = new Set(holds);
  const out: string[] = [];
  const left: Array<[number, number]> = [];
  let from = 0;
  let shift = 0;
  const entries = [hints.head, ...hints.tracks].map(([k, place, n], i): Placed => {
    if (!held.has(k)) return [k, place - shift, n];
    const stand = i === 0 ? '{"":0' : '0';
    out.push(text.slice(from, place), stand);
    from = place + n;
    left.push([k, n]);
    const moved: Placed = [k, place - shift, stand.length];
    shift += n - stand.length;
    return moved;
  });
  out.push(text.slice(from));
  const [head, ...tracks] = entries;
  const sentHints = { ...hints, head: head!, tracks, ...(left.length > 0 ? { held: left } : {}) };
  return { whole, sent: `{"hints":${JSON.stringify(sentHints)},"ok":${out.join('')}}` };
}

describe('replies that leave out the texts the page holds', () => {
  const guitar = (name: string, fret: number): TrackFields => ({ name, spaces: 64, notes: notes(64, fret) });
  const start = [guitar('A é', 1), guitar('B 🎸', 2), guitar('C', 3)];
  const songOf = (tracks: TrackFields[], title = 'Song') => song({ title, tracks });
  type Step = { name: string; next: (tracks: TrackFields[]) => TrackFields[]; title?: string; update?: boolean; parsed: number };
  // Each step from the three tracks above, after one edit of the second track (so that an undo has
  // something to go back to); `parsed` is how many track texts the reply may make the page parse.
  const steps: Step[] = [
    { name: 'a fret typed into one track', next: (t) => t.map((x, i) => (i === 0 ? guitar('A é', 5) : x)), parsed: 1 },
    { name: 'a track added', next: (t) => [...t, guitar('D', 4)], parsed: 1 },
    { name: 'a track removed', next: (t) => t.filter((_, i) => i !== 1), parsed: 0 },
    { name: 'two tracks swapped', next: (t) => [t[2]!, t[1]!, t[0]!], parsed: 0 },
    { name: 'undo: the tracks of the reply before last', next: () => start, parsed: 0 },
    { name: 'the song\u2019s head changed, no track', next: (t) => t, title: 'Renamed', parsed: 0 },
    { name: 'a record carrying the view as update', next: (t) => t.map((x, i) => (i === 2 ? guitar('C', 9) : x)), update: true, parsed: 1 },
    { name: 'nothing changed', next: (t) => t, parsed: 0 },
  ];

  it.each(steps)('$name: the reply reads as the whole reply does, only the tracks not held parsed', ({ next, title, update, parsed }) => {
    const reader = new ViewReader();
    const first = leavingOut(view(songOf(start), 'a'), view(songOf(start), 'a'), 0, []);
    readHinted(reader, first.whole);
    const edited = start.map((x, i) => (i === 1 ? guitar('B 🎸', 7) : x));
    let pin = reader.pin();
    const second = leavingOut(view(songOf(edited), 'b'), view(songOf(edited), 'b'), 0, pin.holds);
    expect(pin.read(second.sent)).toStrictEqual(decodeReply(second.whole));

    const v = view(songOf(next(edited), title), 'c');
    const value = update ? { update: v, track: 't-1' } : v;
    pin = reader.pin();
    const third = leavingOut(value, v, update ? '{"update":'.length : 0, pin.holds);
    const parsedBefore = reader.counts.tracksParsed;
    const read = pin.read(third.sent);
    expect(read).toStrictEqual(decodeReply(third.whole));
    expect(JSON.stringify(read)).toBe(JSON.stringify(decodeReply(third.whole)));
    expect(reader.counts.tracksParsed - parsedBefore).toBe(parsed);
    // What the page held was not sent again.
    expect(third.sent.length).toBeLessThan(third.whole.length - (v.song.tracks.length - parsed - 1) * 64);
    expect(reader.counts.fellBack).toBe(0);
  });

  it('a reply to a call pinned before another reply was read puts back what the call listed', () => {
    const reader = new ViewReader();
    const a = view(songOf(start), 'a');
    readHinted(reader, leavingOut(a, a, 0, []).whole);
    const early = reader.pin();
    // Two more replies, each with new texts for every track, are read before the early call's.
    for (const [n, fret] of [[1, 11], [2, 12]] as const) {
      const v = view(songOf(start.map((x) => ({ ...x, notes: notes(64, fret) }))), `x${n}`);
      const pin = reader.pin();
      const reply = leavingOut(v, v, 0, pin.holds);
      expect(pin.read(reply.sent)).toStrictEqual(decodeReply(reply.whole));
    }
    const back = view(songOf(start), 'y');
    const reply = leavingOut(back, back, 0, early.holds);
    expect(early.read(reply.sent)).toStrictEqual(decodeReply(reply.whole));
  });

  it('a reader that holds nothing (a reloaded page, or one that lost what it held) lists nothing and reads the whole reply', () => {
    const reader = new ViewReader();
    expect(reader.pin().holds).toEqual([]);
    const a = view(songOf(start), 'a');
    readHinted(reader, leavingOut(a, a, 0, []).whole);
    expect(reader.pin().holds.length).toBe(4);
    // A reply without hints (another reader's form) drops the keys: the next call lists none.
    readChecked(reader, ok(a));
    expect(reader.pin().holds).toEqual([]);
    const reloaded = new ViewReader();
    const pin = reloaded.pin();
    const b = view(songOf(start), 'b');
    const reply = leavingOut(b, b, 0, pin.holds);
    expect(reply.sent).toBe(reply.whole);
    expect(pin.read(reply.sent)).toStrictEqual(decodeReply(reply.whole));
  });

  it.each<[string, (sent: string, holds: readonly number[]) => string]>([
    ['a text left out that the call did not list', (sent) => sent.replace('"held":[[', '"held":[[9999,1],[')],
    ['a left-out track whose stand-in is not there', (sent) => sent.replace(/,0,/, ',1,')],
    ['a left-out text with another length', (sent) => sent.replace(/"held":\[\[(\d+),(\d+)\]/, (_m, k, n) => `"held":[[${k},${Number(n) + 1}]`)],
  ])('%s is refused, never read as a view with holes; the next call lists nothing', (_name, spoil) => {
    const reader = new ViewReader();
    const a = view(songOf(start), 'a');
    readHinted(reader, leavingOut(a, a, 0, []).whole);
    const pin = reader.pin();
    const b = view(songOf(start.map((x, i) => (i === 0 ? guitar('A é', 8) : x))), 'b');
    const { sent } = leavingOut(b, b, 0, pin.holds);
    expect(() => pin.read(spoil(sent, pin.holds))).toThrow(BridgeError);
    expect(reader.pin().holds).toEqual([]);
  });
});

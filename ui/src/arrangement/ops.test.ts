import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../testing/storage';
import { applyClipOps, consolidate, copyToClipboard, moveOrCopy, paste, split, trim, OPS_TEXTS } from './ops';
import { ArrangementStore, type ClipRef } from './store';
import { testArrangement, testOrder, testSong, RecordingClient } from './testing/arrangements';
import { buildTimeEdit, timeNotice, TIME_TEXTS } from './timeEdit';
import { bar } from '../tab/testing/songs';

const ctx = () => ({ song: testSong(), arrangement: testArrangement(), order: testOrder() });
const c1: ClipRef = { kind: 'audio', track: 'a1', clip: 'c1' };
const c2: ClipRef = { kind: 'audio', track: 'a1', clip: 'c2' };
const k1: ClipRef = { kind: 'midi', track: 'm1', clip: 'k1' };

describe('clip batches', () => {
  it('cuts a clip at two positions latest first, de-duplicated, and leaves out cuts at its edges', () => {
    expect(split(ctx(), [k1], [2, 6, 2, 8, 0])).toEqual([
      { op: 'splitMidi', clip: 'k1', at: 6 },
      { op: 'splitMidi', clip: 'k1', at: 2 },
    ]);
    // c1 plays 1–3 s, spaces 8–24: a cut at space 16 is at 2 s.
    expect(split(ctx(), [c1], [16, 8])).toEqual([{ op: 'splitAudio', track: 'a1', clip: 'c1', at: 2 }]);
  });

  it.each([
    ['an audio start to the left stops at the start of its recording', c1, 'start', -100, { op: 'audio', track: 'a1', clip: 'c1', start: 0.5, keepMusic: true }],
    ['an audio end to the right stops at the end of its recording', c1, 'end', 1000, { op: 'audio', track: 'a1', clip: 'c1', length: 7.5 }],
    ['a reversed start takes its room from the end of the recording', c2, 'start', -16, { op: 'audio', track: 'a1', clip: 'c2', start: 2, keepMusic: true }],
    ['a reversed end takes its room from the start of the recording', c2, 'end', 1000, { op: 'audio', track: 'a1', clip: 'c2', length: 3 }],
    ['an audio end keeps 0.01 s', c1, 'end', -1000, { op: 'audio', track: 'a1', clip: 'c1', length: 0.01 }],
    ['a MIDI start keeps a quarter space', k1, 'start', 100, { op: 'midi', clip: 'k1', start: 7.75, keepMusic: true }],
    ['a MIDI end keeps a quarter space', k1, 'end', -100, { op: 'midi', clip: 'k1', length: 0.25 }],
  ] as const)('trims %s', (_name, ref, edge, delta, expected) => {
    expect(trim(ctx(), [ref], edge, delta)).toEqual([expected]);
  });

  it('moves audio through song time and MIDI in spaces, to neighbour lanes of the same kind, skipping missing clips', () => {
    const ops = moveOrCopy(ctx(), [c1, k1, { kind: 'midi', track: 'm1', clip: 'gone' }], 4, 1, true);
    expect(ops).toEqual([
      { op: 'audio', track: 'a1', clip: 'c1', start: 1.5, copy: true },
      { op: 'midi', clip: 'k1', toTrack: 'm2', start: 4, copy: true },
    ]);
    expect(moveOrCopy(ctx(), [k1], -1 / 3, 0, false)).toEqual([{ op: 'midi', clip: 'k1', start: 0, copy: false }]);
    expect(moveOrCopy(ctx(), [{ kind: 'midi', track: 'm3', clip: 'k3' }], -1 / 3, 0, false)).toEqual([{ op: 'midi', clip: 'k3', start: 3.666667, copy: false }]);
  });

  it('pastes with the selected lane of the same kind as the shift, clamped near the last lane', () => {
    const board = copyToClipboard(ctx(), [k1])!;
    expect(board).toEqual({ items: [{ ...k1, offset: 0 }], length: 8 });
    expect(paste(ctx(), board, 32, { kind: 'midi', id: 'm3' })).toEqual([{ op: 'midi', clip: 'k1', toTrack: 'm3', start: 32, copy: true }]);
    const two = copyToClipboard(ctx(), [k1, { kind: 'midi', track: 'm3', clip: 'k3' }])!;
    expect(paste(ctx(), two, 32, { kind: 'midi', id: 'm2' }).map((o) => ('toTrack' in o ? o.toTrack : undefined))).toEqual([undefined, undefined]);
    expect(paste(ctx(), two, 32, { kind: 'audio', id: 'a1' }).map((o) => ('toTrack' in o ? o.toTrack : undefined))).toEqual([undefined, undefined]);
    expect(paste({ ...ctx(), arrangement: { audioTracks: [], midiTracks: [] } }, board, 32, null)).toEqual([]);
  });
});

describe('applying a batch', () => {
  it('sends one clip_ops call and selects the reply clips; sends nothing when empty or while the document changes', async () => {
    const client = new RecordingClient();
    const store = new ArrangementStore(new MemoryStorage());
    client.reply = () => ({ update: {}, clips: [{ kind: 'midi', track: 'm1', clip: 'k9' }, { kind: 'x', track: 'm1', clip: 'k8' }] });
    expect(await applyClipOps(client, store, [], () => {})).toBe(false);
    expect(await applyClipOps(client, store, [{ op: 'deleteMidi', clip: 'k1' }], () => {})).toBe(true);
    expect(store.get().selection).toEqual([{ kind: 'midi', track: 'm1', clip: 'k9' }]);
    client.changingDocument = true;
    expect(await applyClipOps(client, store, [{ op: 'deleteMidi', clip: 'k1' }], () => {})).toBe(false);
    expect(client.sent).toEqual([{ name: 'clip_ops', args: { ops: [{ op: 'deleteMidi', clip: 'k1' }] } }]);
    client.changingDocument = false;
    client.refuse = () => "An audio clip can't reach past the end of its recording.";
    const errors: string[] = [];
    expect(await applyClipOps(client, store, [{ op: 'deleteMidi', clip: 'k1' }], (t) => errors.push(t))).toBe(false);
    expect(errors).toEqual(["An audio clip can't reach past the end of its recording."]);
  });

  it('consolidates MIDI in one batch, then audio per track through join_clips, stopping at the first refusal', async () => {
    const client = new RecordingClient();
    const store = new ArrangementStore(new MemoryStorage());
    const errors: string[] = [];
    expect(await consolidate(client, store, [k1, c1], (t) => errors.push(t))).toBe(false);
    expect(errors).toEqual([OPS_TEXTS.consolidate]);
    const k2: ClipRef = { kind: 'midi', track: 'm1', clip: 'k2' };
    store.update({ selection: [k1, k2, c1, c2] });
    client.refuse = (name) => (name === 'join_clips' ? 'Those clips are not next to each other.' : null);
    expect(await consolidate(client, store, [k1, k2, c1, c2], (t) => errors.push(t))).toBe(false);
    expect(client.sent).toEqual([
      { name: 'clip_ops', args: { ops: [{ op: 'joinMidi', clips: ['k1', 'k2'] }] } },
      { name: 'join_clips', args: { track: 'a1', clips: ['c1', 'c2'] } },
    ]);
    expect(errors[1]).toBe('Those clips are not next to each other.');
    expect(store.get().selection).toEqual([]);
  });
});

describe('inserting and deleting time', () => {
  const song = testSong();
  it.each([
    ['nothing chosen', 8, 0, false, TIME_TEXTS.nothingChosen],
    ['an insert past the end', 64, 4, false, TIME_TEXTS.pastEnd],
    ['a delete past the end', 64, 4, true, TIME_TEXTS.nothingAfterEnd],
    ['the whole song', 0, 80, true, TIME_TEXTS.wholeSong],
    ['a track past 32,000 spaces', 0, 31_940, false, "A track can't pass 32,000 spaces."],
  ])('refuses %s', (_name, from, length, del, text) => {
    expect(buildTimeEdit(song, from, length, del)).toEqual({ refusal: text });
  });

  it('refuses where a track has an alternate-time region, naming the track and the command', () => {
    const x = Array.from({ length: 65 }, (_, i) => (i > 10 && i < 20 ? i + 0.5 : i));
    const regioned = testSong({ tracks: [song.tracks[0]!, { ...song.tracks[0]!, x }] });
    expect(buildTimeEdit(regioned, 12, 4, false)).toEqual({ refusal: "Track 2 has an alternate-time region there, so time can't be inserted there." });
    expect(buildTimeEdit(regioned, 4, 12, true)).toEqual({ refusal: "Track 2 has an alternate-time region there, so time can't be deleted there." });
  });

  it('shortens a delete that ends past the song end and removes the bar line at the cut', () => {
    expect(buildTimeEdit(song, 48, 32, true)).toEqual({
      edits: [
        { op: 'deleteSpaces', tracks: [0], at: 48, count: 16 },
        { op: 'removeBarLine', space: 48 },
        { op: 'shiftBarLines', at: 48, count: -16 },
      ],
      at: 48,
      length: 16,
      atSeconds: 6,
      seconds: 2,
      delete: true,
    });
  });

  it('inserts one bar at a marker in a 12-space bar as 12 spaces with one new bar line, and says so', () => {
    const twelve = testSong({ bars: [0, 12, 24, 36].map((space) => bar(space)), tempoMap: [[0, 120], [12, 60]] });
    const built = buildTimeEdit(twelve, 12, 12, false);
    expect(built).toMatchObject({
      edits: [{ op: 'insertSpaces', tracks: [0], at: 12, count: 12 }, { op: 'shiftBarLines', at: 12, count: 12 }, { op: 'addBarLine', space: 24 }],
      atSeconds: 1.5,
      seconds: 3,
    });
    expect(timeNotice(twelve, built as never, 'Ctrl+Z')).toBe('Inserted 12 sixteenths at bar 2. Ctrl+Z undoes it.');
    expect(timeNotice(song, { ...(built as never as object), at: 64, length: 16, delete: true } as never, '')).toBe('Deleted 1 bar at bar 5. Edit > Undo undoes it.');
  });
});

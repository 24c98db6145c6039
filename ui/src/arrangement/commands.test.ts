import { describe, expect, it } from 'vitest';
import { press } from '../keys/testing/press';
import { flush } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { handleLaneKey, LANE_TEXTS, type LaneContext } from './commands';
import { ArrangementStore, type ArrangementState, type ClipRef } from './store';
import { RecordingClient, testArrangement, testOrder, testSong } from './testing/arrangements';
import { TIME_TEXTS } from './timeEdit';

const k1: ClipRef = { kind: 'midi', track: 'm1', clip: 'k1' };
const k2: ClipRef = { kind: 'midi', track: 'm1', clip: 'k2' };

function setUp(state: Partial<ArrangementState> = {}, fields: Partial<LaneContext> = {}) {
  const client = new RecordingClient();
  const store = new ArrangementStore(new MemoryStorage());
  store.update(state);
  const errors: string[] = [];
  const notices: string[] = [];
  const ctx: LaneContext = {
    song: testSong(),
    client,
    store,
    arrangement: testArrangement(),
    order: testOrder(),
    playhead: null,
    zoom: 1,
    selectedLane: null,
    onError: (t) => errors.push(t),
    onNotice: (t) => notices.push(t),
    ...fields,
  };
  return { client, store, errors, notices, ctx };
}

const KEYS = {
  split: press('e', 'KeyE', 'ctrl'),
  duplicate: press('d', 'KeyD', 'ctrl'),
  consolidate: press('j', 'KeyJ', 'ctrl'),
  copy: press('c', 'KeyC', 'ctrl'),
  cut: press('x', 'KeyX', 'ctrl'),
  paste: press('v', 'KeyV', 'ctrl'),
  delete: press('Delete', 'Delete'),
  insert: press('I', 'KeyI', 'ctrl shift'),
  deleteTime: press('Delete', 'Delete', 'ctrl shift'),
  escape: press('Escape', 'Escape'),
  narrower: press('1', 'Digit1', 'ctrl'),
  snap: press('4', 'Digit4', 'ctrl'),
};

describe('lane commands', () => {
  it.each<[string, keyof typeof KEYS, Partial<ArrangementState>, Partial<LaneContext>, unknown[], string[]]>([
    ['split at the insert marker', 'split', { selection: [k1], time: { from: 4, to: 4, lanes: ['midi:m1'] } }, {}, [{ name: 'clip_ops', args: { ops: [{ op: 'splitMidi', clip: 'k1', at: 4 }] } }], []],
    ['split at both ends of a time selection', 'split', { selection: [k1], time: { from: 2, to: 6, lanes: ['midi:m1'] } }, {}, [{ name: 'clip_ops', args: { ops: [{ op: 'splitMidi', clip: 'k1', at: 6 }, { op: 'splitMidi', clip: 'k1', at: 2 }] } }], []],
    ['split at the playhead', 'split', { selection: [k1] }, { playhead: 0.5 }, [{ name: 'clip_ops', args: { ops: [{ op: 'splitMidi', clip: 'k1', at: 4 }] } }], []],
    ['split with nowhere to cut', 'split', { selection: [k1] }, {}, [], [LANE_TEXTS.split]],
    ['duplicate by the extent', 'duplicate', { selection: [k1, k2] }, {}, [{ name: 'clip_ops', args: { ops: [{ op: 'midi', clip: 'k1', start: 20, copy: true }, { op: 'midi', clip: 'k2', start: 36, copy: true }] } }], []],
    ['duplicate nothing', 'duplicate', {}, {}, [], [LANE_TEXTS.duplicate]],
    ['delete the chosen clips', 'delete', { selection: [k1] }, {}, [{ name: 'clip_ops', args: { ops: [{ op: 'deleteMidi', clip: 'k1' }] } }], []],
    ['clear the chosen time', 'delete', { time: { from: 8, to: 16, lanes: ['audio:a1', 'midi:m1', 'tab:t1'] } }, {}, [{ name: 'clip_ops', args: { ops: [{ op: 'clearAudio', track: 'a1', from: 1, to: 2 }, { op: 'clearMidi', track: 'm1', from: 8, to: 16 }] } }], []],
    ['copy nothing', 'copy', { selection: [{ kind: 'midi', track: 'm1', clip: 'gone' }] }, {}, [], [LANE_TEXTS.copy]],
    ['paste with nothing copied', 'paste', {}, {}, [], ['Copy clips first (Ctrl+C).']],
    ['paste with nowhere to go', 'paste', { clipboard: { items: [{ ...k1, offset: 0 }], length: 8 } }, {}, [], [LANE_TEXTS.noPosition]],
    ['consolidate one clip', 'consolidate', { selection: [k1] }, {}, [], ['Choose two clips or more on a track to consolidate them.']],
    ['insert time without a marker', 'insert', {}, {}, [], [TIME_TEXTS.noInsertMarker]],
    ['delete time without a selection', 'deleteTime', {}, {}, [], [TIME_TEXTS.noDeleteTime]],
  ])('%s', async (_name, key, state, fields, sent, errors) => {
    const t = setUp(state, fields);
    expect(handleLaneKey(KEYS[key], t.ctx)).toBe(true);
    await flush();
    expect(t.client.sent).toEqual(sent);
    expect(t.errors).toEqual(errors);
  });

  it('without an arrangement handles only the time, deselect and grid commands', () => {
    const t = setUp({ selection: [k1] }, { arrangement: null });
    expect(handleLaneKey(KEYS.split, t.ctx)).toBe(false);
    expect(handleLaneKey(KEYS.escape, t.ctx)).toBe(true);
    expect(t.store.get().selection).toEqual([]);
    expect(handleLaneKey(KEYS.narrower, t.ctx)).toBe(true);
    expect(t.store.get().grid.level).toBe(-1);
    expect(handleLaneKey(KEYS.snap, t.ctx)).toBe(true);
    expect(t.store.get().grid.snap).toBe(false);
    expect(handleLaneKey(press('q', 'KeyQ'), t.ctx)).toBe(false);
  });

  it('inserts a bar at the marker, moves the marker past it and posts the notice', async () => {
    const t = setUp({ selection: [k1], time: { from: 16, to: 16, lanes: ['midi:m1'] } });
    handleLaneKey(KEYS.insert, t.ctx);
    await flush();
    expect(t.client.sent).toEqual([
      {
        name: 'edit_time',
        args: {
          edits: [{ op: 'insertSpaces', tracks: [0], at: 16, count: 16 }, { op: 'shiftBarLines', at: 16, count: 16 }, { op: 'addBarLine', space: 32 }],
          at: 16,
          length: 16,
          atSeconds: 2,
          seconds: 2,
          delete: false,
        },
      },
    ]);
    expect(t.store.get()).toMatchObject({ selection: [], time: { from: 16, to: 32, lanes: ['midi:m1'] } });
    expect(t.notices).toEqual(['Inserted 1 bar at bar 2. Ctrl+Z undoes it.']);
  });
});

describe('cut and paste', () => {
  it('a cut marks the clips and deletes nothing; paste then moves them, one batch, and the clipboard names them as a copy', async () => {
    const t = setUp({ selection: [k1] });
    handleLaneKey(KEYS.cut, t.ctx);
    await flush();
    expect(t.client.sent).toEqual([]);
    expect(t.store.get().clipboard).toEqual({ items: [{ ...k1, offset: 0 }], length: 8, cut: true });
    t.store.update({ time: { from: 32, to: 32, lanes: ['midi:m1'] } });
    handleLaneKey(KEYS.paste, t.ctx);
    await flush();
    expect(t.client.sent).toEqual([{ name: 'clip_ops', args: { ops: [{ op: 'midi', clip: 'k1', start: 32, copy: false }] } }]);
    expect(t.store.get().clipboard).toEqual({ items: [{ ...k1, offset: 0 }], length: 8 });
    expect(t.store.get().time).toEqual({ from: 40, to: 40, lanes: ['midi:m1'] });
  });

  it.each([
    ['a later copy', (t: ReturnType<typeof setUp>) => handleLaneKey(KEYS.copy, t.ctx), { items: [{ ...k1, offset: 0 }], length: 8 }],
    ['Escape', (t: ReturnType<typeof setUp>) => handleLaneKey(KEYS.escape, t.ctx), null],
    ['a new song', (t: ReturnType<typeof setUp>) => t.store.clearEditing(), null],
  ])('%s drops the mark of a cut', (_name, act, clipboard) => {
    const t = setUp({ selection: [k1] });
    handleLaneKey(KEYS.cut, t.ctx);
    act(t);
    expect(t.store.get().clipboard).toEqual(clipboard);
  });
});

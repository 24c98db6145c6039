import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import {
  DRAG,
  DROP_REFUSALS,
  MAX_PAYLOAD,
  SlotDragStore,
  decodeDrop,
  decodeRigTile,
  decodeSlot,
  decodeStrip,
  dropPlan,
  overViewDrop,
  runDrop,
  sampleDrag,
  startDrag,
  type DropItem,
  type DropTarget,
} from './drag';

const reader = (data: Record<string, string>) => (type: string) => data[type] ?? '';
const known = (kind: string) => kind === 'fx.reverb';
const plugin = { format: 'lv2', path: '/usr/lib/lv2/amp.lv2', cid: 'urn:amp', name: 'Amp', vendor: 'Amps', kind: 'effect' };
const ref = { format: 'lv2', path: '/usr/lib/lv2/amp.lv2', cid: 'urn:amp', name: 'Amp', vendor: 'Amps', state: null };

describe('decoding a drop', () => {
  it.each<[string, Record<string, string>, unknown]>([
    ['a plug-in effect', { [DRAG.plugin]: JSON.stringify(plugin) }, { type: 'effect', name: 'Amp', plugin: ref, spec: { id: '', kind: 'plugin', plugin: ref, params: {}, bypass: false } }],
    ['a plug-in instrument', { [DRAG.plugin]: JSON.stringify({ ...plugin, kind: 'instrument' }) }, { type: 'instrument', name: 'Amp', plugin: ref, source: { type: 'plugin', plugin: ref } }],
    ['a plug-in of kind other, then an effect kind', { [DRAG.plugin]: JSON.stringify({ ...plugin, kind: 'other' }), [DRAG.effect]: 'fx.reverb' }, { type: 'effect', name: 'fx.reverb', plugin: null, spec: { id: '', kind: 'fx.reverb', params: {}, bypass: false } }],
    ['the first match over a later one', { [DRAG.effect]: 'fx.reverb', [DRAG.sound]: '{"name":"X","program":3,"drums":false}' }, { type: 'effect', name: 'fx.reverb', plugin: null, spec: { id: '', kind: 'fx.reverb', params: {}, bypass: false } }],
    ['an effect kind the receiver does not know', { [DRAG.effect]: 'fx.unknown' }, null],
    ['a source', { [DRAG.source]: '{"name":"Keys","source":{"type":"instrument","kind":"epiano","settings":{}}}' }, { type: 'instrument', name: 'Keys', plugin: null, source: { type: 'instrument', kind: 'epiano', settings: {} } }],
    ['a source without a type', { [DRAG.source]: '{"name":"Keys","source":{}}' }, null],
    ['a plug-in source without a class id', { [DRAG.source]: '{"name":"P","source":{"type":"plugin","plugin":{"format":"lv2","path":"/x"}}}' }, null],
    ['a MIDI effect', { [DRAG.midiEffect]: '{"name":"Arp","kind":"midi.arpeggiator"}' }, { type: 'midiEffect', name: 'Arp', effect: { id: '', kind: 'midi.arpeggiator', params: {}, bypass: false } }],
    ['a sound', { [DRAG.sound]: '{"name":"Overdriven Guitar","program":29,"drums":false}' }, { type: 'sound', name: 'Overdriven Guitar', program: 29, drums: false }],
    ['a sound with a fractional program', { [DRAG.sound]: '{"name":"X","program":2.5}' }, null],
    ['a sound beyond 127', { [DRAG.sound]: '{"name":"X","program":128}' }, null],
    ['malformed JSON', { [DRAG.plugin]: '{', [DRAG.sound]: '[1]' }, null],
    ['a payload over 64 KiB', { [DRAG.sound]: `{"name":"${'x'.repeat(MAX_PAYLOAD)}","program":1}` }, null],
    ['text only', { 'text/plain': 'Amp' }, null],
  ])('%s', (_, data, item) => expect(decodeDrop(reader(data), known)).toEqual(item));

  it('reads slots, rig tiles and strips only when well formed', () => {
    expect(decodeSlot(reader({ [DRAG.slot]: '{"track":2,"row":0}' }))).toEqual({ track: 2, row: 0 });
    expect(decodeSlot(reader({ [DRAG.slot]: '{"track":-1,"row":0}' }))).toBeNull();
    expect(decodeRigTile(reader({ [DRAG.rigTile]: '3' }))).toBe(3);
    expect(decodeRigTile(reader({ [DRAG.rigTile]: '3; drop' }))).toBeNull();
    expect(decodeStrip(reader({ [DRAG.strip]: '{"id":"b1","kind":"bus"}' }))).toEqual({ id: 'b1', kind: 'bus' });
    expect(decodeStrip(reader({ [DRAG.strip]: '{"kind":"bus"}' }))).toBeNull();
  });

  it('never throws and gives items in range, whatever the payloads', () => {
    const types = Object.values(DRAG);
    fc.assert(
      fc.property(fc.dictionary(fc.constantFrom(...types), fc.oneof(fc.string(), fc.json())), (data) => {
        const item = decodeDrop(reader(data), known);
        if (item?.type === 'sound') expect(Number.isInteger(item.program) && item.program >= 0 && item.program <= 127).toBe(true);
        if (item?.type === 'effect' && item.plugin) expect(item.plugin.cid).not.toBe('');
        decodeSlot(reader(data));
        decodeRigTile(reader(data));
        decodeStrip(reader(data));
      }),
    );
    expect(decodeDrop(() => { throw new Error('protected'); }, known)).toBeNull();
  });
});

const sound: DropItem = { type: 'sound', name: 'Overdriven Guitar', program: 29, drums: false };
const inst: DropItem = { type: 'instrument', name: 'Keys', plugin: null, source: { type: 'instrument', kind: 'epiano', settings: {} } };
const fx: DropItem = { type: 'effect', name: 'Reverb', plugin: null, spec: { id: '', kind: 'fx.reverb', params: {}, bypass: false } };
const mfx: DropItem = { type: 'midiEffect', name: 'Arp', effect: { id: '', kind: 'midi.arp', params: {}, bypass: false } };
const tab: DropTarget = { kind: 'tab', track: 1, effects: [{ id: 'a' }] };
const audio: DropTarget = { kind: 'audio', id: 'au1', effects: [] };
const midi: DropTarget = { kind: 'midi', id: 'm1', effects: [{ id: 'a' }], midiEffects: [{ id: 'x' }] };
const bus: DropTarget = { kind: 'bus', id: 'b1', name: 'Drums bus', effects: [] };
const master: DropTarget = { kind: 'master', effects: [{ id: 'a' }, { id: 'b' }] };

describe('the drop rules', () => {
  it.each<[string, DropItem, DropTarget, number | null, unknown]>([
    ['a MIDI effect on a tab track', mfx, tab, null, { refusal: DROP_REFUSALS.midiEffect }],
    ['a MIDI effect on a MIDI track at 0', mfx, midi, 0, { steps: [{ name: 'update_midi_track', args: { id: 'm1', patch: { midiEffects: [mfx.effect, { id: 'x' }] } } }] }],
    ['an instrument on an audio track', inst, audio, null, { refusal: 'Audio tracks take effects; drop an instrument on a tab or MIDI track.' }],
    ['a sound on a bus', sound, bus, null, { refusal: 'Drums bus takes effects; drop an instrument on a tab or MIDI track.' }],
    ['an instrument on the master', inst, master, null, { refusal: 'The master takes effects; drop an instrument on a tab or MIDI track.' }],
    ['an instrument on a tab track', inst, tab, null, { steps: [{ name: 'set_track_setup', args: { track: 1, setup: { source: inst.source } } }] }],
    ['an instrument on a MIDI track', inst, midi, null, { steps: [{ name: 'update_midi_track', args: { id: 'm1', patch: { source: inst.source } } }] }],
    [
      'a sound on a tab track: the program, then the built-in source',
      sound,
      tab,
      null,
      {
        steps: [
          { name: 'edit', args: { edits: [{ op: 'setTrackProps', track: 1, props: { program: 29 } }], merge: false } },
          { name: 'set_track_setup', args: { track: 1, setup: { source: { type: 'builtIn' } } } },
        ],
      },
    ],
    ['a sound on a MIDI track', sound, midi, null, { steps: [{ name: 'update_midi_track', args: { id: 'm1', patch: { program: 29, drums: false, source: { type: 'builtIn' } } } }] }],
    ['an effect on a loading tab track', fx, { kind: 'tab', track: 0, effects: null }, null, { refusal: DROP_REFUSALS.settingsLoading }],
    ['an effect on a tab track at 0', fx, tab, 0, { steps: [{ name: 'set_track_effects', args: { track: 1, effects: [fx.spec, { id: 'a' }] } }] }],
    ['an effect on an audio track', fx, audio, null, { steps: [{ name: 'update_audio_track', args: { id: 'au1', patch: { effects: [fx.spec] } } }] }],
    ['an effect on a MIDI track, index out of range', fx, midi, 9, { steps: [{ name: 'update_midi_track', args: { id: 'm1', patch: { effects: [{ id: 'a' }, fx.spec] } } }] }],
    ['an effect on a bus', fx, bus, null, { steps: [{ name: 'update_bus', args: { id: 'b1', patch: { effects: [fx.spec] } } }] }],
    ['an effect on the master at 1', fx, master, 1, { steps: [{ name: 'set_master_effects', args: { effects: [{ id: 'a' }, fx.spec, { id: 'b' }] } }] }],
    ['a sound under the tracks', sound, { kind: 'empty', after: 'm1' }, null, { steps: [{ name: 'add_midi_track', args: { name: 'Overdriven Guitar', program: 29, drums: false, after: 'm1' } }] }],
    ['an instrument under the tracks', inst, { kind: 'empty' }, null, { steps: [{ name: 'add_midi_track', args: { name: 'Keys', program: 0, drums: false, source: inst.source } }] }],
    ['an effect under the tracks', fx, { kind: 'empty' }, null, null],
  ])('%s', (_, item, target, index, plan) => expect(dropPlan(item, target, index)).toEqual(plan));
});

const mfxItem: DropItem = { type: 'midiEffect', name: 'Arp', effect: { id: '', kind: 'midi.arp', params: {}, bypass: false } };

describe('a dropped plug-in', () => {
  const item = decodeDrop(reader({ [DRAG.plugin]: JSON.stringify(plugin) }), known)!;
  it.each<[string, unknown, string | null]>([
    ['listed', { plugins: [plugin] }, null],
    ['another class id', { plugins: [{ ...plugin, cid: 'urn:other' }] }, DROP_REFUSALS.notListed],
    ['another path', [{ ...plugin, path: '/tmp/evil.so' }], DROP_REFUSALS.notListed],
    ['a list that could not be read', 'no list', DROP_REFUSALS.notListed],
  ])('%s', async (_, list, refusal) => {
    const sent: string[] = [];
    const run = runDrop(item, tab, null, { pluginList: async () => list, send: async (step) => sent.push(step.name) });
    if (refusal) {
      await expect(run).rejects.toBe(refusal);
      expect(sent).toEqual([]);
    } else {
      await expect(run).resolves.toBe(true);
      expect(sent).toEqual(['set_track_effects']);
    }
  });

  it('is checked against the list even when it comes as a source', async () => {
    const asSource = decodeDrop(reader({ [DRAG.source]: JSON.stringify({ name: 'Amp', source: { type: 'plugin', plugin } }) }), known)!;
    await expect(runDrop(asSource, tab, null, { pluginList: async () => [], send: async () => null })).rejects.toBe(DROP_REFUSALS.notListed);
    await expect(runDrop(mfxItem, tab, null, { pluginList: async () => [], send: async () => null })).rejects.toBe(DROP_REFUSALS.midiEffect);
  });
});

describe('drag sources', () => {
  it('write their payloads and text/plain, with copy allowed', () => {
    const data = new Map<string, string>();
    const transfer = { setData: (t: string, v: string) => void data.set(t, v), effectAllowed: 'none' };
    startDrag(transfer, sampleDrag('/s/kick.wav', 'kick.wav'));
    expect(Object.fromEntries(data)).toEqual({
      [DRAG.sample]: '/s/kick.wav',
      [DRAG.source]: JSON.stringify({ name: 'kick.wav', source: { type: 'sample', file: '/s/kick.wav', settings: {} } }),
      'text/plain': 'kick.wav',
    });
    expect(transfer.effectAllowed).toBe('copy');
  });
});

describe('the slot drag store', () => {
  it('holds a well-formed drag, tells its listeners, and reads nonsense as none', () => {
    const store = new SlotDragStore();
    let told = 0;
    store.subscribe(() => told++);
    store.set({ from: 'session', track: 1, row: 2 });
    expect(store.get()).toEqual({ from: 'session', track: 1, row: 2 });
    store.set({ from: 'elsewhere' as 'session', track: 1 });
    expect(store.get()).toBeNull();
    store.set(null);
    expect(told).toBe(2);
    fc.assert(
      fc.property(fc.anything(), (value) => {
        store.set(value as never);
        const held = store.get();
        if (held) expect(held.track >= 0 && Number.isInteger(held.track)).toBe(true);
      }),
    );
  });
});

describe('the end of a Session slot drag', () => {
  // The slot that started the drag may be gone (the Session view closes when the drag reaches
  // "Arrangement"), so the store itself sees the drag end.
  const event = (name: string, types: string[] = []) => {
    const e = new Event(name, { bubbles: true });
    Object.defineProperty(e, 'dataTransfer', { value: { types } });
    return e;
  };
  it.each([
    ['a drop anywhere', 'drop', [], true],
    ['the end of the drag', 'dragend', [], true],
    ['the next press', 'pointerdown', [], true],
    ['files dragged in from outside', 'dragenter', ['Files'], true],
    ['the slot drag entering another element', 'dragenter', ['text/tunvale-slot'], false],
    ['a pointer move', 'pointermove', [], false],
  ])('%s: ended %s', async (_what, name, types, ended) => {
    const e = event(name, types);
    const win = new EventTarget();
    const store = new SlotDragStore(win as unknown as Window);
    store.set({ from: 'session', track: 1, row: 2 });
    win.dispatchEvent(e);
    // A drop's own handlers read the drag first: the store lets go after them.
    if (name === 'drop') expect(store.get()).not.toBeNull();
    await new Promise((r) => setTimeout(r, 0));
    expect(store.get() === null).toBe(ended);
  });

  it("leaves a carried arrangement clip alone (its drag is the pointer's), and a newer drag survives an older drop", async () => {
    const win = new EventTarget();
    const store = new SlotDragStore(win as unknown as Window);
    store.set({ from: 'arrangement', track: 0, clip: { from: 'arrangement', kind: 'audio', track: 'a1', clip: 'c1' } });
    win.dispatchEvent(event('pointerdown'));
    expect(store.get()?.from).toBe('arrangement');
    store.set({ from: 'session', track: 0, row: 0 });
    win.dispatchEvent(event('drop'));
    store.set({ from: 'session', track: 3, row: 1 });
    await new Promise((r) => setTimeout(r, 0));
    expect(store.get()).toEqual({ from: 'session', track: 3, row: 1 });
    store.set(null);
    win.dispatchEvent(event('pointerdown'));
    expect(store.get()).toBeNull();
  });
});

describe('the view drop test', () => {
  it('finds the view of the drop area under a point', () => {
    const area = document.createElement('div');
    area.setAttribute('data-view-drop', 'session');
    const inner = document.createElement('span');
    area.appendChild(inner);
    const doc = { elementFromPoint: (x: number) => (x < 10 ? inner : x < 20 ? document.body : null) };
    expect([overViewDrop(doc, 5, 5, 'session'), overViewDrop(doc, 5, 5, 'arrangement'), overViewDrop(doc, 15, 5, 'session'), overViewDrop(doc, 30, 5, 'session'), overViewDrop(doc, NaN, 5, 'session')]).toEqual([
      true,
      false,
      false,
      false,
      false,
    ]);
  });
});

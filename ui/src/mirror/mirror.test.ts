import fc from 'fast-check';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { gate } from '../document/testing/documents';
import { readReply, type ArrangementReply, type CommandName } from '../generated/commands';
import { ReplyMismatch } from '../wire/shapes';
import type { Operation } from '../document/client';
import { decodeReply } from '../wire/bridge';
import { FakeShell, Refusal, settle } from '../shell/testing/fakeShell';
import { MemoryStorage } from '../testing/storage';
import { song } from '../tab/testing/songs';
import { AutomationViewState, automationHeight } from './automationView';
import { dbText, inputListName, inputName, levelText, midiVolumeText, noteName, panText } from './format';
import { buses, laneOrder, lanesToSave, moveLane, routing, routingToSend, splitLanes, type Lane } from './lanes';
import { defaultRigFor, macroValues, setMacro, type ChainEffect, type MacroShell } from './macros';
import { ArrangementMirror, EMPTY_MIRROR, MIX_EVENT, type MirrorState } from './mirror';
import { arm, connectKeyboard, NO_KEYBOARD, setLevel, setPan, setRouting, stripColor, strips, studioStrips, toggleMuteSolo, type MixContext, type Strip } from './strips';
import { shellWriter } from '../testing/writer';

afterEach(() => {
  document.body.replaceChildren();
});

function mirrorWith(answers: Record<string, (() => unknown) | undefined>) {
  const fake = new FakeShell();
  for (const [name, answer] of Object.entries(answers)) if (answer) fake.command(name, answer);
  const shell = fake.openWindow('main');
  const events = new EventTarget();
  const mirror = new ArrangementMirror(shell, events);
  return { fake, shell, mirror, events };
}

describe('refreshing the mirror', () => {
  it('asks the four commands together and keeps their replies', async () => {
    const { fake, mirror } = mirrorWith({
      project_settings: () => ({ tracks: [] }),
      get_arrangement: () => ({ audioTracks: [] }),
      armed_tracks: () => ['a-1', 'a-2'],
      midi_input_state: () => ({ port: 'Keys', track: 3, recording: false, step: false }),
    });
    const state = await mirror.refresh();
    expect(state).toEqual({
      project: { tracks: [] },
      arrangement: { audioTracks: [] },
      armed: ['a-1', 'a-2'],
      midi: { port: 'Keys', track: 3, recording: false },
      generation: 1,
    });
    expect(['project_settings', 'get_arrangement', 'armed_tracks', 'midi_input_state'].map((n) => fake.callsOf(n, 'command').length)).toEqual([1, 1, 1, 1]);
  });

  it('counts each failure and each reply not of its declared type as empty, which changes nothing of an empty mirror', async () => {
    const { mirror } = mirrorWith({
      project_settings: () => {
        throw new Refusal('No song is open.');
      },
      get_arrangement: () => ({ audioTracks: 'none' }),
      armed_tracks: () => ['a-1', 7],
      midi_input_state: () => ({ port: 'Keys', track: 3 }),
    });
    expect(await mirror.refresh()).toBe(mirror.snapshot());
    expect(mirror.snapshot()).toEqual(EMPTY_MIRROR);
  });

  it('runs one refresh and lets every request made meanwhile share the one after it', async () => {
    const held = gate();
    let calls = 0;
    const { mirror } = mirrorWith({
      project_settings: async () => {
        calls++;
        if (calls === 1) await held.promise;
        return { n: calls };
      },
    });
    const seen: number[] = [];
    mirror.subscribe((s) => seen.push(s.generation));
    const first = mirror.refresh();
    await settle();
    const waiting = [mirror.refresh(), mirror.refresh(), mirror.refresh()];
    await settle();
    expect(calls).toBe(1);
    held.resolve(null);
    const [a, ...rest] = await Promise.all([first, ...waiting]);
    expect(a!.generation).toBe(1);
    expect(rest.map((s) => s.generation)).toEqual([2, 2, 2]);
    expect(calls).toBe(2);
    expect(seen).toEqual([1, 2]);
    expect(mirror.snapshot().project).toEqual({ n: 2 });
  });

  it('announces with the page event after refreshing', async () => {
    const { mirror, events } = mirrorWith({ armed_tracks: () => ['a-1'] });
    const heard: number[] = [];
    events.addEventListener(MIX_EVENT, () => heard.push(mirror.snapshot().generation));
    await mirror.refreshAndAnnounce();
    expect(heard).toEqual([1]);
  });
});

const arrangement = (fields: ArrangementReply): ArrangementReply => ({ audioTracks: [], midiTracks: [], buses: [], lanes: [], ...fields });
const three = song({ tracks: [{ id: 't1' }, { id: '' }, { id: 't3' }] });

describe('lane order', () => {
  it.each<[string, ArrangementReply | null, string[]]>([
    ['without an arrangement: the tab tracks', null, ['tab:t1', 'tab:track-1', 'tab:t3']],
    [
      'linked audio tracks follow their tab track, then the rest, then MIDI',
      arrangement({ audioTracks: [{ id: 'a1' }, { id: 'a2', linkedTrack: 't3' }, { id: 'a3', linkedTrack: 't1' }], midiTracks: [{ id: 'm1' }] }),
      ['tab:t1', 'audio:a3', 'tab:track-1', 'tab:t3', 'audio:a2', 'audio:a1', 'midi:m1'],
    ],
    [
      'the stored order comes first, dropping what no longer exists',
      arrangement({
        audioTracks: [{ id: 'a1' }, { id: 'a2' }],
        midiTracks: [{ id: 'm1' }],
        lanes: [{ type: 'midi', id: 'm1' }, { type: 'audio', id: 'gone' }, { type: 'audio', id: 'a2' }, { type: 'tab', id: 't1' }, { type: 'tab', id: 'track-1' }, { type: 'tab', id: 't3' }],
      }),
      ['midi:m1', 'audio:a2', 'tab:t1', 'tab:track-1', 'tab:t3', 'audio:a1'],
    ],
    [
      'a new audio track linked to tab track 2 goes right after it',
      arrangement({
        audioTracks: [{ id: 'a1' }, { id: 'a9', linkedTrack: 'track-1' }],
        lanes: [{ type: 'tab', id: 't1' }, { type: 'audio', id: 'a1' }, { type: 'tab', id: 'track-1' }, { type: 'tab', id: 't3' }],
      }),
      ['tab:t1', 'audio:a1', 'tab:track-1', 'audio:a9', 'tab:t3'],
    ],
    [
      'tab lanes keep the song order while the others keep their places',
      arrangement({ audioTracks: [{ id: 'a1' }], lanes: [{ type: 'tab', id: 't3' }, { type: 'audio', id: 'a1' }, { type: 'tab', id: 't1' }, { type: 'tab', id: 'track-1' }] }),
      ['tab:t1', 'audio:a1', 'tab:track-1', 'tab:t3'],
    ],
    [
      'duplicates and bus lanes are skipped',
      arrangement({ audioTracks: [{ id: 'a1' }], lanes: [{ type: 'audio', id: 'a1' }, { type: 'audio', id: 'a1' }, { type: 'bus', id: 'b-1' }] }),
      ['audio:a1', 'tab:t1', 'tab:track-1', 'tab:t3'],
    ],
  ])('%s', (_name, arr, expected) => {
    expect(laneOrder(three, arr).map((l) => `${l.type}:${l.id}`)).toEqual(expected);
  });

  it('never holds a lane of a type it does not know: the arrangement is refused as it is read', () => {
    for (const lanes of [[{ type: 'clip', id: 'x' }], ['junk'], [{ type: 'audio' }]]) expect(() => readReply('get_arrangement', { lanes })).toThrow(ReplyMismatch);
  });

  it('places every track once, whatever the stored list holds', () => {
    const lane = fc.record({ type: fc.constantFrom('tab' as const, 'audio' as const, 'midi' as const, 'bus' as const), id: fc.constantFrom('t1', 'track-1', 't3', 'a1', 'a2', 'm1', 'zz') });
    fc.assert(
      fc.property(fc.array(lane, { maxLength: 12 }), (lanes) => {
        const order = laneOrder(three, arrangement({ audioTracks: [{ id: 'a1', linkedTrack: 't3' }, { id: 'a2' }], midiTracks: [{ id: 'm1' }], lanes }));
        expect(order.map((l) => `${l.type}:${l.id}`).sort()).toEqual(['audio:a1', 'audio:a2', 'midi:m1', 'tab:t1', 'tab:t3', 'tab:track-1']);
        expect(order.filter((l) => l.type === 'tab').map((l) => l.id)).toEqual(['t1', 'track-1', 't3']);
      }),
    );
  });

  it.each<[string, string[], number, { lead: string[]; after: string[][] }]>([
    ['lanes before the first tab lead', ['audio:a', 'tab:1', 'midi:m', 'tab:2'], 2, { lead: ['audio:a'], after: [['midi:m'], []] }],
    ['the last bucket takes the overflow', ['tab:1', 'tab:2', 'audio:a', 'tab:3', 'midi:m'], 2, { lead: [], after: [[], ['audio:a', 'midi:m']] }],
    ['no tab tracks: all lead', ['audio:a', 'midi:m'], 0, { lead: ['audio:a', 'midi:m'], after: [] }],
  ])('splitting: %s', (_name, order, tabs, expected) => {
    const lanes = order.map((t) => ({ type: t.split(':')[0], id: t.split(':')[1] }) as Lane);
    const got = splitLanes(lanes, tabs);
    expect({ lead: got.lead.map((l) => `${l.type}:${l.id}`), after: got.after.map((b) => b.map((l) => `${l.type}:${l.id}`)) }).toEqual(expected);
  });

  it('moves a lane and saves the order followed by the stored bus lanes', () => {
    expect(moveLane(['a', 'b', 'c', 'd'], 0, 2)).toEqual(['b', 'c', 'a', 'd']);
    expect(moveLane(['a', 'b', 'c'], 2, 0)).toEqual(['c', 'a', 'b']);
    expect(moveLane(['a', 'b'], 5, 0)).toEqual(['a', 'b']);
    const arr = arrangement({ lanes: [{ type: 'bus', id: 'b-2' }, { type: 'tab', id: 't1' }, { type: 'bus', id: 'b-1' }] });
    expect(lanesToSave([{ type: 'tab', id: 't1' }], arr)).toEqual({
      lanes: [{ type: 'tab', id: 't1' }, { type: 'bus', id: 'b-2' }, { type: 'bus', id: 'b-1' }],
    });
  });

  it('orders buses by their lanes, leaves out cue buses, puts buses without a lane last', () => {
    const arr = arrangement({
      buses: [{ id: 'b-1', kind: 'group' }, { id: 'b-2', kind: 'cue' }, { id: 'b-3', kind: 'return' }, { id: 'b-4', kind: 'group' }],
      lanes: [{ type: 'bus', id: 'b-3' }, { type: 'bus', id: 'b-2' }, { type: 'bus', id: 'b-1' }],
    });
    expect(buses({ arrangement: arr }).map((b) => b.id)).toEqual(['b-3', 'b-1', 'b-4']);
  });

  it('reads routing of tab tracks, audio tracks and buses, and sends levels the back end could not write finite as -96', () => {
    const arr = arrangement({
      tabRouting: { t1: { output: 'b-1', sends: [{ bus: 'b-2', levelDb: -6, preFader: true, mute: false }] } },
      audioTracks: [{ id: 'a1', routing: { output: 'hw:2', sends: [{ bus: 'b-2', levelDb: null }] } }],
    });
    expect(routing({ arrangement: arr }, 't1')).toEqual({ output: 'b-1', sends: [{ bus: 'b-2', levelDb: -6, preFader: true, mute: false }] });
    expect(routing({ arrangement: arr }, 'nothing')).toEqual({ output: null, sends: [] });
    expect(routingToSend(routing({ arrangement: arr }, 'a1'))).toEqual({ output: 'hw:2', sends: [{ bus: 'b-2', levelDb: -96, preFader: false, mute: false }] });
  });
});

function mirrorState(fields: Partial<MirrorState>): MirrorState {
  return { ...EMPTY_MIRROR, ...fields };
}

describe('mixer strips', () => {
  const two = song({ tracks: [{ id: 't1', name: 'Lead', settings: { volume: 90, pan: 30 } }, { id: 't2', name: 'Bass' }] });

  it('reads levels, pans and arming of each kind, in lane order', () => {
    const state = mirrorState({
      project: { tracks: [{ name: 'Lead guitar', mix: { volume: 110, mute: true } }, { color: '#123456', mix: { pan: 10, solo: true } }] },
      arrangement: arrangement({
        audioTracks: [{ id: 'a-2', name: 'Vox', linkedTrack: 't2', mix: { gainDb: -3, pan: 0.5 } }],
        midiTracks: [{ id: 'm-1', name: 'Keys', mix: { volume: 80 } }, { id: 'm-2', name: 'Pad' }],
      }),
      armed: ['a-2'],
      midi: { port: 'USB', track: 3, recording: false },
    });
    const got = strips(two, state).map(({ id, kind, index, name, color, mute, solo, level, pan, armed }) => [id, kind, index, name, color, mute, solo, level, pan, armed]);
    expect(got).toEqual([
      ['t1', 'tab', 0, 'Lead guitar', '#c9824a', true, false, 110, 30, false],
      ['t2', 'tab', 1, 'Bass', '#123456', false, true, 100, 10, false],
      ['a-2', 'audio', 0, 'Vox', '#7fae5a', false, false, -3, 0.5, true],
      ['m-1', 'midi', 0, 'Keys', '#6f8fa8', false, false, 80, 64, false],
      ['m-2', 'midi', 1, 'Pad', '#b0705a', false, false, 100, 64, true],
    ]);
    expect(studioStrips(two, state).map((s) => s.id)).toEqual(['a-2', 'm-1', 'm-2']);
  });

  it('uses the project tracks only when there is one per song track', () => {
    const state = mirrorState({ project: { tracks: [{ mix: { volume: 5 } }] } });
    expect(strips(two, state).map((s) => s.level)).toEqual([90, 100]);
  });

  it.each([
    ['tab', 't1', 0, '#c9824a'],
    ['tab', 'track-0', 0, '#5aa88c'],
    ['audio', 'a-1', 0, '#c96a8a'],
    ['midi', 'm-4', 3, '#5aa88c'],
    ['midi', 'synth', 5, '#8f7bd0'],
    ['tab', 'x12', 0, '#8f7bd0'],
  ] as const)('%s strip %s (index %s) takes %s from the palette', (kind, id, index, color) => {
    expect(stripColor(kind, id, index)).toBe(color);
  });
});

describe('mix values as text', () => {
  it.each([
    [1.5, '+1.5 dB'],
    [-3, '-3.0 dB'],
    [0, '0.0 dB'],
    [-0.04, '0.0 dB'],
    [12, '+12.0 dB'],
    [-Infinity, '-inf dB'],
    [NaN, '-inf dB'],
  ])('dB %s reads %s', (v, text) => {
    expect(dbText(v)).toBe(text);
  });

  it.each([
    [127, '0.0 dB'],
    [0, '-inf dB'],
    [-5, '-inf dB'],
    [0.4, '-inf dB'],
    [100, '-4.2 dB'],
    [64, '-11.9 dB'],
    [126.9, '0.0 dB'],
    [1, '-84.2 dB'],
  ])('MIDI volume %s reads %s', (v, text) => {
    expect(midiVolumeText(v)).toBe(text);
  });

  it('levels read in dB for audio strips and as MIDI volumes otherwise', () => {
    expect(levelText('audio', 1.5)).toBe('+1.5 dB');
    expect(levelText('tab', 127)).toBe('0.0 dB');
    expect(levelText('midi', 0)).toBe('-inf dB');
  });

  it.each([
    ['tab', 1, '50L'],
    ['tab', 64, 'C'],
    ['tab', 127, '50R'],
    ['midi', 70, '5R'],
    ['audio', -1, '50L'],
    ['audio', 0.004, 'C'],
    ['audio', 0.25, '13R'],
    ['audio', NaN, 'C'],
  ] as const)('%s pan %s reads %s', (kind, pan, text) => {
    expect(panText(kind, pan)).toBe(text);
  });

  it.each([
    [60, 'C4'],
    [61, 'Db4 / C#4'],
    [69, 'A4'],
    [70, 'Bb4 / A#4'],
    [0, 'C-1'],
    [127, 'G9'],
    [-1, 'B-2'],
  ])('note %s is %s', (n, name) => {
    expect(noteName(n)).toBe(name);
  });

  it.each([
    [{ inputNames: ['  Guitar  ', ''] }, 0, 'Guitar', '1 · Guitar'],
    [{ inputNames: ['Guitar', ''], inputDevice: 'Scarlett' }, 1, 'Input 2', 'Input 2 · Scarlett'],
    [{ deviceName: 'Built-in' }, 2, 'Input 3', 'Input 3 · Built-in'],
    [null, 0, 'Input 1', 'Input 1'],
  ])('inputs: %j at %s', (status, i, name, listed) => {
    expect(inputName(status, i)).toBe(name);
    expect(inputListName(status, i)).toBe(listed);
  });
});

function mixContext(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}, state: Partial<MirrorState> = {}) {
  const fake = new FakeShell();
  for (const [name, answer] of Object.entries(answers)) fake.command(name, answer);
  const shell = fake.openWindow('main');
  const order: string[] = [];
  const client = {
    command: vi.fn(async (op: Operation) => {
      order.push(op.name);
      // Stands in for the document client's command, which reads the view itself: the fake
      // passes each operation on by name, its reply read as the bridge decodes it.
      return shell.commandReading(op.name as CommandName, (op.args ?? {}) as never, decodeReply);
    }),
  };
  const mirror = {
    snapshot: () => mirrorState(state),
    take: vi.fn((part: 'armed' | 'midi', reply: unknown) => void order.push(`take ${part} ${JSON.stringify(reply)}`)),
  };
  const storage = new MemoryStorage();
  // The mix actions read nothing of a document command's reply.
  const ctx: MixContext = { shell, client: client as unknown as MixContext['client'], mirror, storage };
  const sent = (name: string) => fake.callsOf(name, 'command').map((c) => c.args);
  return { ctx, fake, client, mirror, order, storage, sent };
}

const strip = (fields: Partial<Strip>): Strip => ({ id: 't1', kind: 'tab', index: 0, name: '', color: '', mute: false, solo: false, level: 100, pan: 64, armed: false, ...fields });

describe('mix actions', () => {
  it('flips mute through the document client and reads nothing after it', async () => {
    const { ctx, order, sent, fake } = mixContext({ set_track_mix: () => null });
    await toggleMuteSolo(ctx, strip({ mute: true }), 'mute', []);
    expect(sent('set_track_mix')).toEqual([{ track: 't1', change: { mute: false } }]);
    expect(order).toEqual(['set_track_mix']);
    expect(fake.calls.map((c) => c.name)).toEqual(['set_track_mix']);
  });

  it('an exclusive solo first takes solo off the other soloed strips', async () => {
    const { ctx, sent } = mixContext({ set_track_mix: () => null });
    const all = [strip({ id: 'a', solo: true }), strip({ id: 'b' }), strip({ id: 'c', solo: true }), strip({ id: 'd', solo: true })];
    await toggleMuteSolo(ctx, all[2]!, 'solo', all, true);
    expect(sent('set_track_mix')).toEqual([
      { track: 'a', change: { solo: false } },
      { track: 'd', change: { solo: false } },
      { track: 'c', change: { solo: true } },
    ]);
  });

  it.each<[string, Partial<Strip>, 'level' | 'pan', number, string, unknown]>([
    ['tab level', { kind: 'tab', index: 2, level: 90, pan: 40, mute: true }, 'level', 101.6, 'transport_track_mix', { mix: { track: 2, mute: true, solo: false, volume: 102 } }],
    ['tab pan', { kind: 'tab', index: 2, level: 90.4, pan: 40 }, 'pan', 20.7, 'transport_track_mix', { mix: { track: 2, mute: false, solo: false, volume: 90, pan: 21 } }],
    ['audio level', { kind: 'audio', id: 'a-1', level: -3, pan: 0.25 }, 'level', -6.5, 'update_audio_track', { id: 'a-1', patch: { mix: { gainDb: -6.5, pan: 0.25, mute: false, solo: false } } }],
    ['audio pan', { kind: 'audio', id: 'a-1', level: -3, pan: 0.25 }, 'pan', -0.5, 'update_audio_track', { id: 'a-1', patch: { mix: { gainDb: -3, pan: -0.5, mute: false, solo: false } } }],
    ['MIDI level', { kind: 'midi', id: 'm-1', level: 90, pan: 70.4, solo: true }, 'level', 33.3, 'update_midi_track', { id: 'm-1', patch: { mix: { volume: 33, pan: 70, mute: false, solo: true } } }],
    ['MIDI pan', { kind: 'midi', id: 'm-1', level: 90, pan: 70 }, 'pan', 12.6, 'update_midi_track', { id: 'm-1', patch: { mix: { volume: 90, pan: 13, mute: false, solo: false } } }],
  ])('%s', async (_name, fields, what, value, command, args) => {
    const { ctx, sent, client, fake } = mixContext({ [command]: () => null });
    await (what === 'level' ? setLevel : setPan)(ctx, strip(fields), value);
    expect(sent(command)).toEqual([args]);
    expect(fake.calls.map((c) => c.name)).toEqual([command]);
    // The tab strip's change goes straight to the transport, the others through the document client.
    expect(client.command).toHaveBeenCalledTimes(command === 'transport_track_mix' ? 0 : 1);
  });

  it('a refused change reaches the caller', async () => {
    const { ctx, order } = mixContext({
      update_audio_track: () => {
        throw new Refusal('No audio track a-9.');
      },
    });
    await expect(setLevel(ctx, strip({ kind: 'audio', id: 'a-9' }), 0)).rejects.toBe('No audio track a-9.');
    expect(order).toEqual(['update_audio_track']);
  });

  it('a missing command counts like any refusal', async () => {
    const { ctx, order } = mixContext();
    await expect(toggleMuteSolo(ctx, strip({}), 'solo', [])).rejects.toBe('Command set_track_mix not found');
    expect(order).toEqual(['set_track_mix']);
  });

  it('exclusive arming disarms the other armed tracks first, each reply taken as the armed tracks', async () => {
    const { ctx, sent, order, fake } = mixContext({ arm_track: (a) => (a.armed ? [a.id] : []) }, { armed: ['a-1', 'a-2', 'a-3'] });
    await arm(ctx, 'a-2', true, true);
    expect(order).toEqual(['take armed []', 'take armed []', 'take armed ["a-2"]']);
    expect(fake.calls.map((c) => c.name)).toEqual(['arm_track', 'arm_track', 'arm_track']);
    expect(sent('arm_track')).toEqual([
      { id: 'a-1', armed: false },
      { id: 'a-3', armed: false },
      { id: 'a-2', armed: true },
    ]);
  });

  it.each<[string, string | undefined, string | null, string | null, unknown]>([
    ['the given port', 'Given', 'Current', 'Stored', { port: 'Given', track: 5 }],
    ['the current port', undefined, 'Current', 'Stored', { port: 'Current', track: 5 }],
    ['the remembered port', undefined, null, 'Stored', { port: 'Stored', track: 5 }],
  ])('connecting the keyboard uses %s and remembers it', async (_name, given, current, stored, args) => {
    const { ctx, sent, storage } = mixContext({ midi_input_set: (a) => ({ ...a, recording: false, step: false }) }, { midi: current ? { port: current, track: 0, recording: false } : null });
    if (stored) storage.setItem('tunvale.midiPort', stored);
    await connectKeyboard(ctx, song({ tracks: [{}, {}, {}] }), 2, true, given);
    expect(sent('midi_input_set')).toEqual([args]);
    expect(storage.getItem('tunvale.midiPort')).toBe((args as { port: string }).port);
  });

  it('connecting without any port refuses with its sentence; disconnecting clears the input', async () => {
    const { ctx, sent, order } = mixContext({ midi_input_set: (a) => ({ ...a, recording: false, step: false }) });
    await expect(connectKeyboard(ctx, song(), 0, true)).rejects.toBe(NO_KEYBOARD);
    expect(order).toEqual([]);
    await connectKeyboard(ctx, song(), 0, false);
    expect(sent('midi_input_set')).toEqual([{ port: null, track: null }]);
    expect(order).toEqual(['take midi {"port":null,"track":null,"recording":false,"step":false}']);
  });

  it('routing goes through the document client with bad send levels as -96', async () => {
    const { ctx, sent } = mixContext({ set_routing: () => null });
    await setRouting(ctx, 'a-1', { output: 'b-1', sends: [{ bus: 'b-2', levelDb: Infinity, preFader: false, mute: true }] });
    expect(sent('set_routing')).toEqual([{ track: 'a-1', routing: { output: 'b-1', sends: [{ bus: 'b-2', levelDb: -96, preFader: false, mute: true }] } }]);
  });
});

describe('quick rig macros', () => {
  const chain: ChainEffect[] = [
    { kind: 'drive.overdrive', params: { gain: 15, tone: 3750 } },
    { kind: 'reverb.convolution', params: { mix: 0.5 } },
    { kind: 'delay.tape', params: { mix: 0.1 } },
    { kind: 'eq.parametric', params: {} },
  ];

  it('finds the first group each macro answers to', () => {
    expect(macroValues(chain, (kind, param) => (kind === 'eq.parametric' && param === 'output' ? 6 : undefined))).toEqual([
      { id: 'gain', label: 'Gain', value: 0.5, turns: 'Overdrive gain' },
      { id: 'tone', label: 'Tone', value: 0.5, turns: 'Overdrive tone' },
      { id: 'space', label: 'Space', value: 0.25, turns: 'Delay mix' },
      { id: 'level', label: 'Level', value: 0.75, turns: 'EQ output' },
    ]);
  });

  it('a parameter nobody knows reads 0.5, values beyond the ends are clamped, nothing matching gives no value', () => {
    const values = macroValues([{ kind: 'amp.amp', params: { gain: 100 } }, { kind: 'reverb.convolution' }]);
    expect(values.map((v) => [v.id, v.value, v.turns])).toEqual([
      ['gain', 1, 'Amp gain'],
      ['tone', 0.5, 'Amp treble, Amp presence'],
      ['space', null, ''],
      ['level', 0.5, 'Amp master'],
    ]);
  });

  it('turning a macro sets every matching parameter of its group in turn', async () => {
    const fake = new FakeShell().command('set_audio_effect_param', () => null);
    const shell = fake.openWindow('main');
    const chainWithAmp: ChainEffect[] = [{ kind: 'amp.amp', params: { treble: 0 } }, { kind: 'drive.fuzz', params: {} }, { kind: 'eq.parametric', params: {} }];
    const out = await setMacro(shell, 'a-1', chainWithAmp, 'tone', 0.3333);
    expect(fake.callsOf('set_audio_effect_param', 'command').map((c) => c.args)).toEqual([
      { track: 'a-1', slot: 0, param: 'treble', value: -2.667 },
      { track: 'a-1', slot: 0, param: 'presence', value: 3.333 },
      { track: 'a-1', slot: 1, param: 'tone', value: 2666.5 },
    ]);
    expect(out[0]!.params).toEqual({ treble: -2.667, presence: 3.333 });
    expect(chainWithAmp[0]!.params).toEqual({ treble: 0 });
  });

  it('a macro sends each setting through the typed client', async () => {
    const used: unknown[] = [];
    const shell = { command: async (name: string, args: unknown) => void used.push([name, args]) } as unknown as MacroShell;
    await setMacro(shell, 'a-1', [{ kind: 'amp.amp', params: {} }], 'level', 1);
    expect(used.length).toBeGreaterThan(0);
    expect(used.every((u) => (u as [string])[0] === 'set_audio_effect_param')).toBe(true);
  });

  it.each([
    ['bass', 'Bass DI'],
    ['guitar', 'Crunch'],
    [{ type: 'guitar', strings: 7 }, 'Crunch'],
    ['drums', null],
    [undefined, null],
  ])('the default rig of %j is %s', (instrument, rig) => {
    expect(defaultRigFor(instrument)).toBe(rig);
  });
});

describe('the automation view state', () => {
  function state() {
    const fake = new FakeShell().command('set_view_state', () => {
      throw new Refusal('No song is open.');
    });
    const closed: string[] = [];
    let relayouts = 0;
    const view = new AutomationViewState(shellWriter(fake.openWindow('main')), { closed: (id) => closed.push(id), relayout: () => relayouts++ });
    return { fake, view, closed, relayouts: () => relayouts };
  }

  it('keeps only well-formed fields of the stored rows', () => {
    const { view } = state();
    view.load('/a.tnv', {
      other: 1,
      automation: { t1: { open: 'yes', lanes: ['vol', 3, 'pan'], mode: 'read' }, t2: { open: true, lanes: 'x', mode: 'latch' }, t3: 'junk' },
    });
    expect([view.row('t1'), view.row('t2'), view.row('t3'), view.row('none')]).toEqual([
      { open: false, lanes: ['vol', 'pan'] },
      { open: true, lanes: [], mode: 'latch' },
      { open: false, lanes: [] },
      { open: false, lanes: [] },
    ]);
    expect(view.mode('t1')).toBe('read');
    expect([...view.activeModes()]).toEqual([['t2', 'latch']]);
  });

  it('merges a row, drops a read mode, writes the whole view back and tells of a close', async () => {
    const { fake, view, closed, relayouts } = state();
    view.load('/a.tnv', { zoom: 2, automation: { t1: { open: true, lanes: ['vol'], mode: 'write' } } });
    const heard: number[] = [];
    view.rows(() => heard.push(1));
    view.setRow('t1', { mode: 'read' });
    view.setRow('t1', { open: false });
    await settle();
    expect(view.row('t1')).toEqual({ open: false, lanes: ['vol'] });
    expect(fake.callsOf('set_view_state', 'command').map((c) => c.args)).toEqual([
      { view: { zoom: 2, automation: { t1: { open: true, lanes: ['vol'] } } } },
      { view: { zoom: 2, automation: { t1: { open: false, lanes: ['vol'] } } } },
    ]);
    expect(closed).toEqual(['t1']);
    expect(heard.length).toBe(2);
    // Loading the open row and closing it changed its height: the rows are laid out again.
    expect(relayouts()).toBe(2);
  });

  it('writes one view at a time, the latest once the write before it is answered', async () => {
    const answers: Array<() => void> = [];
    const fake = new FakeShell().command('set_view_state', () => new Promise<null>((resolve) => answers.push(() => resolve(null))));
    const view = new AutomationViewState(shellWriter(fake.openWindow('main')), {});
    view.load('/a.tnv', {});
    view.setRow('t1', { open: true });
    view.setRow('t1', { lanes: ['mix|volume'] });
    view.setRow('t1', { lanes: ['mix|volume', 'mix|pan'] });
    await settle();
    const sent = () => fake.callsOf('set_view_state', 'command').map((c) => c.args);
    expect(sent()).toEqual([{ view: { automation: { t1: { open: true, lanes: [] } } } }]);
    answers.shift()!();
    await settle();
    expect(sent()).toEqual([
      { view: { automation: { t1: { open: true, lanes: [] } } } },
      { view: { automation: { t1: { open: true, lanes: ['mix|volume', 'mix|pan'] } } } },
    ]);
    // A write owed to a project left behind is not sent to the next one.
    view.setRow('t1', { open: false });
    view.load('/b.tnv', { automation: {} });
    answers.shift()!();
    await settle();
    expect(sent()).toHaveLength(2);
    expect(view.revision).toBeGreaterThan(0);
  });

  it.each([
    [{ open: true, lanes: ['a', 'b'] }, 104],
    [{ open: true, lanes: [] }, 24],
    [{ open: false, lanes: ['a'] }, 0],
  ])('a row %j adds %s px', (row, height) => {
    expect(automationHeight(row)).toBe(height);
  });
});

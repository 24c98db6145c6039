import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EMPTY_MIRROR, type MirrorState } from '../../mirror/mirror';
import type { Operation, OperationClient } from '../../document/client';
import type { ArrangementReply, Project, Reply } from '../../generated/commands';
import { strips, type MixContext, type Strip } from '../../mirror/strips';
import { SETTING_KEYS } from '../../settings/registry';
import { flush, render, type Rendered } from '../../testing/render';
import { MemoryStorage } from '../../testing/storage';
import { TransportStore } from '../../transport/store';
import { transportReport } from '../../transport/testing';
import { testSong } from '../testing/arrangements';
import { deviceChoices, filterChoices, addDevicePlace } from './AddDevice';
import { ArmButton, HeaderMeter, HeaderSends, InputButton, meterSlot, MuteSolo, TrackIO, TrackSends, type HeaderContext } from './controls';
import { clampedLevels, DeviceCaches, hardwarePairs, popoverPlace, type DeviceAsk } from './devices';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.useRealTimers();
});

const song = testSong({ tracks: [testSong().tracks[0]!, { ...testSong().tracks[0]!, id: 't2', name: 'Bass' }, { ...testSong().tracks[0]!, id: 't3', name: 'Keys' }] });

function arrangement(fields: ArrangementReply = {}): ArrangementReply {
  return {
    audioTracks: [{ id: 'a1', name: 'Vocal', clips: [], input: { device: 'hw', channel: 1 }, monitor: 'auto', routing: { output: null, sends: [{ bus: 'r', levelDb: null, preFader: false, mute: false }] } }],
    midiTracks: [{ id: 'm1', name: 'Piano', clips: [], routing: { output: 'hw:3', sends: [] } }],
    buses: [
      { id: 'r', name: 'Verb', kind: 'return' },
      { id: 'd', name: 'Delay', kind: 'return' },
    ],
    lanes: [],
    ...fields,
  };
}

function setup(over: { project?: Project; status?: Partial<Reply['audio_status']>; failLevels?: boolean; midi?: MirrorState['midi'] } = {}) {
  const sent: Array<{ name: string; args: Record<string, unknown> }> = [];
  const invoked: Array<{ name: string; args: Record<string, unknown> }> = [];
  const errors: string[] = [];
  let taken = 0;
  const state: MirrorState = { ...EMPTY_MIRROR, arrangement: arrangement(), project: over.project ?? null, midi: over.midi ?? null };
  const storage = new MemoryStorage();
  // The fake answers only the fields the headers read.
  const invoke = (name: string, args: Record<string, unknown> = {}) => {
    invoked.push({ name, args });
    if (name === 'audio_status') return Promise.resolve(over.status ?? { inputChannels: 2, inputNames: ['Mic', ''], outputChannels: 2, roundTripMs: 7.25 });
    if (name === 'input_levels') return over.failLevels ? Promise.reject('no device') : Promise.resolve([0.5, 0.9, 1, 0]);
    if (name === 'midi_inputs') return Promise.resolve([]);
    return Promise.resolve(null);
  };
  const mix: MixContext = {
    shell: { command: invoke as MixContext['shell']['command'] },
    // The headers read nothing of a document command's reply.
    client: {
      command: ((op: Operation) => {
        sent.push({ name: op.name, args: op.args ?? {} });
        return Promise.resolve({});
      }) as OperationClient['command'],
    },
    mirror: { take: () => void taken++, snapshot: () => state },
    storage,
  };
  const ctx: HeaderContext = { song, mirrorState: state, mix, devices: new DeviceCaches(invoke as DeviceAsk, null), onError: (t) => errors.push(t) };
  return { sent, invoked, errors, ctx, state, storage, taken: () => taken };
}

const q = (s: string) => shown!.container.querySelector<HTMLElement>(s);
const byLabel = (label: string) => shown!.container.querySelector<HTMLElement>(`[aria-label="${label}"]`) ?? document.body.querySelector<HTMLElement>(`[aria-label="${label}"]`);

describe('mute, solo and arm', () => {
  it('Ctrl-click on Solo turns the other solos off one by one, then solos this strip', async () => {
    const project = { tracks: [{ mix: { solo: true } }, { mix: {} }, { mix: { solo: true } }] };
    const t = setup({ project });
    const all = strips(song, t.state);
    shown = await render(<MuteSolo strip={all[1]!} all={all} ctx={t.ctx} />);
    const solo = byLabel('Solo track 2')!;
    expect(solo.getAttribute('title')).toBe('Solo track 2 (Ctrl-click: solo this track only)');
    await act(async () => {
      solo.dispatchEvent(new MouseEvent('click', { bubbles: true, ctrlKey: true }));
      // A second click while the first runs is ignored.
      solo.dispatchEvent(new MouseEvent('click', { bubbles: true }));
    });
    await flush();
    expect(t.sent).toEqual([
      { name: 'set_track_mix', args: { track: 't1', change: { solo: false } } },
      { name: 'set_track_mix', args: { track: 't3', change: { solo: false } } },
      { name: 'set_track_mix', args: { track: 't2', change: { solo: true } } },
    ]);
    // The writes' views move the stamp and the store reads the parts: the header reads nothing after them.
    expect(t.invoked.map((c) => c.name).filter((n) => !['audio_status', 'midi_inputs'].includes(n))).toEqual([]);
    expect(t.taken()).toBe(0);
    t.sent.length = 0;
    await act(async () => solo.click());
    await flush();
    expect(t.sent).toEqual([{ name: 'set_track_mix', args: { track: 't2', change: { solo: true } } }]);
  });

  it('arms a MIDI track only with a keyboard: given, connected, or remembered', async () => {
    const t = setup();
    const midi = strips(song, t.state).find((s) => s.kind === 'midi')!;
    shown = await render(<ArmButton strip={midi} ctx={t.ctx} />);
    await act(async () => byLabel('Arm Piano')!.click());
    await flush();
    expect(t.errors).toEqual(["Choose a MIDI keyboard first (the track's input button)."]);
    expect(t.invoked.filter((c) => c.name === 'midi_input_set')).toEqual([]);
    t.storage.setItem(SETTING_KEYS.midiPort, 'USB Keys');
    await act(async () => byLabel('Arm Piano')!.click());
    await flush();
    // Three tab tracks before it: the MIDI track is engine track 3.
    expect(t.invoked.filter((c) => c.name === 'midi_input_set')).toEqual([{ name: 'midi_input_set', args: { port: 'USB Keys', track: 3 } }]);
  });

  it('arms audio through arm_track, never the document client', async () => {
    const t = setup();
    const audio = strips(song, t.state).find((s) => s.kind === 'audio')!;
    shown = await render(<ArmButton strip={audio} ctx={t.ctx} />);
    expect(byLabel('Arm Vocal')!.getAttribute('title')).toBe('Arm Vocal for recording (Ctrl-click: this track only)');
    await act(async () => byLabel('Arm Vocal')!.click());
    await flush();
    expect(t.invoked.filter((c) => c.name === 'arm_track')).toEqual([{ name: 'arm_track', args: { id: 'a1', armed: true } }]);
    expect(t.sent).toEqual([]);
  });
});

describe('outputs and sends', () => {
  it('lists hardware pairs past 1-2, keeping a stored one beyond them', () => {
    expect(hardwarePairs(2, null)).toEqual([]);
    expect(hardwarePairs(8, null).map((p) => p.label)).toEqual(['Out 3-4', 'Out 5-6', 'Out 7-8']);
    expect(hardwarePairs(8, null).map((p) => p.value)).toEqual(['hw:1', 'hw:2', 'hw:3']);
    expect(hardwarePairs(2, 'hw:3')).toEqual([{ value: 'hw:3', label: 'Out 7-8' }]);
  });

  it('offers the pairs the interface has in the output choice', async () => {
    for (const [outputs, expected] of [
      [2, ['Master', 'Verb', 'Delay']],
      [8, ['Master', 'Verb', 'Delay', 'Out 3-4', 'Out 5-6', 'Out 7-8']],
    ] as const) {
      const t = setup({ status: { inputChannels: 2, outputChannels: outputs } });
      const audio = strips(song, t.state).find((s) => s.kind === 'audio')!;
      shown = await render(<TrackIO strip={audio} ctx={t.ctx} />);
      await flush();
      const out = byLabel('Vocal output') as HTMLSelectElement;
      expect([...out.options].map((o) => o.textContent)).toEqual(expected);
      expect(q('.track-io-summary')!.textContent).toBe('In 2 · Out Master');
      await shown.unmount();
      shown = null;
    }
  });

  it('shows a not-a-number send as off at −60 and sends it as −96 dB', async () => {
    const t = setup();
    const audio = strips(song, t.state).find((s) => s.kind === 'audio')!;
    shown = await render(<TrackSends strip={audio} ctx={t.ctx} />);
    const row = byLabel('Vocal send to Verb')!;
    expect(row.textContent).toContain('off');
    const slider = byLabel('Vocal send to Verb level') as HTMLInputElement;
    expect(slider.value).toBe('-60');
    // Adding a send to Delay sends the whole routing, the broken level as −96 and the new one at −6.
    const add = byLabel('Add send from Vocal') as HTMLSelectElement;
    await act(async () => {
      add.value = 'd';
      add.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(t.sent).toEqual([
      {
        name: 'set_routing',
        args: {
          track: 'a1',
          routing: {
            output: null,
            sends: [
              { bus: 'r', levelDb: -96, preFader: false, mute: false },
              { bus: 'd', levelDb: -6, preFader: false, mute: false },
            ],
          },
        },
      },
    ]);
  });

  it('says so in the header sends when there are no returns', async () => {
    const t = setup();
    (t.state as { arrangement: ArrangementReply }).arrangement = arrangement({ buses: [] });
    const audio = strips(song, t.state).find((s) => s.kind === 'audio')!;
    shown = await render(<HeaderSends strip={audio} ctx={t.ctx} />);
    expect(q('.header-sends.no-returns')!.textContent).toBe('No returns yet');
  });
});

describe('the input popover and the meters', () => {
  it('holds every input level to 0..1', () => {
    expect(clampedLevels([0.5, 0.9, 2, -1, Number.NaN])).toEqual([0.5, 0.9, 1, 0, 0]);
  });

  it('labels the channels and stops polling at the first failure', async () => {
    vi.useFakeTimers();
    const t = setup({ failLevels: true, status: { inputChannels: 2, inputNames: ['Mic', ''], inputDevice: 'Scarlett', loopbackInput: 1, roundTripMs: 7.25 } });
    (t.state as { arrangement: ArrangementReply }).arrangement = arrangement({ audioTracks: [{ id: 'a1', name: 'Vocal', input: { device: 'hw', channel: 4 }, routing: { output: null, sends: [] } }] });
    const audio = strips(song, t.state).find((s) => s.kind === 'audio')!;
    shown = await render(<InputButton strip={audio} ctx={t.ctx} />);
    await act(async () => byLabel('Vocal input')!.click());
    await flush();
    const select = byLabel('Vocal input channel') as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(['Choose input', '5 · unavailable', '1 · Mic', 'Input 2 · Scarlett · interface mix (no monitoring)']);
    expect(document.body.textContent).toContain('Round trip 7.3 ms: recordings are shifted by it.');
    await act(async () => {
      vi.advanceTimersByTime(100);
    });
    await flush();
    await act(async () => {
      vi.advanceTimersByTime(1000);
    });
    await flush();
    expect(t.invoked.filter((c) => c.name === 'input_levels').length).toBe(1);
  });

  it.each([
    { what: 'a listed channel is written', chosen: '0', sent: [{ name: 'update_audio_track', args: { id: 'a1', patch: { input: { device: null, channel: 0 } } } }] },
    // Each of these names no channel: nothing is written (Number('') would have been channel 0).
    { what: 'the placeholder writes nothing', chosen: '', sent: [] },
    { what: 'a select left with no choice writes nothing', chosen: 'gone', sent: [] },
    { what: 'the unavailable channel writes nothing', chosen: '4', sent: [] },
  ])('the popover channel choice: $what', async ({ chosen, sent }) => {
    const t = setup({ status: { inputChannels: 2, inputNames: ['Mic', ''] } });
    t.state.arrangement!.audioTracks![0]!.input = { device: 'hw', channel: 4 };
    const audio = strips(song, t.state).find((s) => s.kind === 'audio')!;
    shown = await render(<InputButton strip={audio} ctx={t.ctx} />);
    await act(async () => byLabel('Vocal input')!.click());
    await flush();
    const select = byLabel('Vocal input channel') as HTMLSelectElement;
    expect([...select.options].map((o) => o.value)).toEqual(['', '4', '0', '1']);
    await act(async () => {
      // A value no option has leaves the select with no choice (its value reads ""), as when its options are not there yet.
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!.call(select, chosen);
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(t.sent).toEqual(sent);
  });

  it('moves each header meter with its own pair of the transport levels', async () => {
    const t = setup();
    const shell = { invoke: () => Promise.resolve(null), listen: () => Promise.resolve(() => {}) };
    const transport = new TransportStore(shell as never, () => {});
    const all = strips(song, t.state);
    const midi = all.find((s) => s.kind === 'midi')!;
    const audio = all.find((s) => s.kind === 'audio')!;
    expect(meterSlot(midi, 3)).toEqual({ kind: 'tracks', index: 3 });
    const ctx = { ...t.ctx, transport };
    shown = await render(
      <>
        <HeaderMeter strip={all[1] as Strip} ctx={ctx} />
        <HeaderMeter strip={midi} ctx={ctx} />
        <HeaderMeter strip={audio} ctx={ctx} />
      </>,
    );
    await act(async () => transport.take(transportReport({ playing: true, levels: { tracks: [[0, 0], [0.5, 0.25], [0, 0], [1.5, -0.3]], audio: [[0.2, 0.2]], inputs: [], buses: [], master: [0, 0] } })));
    const bars = [...shown.container.querySelectorAll<HTMLElement>('.header-meter')].map((m) => ['--left', '--right', '--needle'].map((p) => m.style.getPropertyValue(p)));
    // The needle follows the square root of the larger level, held at full scale.
    expect(bars).toEqual([
      ['0.5', '0.25', String(Math.sqrt(0.5))],
      ['1', '0', '1'],
      ['0.2', '0.2', String(Math.sqrt(0.2))],
    ]);
    await act(async () => transport.take(transportReport({ playing: true, levels: { tracks: [[0, 0], [0.25, 0.01], [0, 0], [0, 0]], audio: [[0, 0]], inputs: [], buses: [], master: [0, 0] } })));
    expect([...shown.container.querySelectorAll<HTMLElement>('.header-meter')].map((m) => m.style.getPropertyValue('--needle'))).toEqual(['0.5', '0', '0']);
  });

  it('forgets the audio status when the window gains focus', async () => {
    const asked: string[] = [];
    const listeners: Array<() => void> = [];
    const win = { addEventListener: (_: string, l: () => void) => listeners.push(l) };
    // The audio status is held as it came: an empty record stands for one.
    const caches = new DeviceCaches(((name: string) => (asked.push(name), Promise.resolve({}))) as DeviceAsk, win as never);
    await caches.audioStatus();
    await caches.audioStatus();
    expect(asked).toEqual(['audio_status']);
    listeners.forEach((l) => l());
    await caches.audioStatus();
    expect(asked).toEqual(['audio_status', 'audio_status']);
  });
});

describe('placements', () => {
  it('keeps popovers inside the window', () => {
    expect(popoverPlace({ left: 1200, top: 700, bottom: 720 }, { width: 1280, height: 800 }, 230)).toEqual({ left: 1030, bottom: 102 });
    expect(popoverPlace({ left: 0, top: 100, bottom: 120 }, { width: 1280, height: 800 }, 230)).toEqual({ left: 4, top: 122 });
    expect(addDevicePlace({ left: 1200, bottom: 700 }, { width: 1280, height: 800 })).toEqual({ left: 980, top: 460 });
  });

  it('lists built-in effects and plug-ins of the kind, filtered by the trimmed query', () => {
    const catalog = [
      { kind: 'eq', name: 'EQ', group: 'Tone' },
      { kind: 'drive', name: 'Drive', group: 'Gain' },
    ];
    const plugins = { plugins: [{ kind: 'effect', format: 'lv2', path: '/p/verb.lv2', cid: 'urn:v', name: 'Verb', vendor: 'Acme' }, { kind: 'instrument', format: 'lv2', path: '/p/s.lv2', cid: 'urn:s', name: 'Synth', vendor: 'Acme' }] };
    const fx = deviceChoices('effect', catalog, plugins);
    expect(fx.map((c) => c.label)).toEqual(['EQ Tone', 'Drive Gain', 'Verb Acme']);
    expect(filterChoices(fx, '  acme ').map((c) => c.label)).toEqual(['Verb Acme']);
    expect(fx[2]!.item).toMatchObject({ type: 'effect', spec: { kind: 'plugin', plugin: { format: 'lv2', path: '/p/verb.lv2', cid: 'urn:v', state: null } } });
    const inst = deviceChoices('instrument', catalog, plugins);
    expect(inst.map((c) => c.item)).toEqual([{ type: 'instrument', name: 'Synth', plugin: expect.objectContaining({ cid: 'urn:s' }), source: { type: 'plugin', plugin: expect.objectContaining({ cid: 'urn:s' }) } }]);
  });
});

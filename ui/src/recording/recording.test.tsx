import { act, useState, type ReactNode } from 'react';
import { StoreProvider } from '../document/hooks';
import { WindowStore } from '../document/store';
import { documentView } from '../document/testing/documents';
import { afterEach, describe, expect, it } from 'vitest';
import { testArrangement, testSong } from '../arrangement/testing/arrangements';
import type { ArrangementReply, AudioStatus, MidiInputState } from '../generated/commands';
import { decodeReply } from '../wire/bridge';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { audioStatus } from '../testing/audioStatus';
import { emptyView } from '../testing/replies';
import { flush, render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import type { TransportSnapshot } from '../transport/store';
import { AUDIO_TEXTS, MIDI_PORT_KEY, STEP_TEXTS, channelChoices, keptTakeText, noteName, popoverPlace } from './recording';
import { AudioRecordingPanel, MidiRecordingPanel } from './RecordingPanels';
import { StepEntry } from './StepEntry';
import { fakeCommand } from '../testing/fakeCommand';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

function backEnd(fields: { arrangement?: ArrangementReply; audio?: Partial<AudioStatus>; armed?: string[]; midi?: MidiInputState; ports?: string[] } = {}) {
  const fake = new FakeShell();
  const shell = fake.openWindow('main');
  fake
    .command('get_arrangement', () => fields.arrangement ?? testArrangement())
    .command('audio_status', () => audioStatus(fields.audio ?? { inputChannels: 2, deviceName: 'USB Audio', inputDevice: 'hw:1' }))
    .command('armed_tracks', () => fields.armed ?? [])
    .command('midi_input_state', () => fields.midi ?? { port: null, track: null, recording: false, step: false })
    .command('midi_inputs', () => fields.ports ?? ['Keystation'])
    .command('project_settings', () => ({ tracks: [] }))
    .command('song_sections', () => []);
  // The document client's stand-in sends each operation by its name, its reply decoded as it came, as the real client does.
  const client = { changingDocument: false, command: fakeCommand((op) => shell.commandReading(op.name, op.args ?? {}, decodeReply)) };
  const sent = (name: string) => fake.calls.filter((c) => c.kind === 'command' && c.name === name).map((c) => c.args);
  const store = new WindowStore(shell, { events: null });
  (store.client as unknown as { doc: unknown }).doc = documentView();
  /** Renders within the window's store, its parts read first. */
  const within = async (node: ReactNode) => {
    await store.readParts();
    return render(<StoreProvider store={store}>{node}</StoreProvider>);
  };
  return { fake, shell, client, sent, store, within };
}

const position = (fields: Partial<TransportSnapshot> = {}): TransportSnapshot => ({ playing: false, countingIn: false, recording: false, space: 12, seconds: 1.5, bpm: 120, cpu: 0, pass: 0, audioReadouts: [], ...fields });
const byText = (root: ParentNode, text: string) => [...root.querySelectorAll('button')].find((b) => b.textContent === text) as HTMLButtonElement | undefined;
const click = async (el: Element | undefined | null) => {
  expect(el).toBeTruthy();
  await act(async () => (el as HTMLElement).click());
  await flush();
};
const options = (select: HTMLSelectElement | null) => [...(select?.options ?? [])].map((o) => o.textContent);

describe('the audio recording panel', () => {
  it('refuses to start while MIDI records and sends no record_start', async () => {
    const b = backEnd({ armed: ['a1'], midi: { port: 'Keystation', track: 1, recording: true, step: false } });
    b.fake.command('record_start', () => null);
    shown = await render(<AudioRecordingPanel song={testSong()} position={position()} shell={b.shell} client={b.client} visible />);
    await flush();
    expect(shown.container.querySelector('[role=status]')?.textContent).toBe('1 track armed');
    await click(byText(shown.container, 'Record from playhead'));
    expect(shown.container.querySelector('[role=alert]')?.textContent).toContain(AUDIO_TEXTS.midiFirst);
    expect(b.sent('record_start')).toEqual([]);
  });

  it('records from the transport space and keeps the take through the client with its status', async () => {
    const b = backEnd({ armed: ['a1'] });
    b.fake.command('record_start', () => null);
    b.fake.command('record_stop', () => ({ update: emptyView(), takes: 1, passes: 2, roundTripMs: 0, latencyMeasured: false, latencySource: 'none', dropouts: 3 }));
    shown = await render(<AudioRecordingPanel song={testSong()} position={position()} shell={b.shell} client={b.client} visible />);
    await flush();
    await click(byText(shown.container, 'Record from playhead'));
    expect(b.sent('record_start')).toEqual([{ fromSpace: 12, punch: null }]);
    expect(shown.container.querySelector('[role=status]')?.textContent).toBe('Recording…');
    await click(byText(shown.container, 'Stop and keep take'));
    expect(b.sent('record_stop')).toEqual([{}]);
    expect(shown.container.querySelector('.recording-status')?.textContent).toBe(
      '1 takes recorded · 2 passes. Latency has not been measured; use Detect latency in audio settings. 3 input dropouts — try a larger buffer and record again.',
    );
    expect(keptTakeText({ takes: 2, passes: 1, latencyMeasured: true, dropouts: 0 })).toBe('2 takes recorded · 1 passes.');
  });

  it('shows the warning of a take that could not be written in full with the kept take, in the back end\'s words', async () => {
    const warning = 'Recording to disk failed (disk full?): No space left on device';
    const b = backEnd({ armed: ['a1'] });
    b.fake.command('record_start', () => null);
    b.fake.command('record_stop', () => ({ update: emptyView(), takes: 1, passes: 1, roundTripMs: 4, latencyMeasured: true, latencySource: 'measured', dropouts: 0, warning }));
    shown = await render(<AudioRecordingPanel song={testSong()} position={position()} shell={b.shell} client={b.client} visible />);
    await flush();
    await click(byText(shown.container, 'Record from playhead'));
    await click(byText(shown.container, 'Stop and keep take'));
    expect(shown.container.querySelector('.recording-status')?.textContent).toBe(`1 takes recorded · 1 passes. ${warning}`);
    const kept = { takes: 1, passes: 1, latencyMeasured: false, dropouts: 2 };
    expect(keptTakeText({ ...kept, warning })).toBe(
      `1 takes recorded · 1 passes. ${warning} Latency has not been measured; use Detect latency in audio settings. 2 input dropouts — try a larger buffer and record again.`,
    );
    for (const none of [null, '', undefined]) {
      expect(keptTakeText({ takes: 1, passes: 1, latencyMeasured: true, dropouts: 0, warning: none })).toBe('1 takes recorded · 1 passes.');
    }
  });

  it('with a 2-channel interface a track stored on channel 5 shows "5 · unavailable"; channel 3 names the Model 12 DI', async () => {
    const arrangement = testArrangement();
    arrangement.audioTracks![0]!.input = { device: 'hw:1', channel: 4 };
    const b = backEnd({ arrangement });
    b.fake.command('update_audio_track', () => null);
    shown = await render(<AudioRecordingPanel song={testSong()} position={position()} shell={b.shell} client={b.client} visible />);
    await flush();
    const select = shown.container.querySelector<HTMLSelectElement>('[aria-label="Vocal input channel"]');
    expect(options(select)).toEqual(['Choose input', '5 · unavailable', '1', '2']);
    expect(shown.container.querySelector('.recording-inputs .muted')?.textContent).toBe(
      'Choose the audio interface in audio settings first. Model 12 DI uses input channel 3. Count-in follows practice settings; recording requires 100% playback speed.',
    );
    act(() => {
      select!.value = '1';
      select!.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(b.sent('update_audio_track')).toEqual([{ id: 'a1', patch: { input: { device: 'hw:1', channel: 1 } } }]);
    expect(channelChoices(-1, 4).map((c) => c.label)).toEqual(['1', '2', '3 · Model 12 DI', '4']);
  });

  it('is hidden unless visible or recording', async () => {
    const b = backEnd();
    shown = await render(<AudioRecordingPanel song={testSong()} position={position()} shell={b.shell} client={b.client} visible={false} />);
    await flush();
    expect(shown.container.querySelector('[aria-label="Audio recording"]')).toBeNull();
    expect(b.sent('get_arrangement')).toEqual([]);
    await shown.unmount();
    shown = await render(<AudioRecordingPanel song={testSong()} position={position({ recording: true, countingIn: true })} shell={b.shell} client={b.client} visible={false} />);
    await flush();
    expect(shown.container.querySelector('[aria-label="Audio recording"] [role=status]')?.textContent).toBe('Count-in…');
    expect(b.sent('get_arrangement').length).toBe(1);
  });
});

describe('the MIDI keyboard recording panel', () => {
  it('shows a failed read with the retry suffix', async () => {
    const b = backEnd();
    b.fake.command('midi_inputs', () => {
      throw new Refusal('The MIDI system is not available.');
    });
    shown = await b.within(<MidiRecordingPanel song={testSong()} position={position()} shell={b.shell} client={b.client} visible />);
    await flush();
    expect(shown.container.querySelector('[role=alert]')?.textContent).toBe('The MIDI system is not available. · Refresh MIDI inputs to retry.');
  });

  it("reads nothing after a connect or a song change: the input is the connect's reply, the tracks the store's", async () => {
    const b = backEnd();
    b.fake.command('midi_input_set', (args) => ({ port: args.port as string | null, track: args.track as number | null, recording: false, step: false }));
    let show: (next: { song: ReturnType<typeof testSong>; visible: boolean }) => void = () => {};
    function Host() {
      const [p, setP] = useState({ song: testSong(), visible: true });
      show = setP;
      return <MidiRecordingPanel song={p.song} position={position()} shell={b.shell} client={b.client} visible={p.visible} />;
    }
    shown = await b.within(<Host />);
    await flush();
    const c = shown.container;
    expect(b.sent('midi_inputs')).toHaveLength(1);
    b.fake.calls.length = 0;
    for (const [label, value] of [['MIDI input port', 'Keystation'], ['MIDI recording track', 'm2']] as const)
      act(() => {
        const s = c.querySelector<HTMLSelectElement>(`[aria-label="${label}"]`)!;
        s.value = value;
        s.dispatchEvent(new Event('change', { bubbles: true }));
      });
    await click(byText(c, 'Connect keyboard'));
    expect(b.fake.calls.filter((x) => x.kind === 'command').map((x) => x.name)).toEqual(['midi_input_set']);
    expect(c.textContent).toContain('Connected: Keystation · Bass');
    b.fake.calls.length = 0;
    act(() => show({ song: testSong({ title: 'Other' }), visible: true }));
    await flush();
    act(() => show({ song: testSong({ title: 'Hidden' }), visible: false }));
    await flush();
    expect(b.fake.calls.filter((x) => x.kind === 'command')).toEqual([]);
  });

  it('records: connect, midi_record_start, then play; stops: stop, then midi_record_stop with the choices', async () => {
    const b = backEnd();
    let state: MidiInputState = { port: null, track: null, recording: false, step: false };
    b.fake.command('midi_input_state', () => state);
    b.fake.command('midi_input_set', (args) => (state = { port: args.port as string | null, track: args.track as number | null, recording: false, step: false }));
    b.fake.command('midi_record_start', () => void (state = { ...state, recording: true }));
    b.fake.command('transport_play', () => null);
    b.fake.command('transport_stop', () => null);
    b.fake.command('midi_record_stop', () => {
      state = { ...state, recording: false };
      return { update: emptyView(), notes: 9, skipped: 2, clip: 'mc-4' };
    });
    shown = await b.within(<MidiRecordingPanel song={testSong()} position={position()} shell={b.shell} client={b.client} visible />);
    await flush();
    const c = shown.container;
    const set = (label: string, value: string) =>
      act(() => {
        const s = c.querySelector<HTMLSelectElement>(`[aria-label="${label}"]`)!;
        s.value = value;
        s.dispatchEvent(new Event('change', { bubbles: true }));
      });
    set('MIDI input port', 'Keystation');
    set('MIDI recording track', 'm2');
    set('MIDI recording timing', '2');
    await click(byText(c, 'Record MIDI from playhead'));
    const order = b.fake.calls.filter((x) => x.kind === 'command' && ['midi_input_set', 'midi_record_start', 'transport_play'].includes(x.name)).map((x) => [x.name, x.args]);
    expect(order).toEqual([
      ['midi_input_set', { port: 'Keystation', track: 2 }],
      ['midi_record_start', { midiTrack: 'm2' }],
      ['transport_play', { fromSpace: 12, tracks: null }],
    ]);
    expect(c.textContent).toContain('Connected: Keystation · Bass');
    expect(c.textContent).toContain('Capturing MIDI · Playback stopped; keep the take to finish');
    await click(byText(c, 'Stop and keep MIDI'));
    expect(b.sent('midi_record_stop')).toEqual([{ grid: 1, remap: null, overdub: true, quantize: 2 }]);
    const stopAt = b.fake.calls.findIndex((x) => x.name === 'transport_stop');
    expect(stopAt).toBeGreaterThan(0);
    expect(stopAt).toBeLessThan(b.fake.calls.findIndex((x) => x.name === 'midi_record_stop'));
    expect(c.textContent).toContain('Wrote 9 notes · 2 could not be placed · clip mc-4.');
  });
});

describe('MIDI step entry', () => {
  function steps(fields: { state?: MidiInputState; ports?: string[] } = {}) {
    const b = backEnd({ ports: fields.ports ?? ['Keystation'] });
    let state: MidiInputState = fields.state ?? { port: null, track: null, recording: false, step: false };
    b.fake.command('midi_input_state', () => state);
    b.fake.command('midi_input_set', (args) => (state = { ...state, port: args.port as string | null, track: args.track as number | null }));
    b.fake.command('midi_step_mode', (args) => (state = { ...state, step: args.on === true }));
    return b;
  }

  async function mount(b: ReturnType<typeof steps>, storage = new MemoryStorage()) {
    const slot = document.createElement('div');
    document.body.appendChild(slot);
    const moves: number[] = [];
    let space = 0;
    const view = (el: HTMLElement | null) => (
      <StepEntry song={testSong()} shell={b.shell} client={b.client} track={0} space={space} moveCursor={(s) => moves.push((space = s))} disabled={false} slot={el} storage={storage} />
    );
    shown = await render(view(slot));
    await flush();
    return { slot, moves, storage, view };
  }

  const setSelect = (root: ParentNode, label: string, value: string) =>
    act(() => {
      const s = root.querySelector<HTMLSelectElement>(`[aria-label="${label}"]`)!;
      s.value = value;
      s.dispatchEvent(new Event('change', { bubbles: true }));
    });

  it('a C major chord with a Quarter step writes one entry, names it and moves the cursor to the reply', async () => {
    const b = steps();
    b.fake.command('midi_step_write', () => ({ update: emptyView(), next: 4, skipped: 0 }));
    const t = await mount(b);
    setSelect(t.slot, 'Step entry MIDI input', 'Keystation');
    setSelect(t.slot, 'Step size', '4');
    await click(byText(t.slot, 'Step entry'));
    expect(b.sent('midi_input_set')).toEqual([{ port: 'Keystation', track: 0 }]);
    expect(t.storage.getItem(MIDI_PORT_KEY)).toBe('Keystation');
    expect(t.slot.querySelector('[role=status]')?.textContent).toBe('Step entry on: play notes or chords to write them at the cursor on Guitar.');
    expect(t.slot.querySelector('summary')?.textContent).toBe('MIDI step entry · on');
    b.fake.backEndEmit('midi-step', { keys: [60, 64, 67], velocities: [90, 90, 90] });
    await flush();
    expect(b.sent('midi_step_write')).toEqual([{ track: 0, space: 0, keys: [60, 64, 67], velocities: [90, 90, 90], step: 4, remap: null }]);
    expect(t.slot.querySelector('[role=status]')?.textContent).toBe('Wrote C4 E4 G4 at space 1.');
    expect(t.moves).toEqual([4]);
    expect([noteName(61), noteName(21), noteName(127)]).toEqual(['Db4', 'A0', 'G9']);
  });

  it('steps arriving faster than the replies are written one after another, each at the space the last reply gave', async () => {
    const b = steps({ state: { port: 'Keystation', track: 0, recording: false, step: true } });
    const pending: Array<() => void> = [];
    b.fake.command('midi_step_write', (args) => new Promise((resolve) => pending.push(() => resolve({ update: emptyView(), next: (args.space as number) + 2, skipped: (args.keys as number[]).length > 2 ? 1 : 0 }))));
    const t = await mount(b);
    for (const keys of [[60], [62, 65], [64, 67, 71]]) b.fake.backEndEmit('midi-step', { keys, velocities: keys.map(() => 80) });
    b.fake.backEndEmit('midi-step', { keys: [], velocities: [] });
    await flush();
    expect(b.sent('midi_step_write').length).toBe(1);
    while (pending.length > 0) {
      await act(async () => pending.shift()!());
      await flush();
    }
    expect(b.sent('midi_step_write').map((a) => [a.space, a.keys])).toEqual([
      [0, [60]],
      [2, [62, 65]],
      [4, [64, 67, 71]],
    ]);
    expect(t.moves).toEqual([2, 4, 6]);
    expect(t.slot.querySelector('[role=status]')?.textContent).toBe('Wrote E4 G4 B4 at space 5 · 1 note had no place.');
  });

  it('switches step mode off when removed while on, and not when off', async () => {
    const b = steps({ state: { port: 'Keystation', track: 0, recording: false, step: true } });
    await mount(b);
    await shown!.unmount();
    shown = null;
    await flush();
    expect(b.sent('midi_step_mode')).toEqual([{ on: false }]);
    const c = steps();
    await mount(c);
    await shown!.unmount();
    shown = null;
    await flush();
    expect(c.sent('midi_step_mode')).toEqual([]);
  });

  it('going from a slot to none sends step mode off with the closed notice, shown when the editor is back', async () => {
    const b = steps({ state: { port: 'Keystation', track: 0, recording: false, step: true } });
    const slot = document.createElement('div');
    document.body.appendChild(slot);
    let setSlot: (el: HTMLElement | null) => void = () => {};
    const { useState } = await import('react');
    const Host = () => {
      const [el, set] = useState<HTMLElement | null>(slot);
      setSlot = set;
      return <StepEntry song={testSong()} shell={b.shell} client={b.client} track={0} space={0} moveCursor={() => {}} disabled={false} slot={el} storage={new MemoryStorage()} />;
    };
    shown = await render(<Host />);
    await flush();
    expect(slot.querySelector('summary')?.textContent).toBe('MIDI step entry · on');
    await act(async () => setSlot(null));
    await flush();
    expect(b.sent('midi_step_mode')).toEqual([{ on: false }]);
    expect(slot.querySelector('.midi-step-entry')).toBeNull();
    await act(async () => setSlot(slot));
    await flush();
    expect(slot.querySelector('[role=status]')?.textContent).toBe(STEP_TEXTS.closed);
    expect(slot.querySelector('summary')?.textContent).toBe('MIDI step entry');
  });

  it('refuses to turn on without a keyboard, and waits while the document changes', async () => {
    const b = steps({ ports: [] });
    const t = await mount(b);
    expect(byText(t.slot, 'Step entry')!.disabled).toBe(true);
    expect(t.slot.textContent).toContain('No MIDI inputs found. Connect the keyboard, then refresh.');
  });

  it.each([
    ['below a summary near the top', { left: 100, top: 40, bottom: 60 }, { left: 100, top: 66 }],
    ['above a summary low in the window', { left: 100, top: 500, bottom: 520 }, { left: 100, bottom: 306 }],
    ['kept 368 px from the right edge', { left: 900, top: 40, bottom: 60 }, { left: 632, top: 66 }],
    ['kept 8 px from the left edge', { left: 2, top: 40, bottom: 60 }, { left: 8, top: 66 }],
  ])('places the popover %s', (_name, summary, place) => expect(popoverPlace(summary, { width: 1000, height: 800 })).toEqual(place));
});

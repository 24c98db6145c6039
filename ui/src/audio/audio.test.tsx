import { act } from 'react';
import fc from 'fast-check';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readReply, type AudioDeviceInfo, type AudioStatus as AudioStatusReply } from '../generated/commands';
import { commandOf } from '../shell/commands';
import { checkedCommands } from '../app/testing';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { audioStatus } from '../testing/audioStatus';
import { flush, render, showIn, type Rendered } from '../testing/render';
import { toAudioStatus, type AudioStatus } from '../transport/store';
import { ReplyMismatch } from '../wire/shapes';
import {
  findBestSetting,
  inputLabel,
  inputShortLabel,
  JACK_SENTENCE,
  latencyFigure,
  NOT_RUNNING,
  NOT_WHILE_RECORDING,
  OWN_BUFFER_SENTENCE,
  audioFacts,
  toAudioDevices,
  RECORDING_STARTED,
  sizesToTry,
  triedText,
  type Driver,
  type SearchContext,
} from './audio';
import { AudioDeviceForm, AudioPreferencesDialog, badgeText, badgeTitle, FindBestSetting, LatencyBadge, MidiClockForm, type Clock } from './AudioPreferences';
import { assignableTargets, assignableTracks, FOOT_ROWS, readBinding, targetLabel, toControllerMap, trackNames, withLearned, type Binding, type Target } from './controllers';
import { ControllerAssignments, FootControllerDialog } from './ControllerViews';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const v of mounted.splice(0)) await v.unmount();
  vi.useRealTimers();
});

const show = (node: Parameters<typeof render>[0]) => showIn(mounted, node);

const buttons = (root: ParentNode) => [...root.querySelectorAll('button')];
const button = (root: ParentNode, label: string) => {
  const found = buttons(root).find((b) => b.textContent === label || b.getAttribute('aria-label') === label);
  if (!found) throw new Error(`no button "${label}" among ${buttons(root).map((b) => b.getAttribute('aria-label') ?? b.textContent).join(' | ')}`);
  return found;
};
const click = async (root: ParentNode, label: string) => {
  await act(async () => button(root, label).click());
  await flush();
};
const texts = (root: ParentNode, selector: string) => [...root.querySelectorAll(selector)].map((e) => e.textContent ?? '');
const optionTexts = (select: HTMLSelectElement) => [...select.options].map((o) => o.textContent);
const selectByLabel = (root: ParentNode, text: string): HTMLSelectElement => {
  const aria = root.querySelector<HTMLSelectElement>(`select[aria-label="${text}"]`);
  if (aria) return aria;
  const label = [...root.querySelectorAll('label')].find((l) => l.textContent?.trim().startsWith(text) && l.querySelector('select'));
  if (!label) throw new Error(`no select "${text}"`);
  return label.querySelector('select')!;
};
async function choose(select: HTMLSelectElement, value: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!.set!.call(select, value);
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await flush();
}
/** The store's copy of a running device's status, with the fields given. */
const status = (fields: Partial<AudioStatusReply> = {}): AudioStatus =>
  toAudioStatus(audioStatus({ driver: 'wasapi', deviceName: 'Scarlett', sampleRate: 48000, soundfont: 'GeneralUser', inputChannels: 0, inputNames: [], ...fields }));

// The latency figure, its badge and the names ---------------------------------------------------

describe('the latency figure', () => {
  it.each<[string, Partial<AudioStatusReply>, ReturnType<typeof latencyFigure>]>([
    ['nothing while the audio is not ready', { ready: false, roundTripMs: 4 }, null],
    ['a measured round trip wins', { roundTripMs: 9.4, bufferMs: 20, outputLatencyMs: 20 }, { ms: 9.4, measured: true, grade: 'good' }],
    ['a round trip that is not finite is no measurement', { roundTripMs: null, bufferMs: 5.33, outputLatencyMs: 6 }, { ms: 11.33, measured: false, grade: 'good' }],
    ['twice the buffer alone', { bufferMs: 6 }, { ms: 12, measured: false, grade: 'fair' }],
    ['twice the output latency alone', { outputLatencyMs: 12.5 }, { ms: 25, measured: false, grade: 'fair' }],
    ['poor just above 25 ms', { roundTripMs: 25.01 }, { ms: 25.01, measured: true, grade: 'poor' }],
    ['nothing without any figure', {}, null],
    ['nothing from figures that are not finite', { bufferMs: null, outputLatencyMs: null }, null],
  ])('%s', (_name, fields, figure) => {
    expect(latencyFigure(status(fields))).toEqual(figure);
  });

  it('writes the badge as written', async () => {
    const measured = latencyFigure(status({ roundTripMs: 9.6 }));
    const estimate = latencyFigure(status({ bufferMs: 10, outputLatencyMs: 20 }));
    expect([badgeText(measured), badgeText(estimate), badgeText(null)]).toEqual(['10 ms', '~30 ms', '– ms']);
    expect(badgeTitle(measured)).toBe('Latency: 10 ms (measured round trip). Feels instant.');
    expect(badgeTitle(estimate)).toBe("Latency: 30 ms (estimated from the driver's buffer and output latency). You may feel a delay: click for audio setup and Find the best setting.");
    expect(badgeTitle(null)).toBe('Latency: shown once the audio is running. Click for audio setup.');
    let opened = 0;
    const v = await show(<LatencyBadge audio={status({ bufferMs: 10, outputLatencyMs: 20 })} onOpen={() => opened++} />);
    const badge = v.container.querySelector('button')!;
    expect([badge.className, badge.getAttribute('aria-label')]).toEqual(['latency-badge poor', 'Latency 30 milliseconds']);
    await act(async () => badge.click());
    expect(opened).toBe(1);
    const none = await show(<LatencyBadge audio={null} onOpen={() => {}} />);
    expect([none.container.querySelector('button')!.className, none.container.querySelector('button')!.getAttribute('aria-label')]).toEqual(['latency-badge unknown', 'Latency unknown']);
  });

  it('names inputs short and long', () => {
    const facts = audioFacts(status({ inputNames: [' Guitar ', ''], inputDevice: 'Scarlett' }));
    expect([inputShortLabel(facts, 0), inputShortLabel(facts, 1), inputLabel(facts, 0), inputLabel(facts, 1)]).toEqual(['Guitar', 'Input 2', '1 · Guitar', 'Input 2 · Scarlett']);
    expect(inputLabel(audioFacts(status()), 2)).toBe('Input 3');
  });
});

// Find the best setting ------------------------------------------------------------------------

/** A device whose dropouts rise while it runs at the sizes given, and a clock that moves at once. */
function fakeAudio(options: { range?: [number, number] | null; dropping?: number[]; driver?: Driver; ready?: boolean; startRecordingAfter?: number }) {
  const state = { bufferFrames: 256, outputDropouts: 3, inputDropouts: 1, recording: false };
  const applied: unknown[] = [];
  const waits: number[] = [];
  const dropping = new Set(options.dropping ?? []);
  const ctx: SearchContext & { progressed: string[] } = {
    progressed: [],
    command: checkedCommands(async (command, args) => {
      const status = () => audioStatus({ ready: options.ready ?? true, driver: options.driver ?? 'asio', deviceName: 'Scarlett', sampleRate: 48000, bufferFrames: state.bufferFrames, bufferMs: (state.bufferFrames / 48000) * 1000, outputDropouts: state.outputDropouts, inputDropouts: state.inputDropouts });
      if (command === 'audio_status') return status();
      if (command === 'audio_devices') {
        return [
          { name: 'Other', default: true, outputChannels: 2, inputChannels: 0, sampleRates: [44100], bufferRange: [16, 32] },
          { name: 'Scarlett', default: false, outputChannels: 2, inputChannels: 2, sampleRates: [48000], bufferRange: options.range === undefined ? [64, 1024] : options.range },
        ];
      }
      if (command === 'set_audio_setup') {
        applied.push((args as { setup: unknown }).setup);
        state.bufferFrames = ((args as { setup: { bufferFrames: number } }).setup.bufferFrames);
        if (options.startRecordingAfter !== undefined && applied.length >= options.startRecordingAfter) state.recording = true;
        return status();
      }
      throw new Error(`unexpected ${command}`);
    }),
    wait: async (ms) => {
      waits.push(ms);
      if (ms === 3000 && dropping.has(state.bufferFrames)) state.inputDropouts += 1 + (state.bufferFrames === 64 ? 1 : 0);
    },
    recording: () => state.recording,
    progress: (text) => ctx.progressed.push(text),
  };
  return { ctx, applied, waits };
}

describe('finding the best setting', () => {
  it.each<[string, [number, number], number[]]>([
    ['a range of 64–1024', [64, 1024], [64, 96, 128, 192, 256, 384, 512, 768, 1024]],
    ['a range from 50', [50, 2048], [50, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 2048]],
    ['a range whose minimum is a listed size', [128, 300], [128, 192, 256]],
  ])('tries %s in order', (_name, range, sizes) => {
    expect(sizesToTry(range)).toEqual(sizes);
  });

  it('searches from 64 frames and keeps 128 when 64 and 96 drop out', async () => {
    const { ctx, applied, waits } = fakeAudio({ dropping: [64, 96] });
    const result = await findBestSetting(ctx);
    expect(applied).toEqual([64, 96, 128].map((bufferFrames) => ({ driver: 'asio', device: 'Scarlett', sampleRate: 48000, bufferFrames })));
    expect(waits).toEqual([300, 3000, 300, 3000, 300, 3000]);
    expect(ctx.progressed).toEqual(['Trying 64 frames…', 'Trying 96 frames…', 'Trying 128 frames…']);
    expect(result.frames).toBe(128);
    expect(result.sentence).toBe('Kept 128 frames (2.7 ms a buffer): no dropouts in 3 s. Smaller sizes dropped out.');
    expect(triedText(result.tried)).toBe('Tried: 64 (2 dropouts), 96 (1 dropout), 128 (clean)');
  });

  it.each<[string, Parameters<typeof fakeAudio>[0], string, number | null]>([
    ['the smallest size runs clean', {}, "Kept 64 frames (1.3 ms a buffer): no dropouts in 3 s. It's the smallest your driver allows.", 64],
    ['every size drops out', { range: [512, 1024], dropping: [512, 768, 1024] }, 'Every size dropped out; kept the largest, 1024 frames. Close other programs, or try another USB port.', 1024],
    ['a fixed range', { range: [256, 256] }, "The driver fixes the buffer at 256 frames; change it in your interface's own control panel.", 256],
    ['JACK', { driver: 'jack' }, JACK_SENTENCE, null],
    ['a system device without a range', { driver: 'wasapi', range: null }, OWN_BUFFER_SENTENCE, null],
    ['recording starting during the search', { dropping: [64], startRecordingAfter: 1 }, RECORDING_STARTED, null],
  ])('when %s', async (_name, options, sentence, frames) => {
    const result = await findBestSetting(fakeAudio(options).ctx);
    expect([result.sentence, result.frames]).toEqual([sentence, frames]);
  });

  it('refuses while recording and before the audio runs', async () => {
    const recording = fakeAudio({});
    recording.ctx.recording = () => true;
    await expect(findBestSetting(recording.ctx)).rejects.toThrow(NOT_WHILE_RECORDING);
    await expect(findBestSetting(fakeAudio({ ready: false }).ctx)).rejects.toThrow(NOT_RUNNING);
  });

  it('shows its progress and result, and calls onDone after a failure too', async () => {
    const pending: Array<() => void> = [];
    const clock: Clock = { wait: () => new Promise<void>((resolve) => pending.push(resolve)) };
    let frames = 256;
    let drops = 0;
    const fake = new FakeShell()
      .command('audio_status', () => {
        // Each reading at 64 frames finds two more gaps; the status names no rate, so no buffer length is known.
        if (frames === 64) drops += 2;
        return audioStatus({ ready: true, driver: 'wasapi', deviceName: 'Speakers', bufferFrames: frames, outputDropouts: drops });
      })
      .command('audio_devices', () => [{ name: 'Speakers', default: true, outputChannels: 2, inputChannels: 0, sampleRates: [48000], bufferRange: [64, 128] }])
      .command('set_audio_setup', (args) => {
        frames = (args.setup as { bufferFrames: number }).bufferFrames;
        return audioStatus({ driver: 'wasapi', deviceName: 'Speakers', bufferFrames: frames, outputDropouts: drops });
      });
    const w = fake.openWindow('main');
    let done = 0;
    const v = await show(<FindBestSetting invoke={commandOf(w)} recording={false} onDone={() => done++} clock={clock} />);
    await click(v.container, 'Find the best setting');
    expect(texts(v.container, '[role="status"]')).toEqual(['Trying 64 frames…']);
    expect(button(v.container, 'Finding the best setting…').disabled).toBe(true);
    for (let i = 0; i < 6 && pending.length > 0; i++) {
      await act(async () => pending.shift()!());
      await flush();
    }
    expect(texts(v.container, '.find-best-result p')).toEqual(['Kept 96 frames: no dropouts in 3 s. Smaller sizes dropped out.', 'Tried: 64 (2 dropouts), 96 (clean)']);
    expect(done).toBe(1);

    fake.command('audio_devices', () => {
      throw new Refusal('No such driver');
    });
    await click(v.container, 'Find the best setting');
    expect(texts(v.container, '[role="alert"]')).toEqual(['No such driver']);
    expect(done).toBe(2);
  });

  it('is disabled while recording, with its note', async () => {
    const v = await show(<FindBestSetting invoke={async () => null as never} recording onDone={() => {}} />);
    const b = button(v.container, 'Find the best setting');
    expect([b.disabled, b.title, v.container.querySelector('.muted')?.textContent]).toEqual([true, 'Not while recording', ' Not while recording.']);
  });
});

// The device form ----------------------------------------------------------------------------------

const DEVICES: AudioDeviceInfo[] = [
  { name: 'Speakers', default: true, outputChannels: 2, inputChannels: 0, sampleRates: [48000, 44100], bufferRange: [64, 1024] },
  { name: 'Microphone', default: false, outputChannels: 0, inputChannels: 1, sampleRates: [48000] },
  { name: 'Scarlett', default: false, outputChannels: 4, inputChannels: 2, sampleRates: [96000, 44100], bufferRange: [32, 32] },
];

describe('the audio device form', () => {
  const form = async (audio: Partial<AudioStatusReply>, devices: AudioDeviceInfo[] = DEVICES) => {
    const fake = new FakeShell().command('audio_devices', () => devices);
    const w = fake.openWindow('main');
    const applied: unknown[] = [];
    const v = await show(<AudioDeviceForm audio={audioFacts(status(audio))} command={w.command.bind(w)} busy={false} onApply={(s) => applied.push(s)} />);
    return { v, fake, applied };
  };

  it('offers output devices only, the rates ascending with the chosen one, and the range of the device', async () => {
    const { v, applied, fake } = await form({ driver: 'wasapi', deviceName: 'Speakers', sampleRate: 32000, bufferFrames: 256, jackAvailable: true });
    expect(fake.callsOf('audio_devices', 'command').map((c) => c.args)).toEqual([{ driver: 'wasapi' }]);
    expect(optionTexts(selectByLabel(v.container, 'Driver'))).toEqual(['ALSA (PipeWire, PulseAudio)', 'JACK']);
    expect(optionTexts(selectByLabel(v.container, 'Device'))).toEqual(['Driver default', 'Speakers', 'Scarlett']);
    expect(optionTexts(selectByLabel(v.container, 'Sample rate'))).toEqual(['Device default', '32 kHz', '44.1 kHz', '48 kHz']);
    expect(texts(v.container, '.muted')).toEqual(['Reported buffer range: 64–1024 frames. The engine validates the requested size.', "Apply stops playback and restarts audio. Empty buffer uses the driver's default."]);
    await click(v.container, 'Apply audio setup');
    expect(applied).toEqual([{ driver: 'wasapi', device: 'Speakers', sampleRate: 32000, bufferFrames: 256 }]);

    await choose(selectByLabel(v.container, 'Device'), 'Scarlett');
    expect(texts(v.container, '.muted')[0]).toBe('Driver reports 32 buffer frames; actual size is shown below.');
    await choose(selectByLabel(v.container, 'Driver'), 'jack');
    expect(fake.callsOf('audio_devices', 'command').at(-1)!.args).toEqual({ driver: 'jack' });
    expect(v.container.querySelector('input[type="number"]')).toBeNull();
    expect(texts(v.container, '.muted')).toEqual(['The driver chooses the buffer size. The actual size is shown below.', 'Apply stops playback and restarts audio.']);
  });

  it('keeps an unplugged device chosen as unavailable, with Apply disabled', async () => {
    const { v } = await form({ driver: 'wasapi', deviceName: 'Old USB box' });
    expect(optionTexts(selectByLabel(v.container, 'Device'))).toEqual(['Driver default', 'Old USB box (unavailable)', 'Speakers', 'Scarlett']);
    expect(selectByLabel(v.container, 'Device').value).toBe('Old USB box');
    expect(button(v.container, 'Apply audio setup').disabled).toBe(true);
  });

  it('says when no output device is found', async () => {
    const { v } = await form({ driver: 'wasapi', deviceName: '' }, [{ name: 'Microphone', default: false, outputChannels: 0, inputChannels: 1, sampleRates: [48000] }]);
    expect(v.container.textContent).toContain('No output devices found for this driver.');
    expect(button(v.container, 'Apply audio setup').disabled).toBe(true);
  });
});

// MIDI clock out ---------------------------------------------------------------------------------------

describe('MIDI clock out', () => {
  it('shows a saved port as unavailable, sends one change at a time and reports what is ticked', async () => {
    let refused = false;
    const fake = new FakeShell()
      .command('midi_outputs', () => ['Drum machine'])
      .command('set_midi_clock', () => {
        if (refused) throw new Refusal('Port is busy');
        return null;
      });
    const w = fake.openWindow('main');
    let refreshed = 0;
    const audio = audioFacts(status({ midiClock: 'Gone synth', midiClockBeats: true, mtcFps: null }));
    const v = await show(<MidiClockForm audio={audio} command={w.command.bind(w)} onRefresh={() => void refreshed++} />);
    const port = selectByLabel(v.container, 'Send MIDI clock to');
    expect(optionTexts(port)).toEqual(['Off', 'Gone synth · unavailable', 'Drum machine']);
    expect(port.value).toBe('Gone synth');

    await choose(port, 'Drum machine');
    await choose(selectByLabel(v.container, 'MIDI timecode'), '25');
    expect(fake.callsOf('set_midi_clock', 'command').map((c) => c.args)).toEqual([
      { port: 'Drum machine', beats: true, mtc: null },
      { port: 'Drum machine', beats: true, mtc: 25 },
    ]);
    expect(texts(v.container, '[role="status"]')).toEqual(['Sending clock and timecode (25 fps) to Drum machine.']);
    expect(refreshed).toBe(2);

    await act(async () => v.container.querySelector<HTMLInputElement>('input[type="checkbox"]')!.click());
    await flush();
    await choose(selectByLabel(v.container, 'MIDI timecode'), '');
    expect(v.container.textContent).toContain('Sending nothing to Drum machine.');
    expect(v.container.textContent).toContain('Neither clock nor timecode is ticked: nothing is sent.');

    refused = true;
    await choose(port, '');
    expect(texts(v.container, '[role="alert"]')).toEqual(['Could not change MIDI clock out: Port is busy']);
    // Back to the status's values.
    expect(selectByLabel(v.container, 'Send MIDI clock to').value).toBe('Gone synth');
  });

  it('disables clock and timecode without a port and says when no output is found', async () => {
    const fake = new FakeShell().command('midi_outputs', () => []);
    const w = fake.openWindow('main');
    const v = await show(<MidiClockForm audio={audioFacts(status({ midiClock: null }))} command={w.command.bind(w)} onRefresh={() => {}} />);
    expect(selectByLabel(v.container, 'MIDI timecode').disabled).toBe(true);
    expect(v.container.querySelector<HTMLInputElement>('input[type="checkbox"]')!.disabled).toBe(true);
    expect(v.container.textContent).toContain('No MIDI outputs found.');
    fake.command('midi_outputs', () => {
      throw new Refusal('ALSA is gone');
    });
    await click(v.container, 'Refresh MIDI outputs');
    expect(texts(v.container, '[role="alert"]')).toEqual(['Could not list MIDI outputs: ALSA is gone']);
  });
});

// The dialog -------------------------------------------------------------------------------------------

describe('the audio preferences dialog', () => {
  const dialogShell = () =>
    new FakeShell()
      .command('audio_devices', () => [{ name: 'system', default: true, outputChannels: 2, inputChannels: 2, sampleRates: [48000] }])
      .command('midi_outputs', () => [])
      .command('controller_map', () => ({ port: null, bindings: [] }))
      .command('set_audio_setup', () => audioStatus({ bufferFrames: 256 }))
      .command('measure_latency', () => ({ roundTripMs: 11.5, runsMs: [11.4, 11.5, 11.6], correlation: 0.973, input: 1 }));

  it('polls at once and two seconds after each refresh finishes, and stops when closed', async () => {
    vi.useFakeTimers();
    const w = dialogShell().openWindow('main');
    const ends: Array<() => void> = [];
    const refresh = vi.fn(() => new Promise<void>((resolve) => ends.push(resolve)));
    const v = await show(<AudioPreferencesDialog shell={w} audio={null} recording={false} onRefresh={refresh} onClose={() => {}} />);
    expect(refresh).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(5000));
    expect(refresh).toHaveBeenCalledTimes(1);
    await act(async () => ends.shift()!());
    await act(async () => vi.advanceTimersByTime(1999));
    expect(refresh).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(refresh).toHaveBeenCalledTimes(2);
    await act(async () => ends.shift()!());
    await v.unmount();
    mounted.splice(mounted.indexOf(v), 1);
    await act(async () => vi.advanceTimersByTime(10000));
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it('shows the facts, detects latency and applies a set-up that clears the measurement', async () => {
    const fake = dialogShell();
    const w = fake.openWindow('main');
    const audio = status({
      driver: 'jack',
      deviceName: 'system',
      bufferFrames: 256,
      bufferMs: 5.333,
      bufferNote: 'JACK sets the size.',
      outputLatencyMs: 5.333,
      roundTripMs: null,
      loopbackInput: null,
      inputChannels: 2,
      inputNames: ['', 'Guitar'],
      inputDropouts: 0,
      outputDropouts: 3,
      jackAvailable: true,
      soundfont: '',
    });
    const v = await show(<AudioPreferencesDialog shell={w} audio={audio} recording={false} onRefresh={async () => {}} onClose={() => {}} />);
    const facts = Object.fromEntries([...v.container.querySelectorAll('.audio-facts dt')].map((dt) => [dt.textContent, dt.nextElementSibling!.textContent]));
    expect(facts).toEqual({
      Driver: 'JACK',
      Device: 'system',
      'Sample rate': '48 kHz',
      Buffer: '256 frames · 5.33 ms JACK sets the size.',
      'Output latency': '5.33 ms',
      'Input channels': '2',
      'Input dropouts': '0',
      'Output dropouts': '3',
      'Measured round trip': 'Not measured',
      'Loopback input': 'Not measured',
      SoundFont: 'Unavailable',
    });
    expect(v.container.querySelector('.audio-prefs-delay')!.textContent).toBe('Your guitar reaches your ears in about 11 ms: feels instant.');
    const returnInput = selectByLabel(v.container, 'Return input');
    expect(optionTexts(returnInput)).toEqual(['Find automatically', 'Input 1', '2 · Guitar']);
    await choose(returnInput, '1');
    await click(v.container, 'Play sweep and detect latency');
    expect(fake.callsOf('measure_latency', 'command')[0]!.args).toEqual({ input: 1 });
    expect(v.container.querySelector('.latency-result')!.textContent).toBe('Measured from 3 runs · correlation 0.97');

    await click(v.container, 'Apply audio setup');
    expect(fake.callsOf('set_audio_setup', 'command')[0]!.args).toEqual({ setup: { driver: 'jack', device: 'system', sampleRate: 48000, bufferFrames: null } });
    expect(v.container.querySelector('.latency-result')).toBeNull();
    expect(selectByLabel(v.container, 'Return input').value).toBe('');
    expect(v.container.textContent).toContain('Audio setup applied. Detect latency below to measure this configuration.');
  });

  it('runs one test at a time and swallows Escape while busy', async () => {
    let finish: (v: unknown) => void = () => {};
    const fake = dialogShell().command('measure_latency', () => new Promise((resolve) => (finish = resolve)));
    const w = fake.openWindow('main');
    let closed = 0;
    const v = await show(<AudioPreferencesDialog shell={w} audio={status({ inputChannels: 1 })} recording={false} onRefresh={async () => {}} onClose={() => closed++} />);
    await click(v.container, 'Play sweep and detect latency');
    expect(v.container.textContent).toContain('Listening for the test sweep…');
    expect([button(v.container, 'Detecting…').disabled, button(v.container, 'Apply audio setup').disabled, button(v.container, 'Close').disabled]).toEqual([true, true, true]);
    const dialog = v.container.querySelector('section.dialog')!;
    await act(async () => dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(closed).toBe(0);
    await act(async () => finish({ roundTripMs: 3, runsMs: [3], correlation: 0.9, input: 0 }));
    await flush();
    await act(async () => dialog.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(closed).toBe(1);
    expect(fake.callsOf('measure_latency', 'command')).toHaveLength(1);
  });

  it('says why latency cannot be detected', async () => {
    const w = dialogShell().openWindow('main');
    const none = await show(<AudioPreferencesDialog shell={w} audio={status({ inputChannels: 0 })} recording={false} onRefresh={async () => {}} onClose={() => {}} />);
    expect(none.container.textContent).toContain('This device reports no input channels.');
    expect(button(none.container, 'Play sweep and detect latency').disabled).toBe(true);
    await none.unmount();
    mounted.splice(mounted.indexOf(none), 1);
    const unknown = await show(<AudioPreferencesDialog shell={w} audio={null} recording={false} onRefresh={async () => {}} onClose={() => {}} />);
    expect(unknown.container.textContent).toContain('Latency detection requires an engine that reports audio inputs.');
  });
});

// Controllers ---------------------------------------------------------------------------------------------

const cc = (number: number, channel = 0) => ({ type: 'cc' as const, channel, number });

describe('the controller map', () => {
  it('replaces the bindings of the same target and of the same control with a learned one', () => {
    const loop: Target = { type: 'loop' };
    const bindings: Binding[] = [
      { control: cc(64), target: { type: 'playStop' } },
      { control: cc(65), target: loop },
      { control: cc(66), target: { type: 'speedUp' } },
    ];
    expect(withLearned(bindings, { control: cc(64), target: { type: 'loop' } })).toEqual([
      { control: cc(66), target: { type: 'speedUp' } },
      { control: cc(64), target: loop },
    ]);
  });

  it('names targets and lists the assignable ones in order', () => {
    const tracks = assignableTracks(
      { tracks: [{ id: 'g1', name: 'Lead' }, { name: '' }] },
      { audioTracks: [{ id: 'a1', name: 'Vocal' }, { name: 'no id' }], midiTracks: [{ id: 'm1', name: 'Keys' }] },
    );
    const names = trackNames(tracks);
    const labels = assignableTargets(tracks).map((t) => targetLabel(t, names));
    expect(labels.slice(0, 7)).toEqual(['Play / stop', 'Play', 'Stop', 'Return to start', 'Record', 'Metronome', 'Device knob 1 (the device shown in Devices)']);
    expect(labels.slice(14)).toEqual([
      'Lead · volume',
      'Lead · mute',
      'Lead · solo',
      'Track 2 · volume',
      'Track 2 · mute',
      'Track 2 · solo',
      'Vocal · volume',
      'Vocal · pan',
      'Vocal · mute',
      'Vocal · solo',
      'Keys · volume',
      'Keys · mute',
      'Keys · solo',
    ]);
    expect(assignableTargets(tracks)[17]).toEqual({ type: 'volume', track: 'track-1' });
    expect([targetLabel({ type: 'loop' }), targetLabel({ type: 'rigBlock', block: 2 }), targetLabel({ type: 'effectParam', track: 'x', effect: 'eq', param: 'gain' })]).toEqual([
      'Loop on/off (foot controller)',
      'Rig block 2 on/off (foot controller)',
      'x · eq · gain',
    ]);
  });
});

function controllerShell(initial: { port: string | null; bindings: Binding[] }, inputs: string[] = ['Foot pedal']) {
  const map = { port: initial.port, bindings: [...initial.bindings] };
  const fake = new FakeShell()
    .command('controller_map', () => ({ ...map }))
    .command('controller_set_port', (args) => {
      map.port = (args.port as string | null) ?? null;
      return { ...map };
    })
    .command('controller_learn', () => null)
    .command('controller_bind', (args) => {
      map.bindings = map.bindings.filter((b) => JSON.stringify(b.target) !== JSON.stringify(args.target));
      return { ...map };
    })
    .command('midi_inputs', () => inputs)
    .command('project_settings', () => ({ tracks: [{ id: 'g1', name: 'Lead' }] }))
    .command('get_arrangement', () => ({ audioTracks: [], midiTracks: [] }));
  return { fake, map };
}

const footRow = (root: ParentNode, label: string) => [...root.querySelectorAll('.foot-table tr')].find((r) => r.querySelector('th')?.textContent === label)!;

describe('the foot controller dialog', () => {
  it('sets the port to any input first when none is set, and learns one row at a time', async () => {
    const { fake } = controllerShell({ port: null, bindings: [{ control: cc(64), target: { type: 'playStop' } }] });
    const w = fake.openWindow('main');
    let closed = 0;
    const v = await show(<FootControllerDialog shell={w} onClose={() => closed++} />);
    expect(fake.calls.filter((c) => c.kind === 'command').map((c) => c.name)).toEqual(['controller_map', 'controller_set_port', 'midi_inputs']);
    expect(fake.callsOf('controller_set_port', 'command')[0]!.args).toEqual({ port: '*' });
    const listenOn = selectByLabel(v.container, 'Listen on');
    expect([listenOn.value, optionTexts(listenOn)]).toEqual(['*', ['Any MIDI input', 'Foot pedal']]);
    expect(FOOT_ROWS).toHaveLength(14);
    expect(footRow(v.container, 'Play / stop').querySelector('.foot-control')!.textContent).toBe('CC 64 (ch 1)');
    expect(button(v.container, 'Clear Loop on/off').disabled).toBe(true);

    await click(v.container, 'Learn Loop on/off');
    await click(v.container, 'Learn Record');
    expect(button(v.container, 'Learn Loop on/off').getAttribute('aria-pressed')).toBe('false');
    expect(footRow(v.container, 'Record').querySelector('.foot-control')!.textContent).toBe('Press the footswitch…');
    await click(v.container, 'Learn Record');
    await click(v.container, 'Learn Loop on/off');
    expect(fake.callsOf('controller_learn', 'command').map((c) => c.args)).toEqual([{ target: { type: 'loop' } }, { target: { type: 'record' } }, { target: null }, { target: { type: 'loop' } }]);

    // The control bound to Play / stop moves to Loop on/off.
    await act(async () => fake.backEndEmit('controller-learned', { control: cc(64), target: { type: 'loop' } }));
    await flush();
    expect(footRow(v.container, 'Play / stop').querySelector('.foot-control')!.textContent).toBe('–');
    expect(footRow(v.container, 'Loop on/off').querySelector('.foot-control')!.textContent).toBe('CC 64 (ch 1)');
    expect(button(v.container, 'Learn Loop on/off').textContent).toBe('Learn');
    // Learning it again replaces its first control.
    await click(v.container, 'Learn Loop on/off');
    await act(async () => fake.backEndEmit('controller-learned', { control: { type: 'note', channel: 9, key: 36 }, target: { type: 'loop' } }));
    await flush();
    expect(footRow(v.container, 'Loop on/off').querySelector('.foot-control')!.textContent).toBe('Note 36 (ch 10)');
    expect(texts(v.container, '.foot-control').filter((t) => t !== '–')).toEqual(['Note 36 (ch 10)']);

    await click(v.container, 'Clear Loop on/off');
    expect(fake.callsOf('controller_bind', 'command')[0]!.args).toEqual({ target: { type: 'loop' }, control: null });
    expect(footRow(v.container, 'Loop on/off').querySelector('.foot-control')!.textContent).toBe('–');

    await choose(listenOn, 'Foot pedal');
    expect(fake.callsOf('controller_set_port', 'command').at(-1)!.args).toEqual({ port: 'Foot pedal' });
    await act(async () => fake.backEndEmit('controller-error', 'The MIDI input went away.'));
    await flush();
    expect(texts(v.container, '[role="alert"]')).toEqual(['The MIDI input went away.']);

    await act(async () => v.container.querySelector('section.dialog')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(closed).toBe(1);
    const learns = fake.callsOf('controller_learn', 'command').length;
    await v.unmount();
    mounted.splice(mounted.indexOf(v), 1);
    await flush();
    expect(fake.callsOf('controller_learn', 'command').slice(learns).map((c) => c.args)).toEqual([{ target: null }]);
    // Unsubscribed: a late event changes nothing and throws nothing.
    fake.backEndEmit('controller-learned', { control: cc(1), target: { type: 'loop' } });
    await flush();
  });

  it('keeps a port that is no longer listed, as unavailable', async () => {
    const { fake } = controllerShell({ port: 'Old pedal', bindings: [] });
    const v = await show(<FootControllerDialog shell={fake.openWindow('main')} onClose={() => {}} />);
    expect(fake.callsOf('controller_set_port', 'command')).toHaveLength(0);
    const listenOn = selectByLabel(v.container, 'Listen on');
    expect([listenOn.value, optionTexts(listenOn)]).toEqual(['Old pedal', ['Any MIDI input', 'Old pedal · unavailable', 'Foot pedal']]);
  });
});

describe('the MIDI controller assignments', () => {
  const open = async (root: HTMLElement) => {
    const details = root.querySelector('details')!;
    await act(async () => {
      details.open = true;
      details.dispatchEvent(new Event('toggle'));
    });
    await flush();
  };

  it('reads on opening, learns a target and reports each step', async () => {
    const { fake, map } = controllerShell({ port: 'Gone box', bindings: [{ control: cc(7, 1), target: { type: 'volume', track: 'g1' } }] });
    const v = await show(<ControllerAssignments shell={fake.openWindow('main')} />);
    expect(fake.callsOf('controller_map', 'command')).toHaveLength(0);
    await open(v.container);
    expect(v.container.querySelector('[aria-label="Saved MIDI assignments"] tbody td')!.textContent).toBe('Channel 2 · CC 7');
    await click(v.container, 'Choose input and learn…');
    const input = selectByLabel(v.container, 'Controller MIDI input');
    expect([input.value, optionTexts(input)]).toEqual(['Gone box', ['None', 'Any MIDI input', 'Gone box · unavailable', 'Foot pedal']]);
    expect(selectByLabel(v.container, 'Learn a control for').selectedOptions[0]!.textContent).toBe('Play / stop');
    expect(texts(v.container, '[aria-label="Saved MIDI assignments"] tbody td')[1]).toBe('Lead · volume');

    await choose(input, 'Foot pedal');
    expect(texts(v.container, '[role="status"]')).toEqual(['Listening to Foot pedal.']);
    await choose(selectByLabel(v.container, 'Learn a control for'), '4');
    await click(v.container, 'Learn');
    expect(fake.callsOf('controller_learn', 'command').at(-1)!.args).toEqual({ target: { type: 'record' } });
    expect(texts(v.container, '[role="status"]')).toEqual(['Move a control on Foot pedal for Record…']);
    expect(selectByLabel(v.container, 'Learn a control for').disabled).toBe(true);
    map.bindings.push({ control: cc(64), target: { type: 'record' } });
    await act(async () => fake.backEndEmit('controller-learned', { control: cc(64), target: { type: 'record' } }));
    await flush();
    expect(texts(v.container, '[role="status"]')).toEqual(['Learned Channel 1 · CC 64 for Record.']);
    expect(texts(v.container, '[aria-label="Saved MIDI assignments"] tbody tr td:first-child')).toEqual(['Channel 2 · CC 7', 'Channel 1 · CC 64']);

    await click(v.container, 'Remove assignment for Record');
    expect(texts(v.container, '[role="status"]')).toEqual(['Removed assignment for Record.']);
    await choose(input, '');
    expect(texts(v.container, '[role="status"]')).toEqual(['No controller input.']);
    expect(button(v.container, 'Learn').disabled).toBe(true);
    expect(v.container.textContent).toContain('Choose the controller’s MIDI input to learn controls.');
  });

  it('prefixes failures, keeps the last table after a failed read and cancels learning when it goes', async () => {
    const { fake } = controllerShell({ port: '*', bindings: [{ control: cc(1), target: { type: 'play' } }] }, []);
    const v = await show(<ControllerAssignments shell={fake.openWindow('main')} />);
    await open(v.container);
    fake.command('controller_map', () => {
      throw new Refusal('controllers.json is unreadable');
    });
    await click(v.container, 'Refresh assignments');
    expect(texts(v.container, '[role="alert"]')).toEqual(['Could not refresh controller assignments: controllers.json is unreadable']);
    expect(v.container.textContent).toContain('Showing the last successfully read assignments.');
    expect(v.container.querySelector('[aria-label="Remove assignment for Play"]')).not.toBeNull();

    await click(v.container, 'Choose input and learn…');
    expect(v.container.textContent).toContain('No MIDI inputs found. Connect the controller, then choose Choose input again.');
    fake.command('controller_learn', (args) => {
      if (args.target !== null) throw new Refusal('Choose a MIDI input first.');
      return null;
    });
    await click(v.container, 'Learn');
    expect(texts(v.container, '[role="alert"]')).toEqual(['Could not start learning: Choose a MIDI input first.']);
    fake.command('controller_learn', () => null);
    await click(v.container, 'Learn again for Play');
    expect(texts(v.container, '[role="status"]')).toEqual(['Move a control on any MIDI input for Play…']);
    await click(v.container, 'Cancel learning');
    expect(texts(v.container, '[role="status"]')).toEqual(['Learning cancelled.']);
    await click(v.container, 'Learn');
    const before = fake.callsOf('controller_learn', 'command').length;
    await v.unmount();
    mounted.splice(mounted.indexOf(v), 1);
    await flush();
    expect(fake.callsOf('controller_learn', 'command').slice(before).map((c) => c.args)).toEqual([{ target: null }]);
  });
});

// The readers on any JSON ---------------------------------------------------------------------------

describe('the readers', () => {
  it('take a status only of its declared shape, and give facts the views can show', () => {
    fc.assert(
      fc.property(fc.oneof(fc.jsonValue(), fc.record({ mtcFps: fc.oneof(fc.integer(), fc.constant(null)), bufferMs: fc.oneof(fc.double({ min: -1e6, max: 1e6 }), fc.constant(null)) }).map((f) => ({ ...audioStatus(), ...f }))), (value) => {
        let reply: AudioStatusReply;
        try {
          reply = readReply('audio_status', value);
        } catch (e) {
          expect(e).toBeInstanceOf(ReplyMismatch);
          return;
        }
        const facts = audioFacts(toAudioStatus(reply));
        expect([null, 24, 25, 30]).toContain(facts.mtcFps);
        const figure = latencyFigure(facts);
        expect(figure === null || Number.isFinite(figure.ms)).toBe(true);
      }),
    );
  });

  it('offer each device its rates in order and a buffer range only when it is one', () => {
    const device = (d: Partial<AudioDeviceInfo>): AudioDeviceInfo => ({ name: 'd', default: false, outputChannels: 2, inputChannels: 0, sampleRates: [], ...d });
    fc.assert(
      fc.property(fc.array(fc.double()), fc.option(fc.tuple(fc.integer({ min: -8, max: 4096 }), fc.integer({ min: -8, max: 4096 }))), (rates, range) => {
        const [d] = toAudioDevices([device({ sampleRates: rates, bufferRange: range })]);
        expect(d!.sampleRates.every((r, i) => r > 0 && (i === 0 || r > d!.sampleRates[i - 1]!))).toBe(true);
        expect(d!.bufferRange === null || (d!.bufferRange[0] > 0 && d!.bufferRange[0] <= d!.bufferRange[1])).toBe(true);
      }),
    );
    expect(toAudioDevices([device({ sampleRates: [48000, 44100, 48000], bufferRange: [64, 32] })])[0]).toMatchObject({ sampleRates: [44100, 48000], bufferRange: null });
  });

  it('keep a binding of the declared shape only when a MIDI message can carry its control', () => {
    const figure = fc.oneof(fc.integer({ min: -4, max: 140 }), fc.double({ min: -4, max: 140, noNaN: true }));
    fc.assert(
      fc.property(fc.boolean(), figure, figure, (isCc, channel, n) => {
        const control = isCc ? { type: 'cc' as const, channel, number: n } : { type: 'note' as const, channel, key: n };
        const within = (v: number, hi: number) => Number.isInteger(v) && v >= 0 && v <= hi;
        const target: Target = { type: 'loop' };
        expect(readBinding({ control, target })).toEqual(within(channel, 15) && within(n, 127) ? { control, target } : null);
      }),
    );
  });

  it.each<[string, Parameters<typeof toControllerMap>[0], ReturnType<typeof toControllerMap>]>([
    ['no port and no bindings', {}, { port: null, bindings: [] }],
    ['an empty port name', { port: '', bindings: [] }, { port: null, bindings: [] }],
    ['any input', { port: '*' }, { port: '*', bindings: [] }],
    ['a note past 127', { port: 'p', bindings: [{ control: { type: 'note', channel: 0, key: 128 }, target: { type: 'play' } }] }, { port: 'p', bindings: [] }],
  ])('takes a controller map with %s', (_name, reply, map) => {
    expect(toControllerMap(reply)).toEqual(map);
  });

  it('read replies of the right shape wrapped in arbitrary fields', () => {
    fc.assert(
      fc.property(fc.dictionary(fc.string(), fc.jsonValue()), fc.nat(127), (extra, n) => {
        const map = toControllerMap({ ...extra, port: 'p', bindings: [{ control: cc(n), target: { type: 'loop' } }, { control: { type: 'cc', channel: 16, number: 1 }, target: { type: 'loop' } }] });
        expect(map).toEqual({ port: 'p', bindings: [{ control: cc(n), target: { type: 'loop' } }] });
      }),
    );
  });
});

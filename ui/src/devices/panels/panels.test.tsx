import { act } from 'react';
import type { DocumentClient, Operation } from '../../document/client';
import { afterEach, describe, expect, it } from 'vitest';
import { FakeShell, Refusal } from '../../shell/testing/fakeShell';
import { audioStatus } from '../../testing/audioStatus';
import { flush, render, type Rendered } from '../../testing/render';
import { inStore } from '../../testing/store';
import { commandOf } from '../../shell/commands';
import { ExternalInstrument, HardwareLatency, MasterLoudness, PresetsMenu, SamplePanel } from './Panels';
import { BANKS, codePoints, delayToStore, exportFileName, measured, meterValue, overZero, padForBank, presetKey, presetNameFits, readPads, roundTripText, sameNamePreset, withPad } from './panelMath';
import type { KitPad, SoundSource } from '../../generated/commands';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const setInput = async (el: HTMLInputElement, value: string) => {
  const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    set.call(el, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
};
const button = (root: ParentNode, text: string) => [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;

describe('panel rules', () => {
  it('takes two preset names as the same preset the way the stored presets are found', () => {
    const cases: Array<[string, string, boolean]> = [
      ['Clean', 'clean', true],
      ['  Clean ', 'CLEAN', true],
      ['Crunch', 'Crunch 2', false],
      ['Ärger', 'ärger', false],
      ['ﬁne', 'fine', false],
    ];
    for (const [a, b, same] of cases) expect(sameNamePreset(a, b), `${a} ~ ${b}`).toBe(same);
    expect(presetKey(' Lead ')).toBe('lead');
  });

  it('counts names in code points: 80 fit, 81 do not', () => {
    expect(presetNameFits('x'.repeat(80))).toBe(true);
    expect(presetNameFits('x'.repeat(81))).toBe(false);
    expect(presetNameFits('🎸'.repeat(80))).toBe(true);
    expect(codePoints('🎸🎸')).toBe(2);
    expect(presetNameFits('   ')).toBe(false);
  });

  it('suggests an export file name without the characters file names cannot hold', () => {
    expect(exportFileName('A/B:C*D?"E<F>G|H\\I')).toBe('ABCDEFGHI.tnvpreset');
  });

  it('labels the banks, chooses their first pad and keeps one pad per key', () => {
    expect(BANKS.map((b) => b.label)).toEqual(['0–15', '16–31', '32–47', '48–63', '64–79', '80–95', '96–111', '112–127']);
    expect(padForBank(6)).toBe(96);
    const pads = withPad(withPad([], 40, 'a.wav'), 36, 'b.wav');
    expect(withPad(pads, 40, 'c.wav')).toEqual([
      { key: 36, file: 'b.wav', settings: {}, levelDb: 0, pan: 0, choke: 0 },
      { key: 40, file: 'c.wav', settings: {}, levelDb: 0, pan: 0, choke: 0 },
    ]);
  });

  it('shows the kit pads that have a key and a file, a missing or null level, pan or choke as 0', () => {
    const cases: Array<[string, KitPad, ReturnType<typeof readPads>]> = [
      ['whole pad', { key: 38, file: 's.wav', settings: { end: 0.5 }, levelDb: -3, pan: 0.25, choke: 2 }, [{ key: 38, file: 's.wav', settings: { end: 0.5 }, levelDb: -3, pan: 0.25, choke: 2 }]],
      ['null level and pan', { key: 38, file: 's.wav', settings: {}, levelDb: null, pan: null, choke: 0 }, [{ key: 38, file: 's.wav', settings: {}, levelDb: 0, pan: 0, choke: 0 }]],
      ['key and file only', { key: 0, file: 's.wav' }, [{ key: 0, file: 's.wav', settings: {}, levelDb: 0, pan: 0, choke: 0 }]],
      ['no key', { file: 's.wav', levelDb: 0 }, []],
      ['no file', { key: 36, levelDb: 0 }, []],
    ];
    for (const [name, pad, want] of cases) expect(readPads({ pads: [pad] }), name).toEqual(want);
  });

  it('stores whole, non-negative, changed delays of at most 48,000 frames', () => {
    const cases: Array<[string, number, number | null]> = [
      ['60000', 0, 48000],
      ['-5', 0, null],
      ['12.5', 0, null],
      ['', 0, null],
      ['300', 300, null],
      ['300', 0, 300],
    ];
    for (const [text, current, want] of cases) expect(delayToStore(text, current), text).toBe(want);
  });

  it('writes loudness and latency texts', () => {
    expect(measured(-14.26, 'LUFS')).toBe('−14.3 LUFS');
    expect(measured(null, 'LUFS')).toBe('Not measured');
    expect(measured(-Infinity, 'LUFS')).toBe('Not measured');
    // The engine's silence (a true peak of 10^-10) reads as silence, not as a number.
    expect([measured(-200, 'dBTP'), measured(-199.9, 'dBTP')]).toEqual(['−∞ dBTP', '−199.9 dBTP']);
    expect(meterValue(-80)).toBe(-60);
    expect(meterValue(null)).toBe(-60);
    expect(overZero(0.3)).toBe(true);
    expect(overZero(0)).toBe(false);
    expect(roundTripText({ frames: 512, ms: 10.6667, correlation: 0.42 })).toBe("Round trip 512 frames · 10.67 ms · match 0.42: a weak match, check the patching and the gear's level.");
    expect(roundTripText({ frames: 512, ms: 10.6667, correlation: 0.9 })).toBe('Round trip 512 frames · 10.67 ms · match 0.90.');
  });
});

function docClient(docId = 'd1') {
  const sent: Operation[] = [];
  const client = {
    document: { song: {}, status: { docId } } as never,
    changingDocument: false,
    // The presets menu does not read the reply: a null stands for every command's.
    command: (async (op: Operation) => {
      sent.push(op);
      return null;
    }) as DocumentClient['command'],
  };
  return { client, sent };
}

async function openMenu(root: HTMLElement) {
  const details = root.querySelector<HTMLDetailsElement>('details.device-presets')!;
  await act(async () => {
    details.open = true;
    details.dispatchEvent(new Event('toggle'));
  });
  await flush();
  return details;
}

describe('the presets menu', () => {
  it('asks to save again for "Clean" when "clean" exists, then replaces it', async () => {
    const saved: unknown[] = [];
    const fake = new FakeShell()
      .command('user_presets', () => [{ name: 'clean' }])
      .command('effect_presets', () => [{ name: 'Factory Warm' }])
      .command('save_user_preset', (a) => (saved.push(a), [{ name: 'clean' }, { name: 'Clean' }]));
    const { client } = docClient();
    shown = await render(<PresetsMenu shell={fake.openWindow('main')} client={client} target={{ track: 0, slot: 1 }} />);
    const menu = await openMenu(shown.container);
    expect([...menu.querySelectorAll('.preset-options button')].map((b) => b.textContent)).toEqual(['clean User', 'Factory Warm Factory']);
    await setInput(menu.querySelector<HTMLInputElement>('.preset-save input')!, 'Clean');
    await act(async () => menu.querySelector('form.preset-save')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
    expect(menu.querySelector('.preset-save [role=alert]')!.textContent).toBe('A preset with this name exists. Save again to replace it.');
    expect(button(menu, 'Replace preset')).toBeTruthy();
    expect(saved).toEqual([]);
    await act(async () => menu.querySelector('form.preset-save')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
    await flush();
    expect(saved).toEqual([{ target: { track: 0, slot: 1 }, name: 'Clean' }]);
    expect(menu.querySelector<HTMLInputElement>('.preset-save input')!.value).toBe('');
  });

  it('reads both lists independently and joins their failures', async () => {
    const fake = new FakeShell()
      .command('user_presets', () => {
        throw new Refusal('No such effect.');
      })
      .command('plugin_presets', () => ({ presets: [{ id: 'p7', name: 'Big Room', bank: 'Rooms' }], indexing: true }))
      .command('plugin_load_preset', () => null);
    const { client, sent } = docClient();
    const loaded: unknown[] = [];
    const onLoaded = (e: Event) => loaded.push((e as CustomEvent).detail);
    window.addEventListener('ortle-plugin-preset-loaded', onLoaded);
    shown = await render(<PresetsMenu shell={fake.openWindow('main')} client={client} target={{ plugin: 'slot-9' }} />);
    const menu = await openMenu(shown.container);
    expect(menu.querySelector('[role=alert]')!.textContent).toBe('User presets: No such effect.');
    expect(menu.textContent).toContain('Factory presets are indexing. Refresh to see newly discovered presets.');
    await act(async () => button(menu, 'Big Room Factory').click());
    await flush();
    expect(sent).toEqual([{ name: 'plugin_load_preset', args: { key: 'slot-9', id: 'p7' } }]);
    expect(loaded).toEqual(['slot-9']);
    window.removeEventListener('ortle-plugin-preset-loaded', onLoaded);

    const both = new FakeShell()
      .command('user_presets', () => {
        throw new Refusal('A');
      })
      .command('effect_presets', () => {
        throw new Refusal('B');
      });
    await shown.unmount();
    shown = await render(<PresetsMenu shell={both.openWindow('main')} client={client} target={{ track: 0, slot: 0 }} />);
    const again = await openMenu(shown.container);
    expect(again.querySelector('[role=alert]')!.textContent).toBe('User presets: A · Factory presets: B');
    expect(again.textContent).toContain('No presets could be listed. Refresh to try again.');
  });

  it('refuses to load after the document was replaced', async () => {
    const fake = new FakeShell().command('chain_presets', () => ({ user: [], factory: ['Crunch'] }));
    const { client, sent } = docClient('d1');
    shown = await render(<PresetsMenu shell={fake.openWindow('main')} client={client} chain={{ track: 0 }} />);
    const menu = await openMenu(shown.container);
    client.document = { song: {}, status: { docId: 'd2' } } as never;
    await act(async () => button(menu, 'Crunch Factory').click());
    expect(menu.querySelector('[role=status]')!.textContent).toBe('The document changed. Reopen the preset menu and try again.');
    expect(sent).toEqual([]);
  });

  it('renames, deletes and exports chain presets through the ask and save dialogs', async () => {
    const calls: Array<[string, unknown]> = [];
    const fake = new FakeShell()
      .command('chain_presets', () => ({ user: ['Lead', 'lead 2', 'Rhythm'], factory: [] }))
      .command('rename_chain_preset', (a) => (calls.push(['rename', a]), { user: ['Lead', 'LEAD 2'], factory: [] }))
      .command('delete_chain_preset', (a) => (calls.push(['delete', a]), { user: [], factory: [] }))
      .command('export_chain_preset', (a) => (calls.push(['export', a]), null));
    const { client } = docClient();
    shown = await render(<PresetsMenu shell={fake.openWindow('main')} client={client} chain={{ track: 0 }} />);
    const menu = await openMenu(shown.container);
    const row = (n: string) => menu.querySelector<HTMLElement>(`[aria-label="Chain preset ${n}"]`)!;
    await act(async () => row('Rhythm').querySelector<HTMLButtonElement>('[aria-label="Rename Rhythm"]')!.click());
    const field = row('Rhythm').querySelector<HTMLInputElement>('[aria-label="New name for Rhythm"]')!;
    await setInput(field, 'x'.repeat(81));
    expect(button(row('Rhythm'), 'Rename').disabled).toBe(true);
    await setInput(field, 'LEAD 2');
    fake.answerDialogs(true);
    await act(async () => row('Rhythm').querySelector('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
    await flush();
    const asked = fake.callsOf('dialog.message');
    expect(asked[0]!.args).toMatchObject({ message: 'A chain preset called "LEAD 2" already exists. Replace it with "Rhythm"?', title: 'Rename chain preset', okLabel: 'Replace', cancelLabel: 'Cancel', kind: 'warning' });
    expect(calls[0]).toEqual(['rename', { from: 'Rhythm', to: 'LEAD 2', replace: true }]);
    expect(menu.querySelector('[role=status]')!.textContent).toBe('Renamed "Rhythm" to "LEAD 2".');

    fake.answerDialogs(false);
    await act(async () => row('Lead').querySelector<HTMLButtonElement>('[aria-label="Delete Lead"]')!.click());
    await flush();
    expect(calls.length).toBe(1);

    fake.answerDialogs('/home/u/Lead.tnvpreset');
    await act(async () => row('Lead').querySelector<HTMLButtonElement>('[aria-label="Export Lead"]')!.click());
    await flush();
    expect(fake.callsOf('dialog.save')[0]!.args).toMatchObject({ title: 'Export chain preset', defaultPath: 'Lead.tnvpreset', filters: [{ name: 'Tunvale preset', extensions: ['tnvpreset'] }] });
    expect(calls[1]).toEqual(['export', { name: 'Lead', path: '/home/u/Lead.tnvpreset' }]);
  });
});

describe('the sound-source panel', () => {
  it('loads a WAV through the dialog and import_sample, and opens the kit on bank 32–47 with pad 36', async () => {
    const fake = new FakeShell()
      .command('builtin_instruments', () => [])
      .command('import_sample', (a) => `/data/samples/${String(a.path).split('/').pop()}`)
      .command('sample_instrument_params', () => [{ id: 'start', label: 'Start', min: 0, max: 1, default: 0, unit: '' }])
      .command('sample_peaks', (a) => ({ file: String(a.file), seconds: 1.234, channels: 1, min: [-0.5, -1], max: [0.5, 1] }));
    const sources: unknown[] = [];
    const run = async (c: () => Promise<unknown>) => c();
    const props = { shell: fake.openWindow('main'), disabled: false, run, setSource: async (s: SoundSource) => void sources.push(s) };
    shown = await render(inStore(<SamplePanel {...props} source={{ type: 'builtIn' }} />, props.shell));
    fake.answerDialogs(null);
    await act(async () => button(shown!.container, 'Load sample instrument…').click());
    await flush();
    expect(sources).toEqual([]);
    fake.answerDialogs('/home/u/kick.wav');
    await act(async () => button(shown!.container, 'Load sample instrument…').click());
    await flush();
    expect(fake.callsOf('dialog.open')[1]!.args).toMatchObject({ filters: [{ name: 'Sample WAV', extensions: ['wav'] }], multiple: false });
    expect(sources).toEqual([{ type: 'sample', file: '/data/samples/kick.wav', settings: {} }]);
    await shown.unmount();

    shown = await render(inStore(<SamplePanel {...props} source={{ type: 'kit', pads: [{ key: 36, file: '/s/k.wav', settings: { end: 0.5 }, levelDb: 0, pan: 0, choke: 0 }] }} />, props.shell));
    await flush();
    const c = shown.container;
    expect(c.querySelector<HTMLSelectElement>('.drum-kit select')!.value).toBe('2');
    expect(c.querySelector('.drum-pads [aria-pressed=true]')!.textContent).toBe('36 Loaded');
    expect(c.querySelector('.sample-wave')!.getAttribute('aria-label')).toBe('Sample waveform, 1.23 seconds');
    expect([...c.querySelectorAll('.sample-wave line')].slice(0, 2).map((l) => [l.getAttribute('y1'), l.getAttribute('y2')])).toEqual([
      ['44', '16'],
      ['58', '2'],
    ]);
    expect(c.querySelector('.sample-end')!.getAttribute('x1')).toBe('90');
    // The sampler's parameters as the back end lists them, at the pad's value or the default.
    expect([...c.querySelectorAll<HTMLInputElement>('.sample-parameters input')].map((i) => [i.getAttribute('aria-label'), i.value])).toEqual([['Start', '0']]);
    expect(fake.callsOf('sample_peaks', 'command')[0]!.args).toEqual({ file: '/s/k.wav', buckets: 180 });
    const bank = c.querySelector<HTMLSelectElement>('.drum-kit select')!;
    await act(async () => {
      bank.value = '6';
      bank.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(c.querySelector('.drum-pads [aria-pressed=true]')!.textContent).toBe('96 Empty');
    expect(button(c, 'Load pad 96 WAV…')).toBeTruthy();
  });
});

describe('the loudness, latency and external instrument panels', () => {
  it('shows loudness, the over-0 line and resets', async () => {
    const fake = new FakeShell().command('reset_loudness', () => {
      throw new Refusal('The audio is not running.');
    });
    shown = await render(<MasterLoudness loudness={{ momentary: -12.34, shortTerm: null, integrated: -14, truePeak: 0.3 }} invoke={(n, a) => fake.openWindow('main').command(n, a)} />);
    const c = shown.container;
    expect([...c.querySelectorAll('dd')].map((d) => d.textContent)).toEqual(['−12.3 LUFS', 'Not measured', '−14.0 LUFS', '0.3 dBTP']);
    expect(c.querySelector('.loudness-over')!.textContent).toBe('True peak above 0 dBTP');
    expect(c.querySelector('meter')!.getAttribute('value')).toBe('-12.34');
    await act(async () => button(c, 'Reset loudness').click());
    await flush();
    expect(c.querySelector('[role=alert]')!.textContent).toBe('Could not reset loudness: The audio is not running.');
  });

  it('measures an insert and hands the frames on', async () => {
    const frames: number[] = [];
    const fake = new FakeShell().command('measure_insert_latency', () => ({ frames: 700, ms: 14.583, correlation: 0.8 }));
    shown = await render(<HardwareLatency name="Hardware Insert 2" inPair={1} command={commandOf(fake.openWindow('main'))} measured={(f) => frames.push(f)} />);
    expect(shown.container.textContent).toContain('Plays a short test sweep through the gear (Inputs 3–4).');
    await act(async () => shown!.container.querySelector<HTMLButtonElement>('[aria-label="Measure Hardware Insert 2 latency"]')!.click());
    await flush();
    expect(frames).toEqual([700]);
    expect(fake.callsOf('measure_insert_latency', 'command').map((c) => c.args)).toEqual([{ inPair: 1 }]);
    expect(shown.container.querySelector('[role=status]')!.textContent).toBe('Round trip 700 frames · 14.58 ms · match 0.80.');
  });

  it('stores a delay of 60,000 frames as 48,000, ignores a negative one and measures on the tab track by its index', async () => {
    const sources: SoundSource[] = [];
    const source: SoundSource = { type: 'external', port: 'Synth', channel: 1, input: 3, latency: 0, gainDb: 0 };
    const fake = new FakeShell().command('audio_status', () => audioStatus({ inputChannels: 4 })).command('measure_external_latency', () => 512);
    const shell = fake.openWindow('main');
    shown = await render(inStore(<ExternalInstrument source={source} track={2} command={commandOf(shell)} run={async (c) => c()} setSource={async (s) => void sources.push(s)} />, shell));
    await flush();
    const c = shown.container;
    expect(c.querySelector('legend')!.textContent).toBe('External instrument · Synth');
    expect([...c.querySelectorAll('option')].map((o) => o.textContent)).toEqual(['Inputs 1–2', 'Inputs 3–4', 'Inputs 7–8 · unavailable']);
    const delay = c.querySelector<HTMLInputElement>('[aria-label="External instrument delay"]')!;
    await setInput(delay, '-4');
    await act(async () => delay.dispatchEvent(new FocusEvent('blur')));
    await act(async () => delay.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(sources).toEqual([]);
    await setInput(delay, '60000');
    await act(async () => delay.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    expect(sources.map((s) => (s.type === 'external' ? s.latency : null))).toEqual([48000]);
    await act(async () => button(c, 'Measure latency').click());
    await flush();
    expect(fake.callsOf('measure_external_latency', 'command').map((m) => m.args)).toEqual([{ track: 2, inPair: 3 }]);
    expect(sources.map((s) => (s.type === 'external' ? s.latency : null))).toEqual([48000, 512]);
    expect(c.querySelector('[role=status]')!.textContent).toBe('Measured 512 frames.');
  });

  it('turns a MIDI output into an external instrument and back, sending the source as written', async () => {
    const RETURN = 'Return its audio (external instrument)';
    const cases: Array<{ name: string; source: SoundSource; press: string; level?: string; sent: string }> = [
      { name: 'MIDI out on channel 2', source: { type: 'midiOut', port: 'Synth', channel: 2 }, press: RETURN, sent: '{"type":"external","port":"Synth","channel":2,"input":0,"latency":0,"gainDb":0}' },
      { name: 'MIDI out on every channel', source: { type: 'midiOut', port: 'Synth' }, press: RETURN, sent: '{"type":"external","port":"Synth","input":0,"latency":0,"gainDb":0}' },
      { name: 'external, level null', source: { type: 'external', port: 'Synth', channel: 1, input: 1, latency: 20, gainDb: null }, press: 'MIDI out only', level: '0', sent: '{"type":"midiOut","port":"Synth","channel":1}' },
      { name: 'external, level -6', source: { type: 'external', port: 'Synth', channel: null, input: 0, latency: 0, gainDb: -6 }, press: 'MIDI out only', level: '-6', sent: '{"type":"midiOut","port":"Synth","channel":null}' },
    ];
    for (const t of cases) {
      const sources: SoundSource[] = [];
      const fake = new FakeShell().command('audio_status', () => audioStatus({ inputChannels: 4 }));
      const shell = fake.openWindow('main');
      shown = await render(inStore(<ExternalInstrument source={t.source} track={0} command={commandOf(shell)} run={async (c) => c()} setSource={async (s) => void sources.push(s)} />, shell));
      await flush();
      if (t.level !== undefined) expect(shown.container.querySelector<HTMLInputElement>('[aria-label="External instrument level"]')!.value, t.name).toBe(t.level);
      await act(async () => button(shown!.container, t.press).click());
      expect(sources.map((s) => JSON.stringify(s)), t.name).toEqual([t.sent]);
      await shown.unmount();
      shown = null;
    }
  });

  it('keeps a null level when another field of the external instrument changes', async () => {
    const sources: SoundSource[] = [];
    const fake = new FakeShell().command('audio_status', () => audioStatus({ inputChannels: 4 }));
    const shell = fake.openWindow('main');
    shown = await render(inStore(<ExternalInstrument source={{ type: 'external', port: 'Synth', channel: 1, input: 0, latency: 0, gainDb: null }} track={0} command={commandOf(shell)} run={async (c) => c()} setSource={async (s) => void sources.push(s)} />, shell));
    await flush();
    const ret = shown.container.querySelector<HTMLSelectElement>('[aria-label="External instrument return"]')!;
    await act(async () => {
      ret.value = '1';
      ret.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(sources.map((s) => JSON.stringify(s))).toEqual(['{"type":"external","port":"Synth","channel":1,"input":1,"latency":0,"gainDb":null}']);
  });
});

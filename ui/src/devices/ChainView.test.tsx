import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { StoreProvider } from '../document/hooks';
import { WindowStore } from '../document/store';
import { documentView } from '../document/testing/documents';
import { FakeShell } from '../shell/testing/fakeShell';
import { ChangeRunner } from '../document/changes';
import { flush, render, type Rendered } from '../testing/render';
import { ChainView, chainTarget, faderStep, type ChainKind, type ChainViewProps } from './ChainView';
import { catalogOf } from '../testing/replies';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.useRealTimers();
});

const CATALOG = [
  { kind: 'drive.boost', name: 'Boost', group: 'Drive', params: [{ id: 'gain', label: 'Gain', min: 0, max: 20, default: 6, unit: 'dB' }, { id: 'mode', label: 'Mode', min: 0, max: 2, default: 0, unit: 'choice' }] },
  { kind: 'mod.chorus', name: 'Chorus', group: 'Modulation', params: [{ id: 'rate', label: 'Rate', min: 0.1, max: 10, default: 1, unit: 'Hz' }] },
];
const MIDI_CATALOG = [{ kind: 'midi.arp', name: 'Arpeggiator', group: 'MIDI', params: [{ id: 'rate', label: 'Rate', min: 0, max: 3, default: 1, unit: '', options: ['1/4', '1/8', '1/16', '1/32'] }, { id: 'gate', label: 'Gate', min: 0, max: 100, default: 50, unit: '%' }] }];
const PLUGINS = {
  plugins: [
    { format: 'lv2', path: '/usr/lib/lv2/zam.lv2', cid: 'urn:zamcomp', name: 'ZamComp', vendor: 'Zam', version: '1', kind: 'effect', categories: [] },
    { format: 'vst3', path: '/x/Synth.vst3', cid: 'abc', name: 'Zynth', vendor: 'Z', version: '1', kind: 'instrument', categories: [] },
    { format: 'lv2', path: '/x/odd.lv2', cid: 'odd', name: 'Zodd', vendor: 'Z', version: '1', kind: 'other', categories: [] },
  ],
  folders: [],
  skipped: [],
  scanning: false,
};
const plugin = (state: string | null) => ({ id: 'p1', kind: 'plugin', params: {}, bypass: false, plugin: { format: 'vst3', path: '/x/Comp.vst3', cid: 'c', name: 'Comp', vendor: 'V', state } });

interface Setup {
  kind?: ChainKind;
  record?: Record<string, unknown>;
  status?: unknown[];
  catalogFails?: boolean;
  over?: Partial<ChainViewProps>;
}

async function chain(s: Setup = {}) {
  const kind = s.kind ?? 'bus';
  const record = { id: 'r1', name: 'Drums', effects: [], ...s.record };
  const fake = new FakeShell()
    .command('effect_catalog', () => {
      if (s.catalogFails) throw new Error('Catalogue unreadable');
      return catalogOf(CATALOG);
    })
    .command('midi_effect_catalog', () => catalogOf(MIDI_CATALOG))
    .command('midi_effect_presets', () => [{ name: 'Fast', params: { rate: 3, gate: 20 } }])
    .command('update_bus', () => null)
    .command('update_audio_track', () => null)
    .command('update_midi_track', () => null)
    .command('bake_midi_effects', () => null)
    .command('reload_plugin', () => null)
    .command('plugin_status', () => s.status ?? [])
    .command('plugin_editor_open', () => false)
    .command('plugin_params', () => [])
    .command('plugin_list', () => PLUGINS)
    .command('bundled_credits', () => ({ plugins: [], problems: [] }))
    .command('builtin_plugins', () => ({ plugins: [], problems: [] }))
    .command('project_settings', () => ({ tracks: [{ id: 't0', name: 'Lead' }] }))
    .command('plugin_set_param', () => ({ value: 0.7, display: '7' }))
    .command('document_status', () => documentView().status);
  const shell = fake.openWindow('main');
  const store = new WindowStore(shell, { events: null });
  const client = store.client;
  (client as unknown as { doc: unknown }).doc = documentView();
  await store.readParts();
  const errors: string[] = [];
  const runner = new ChangeRunner({ client, showError: (t) => errors.push(t) });
  const list = kind === 'audio' ? 'audioTracks' : kind === 'midi' ? 'midiTracks' : 'buses';
  const props: ChainViewProps = {
    shell,
    client,
    kind,
    id: 'r1',
    arrangement: { [list]: [record] },
    song: client.document!.song,
    run: (op) => runner.run(op),
    busy: false,
    position: () => null,
    subscribePosition: () => () => {},
    ...s.over,
  };
  shown = await render(
    <StoreProvider store={store}>
      <ChainView {...props} />
    </StoreProvider>,
  );
  await flush();
  const sent = (name: string) => fake.callsOf(name, 'command').map((c) => c.args);
  return { fake, errors, sent };
}

const $ = (sel: string) => shown!.container.querySelector<HTMLElement>(sel);
const $$ = (sel: string) => [...shown!.container.querySelectorAll<HTMLElement>(sel)];
const button = (text: string) => $$('button').find((b) => b.textContent === text) ?? null;
async function click(el: HTMLElement | null) {
  expect(el).not.toBeNull();
  await act(async () => el!.click());
  await flush();
}
async function choose(select: HTMLElement | null, value: string) {
  await act(async () => {
    (select as HTMLSelectElement).value = value;
    select!.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await flush();
}
async function type(field: HTMLElement | null, text: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(field, text);
    field!.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await flush();
}
async function openPlugins() {
  const d = $('.chain-plugins') as HTMLDetailsElement;
  await act(async () => {
    d.open = true;
    d.dispatchEvent(new Event('toggle'));
  });
  await flush();
  await type($('input[aria-label^="Search plugins for"]'), '  Z  ');
}

describe('the chain view', () => {
  it('lays out a bus: heading, plug-in list, chain presets, the add select and the devices', async () => {
    const { fake } = await chain({ record: { effects: [{ id: 'e1', kind: 'drive.boost', params: { gain: 10 }, bypass: false }] } });
    const view = $('.arrange-devices')!;
    expect(view.getAttribute('aria-label')).toBe('Drums devices');
    expect(view.dataset.help).toBe('trackDevices');
    expect(view.querySelector('h3')!.textContent).toBe('Drums · Devices');
    expect(view.querySelector('.chain-plugins summary')!.textContent).toBe('Plugins for Drums');
    expect($('.chain-midi')).toBeNull();
    expect([...($('select[aria-label="Add audio effect…"]') as HTMLSelectElement).options].map((o) => o.textContent)).toEqual(['Add audio effect…', 'Boost', 'Chorus']);
    expect($('.arrange-device-list')!.getAttribute('aria-label')).toBe('Drums signal chain');
    const device = $('.arrange-device-list article')!;
    expect(device.dataset.slot).toBe('0');
    expect(device.querySelector('h4')!.textContent).toBe('Boost');
    // Both catalogues read once, together.
    expect(fake.callsOf('effect_catalog', 'command')).toHaveLength(1);
    expect(fake.callsOf('midi_effect_catalog', 'command')).toHaveLength(1);
    // No plug-in: no status polling.
    expect(fake.callsOf('plugin_status', 'command')).toHaveLength(0);
  });

  it('shows a catalogue failure in its alert line', async () => {
    await chain({ catalogFails: true });
    expect($('.arrange-devices > [role=alert]')!.textContent).toBe('Catalogue unreadable');
  });

  it('offers no instrument on a bus and ignores items of kind "other"; a MIDI track takes an instrument as its source', async () => {
    const bus = await chain();
    await openPlugins();
    expect($('[aria-label="Add effect: ZamComp"]')).not.toBeNull();
    expect($('[aria-label="Use instrument: Zynth"]')).toBeNull();
    await click($('[aria-label="Add effect: ZamComp"]'));
    const [args] = bus.sent('update_bus');
    expect(args).toEqual({ id: 'r1', patch: { effects: [{ id: '', kind: 'plugin', plugin: { format: 'lv2', path: '/usr/lib/lv2/zam.lv2', cid: 'urn:zamcomp', name: 'ZamComp', vendor: 'Zam', state: null }, params: {}, bypass: false }] } });
    await shown!.unmount();

    const midi = await chain({ kind: 'midi' });
    await openPlugins();
    await click($('[aria-label="Use instrument: Zynth"]'));
    expect(midi.sent('update_midi_track')).toEqual([{ id: 'r1', patch: { source: { type: 'plugin', plugin: { format: 'vst3', path: '/x/Synth.vst3', cid: 'abc', name: 'Zynth', vendor: 'Z', state: null } } } }]);
  });

  it('ignores a choice while an insert runs', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { fake, sent } = await chain();
    fake.command('update_bus', () => gate.then(() => null));
    await openPlugins();
    await click($('[aria-label="Add effect: ZamComp"]'));
    await click($('[aria-label="Add effect: ZamComp"]'));
    expect(sent('update_bus')).toHaveLength(1);
    release();
    await flush();
  });

  it('on a MIDI track: the note, Bake disabled without MIDI effects, and MIDI devices with presets, options and faders', async () => {
    const empty = await chain({ kind: 'midi' });
    expect($('.chain-midi h4')!.textContent).toBe('MIDI effects → Instrument');
    expect($('.chain-midi')!.textContent).toContain('Shapes clips and exports. Live MIDI input is not processed by this chain yet.');
    expect(button('Bake MIDI effects into notes')!.hasAttribute('disabled')).toBe(true);
    await choose($('select[aria-label="Add MIDI effect…"]'), 'midi.arp');
    expect(empty.sent('update_midi_track')).toEqual([{ id: 'r1', patch: { midiEffects: [{ id: '', kind: 'midi.arp', params: {}, bypass: false }] } }]);
    await shown!.unmount();

    const arps = [
      { id: 'a', kind: 'midi.arp', params: { rate: 2, gate: 40 }, bypass: false },
      { id: 'b', kind: 'midi.arp', params: {}, bypass: true },
    ];
    const { sent } = await chain({ kind: 'midi', record: { midiEffects: arps } });
    await click(button('Bake MIDI effects into notes'));
    expect(sent('bake_midi_effects')).toEqual([{ id: 'r1' }]);
    const devices = $$('.midi-device');
    expect(devices).toHaveLength(2);
    expect(devices[0]!.querySelector('h5')!.textContent).toBe('Arpeggiator');
    const moves = devices.map((d) => [...d.querySelectorAll('button')].find((b) => b.textContent === 'Move earlier')!);
    expect(moves[0]!.hasAttribute('disabled')).toBe(true);
    expect([...devices[1]!.querySelectorAll('button')].find((b) => b.textContent === 'Enable')!.getAttribute('aria-pressed')).toBe('false');
    await click(moves[1]!);
    expect(sent('update_midi_track').at(-1)).toEqual({ id: 'r1', patch: { midiEffects: [arps[1], arps[0]] } });
    // The options select holds the indexes; the preset replaces every parameter.
    const rate = devices[0]!.querySelector<HTMLSelectElement>('select[aria-label="Arpeggiator Rate"]')!;
    expect(rate.value).toBe('2');
    await choose(rate, '3');
    expect(sent('update_midi_track').at(-1)).toEqual({ id: 'r1', patch: { midiEffects: [{ ...arps[0], params: { rate: 3, gate: 40 } }, arps[1]] } });
    const preset = devices[0]!.querySelector<HTMLSelectElement>('select[aria-label="Arpeggiator preset"]')!;
    expect(preset.options[0]!.textContent).toBe('Preset…');
    await choose(preset, '0');
    expect(sent('update_midi_track').at(-1)).toEqual({ id: 'r1', patch: { midiEffects: [{ ...arps[0], params: { rate: 3, gate: 20 } }, arps[1]] } });
    expect(devices[0]!.querySelector('input[type=range][aria-label="Arpeggiator Gate"]')).not.toBeNull();
  });

  it('reads nothing after a change whose view moved the stamp but what the store reads once', async () => {
    const effects = [{ id: 'e2', kind: 'mod.chorus', params: {}, bypass: true }];
    let n = 0;
    const { fake } = await chain({ kind: 'audio', record: { effects } });
    fake.command('update_audio_track', () => documentView({ stamp: `s-${++n + 1}` }));
    fake.calls.length = 0;
    const [chorus] = $$('.arrange-device-list article');
    await click([...chorus!.querySelectorAll('button')].find((b) => b.textContent === 'Enable')!);
    await flush(60);
    const names = fake.calls.filter((c) => c.kind === 'command').map((c) => c.name);
    expect(names[0]).toBe('update_audio_track');
    expect(names.slice(1).filter((c) => c !== 'plugin_status').sort()).toEqual(['armed_tracks', 'get_arrangement', 'midi_input_state', 'project_settings', 'song_sections']);
  });

  it('edits built-in effects by sending the whole list', async () => {
    const effects = [
      { id: 'e1', kind: 'drive.boost', params: { gain: 10 }, bypass: false },
      { id: 'e2', kind: 'mod.chorus', params: {}, bypass: true },
    ];
    const { sent } = await chain({ kind: 'audio', record: { effects } });
    const [boost, chorus] = $$('.arrange-device-list article');
    await click([...chorus!.querySelectorAll('button')].find((b) => b.textContent === 'Enable')!);
    expect(sent('update_audio_track').at(-1)).toEqual({ id: 'r1', patch: { effects: [effects[0], { ...effects[1], bypass: false }] } });
    await click([...boost!.querySelectorAll('button')].find((b) => b.textContent === 'Remove effect')!);
    expect(sent('update_audio_track').at(-1)).toEqual({ id: 'r1', patch: { effects: [effects[1]] } });
    const gain = boost!.querySelector<HTMLInputElement>('input[aria-label="Boost Gain"]')!;
    expect(gain.step).toBe('0.2');
    expect(boost!.querySelector<HTMLInputElement>('input[aria-label="Boost Mode"]')!.step).toBe('1');
    await act(async () => {
      gain.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(gain, '14');
      gain.dispatchEvent(new Event('input', { bubbles: true }));
      gain.dispatchEvent(new KeyboardEvent('keyup', { key: 'ArrowUp', bubbles: true }));
    });
    await flush();
    expect(sent('update_audio_track').at(-1)).toEqual({ id: 'r1', patch: { effects: [{ ...effects[0], params: { gain: 14 } }, effects[1]] } });
    await choose($('select[aria-label="Add audio effect…"]'), 'mod.chorus');
    expect(sent('update_audio_track').at(-1)).toEqual({ id: 'r1', patch: { effects: [...effects, { id: '', kind: 'mod.chorus', params: {}, bypass: false }] } });
  });

  it('shows a crashed plug-in with its health line and "Reload"; a running one has none', async () => {
    vi.useFakeTimers();
    const crashed = [{ key: 's1', name: 'Comp', state: 'crashed', reason: 'Host ended', latency: 0, audioInput: false, lateBlocks: 0, editor: false, instances: 1 }];
    const { sent, fake } = await chain({ record: { effects: [plugin('s1')] }, status: crashed });
    await flush();
    expect($('.plugin-health')!.textContent).toBe('Plugin crashed: Host ended');
    expect($('.plugin-health')!.classList.contains('plugin-health-failed')).toBe(true);
    await click(button('Reload Comp'));
    expect(sent('reload_plugin')).toEqual([{ key: 's1' }]);
    // The slot's status is asked again 3 s after the reply.
    fake.command('plugin_status', () => [{ ...crashed[0], state: 'running', latency: 32 }]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3100);
    });
    await flush();
    expect($('.plugin-health')!.textContent).toBe('Running · 32 frames latency');
    expect(button('Reload Comp')).toBeNull();
  });

  it('leaves out the preset menu of a plug-in without a state key and says its editor waits', async () => {
    await chain({ record: { effects: [plugin(null)] } });
    const device = $('.arrange-device-list article')!;
    expect(device.querySelector('.device-presets')).toBeNull();
    expect(device.textContent).toContain('Editor unavailable until the plugin slot is ready.');
  });

  it('sets plug-in parameters through the document client, then reads the document status; refused while busy', async () => {
    const lv2 = { ...plugin('s1'), plugin: { ...plugin('s1').plugin, format: 'lv2' } };
    const setUp = async (busy: boolean) => {
      const made = await chain({ record: { effects: [lv2] }, status: [{ key: 's1', name: 'Comp', state: 'running', latency: 0, audioInput: false, lateBlocks: 0, editor: true, instances: 1 }], over: { busy } });
      made.fake.command('plugin_panel', () => ({ plugin: 'Comp', designed: true, sections: [{ title: 'Main', controls: [{ id: 4, label: 'Threshold', kind: 'knob', size: 'medium', units: 'dB', steps: null, default: 0.5, value: 0.5, display: '-20 dB' }] }], more: [], missing: [] }));
      return made;
    };
    const press = async (done: () => boolean) => {
      await act(async () => {
        $('.plugin-panel .hardware-control')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
      });
      // The control sends on the next animation frame.
      for (let i = 0; i < 200 && !done(); i++) await act(async () => new Promise((r) => setTimeout(r, 10)));
      await flush();
    };
    const free = await setUp(false);
    // LV2: the panel opens expanded, and was read before the command was stubbed; read it again.
    await click(button('Retry panel'));
    await press(() => free.sent('plugin_set_param').length > 0 && $('.plugin-panel output')?.textContent === '7');
    expect(free.sent('plugin_set_param')).toEqual([{ key: 's1', id: 4, value: 0.501 }]);
    expect(free.fake.callsOf('document_status', 'command').length).toBeGreaterThan(0);
    expect($('.plugin-panel output')!.textContent).toBe('7');
    await shown!.unmount();

    const busy = await setUp(true);
    expect(busy.sent('plugin_set_param')).toEqual([]);
    expect(button('Original panel')!.hasAttribute('disabled')).toBe(true);
  });

  it('drops built-in effects and plug-in effects by the horizontal midpoint; an instrument does nothing', async () => {
    const effects = [
      { id: 'e1', kind: 'drive.boost', params: {}, bypass: false },
      { id: 'e2', kind: 'mod.chorus', params: {}, bypass: false },
    ];
    const { sent } = await chain({ kind: 'audio', record: { effects } });
    const list = $('.arrange-device-list')!;
    const devices = $$('.arrange-device-list > article');
    devices.forEach((d, i) => (d.getBoundingClientRect = () => ({ left: i * 100, right: i * 100 + 100, width: 100, top: 0, bottom: 50, height: 50, x: i * 100, y: 0, toJSON: () => null })));
    const drop = async (type: string, data: string, x: number) => {
      const transfer = { types: [type], getData: (t: string) => (t === type ? data : ''), dropEffect: 'none' };
      for (const name of ['dragover', 'drop']) {
        await act(async () => {
          const ev = new Event(name, { bubbles: true, cancelable: true });
          Object.assign(ev, { dataTransfer: transfer, clientX: x, clientY: 10 });
          list.dispatchEvent(ev);
        });
      }
      await flush();
    };
    await drop('text/ortle-effect', 'mod.chorus', 120);
    expect(sent('update_audio_track').at(-1)).toEqual({ id: 'r1', patch: { effects: [effects[0], { id: '', kind: 'mod.chorus', params: {}, bypass: false }, effects[1]] } });
    await drop('text/ortle-effect', 'mod.chorus', 190);
    expect(sent('update_audio_track').at(-1)).toEqual({ id: 'r1', patch: { effects: [...effects, { id: '', kind: 'mod.chorus', params: {}, bypass: false }] } });
    await drop('text/ortle-effect', 'drive.boost', 20);
    expect(sent('update_audio_track').at(-1)).toEqual({ id: 'r1', patch: { effects: [{ id: '', kind: 'drive.boost', params: {}, bypass: false }, ...effects] } });
    const count = sent('update_audio_track').length;
    await drop('text/ortle-plugin', JSON.stringify(PLUGINS.plugins[1]), 20);
    await drop('text/ortle-effect', 'unknown.kind', 20);
    expect(sent('update_audio_track')).toHaveLength(count);
    await drop('text/ortle-plugin', JSON.stringify(PLUGINS.plugins[0]), 140);
    expect((sent('update_audio_track').at(-1)!.patch as { effects: unknown[] }).effects[1]).toMatchObject({ kind: 'plugin', plugin: { name: 'ZamComp', state: null } });
  });

  it('has the chain targets and fader steps of the rules', () => {
    expect(chainTarget('midi', 'x')).toEqual({ midiTrack: 'x' });
    expect(chainTarget('bus', 'x')).toEqual({ bus: 'x' });
    expect(chainTarget('audio', 'x')).toEqual({ audioTrack: 'x' });
    expect(faderStep({ unit: 'choice', min: 0, max: 1000 })).toBe(1);
    expect(faderStep({ unit: 'toggle', min: 0, max: 1 })).toBe(1);
    expect(faderStep({ unit: 'Hz', min: 20, max: 20000 })).toBe(1);
    expect(faderStep({ unit: 'dB', min: -1, max: 1 })).toBe(0.02);
  });
});

import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { inStore } from '../testing/store';
import { WindowStore } from '../document/store';
import { documentView } from '../document/testing/documents';
import { midiVolumeText, panText } from '../mirror/format';
import { ArrangementMirror } from '../mirror/mirror';
import { SelectedLaneStore } from '../practice/actions';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { ChangeRunner } from '../document/changes';
import { fakeListLayout, type FakeListLayout } from '../testing/listLayout';
import { flush, render, type Rendered } from '../testing/render';
import { FakeTransport } from '../testing/transport';
import { audioStatus } from '../testing/audioStatus';
import type { TransportStore } from '../transport/store';
import { mixerFace, routingFace, type StudioStores } from '../studio/faces';
import { MasterEffects } from './MasterEffects';
import { meterFill, meterText } from './MixerView';
import { busOutputChoices, busSources, chosenPair, effectsToggleText, groupGainToSend, membersWithout, newGroup, PICK_TWO, routingFooter, tabStripName } from './mixer';
import { nameCounter, presetFileName, renameClash, replaced, validName } from './presets';
import { catalogOf } from '../testing/replies';
import type { ArrangementReply } from '../generated/commands';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

describe('the mixer rules', () => {
  it('reads pans and volumes as the strips show them', () => {
    const cases: Array<[string, string]> = [
      [panText('tab', 64), 'C'],
      [panText('tab', 1), '50L'],
      [panText('tab', 127), '50R'],
      [midiVolumeText(0), '-inf dB'],
      [midiVolumeText(127), '0.0 dB'],
      [midiVolumeText(100), '-4.2 dB'],
    ];
    for (const [got, want] of cases) expect(got).toBe(want);
    expect(tabStripName(0, 'Track 1 - Lead')).toBe('1 · Lead');
    expect(tabStripName(2, 'Rhythm')).toBe('3 · Rhythm');
  });

  it('reads a bus output from its routing: a hardware pair among its choices, a bus routed to another among that one\'s sources', () => {
    const arrangement: ArrangementReply = {
      buses: [
        { id: 'b-1', name: 'Drums', kind: 'group', routing: { output: 'hw:1' } },
        { id: 'b-2', name: 'Verb', kind: 'return', routing: { output: 'b-1' } },
        { id: 'b-3', name: 'Cue', kind: 'cue', routing: { output: 'hw:2' } },
      ],
    };
    expect(busSources({ tracks: [] }, { arrangement }, [], 'b-1')).toEqual(['Verb']);
    expect(busOutputChoices({ arrangement }, 'b-3').at(-1)).toEqual({ value: 'hw:2', label: 'Outputs 5–6' });
    expect(busOutputChoices({ arrangement }, 'b-1')).toEqual([
      { value: '', label: 'Master' },
      { value: 'b-2', label: 'Verb' },
      { value: 'hw:1', label: 'Outputs 3–4' },
    ]);
  });

  it('keeps groups to two or more tracks, and rounds the group fader', () => {
    expect(newGroup('', ['a'], 0)).toEqual({ refusal: PICK_TWO });
    expect(newGroup(' ', ['a', 'b'], 1)).toEqual({ name: 'Group 2', members: ['a', 'b'] });
    expect(membersWithout(['a', 'b'], 'a')).toBeNull();
    expect(membersWithout(['a', 'b', 'c'], 'a')).toEqual(['b', 'c']);
    expect(groupGainToSend(-3.26, 0)).toBe(-3.3);
    expect(groupGainToSend(40, 0)).toBe(12);
    expect(groupGainToSend(-3.04, -3)).toBeNull();
  });

  it('pre-chooses a cue pair and writes the routing footer', () => {
    const cues = [{ id: 'c', name: 'Drummer', pair: 1, sources: [] }];
    expect(chosenPair([1, 2, 3], cues, null)).toBe(2);
    expect(chosenPair([1, 2, 3], cues, 1)).toBe(1);
    expect(chosenPair([1, 2, 3], cues, 9)).toBe(2);
    expect(chosenPair([1], cues, null)).toBe(1);
    expect(chosenPair([], [], null)).toBeNull();
    expect(routingFooter([], '', '')).toBe(
      "Your audio interface has only outputs 1–2 open, so everything plays through the master. Add buses in the Mixer; choose recording inputs on each audio track's input button. Edit > Undo undoes any change.",
    );
    expect(routingFooter([1, 2], 'Dummy', 'Ctrl+Z')).toMatch(/^Outputs 3–4, Outputs 5–6: extra outputs of Dummy; .* Ctrl\+Z undoes any change\.$/);
  });

  it('names exported preset files and checks preset names', () => {
    expect(presetFileName('Con')).toBe('Preset-Con.tnvpreset');
    expect(presetFileName('Lead: crunch?')).toBe('Lead_ crunch_.tnvpreset');
    expect(presetFileName('...')).toBe('Preset.tnvpreset');
    expect(presetFileName('lpt¹.txt')).toBe('Preset-lpt¹.txt.tnvpreset');
    expect(presetFileName('COM3')).toBe('Preset-COM3.tnvpreset');
    expect(presetFileName('console')).toBe('console.tnvpreset');
    expect(replaced('clean', ['Clean', 'Warm'])).toBe('Clean');
    expect(renameClash('Clean', 'CLEAN', ['Clean', 'Warm'])).toBe(false);
    expect(renameClash('Clean', 'warm', ['Clean', 'Warm'])).toBe(true);
    const long = 'x'.repeat(81);
    expect(validName(long)).toBe(false);
    expect(validName('x'.repeat(80))).toBe(true);
    expect(validName('🎸'.repeat(80))).toBe(true);
    expect(nameCounter(long)).toBe('81/80 characters · Shorten the name to save.');
  });
});

// The rendered views ----------------------------------------------------------------------------

// As the back end writes it: a bus's output stands in its routing, as a track's does.
const ARRANGEMENT: ArrangementReply = {
  audioTracks: [{ id: 'a-1', name: 'Vox', mix: { gainDb: 1.5, pan: -0.5, mute: false, solo: false }, routing: { output: 'b-1', sends: [] } }],
  midiTracks: [],
  buses: [
    { id: 'b-1', name: 'Bus 1', kind: 'group', routing: { output: 'hw:1', sends: [] }, mix: { gainDb: 0, pan: 0, mute: false, solo: false } },
    { id: 'b-9', name: 'Phones', kind: 'cue', mix: { gainDb: -3, pan: 0, mute: false, solo: false } },
  ],
  groups: [{ id: 'g-1', name: 'Guitars', color: '', members: ['t-0', 'a-1'], linkVolume: true, linkMute: false, linkSolo: false, gainDb: 0 }],
  master: { effects: [] },
};

function project() {
  return { tracks: [{ mix: { volume: 100, pan: 1 } }, { mix: { volume: 127, pan: 127 } }] };
}

/** The store of the last studio set up, for the views that read it. */
let windowStore: WindowStore | null = null;

async function studio(extra: (fake: FakeShell) => void = () => {}) {
  const fake = new FakeShell()
    .command('project_settings', () => project())
    .command('get_arrangement', () => ARRANGEMENT)
    .command('armed_tracks', () => [])
    .command('midi_input_state', () => ({ port: null, track: null, recording: false, step: false }))
    .command('effect_catalog', () => [])
    .command('document_status', () => documentView().status)
    .command('update_track_group', () => null)
    .command('remove_track_group', () => null)
    .command('add_bus', () => null)
    .command('add_track_group', () => null)
    .command('get_routing_grid', () => ({
      sources: [
        { id: 't-0', name: 'Lead', kind: 'tab' },
        { id: 'b-1', name: 'Bus 1', kind: 'bus' },
        { id: 'b-9', name: 'Phones', kind: 'bus' },
      ],
      destinations: [
        { id: 'master', name: 'Master', kind: 'master' },
        { id: 'b-1', name: 'Bus 1', kind: 'bus' },
        { id: 'b-9', name: 'Phones', kind: 'bus' },
      ],
      cells: [
        { source: 't-0', dest: 'master', output: true, send: null },
        { source: 'b-1', dest: 'master', output: true, send: null },
      ],
    }))
    .command('get_cues', () => [{ id: 'b-9', name: 'Phones', pair: null, sources: [] }])
    .command('audio_status', () => audioStatus({ deviceName: '' }));
  extra(fake);
  const shell = fake.openWindow('main');
  const store = new WindowStore(shell, { events: null });
  windowStore = store;
  const client = store.client;
  (client as unknown as { doc: unknown }).doc = documentView();
  const mirror = new ArrangementMirror(store);
  const state = await mirror.refresh();
  const errors: string[] = [];
  const runner = new ChangeRunner({ client, showError: (t) => errors.push(t) });
  const transport = new FakeTransport();
  const stores: StudioStores = {
    song: documentView().song,
    shell,
    client,
    mirror,
    mirrorState: state,
    transport: transport as unknown as TransportStore,
    recorder: null,
    selectedLane: new SelectedLaneStore(null),
    onError: (t) => errors.push(t),
    selectTrack: () => {},
    currentTrack: 0,
  };
  return { fake, stores, runner, errors, transport, calls: (name: string) => fake.callsOf(name, 'command').map((c) => c.args) };
}

describe('strip meter scale', () => {
  it.each<[number, number, string]>([
    [1, 1, '0.0 dB'],
    [2, 1, '6.0 dB'],
    [0.001, 0, '−60.0 dB'],
    [0.0001, 0, '−∞ dB'],
    [0, 0, '−∞ dB'],
    [Number.NaN, 0, '−∞ dB'],
  ])('a peak of %s fills %s and reads %s', (peak, fill, text) => {
    expect(meterFill(peak)).toBeCloseTo(fill, 6);
    expect(meterText(peak)).toBe(text);
  });
});

describe('the mixer view\'s writes', () => {
  // Each write's reply is a view at a new stamp; the store reads each part once after it, and
  // the view reads nothing itself.
  it.each<[string, string, string]>([
    ['a grouped tab strip\'s mute', '[aria-label="Mute track 1"]', 'set_track_mix'],
    ['a bus\'s mute', '[aria-label="Mute Bus 1"]', 'update_bus'],
  ])('%s is not followed by a read of what it wrote', async (_name, button, command) => {
    let n = 0;
    const { fake, stores, runner } = await studio((f) => f.command(command, () => documentView({ stamp: `s-${++n}` })));
    shown = await render(inStore(mixerFace(stores, { run: (op) => runner.run(op), busy: false }), windowStore!));
    await flush();
    fake.calls.length = 0;
    await act(async () => shown!.container.querySelector<HTMLButtonElement>(button)!.click());
    await flush(60);
    const names = fake.calls.filter((c) => c.kind === 'command').map((c) => c.name);
    expect(names[0]).toBe(command);
    expect(names.slice(1).sort()).toEqual(['armed_tracks', 'get_arrangement', 'midi_input_state', 'project_settings', 'song_sections']);
  });
});

describe('the mixer view', () => {
  it('shows the read-outs of the mirror, and a group of two goes when one member leaves', async () => {
    const { stores, runner, calls } = await studio();
    shown = await render(inStore(mixerFace(stores, { run: (op) => runner.run(op), busy: false }), windowStore!));
    await flush();
    const root = shown.container;
    const first = root.querySelector('[data-strip="tab:t-0"]')!;
    expect(first.querySelector('.strip-name')!.textContent).toBe('1 · Track 1');
    expect([...first.querySelectorAll('.mix-value')].map((e) => e.textContent)).toEqual(['50L', '-4.2 dB']);
    expect(first.querySelector('.group-band')!.textContent).toBe('Group: Guitars');
    const second = root.querySelector('[data-strip="tab:t-1"]')!;
    expect([...second.querySelectorAll('.mix-value')].map((e) => e.textContent)).toEqual(['50R', '0.0 dB']);
    expect([...root.querySelectorAll('[data-strip="audio:a-1"] .mix-value')].map((e) => e.textContent)).toEqual(['25L', '+1.5 dB']);
    // Only mix buses have strips; the cue bus does not.
    expect(root.querySelectorAll('.bus-strip')).toHaveLength(1);
    const output = root.querySelector<HTMLSelectElement>('.bus-strip select')!;
    expect(output.selectedOptions[0]!.textContent).toBe('Outputs 3–4');
    expect(root.querySelector('.bus-from')!.textContent).toBe('From: Vox');
    await act(async () => root.querySelector<HTMLButtonElement>('[aria-label="Take 1 · Track 1 out of Guitars"]')!.click());
    await flush();
    expect(calls('remove_track_group')).toEqual([{ id: 'g-1' }]);
    expect(calls('update_track_group')).toEqual([]);
    await act(async () => [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === '+ Add bus')!.click());
    await flush();
    expect(calls('add_bus')).toEqual([{ name: 'Bus 2', kind: 'group' }]);
  });

  it('meters show each pair on a dB scale, the master its own pair, and silence as an empty well', async () => {
    const { stores, runner, transport } = await studio();
    shown = await render(inStore(mixerFace(stores, { run: (op) => runner.run(op), busy: false }), windowStore!));
    await flush();
    const meter = (label: string) => shown!.container.querySelector<HTMLElement>(`.strip-meter[aria-label="${label}"]`)!;
    const read = (label: string) => [meter(label).getAttribute('aria-valuetext'), Number(meter(label).style.getPropertyValue('--level'))];
    expect(read('Master peak')).toEqual(['−∞ dB', 0]);
    await act(async () => transport.push({ levels: { tracks: [[0.5, 0.25], [0, 0]], audio: [], buses: [], master: [0.1, 1] } }));
    expect(read('Master peak')).toEqual(['0.0 dB', 1]);
    expect(read('Track 1 peak')[0]).toBe('−6.0 dB');
    expect(read('Track 1 peak')[1]).toBeCloseTo(0.9, 3);
    expect(read('Track 2 peak')).toEqual(['−∞ dB', 0]);
  });

  it("opens one bus's chain view below the row from its Effects toggle, and closes it with Remove bus", async () => {
    expect([effectsToggleText(0), effectsToggleText(2)]).toEqual(['Effects…', 'Effects (2)…']);
    const { stores, runner, calls } = await studio((fake) => fake.command('remove_bus', () => null));
    stores.chainView = (lane) => <div className="test-chain">{`${lane.kind}:${lane.id}`}</div>;
    shown = await render(inStore(mixerFace(stores, { run: (op) => runner.run(op), busy: false }), windowStore!));
    await flush();
    const root = shown.container;
    const button = (text: string) => [...root.querySelectorAll<HTMLButtonElement>('.bus-strip button')].find((b) => b.textContent === text)!;
    const toggle = button('Effects…');
    expect(toggle.getAttribute('aria-pressed')).toBe('false');
    expect(root.querySelector('.test-chain')).toBeNull();
    await act(async () => toggle.click());
    expect(root.querySelector('.bus-chain .test-chain')!.textContent).toBe('bus:b-1');
    expect(root.querySelector('.mixer-strips .test-chain')).toBeNull();
    expect(toggle.getAttribute('aria-pressed')).toBe('true');
    await act(async () => toggle.click());
    expect(root.querySelector('.test-chain')).toBeNull();
    await act(async () => toggle.click());
    await act(async () => button('Remove bus').click());
    await flush();
    expect(calls('remove_bus')).toEqual([{ id: 'b-1' }]);
    expect(root.querySelector('.test-chain')).toBeNull();
  });

  it('commits the group fader on release, rounded to 0.1 dB, showing the held value meanwhile', async () => {
    const { stores, runner, calls } = await studio();
    shown = await render(inStore(mixerFace(stores, { run: (op) => runner.run(op), busy: false }), windowStore!));
    await flush();
    const root = shown.container;
    const fader = root.querySelector<HTMLInputElement>('input[aria-label="Guitars fader"]')!;
    await act(async () => {
      fader.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(fader, '-3.5');
      fader.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(root.querySelector('.group-strip label .mix-value')!.textContent).toBe('-3.5 dB');
    expect(calls('update_track_group')).toEqual([]);
    await act(async () => fader.dispatchEvent(new MouseEvent('pointerup', { bubbles: true })));
    await flush();
    expect(calls('update_track_group')).toEqual([{ id: 'g-1', patch: { gainDb: -3.5 } }]);
    // Nothing shows as changed before the mirror reads it again: the arrangement still says 0.
    expect(root.querySelector('.group-strip label .mix-value')!.textContent).toBe('0.0 dB');
  });

  it('refuses a group form with fewer than two tracks', async () => {
    const { stores, runner, calls } = await studio();
    shown = await render(inStore(mixerFace(stores, { run: (op) => runner.run(op), busy: false }), windowStore!));
    await flush();
    const root = shown.container;
    await act(async () => [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'Group…')!.click());
    const form = root.querySelector('form[aria-label="New group"]')!;
    expect(form.textContent).toContain('Audio · Vox (moves from Guitars)');
    await act(async () => form.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
    expect(root.querySelector('.group-error')!.textContent).toBe(PICK_TWO);
    expect(calls('add_track_group')).toEqual([]);
    // Two tracks ticked make the group, named "Group <k + 1>" when the name is left empty.
    await act(async () => root.querySelectorAll<HTMLInputElement>('form[aria-label="New group"] input[type=checkbox]').forEach((c, i) => i < 2 && c.click()));
    await act(async () => form.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
    await flush();
    expect(calls('add_track_group')).toEqual([{ name: 'Group 2', members: ['t-0', 't-1'] }]);
  });
});

describe('the routing view', () => {
  it('shows a 1–2-only interface: no hardware columns, bus rows without sends, the master Out held', async () => {
    const { stores, runner } = await studio();
    shown = await render(inStore(routingFace(stores, { run: (op) => runner.run(op), busy: false }), windowStore!));
    await flush();
    const root = shown.container;
    // The cue bus is neither a row nor a column.
    expect([...root.querySelectorAll('.routing-dest-name')].map((e) => e.textContent)).toEqual(['Master', 'Bus 1']);
    expect([...root.querySelectorAll('thead .routing-eyebrow')].map((e) => e.textContent)).toEqual(['MAIN MIX', 'BUS']);
    expect(root.querySelector('.routing-foot')!.textContent).toMatch(/^Your audio interface has only outputs 1–2 open/);
    const busRow = root.querySelector('.routing-bus-row')!;
    expect(busRow.querySelectorAll('.routing-send')).toHaveLength(0);
    const trackRow = root.querySelector('tbody tr:not(.routing-bus-row)')!;
    expect(trackRow.querySelectorAll('.routing-send')).toHaveLength(1);
    const out = trackRow.querySelector<HTMLButtonElement>('.routing-out')!;
    expect(out.getAttribute('aria-pressed')).toBe('true');
    expect(out.disabled).toBe(true);
    await act(async () => [...root.querySelectorAll<HTMLButtonElement>('.routing-bar button')][1]!.click());
    const add = [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === '+ Add cue mix')!;
    expect(add.disabled).toBe(true);
    expect(root.textContent).toContain('A cue mix needs a second pair of outputs');
  });
});

describe('the cue mixes', () => {
  it('pre-chooses a free pair, marks sources on the built-in sound, and sends More me with the amount', async () => {
    const { stores, runner, calls } = await studio((fake) => {
      fake.command('get_routing_grid', () => ({
        sources: [{ id: 't-0', name: 'Lead', kind: 'tab' }],
        destinations: [
          { id: 'master', name: 'Master', kind: 'master' },
          { id: 'hw:1', name: 'Outputs 3–4', kind: 'hardware' },
          { id: 'hw:2', name: 'Outputs 5–6', kind: 'hardware' },
        ],
        cells: [],
      }));
      fake.command('get_cues', () => [
        {
          id: 'b-9',
          name: 'Phones',
          pair: 1,
          sources: [
            { id: 't-0', name: 'Lead', kind: 'tab', inCue: true, levelDb: 0, mute: false, followsFader: true },
            { id: 'a-1', name: 'Vox', kind: 'audio', inCue: false, levelDb: -6, mute: false, followsFader: false },
          ],
        },
      ]);
      fake.command('cue_more_me', () => documentView());
      fake.command('audio_status', () => audioStatus({ deviceName: 'Dummy' }));
    });
    shown = await render(inStore(routingFace(stores, { run: (op) => runner.run(op), busy: false }), windowStore!));
    await flush();
    const root = shown.container;
    expect(root.querySelector('.routing-foot')!.textContent).toMatch(/^Outputs 3–4, Outputs 5–6: extra outputs of Dummy;/);
    await act(async () => [...root.querySelectorAll<HTMLButtonElement>('.routing-bar button')][1]!.click());
    const pairs = root.querySelector<HTMLSelectElement>('[aria-label="New cue mix outputs"]')!;
    expect([...pairs.options].map((o) => o.textContent)).toEqual(['Outputs 3–4 (used by Phones)', 'Outputs 5–6']);
    expect(pairs.value).toBe('2');
    expect([...root.querySelectorAll('.cue-source')].map((e) => e.textContent)).toEqual(['Lead *', 'Vox']);
    expect([...root.querySelectorAll('.cue-row .mix-value')].map((e) => e.textContent)).toEqual(['0.0 dB', 'off']);
    const change = async (label: string, value: string) =>
      act(async () => {
        const select = root.querySelector<HTMLSelectElement>(`[aria-label="${label}"]`)!;
        select.value = value;
        select.dispatchEvent(new Event('change', { bubbles: true }));
      });
    await change('Phones more me amount', '15');
    await change('Phones more me', 'a-1');
    await flush();
    expect(calls('cue_more_me')).toEqual([{ cue: 'b-9', source: 'a-1', amountDb: 15 }]);
  });
});

describe('the master effects', () => {
  const CATALOG = [{ kind: 'master.limiter', name: 'Limiter', group: 'Master', params: [{ id: 'ceiling', label: 'Ceiling', min: -12, max: 0, default: -1, unit: 'dB' }] }];

  async function master(effects: unknown[], more: (fake: FakeShell) => void = () => {}) {
    let chain = effects;
    const setup = await studio((fake) => {
      fake.command('get_arrangement', () => ({ ...ARRANGEMENT, master: { effects: chain } }));
      fake.command('effect_catalog', () => catalogOf(CATALOG));
      fake.command('set_master_effects', (args) => {
        chain = args.effects as unknown[];
        return documentView();
      });
      more(fake);
    });
    shown = await render(inStore(<MasterEffects shell={setup.stores.shell} client={setup.stores.client} song={setup.stores.song} mirror={setup.stores.mirror} transport={setup.stores.transport} onError={() => {}} />, windowStore!));
    await flush();
    return { ...setup, root: shown.container, setChain: (c: unknown[]) => (chain = c) };
  }

  it('adds the limiter with the catalogue defaults, and refuses when one appeared', async () => {
    const { root, calls, setChain } = await master([]);
    const add = () => [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'Add master limiter')!;
    expect(add()).toBeDefined();
    // A limiter appeared and the store is reading the arrangement when the button is pressed.
    setChain([{ id: 'fx-9', kind: 'master.limiter', bypass: false, params: {} }]);
    await act(async () => {
      void windowStore!.readParts(['arrangement']);
      add().click();
    });
    await flush();
    expect(root.textContent).toContain('Master effects unavailable: A master limiter is already present. Refresh the chain.');
    expect(calls('set_master_effects')).toEqual([]);
    setChain([]);
    await act(async () => [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === 'Refresh master effects')!.click());
    await flush();
    await act(async () => add().click());
    await flush();
    expect(calls('set_master_effects')).toEqual([{ effects: [{ id: '', kind: 'master.limiter', bypass: false, params: { ceiling: -1 } }] }]);
  });

  it('shows the gain reduction only while playing and not bypassed', async () => {
    const { root, transport } = await master([{ id: 'fx-1', kind: 'master.limiter', bypass: false, params: { ceiling: -1 } }]);
    expect(root.querySelector('.master-readout')!.textContent).toBe('Gain reduction: —');
    act(() => transport.push({ playing: true, masterReadouts: [{ effect: 'fx-1', value: 3.14 }] }));
    expect(root.querySelector('.master-readout')!.textContent).toBe('Gain reduction: 3.1 dB');
    act(() => transport.push({ playing: false, masterReadouts: [{ effect: 'fx-1', value: 3.14 }] }));
    expect(root.querySelector('.master-readout')!.textContent).toBe('Gain reduction: —');
  });

  it('looks the effect up again before a bypass, and asks before replacing "Clean" with "clean"', async () => {
    const saved: string[] = ['Clean'];
    const { root, calls, setChain } = await master([{ id: 'fx-1', kind: 'master.limiter', bypass: false, params: {} }], (fake) => {
      fake.command('user_presets', () => saved.map((name) => ({ name })));
      fake.command('effect_presets', () => []);
      fake.command('save_user_preset', (args) => {
        if (String(args.name).length > 80) throw new Refusal('too long');
        return [...saved, String(args.name)].map((name) => ({ name }));
      });
    });
    const button = (text: string) => [...root.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;
    await act(async () => button('Presets').click());
    await flush();
    const field = root.querySelector<HTMLInputElement>('.master-presets input')!;
    const type = (text: string) =>
      act(async () => {
        const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
        setter.call(field, text);
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
    await type('x'.repeat(81));
    expect(button('Save preset').disabled).toBe(true);
    expect(root.querySelector('.preset-counter')!.textContent).toBe('81/80 characters · Shorten the name to save.');
    await type('clean');
    await act(async () => button('Save preset').click());
    await flush();
    expect(root.querySelector('[aria-label="Replace saved preset"]')!.textContent).toContain('A preset named “clean” already exists.');
    expect(calls('save_user_preset')).toEqual([]);
    await act(async () => button('Replace preset').click());
    await flush();
    expect(calls('save_user_preset')).toEqual([{ target: { master: 0 }, name: 'clean' }]);
    expect(root.textContent).toContain('Preset saved: clean');
    // The effect went away meanwhile (the store is reading the arrangement): the bypass is refused and nothing is sent.
    setChain([]);
    await act(async () => {
      void windowStore!.readParts(['arrangement']);
      root.querySelector<HTMLButtonElement>('[aria-label="Bypass Limiter"]')!.click();
    });
    await flush();
    expect(root.textContent).toContain('Master effects unavailable: Master effect no longer exists. Refresh the chain.');
    expect(calls('set_master_effects')).toEqual([]);
  });
});


describe('a mixer of 64 strips', () => {
  let layout: FakeListLayout | null = null;
  afterEach(() => {
    layout?.restore();
    layout = null;
  });
  // Strips 170px wide and 10px apart, the first 8px in, in a mixer 1200px wide.
  const mountMany = async (tracks: number) => {
    const { stores, runner } = await studio((fake) =>
      fake
        .command('project_settings', () => ({ tracks: Array.from({ length: tracks }, () => ({ mix: { volume: 100, pan: 64 } })) }))
        .command('get_arrangement', () => ({ audioTracks: [], midiTracks: [], buses: [], groups: [], master: { effects: [] } })),
    );
    layout = fakeListLayout({ scroller: '.mixer-view', list: '.mixer-strips', axis: 'x', viewport: 1200, listStart: 8, gap: 10, size: () => 170 });
    shown = await render(inStore(mixerFace({ ...stores, song: documentView({ tracks }).song }, { run: (op) => runner.run(op), busy: false }), windowStore!));
    await flush();
    await act(async () => layout!.scrollTo(1));
    await flush();
    const root = shown.container;
    const strips = () => [...root.querySelectorAll<HTMLElement>('.mixer-strips > [data-window-item]')];
    const names = (els: HTMLElement[]) => els.map((e) => e.querySelector('.strip-name')!.textContent);
    const scroll = async (to: number) => {
      await act(async () => layout!.scrollTo(to));
      await flush();
    };
    return { root, strips, names, scroll };
  };
  const names = (from: number, to: number) => Array.from({ length: to - from }, (_, k) => `${from + k + 1} · Track ${from + k + 1}`);

  it.each([
    [0, names(0, 7)],
    [8 + 30 * 180, names(30, 37)],
    [8 + 64 * 180 - 10 - 1200, names(57, 64)],
  ])('scrolled to %ipx draws the strips in view and a margin only', async (to, inView) => {
    const m = await mountMany(64);
    await m.scroll(to);
    expect(m.names(layout!.shown())).toEqual(inView);
    expect(m.strips().length).toBeLessThanOrEqual(inView.length + Math.ceil((2 * 3 * 800) / 180) + 2);
    // The row is as wide as all 64 strips.
    expect(m.root.querySelector<HTMLElement>('.mixer-view')!.scrollWidth).toBe(8 + 64 * 180 - 10);
  });

  it('hands the keyboard on to the strip after the drawn ones and back', async () => {
    const m = await mountMany(64);
    const last = m.strips().at(-1)!;
    const lastAt = Number(last.dataset.windowItem);
    const stops = last.querySelectorAll<HTMLElement>('button:not(:disabled)');
    await act(async () => stops[stops.length - 1]!.focus());
    await act(async () => m.root.querySelector<HTMLElement>('[data-window-spacer="after"]')!.focus());
    expect(document.activeElement!.closest<HTMLElement>('[data-window-item]')!.dataset.windowItem).toBe(String(lastAt + 1));
    expect(document.activeElement!.textContent).toBe(names(lastAt + 1, lastAt + 2)[0]);
    await m.scroll(8 + 50 * 180);
    const first = m.strips()[0]!;
    const firstAt = Number(first.dataset.windowItem);
    await act(async () => first.querySelector<HTMLElement>('.strip-name')!.focus());
    await act(async () => m.root.querySelector<HTMLElement>('[data-window-spacer="before"]')!.focus());
    expect(document.activeElement!.closest<HTMLElement>('[data-window-item]')!.dataset.windowItem).toBe(String(firstAt - 1));
  });

  it('draws every strip as before, without spacers, with few tracks', async () => {
    const m = await mountMany(12);
    expect(m.names(m.strips())).toEqual(names(0, 12));
    expect(m.root.querySelector('[data-window-spacer]')).toBeNull();
  });
});

import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { StoreProvider } from '../document/hooks';
import { WindowStore } from '../document/store';
import { documentView } from '../document/testing/documents';
import { SelectedLaneStore } from '../practice/actions';
import { FakeShell } from '../shell/testing/fakeShell';
import { ChangeRunner } from '../document/changes';
import { flush, render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import type { TransportSnapshot as TransportReport } from '../generated/commands';
import { toSnapshot, type TransportSnapshot } from '../transport/store';
import { transportReport } from '../transport/testing';
import { DevicesView, shortTrackName, type DevicesViewProps } from './DevicesView';
import { forgetMigrations } from './RigView';
import { DEVICES_MODE_KEY } from './rig';
import { catalogOf } from '../testing/replies';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  forgetMigrations();
});

const CATALOG = [
  { kind: 'drive.boost', name: 'Boost', group: 'Drive', params: [{ id: 'gain', label: 'Gain', min: 0, max: 20, default: 6, unit: 'dB' }] },
  { kind: 'util.tuner', name: 'Tuner', group: 'Utility', params: [] },
  { kind: 'mod.chorus', name: 'Chorus', group: 'Modulation', params: [{ id: 'rate', label: 'Rate', min: 0.1, max: 10, default: 1, unit: 'Hz' }] },
];

interface Setup {
  effects?: Array<Record<string, unknown>>;
  mode?: string;
  status?: unknown;
  lane?: SelectedLaneStore;
  arrangement?: Record<string, unknown> | null;
  over?: Partial<DevicesViewProps>;
  slots?: unknown[];
}

async function devices(s: Setup = {}) {
  const fake = new FakeShell()
    .command('effect_catalog', () => catalogOf(CATALOG))
    .command('set_track_effects', () => null)
    .command('set_effect_bypass', () => null)
    .command('set_effect_param', () => null)
    .command('update_audio_track', () => null)
    .command('controller_focus_device', () => null)
    .command('builtin_instruments', () => [])
    .command('document_status', () => (s.status === undefined ? documentView().status : s.status))
    .command('plugin_list', () => ({ plugins: [] }))
    .command('plugin_status', () => s.slots ?? [])
    .command('plugin_editor_open', () => false)
    .command('project_settings', () => ({ tracks: [{ id: 't-0', name: 'Lead' }, { id: 't-1', name: 'Rhythm' }] }));
  const shell = fake.openWindow('main');
  const store = new WindowStore(shell, { events: null });
  const client = store.client;
  (client as unknown as { doc: unknown }).doc = documentView();
  await store.readParts();
  const errors: string[] = [];
  const runner = new ChangeRunner({ client, showError: (t) => errors.push(t) });
  const storage = new MemoryStorage();
  if (s.mode !== undefined) storage.setItem(DEVICES_MODE_KEY, s.mode);
  let position: TransportSnapshot | null = null;
  const listeners = new Set<() => void>();
  const props: DevicesViewProps = {
    shell,
    client,
    song: client.document!.song,
    track: 0,
    trackSettings: { id: 't-0', name: 'Track 1 - Lead', effects: s.effects ?? [] },
    arrangement: s.arrangement ?? null,
    run: (op) => runner.run(op),
    busy: false,
    showError: (t) => errors.push(t),
    selectedLane: s.lane ?? null,
    position: () => position,
    subscribePosition: (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    openEffects: () => {},
    storage,
    ...s.over,
  };
  shown = await render(
    <StoreProvider store={store}>
      <DevicesView {...props} />
    </StoreProvider>,
  );
  await flush();
  const shownAt = fake.calls.length;
  const c = shown.container;
  return {
    fake,
    client,
    errors,
    storage,
    /** The project settings read since the view was shown. */
    rereads: () => fake.calls.slice(shownAt).filter((c) => c.name === 'project_settings').length,
    c,
    $: (q: string) => c.querySelector<HTMLElement>(q),
    $$: (q: string) => [...c.querySelectorAll<HTMLElement>(q)],
    sent: (name: string) => fake.callsOf(name, 'command').map((call) => call.args),
    play: async (report: Partial<TransportReport>) => {
      position = toSnapshot(transportReport(report));
      await act(async () => listeners.forEach((l) => l()));
    },
  };
}

const fx = (id: string, kind: string, extra: Record<string, unknown> = {}) => ({ id, kind, params: {}, bypass: false, ...extra });
const click = async (el: HTMLElement | null) => {
  await act(async () => el!.click());
  await flush();
};

describe('the devices view', () => {
  it('opens "rig" for any stored mode but "chain", and remembers a switch', async () => {
    for (const [stored, chain] of [['rig', false], ['', false], ['pedals', false], ['chain', true]] as const) {
      const d = await devices({ mode: stored, effects: [fx('e1', 'drive.boost')] });
      expect(d.$('.rig-view') === null, String(stored)).toBe(chain);
      await shown!.unmount();
      shown = null;
    }
    const d = await devices({ effects: [fx('e1', 'drive.boost')] });
    expect(d.$('.devices-head h3')!.textContent).toBe('Track 1 - Lead · Devices');
    await click(d.$$('.devices-mode button').find((b) => b.textContent === 'Chain')!);
    expect(d.storage.getItem(DEVICES_MODE_KEY)).toBe('chain');
    expect(d.$('.rig-view')).toBeNull();
  });

  it('moves by swapping neighbours and sends the whole list; one effect has both arrows off', async () => {
    const d = await devices({ mode: 'chain', effects: [fx('e1', 'drive.boost'), fx('e2', 'mod.chorus'), fx('e3', 'util.tuner')] });
    await click(d.$('[aria-label="Move Chorus right"]'));
    expect(d.sent('set_track_effects')).toEqual([{ track: 0, effects: [fx('e1', 'drive.boost'), fx('e3', 'util.tuner'), fx('e2', 'mod.chorus')] }]);
    // The window's store reads the project settings once after the change; the view reads none.
    expect(d.rereads()).toBe(1);
    await click(d.$('[aria-label="Remove Boost"]'));
    expect(d.sent('set_track_effects')[1]).toEqual({ track: 0, effects: [fx('e2', 'mod.chorus'), fx('e3', 'util.tuner')] });
    await shown!.unmount();
    const one = await devices({ mode: 'chain', effects: [fx('e1', 'drive.boost')] });
    expect((one.$('[aria-label="Move Boost left"]') as HTMLButtonElement).disabled).toBe(true);
    expect((one.$('[aria-label="Move Boost right"]') as HTMLButtonElement).disabled).toBe(true);
  });

  it('sends a parameter through the document client with one status read; only the store reads the parts after it, once', async () => {
    const d = await devices({ mode: 'chain', effects: [fx('e1', 'drive.boost')] });
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => setTimeout(() => f(0), 0));
    d.fake.calls.length = 0;
    const knob = d.$('.hardware-control[aria-label="Boost Gain"]')!;
    await act(async () => knob.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true })));
    await act(async () => new Promise((r) => setTimeout(r, 5)));
    await flush();
    expect(d.sent('set_effect_param')).toEqual([{ track: 0, slot: 0, param: 'gain', value: 20 }]);
    const names = d.fake.calls.filter((c) => c.kind === 'command').map((c) => c.name);
    // The status tells no part revisions: the store asks for them, and this back end knows none, so every part is read.
    expect(names.slice(0, 3)).toEqual(['set_effect_param', 'document_status', 'document_parts']);
    expect(names.slice(3).sort()).toEqual(['armed_tracks', 'get_arrangement', 'midi_input_state', 'project_settings', 'song_sections']);
    vi.unstubAllGlobals();
  });

  it('refuses a parameter change with "Document unavailable" when the status cannot be read', async () => {
    const d = await devices({ mode: 'chain', effects: [fx('e1', 'drive.boost')], status: null });
    vi.stubGlobal('requestAnimationFrame', (f: FrameRequestCallback) => setTimeout(() => f(0), 0));
    (d.fake as unknown as { commands: Map<string, unknown> }).commands.set('document_status', () => {
      throw 'gone';
    });
    const knob = d.$('.hardware-control[aria-label="Boost Gain"]')!;
    await act(async () => knob.dispatchEvent(new KeyboardEvent('keydown', { key: 'Home', bubbles: true })));
    await act(async () => new Promise((r) => setTimeout(r, 5)));
    await flush();
    expect(d.errors).toEqual(['Document unavailable']);
    vi.unstubAllGlobals();
  });

  it('shows the last device in rig mode when the chosen pedal is past the end', async () => {
    const d = await devices({ effects: [fx('e1', 'drive.boost'), fx('e2', 'mod.chorus')] });
    await click(d.$$('.rig-tile')[1]!);
    expect(d.$$('.effect-device').map((e) => e.dataset.slot)).toEqual(['1']);
    await shown!.unmount();
    // The same view with one effect left: the chosen index is clamped.
    const again = await devices({ effects: [fx('e1', 'drive.boost')] });
    expect(again.$$('.effect-device').map((e) => e.dataset.slot)).toEqual(['0']);
  });

  it('reads the tuner from the position, counted as playing only after the count-in', async () => {
    const d = await devices({ mode: 'chain', effects: [fx('e1', 'util.tuner')] });
    const text = () => d.$('.fx-readout')!.textContent;
    expect(text()).toBe('Stopped');
    await d.play({ playing: true, countingIn: true, readouts: [{ track: 0, effect: 'e1', value: 445 }] });
    expect(text()).toBe('Stopped');
    await d.play({ playing: true, countingIn: false, readouts: [{ track: 0, effect: 'e1', value: 445 }] });
    expect(text()).toBe('A4 · +20 cents · 445.0 Hz');
    await d.play({ playing: true, readouts: [{ track: 0, effect: 'other', value: 445 }] });
    expect(text()).toBe('Readout unavailable');
  });

  it('drops a known effect kind at the index of the horizontal midpoints; unknown kinds and path-less plug-ins change nothing', async () => {
    const d = await devices({ mode: 'chain', effects: [fx('e1', 'drive.boost'), fx('e2', 'mod.chorus')] });
    const list = d.$('.device-chain')!;
    d.$$('.effect-device').forEach((e, i) => (e.getBoundingClientRect = () => ({ left: 300 + i * 300, width: 280 }) as DOMRect));
    const drop = async (types: Record<string, string>, x: number) => {
      const mk = (type: string) => {
        const e = new Event(type, { bubbles: true, cancelable: true });
        Object.defineProperty(e, 'dataTransfer', { value: { types: Object.keys(types), getData: (t: string) => types[t] ?? '', dropEffect: 'none' } });
        Object.defineProperty(e, 'clientX', { value: x });
        return e;
      };
      await act(async () => list.dispatchEvent(mk('dragover')));
      await act(async () => list.dispatchEvent(mk('drop')));
      await flush();
    };
    await drop({ 'text/ortle-effect': 'util.tuner' }, 500);
    expect(d.sent('set_track_effects')).toEqual([{ track: 0, effects: [fx('e1', 'drive.boost'), { id: '', kind: 'util.tuner', params: {}, bypass: false }, fx('e2', 'mod.chorus')] }]);
    await drop({ 'text/ortle-effect': 'no.such' }, 500);
    await drop({ 'text/ortle-plugin': JSON.stringify({ name: 'P', kind: 'effect', format: 'vst3', cid: 'x' }) }, 500);
    expect(d.sent('set_track_effects').length).toBe(1);
  });

  it('shows a selected audio track as its board and sends its list with update_audio_track', async () => {
    const lane = new SelectedLaneStore(null);
    lane.set({ kind: 'audio', id: 'a1' });
    const d = await devices({ lane, arrangement: { audioTracks: [{ id: 'a1', name: 'Vocal', effects: [fx('v1', 'drive.boost'), fx('v2', 'mod.chorus')] }] } });
    expect(d.$('.devices-head h3')!.textContent).toBe('Vocal · Devices');
    expect(d.$('.devices-back')!.textContent).toBe('← Tab track 1: Lead');
    await click(d.$('[aria-label="Turn off Chorus"]'));
    expect(d.sent('update_audio_track')).toEqual([{ id: 'a1', patch: { effects: [fx('v1', 'drive.boost'), fx('v2', 'mod.chorus', { bypass: true })] } }]);
    expect(d.c.textContent).toContain('The sound source, MIDI effects and plug-in windows are in the Chain view.');
    await click(d.$('.devices-back'));
    expect(lane.get()).toBeNull();
    expect(d.$('.devices-head h3')!.textContent).toBe('Track 1 - Lead · Devices');
  });

  it('puts the rig knobs over the board of an audio track whose rig answers to a macro, and turns it there', async () => {
    const cases: Array<[string, 'audio' | 'bus', Array<Record<string, unknown>>, boolean]> = [
      ['an audio track with a boost', 'audio', [fx('v1', 'drive.boost'), fx('v2', 'mod.chorus')], true],
      ['an audio track with only a chorus', 'audio', [fx('v2', 'mod.chorus')], false],
      ['a bus with a boost', 'bus', [fx('v1', 'drive.boost')], false],
    ];
    for (const [what, kind, effects, knobs] of cases) {
      const lane = new SelectedLaneStore(null);
      lane.set({ kind, id: 'x1' });
      const track = { id: 'x1', name: 'Gtr', effects };
      const d = await devices({ lane, arrangement: kind === 'audio' ? { audioTracks: [track] } : { buses: [track] } });
      d.fake.command('set_audio_effect_param', () => null);
      expect([what, d.$('.devices-view [role=group][aria-label="Rig knobs"]') !== null]).toEqual([what, knobs]);
      if (knobs) {
        const gain = d.$('[aria-label="Rig knobs"] [role=slider]')!;
        await act(async () => {
          gain.dispatchEvent(new KeyboardEvent('keydown', { key: 'End', bubbles: true }));
          gain.dispatchEvent(new KeyboardEvent('keyup', { key: 'End', bubbles: true }));
        });
        await flush();
        expect(d.sent('set_audio_effect_param')).toEqual([{ track: 'x1', slot: 0, param: 'gain', value: 24 }]);
        expect(d.sent('document_status').length).toBeGreaterThan(0);
      }
      await shown!.unmount();
      shown = null;
    }
  });

  it('is disabled while the settings are unread', async () => {
    const d = await devices({ mode: 'chain', effects: [fx('e1', 'drive.boost')], over: { trackSettings: null } });
    expect(d.$$('.add-device')[0]!.hasAttribute('disabled')).toBe(true);
  });

  it('strips "Track <n> -" from a tab track name', () => {
    expect(shortTrackName('Track 1 - Lead')).toBe('Lead');
    expect(shortTrackName('track 12-Bass')).toBe('Bass');
    expect(shortTrackName('Rhythm')).toBe('Rhythm');
    expect(shortTrackName('Track 3')).toBe('Track 3');
  });

  it('puts the slot panels under a plug-in effect and a plug-in source, with the instrument input', async () => {
    const ref = (state: string, name: string) => ({ format: 'vst3', path: `/x/${name}.vst3`, cid: name, name, vendor: 'V', state });
    const d = await devices({
      mode: 'chain',
      effects: [fx('e1', 'plugin', { plugin: ref('t-0.fx-1', 'Comp') })],
      slots: [
        { key: 't-0.fx-1', name: 'Comp', state: 'crashed', reason: 'Host ended', latency: 0, audioInput: false, lateBlocks: 0, editor: false, instances: 1 },
        { key: 't-0.source', name: 'Synth', state: 'running', latency: 12, audioInput: true, lateBlocks: 0, editor: true, instances: 1 },
      ],
      over: { trackSettings: { id: 't-0', name: 'Track 1 - Lead', source: { type: 'plugin', plugin: ref('t-0.source', 'Synth') }, effects: [fx('e1', 'plugin', { plugin: ref('t-0.fx-1', 'Comp') })] } },
    });
    await flush();
    expect(d.sent('plugin_status')).toHaveLength(1);
    expect(d.$('.effect-device .plugin-health')!.textContent).toBe('Plugin crashed: Host ended');
    expect(d.$('.source-device .plugin-health')!.textContent).toBe('Running · 12 frames latency');
    expect(d.$('.source-device [aria-label="Open Synth editor"]')).not.toBeNull();
    // The crashed effect's host reported no editor: no window is offered for it.
    expect(d.$('.effect-device [aria-label="Open Comp editor"]')).toBeNull();
    const options = [...d.$$('.source-device .instrument-input option')].map((o) => o.textContent);
    expect(options).toEqual(['None', 'Rhythm']);
  });
});

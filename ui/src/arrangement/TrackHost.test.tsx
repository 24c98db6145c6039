import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { EMPTY_MIRROR, type ArrangementMirror, type Json, type MirrorState } from '../mirror/mirror';
import { SelectedLaneStore } from '../practice/actions';
import { LayoutStore } from '../settings/layout';
import { FakeShell } from '../shell/testing/fakeShell';
import { layoutRows } from '../tab/geometry';
import { flush, render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { LaneSizes } from './laneSizes';
import { ArrangementStore } from './store';
import { RecordingClient, testSong } from './testing/arrangements';
import { GridChip } from './GridChip';
import { TrackHost, type HostInputs } from './TrackHost';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

/** Two tab tracks; audio a1 linked to the second; MIDI m1 and audio a2 routed to the group bus g. */
function arrangement(): Json {
  return {
    audioTracks: [
      { id: 'a1', name: 'Vocal', linkedTrack: 't2', clips: [], takes: [], routing: { output: null, sends: [] } },
      { id: 'a2', name: 'Room', linkedTrack: null, clips: [], takes: [], routing: { output: 'g', sends: [] } },
    ],
    midiTracks: [{ id: 'm1', name: 'Keys', clips: [], routing: { output: 'g', sends: [] } }],
    buses: [
      { id: 'r', name: 'Verb', kind: 'return' },
      { id: 'g', name: 'Band', kind: 'group' },
    ],
    lanes: [{ type: 'bus', id: 'r' }],
    tabRouting: { t1: { output: 'g', sends: [] } },
  };
}

async function host() {
  const song = testSong({ tracks: [testSong().tracks[0]!, { ...testSong().tracks[0]!, id: 't2', name: 'Bass' }] });
  const state: MirrorState = { ...EMPTY_MIRROR, arrangement: arrangement() };
  let refreshed = 0;
  const mirror = { snapshot: () => state, refresh: () => (refreshed++, Promise.resolve(state)), refreshAndAnnounce: () => Promise.resolve(state), subscribe: () => () => {} } as unknown as ArrangementMirror;
  const client = new RecordingClient();
  const storage = new MemoryStorage();
  const sizes = new LaneSizes(storage);
  const store = new ArrangementStore(storage);
  const inputs: HostInputs[] = [];
  const fake = new FakeShell();
  shown = await render(
    <TrackHost
      song={song}
      path="/songs/a.tnv"
      client={client}
      shell={fake.openWindow('main')}
      onError={() => {}}
      zoom={1}
      mirror={mirror}
      mirrorState={state}
      layoutStore={new LayoutStore(storage, null)}
      covers={false}
      sections={[]}
      onGoTo={() => {}}
      playhead={() => null}
      selectedLane={new SelectedLaneStore(null)}
      store={store}
      sizes={sizes}
      rows={layoutRows(song).rows}
      editor={null}
      onInputs={(i) => inputs.push(i)}
      stamp="s-1"
    >
      <div className="tab-scroll" />
    </TrackHost>,
  );
  await flush();
  return { container: shown.container, client, sizes, store, inputs, refreshed: () => refreshed };
}

describe('the track host', () => {
  it('puts each row under the tab track the lane order places it after, and the buses in the last group', async () => {
    const t = await host();
    const groups = [...t.container.querySelectorAll('.lane-rows-group')].map((g) => [
      g.getAttribute('data-after'),
      [...g.querySelectorAll('.arrange-row')].map((r) => r.getAttribute('data-lane') ?? `bus:${r.getAttribute('data-bus')}`),
    ]);
    expect(groups).toEqual([['1', ['audio:a1', 'audio:a2', 'midi:m1', 'bus:g', 'bus:r', 'bus:master']]]);
    expect([...t.container.querySelectorAll('.bus-row .arrange-row-kind')].map((k) => k.textContent)).toEqual(['BUS', 'RETURN', 'MASTER']);
    expect(t.refreshed()).toBe(1);
    // jsdom measures nothing: the first hand-over has no gaps, and an unchanged one is not repeated.
    expect(t.inputs).toEqual([{ folded: [false, false], extra: [0, 0], extraBelow: [] }]);
  });

  it('folding a group bus folds the tracks routed to it, and unfolding brings them back', async () => {
    const t = await host();
    const fold = () => act(() => t.container.querySelector<HTMLButtonElement>('[aria-label="Fold group Band"], [aria-label="Unfold group Band"]')!.click());
    fold();
    expect(['bus:g', 't1', 'a2', 'm1', 'a1', 't2'].map((id) => t.sizes.folded(id))).toEqual([true, true, true, true, false, false]);
    expect(t.inputs.at(-1)!.folded).toEqual([true, false]);
    fold();
    expect(['bus:g', 't1', 'a2', 'm1'].some((id) => t.sizes.folded(id))).toBe(false);
  });

  it('moves a lane through its menu with set_lanes, the bus lanes after, then reads the mirror again', async () => {
    const t = await host();
    const row = t.container.querySelector('[data-lane="midi:m1"]')!;
    act(() => row.querySelector<HTMLButtonElement>('.lane-menu-button')!.click());
    const up = [...row.querySelectorAll<HTMLButtonElement>('.lane-menu .menu-item')].find((b) => b.textContent === 'Move up')!;
    act(() => up.click());
    await flush();
    expect(t.client.sent).toEqual([
      {
        name: 'set_lanes',
        args: {
          lanes: [
            { type: 'tab', id: 't1' },
            { type: 'tab', id: 't2' },
            { type: 'audio', id: 'a1' },
            { type: 'midi', id: 'm1' },
            { type: 'audio', id: 'a2' },
            { type: 'bus', id: 'r' },
          ],
        },
      },
    ]);
    expect(t.refreshed()).toBe(2);
  });

  it('runs lane keys in the rows and keeps plain keys from the tab editor', async () => {
    const t = await host();
    const overlay = t.container.querySelector<HTMLElement>('.lane-rows-overlay')!;
    const reached: string[] = [];
    const listen = (e: KeyboardEvent) => reached.push(e.key);
    window.addEventListener('keydown', listen);
    try {
      for (const init of [{ key: '5', code: 'Digit5' }, { key: 'e', code: 'KeyE', ctrlKey: true }, { key: 'F5', code: 'F5' }, { key: '1', code: 'Digit1', ctrlKey: true }]) {
        act(() => {
          overlay.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
        });
      }
    } finally {
      window.removeEventListener('keydown', listen);
    }
    // "5" stays in the lanes, Ctrl+E is the split (nothing chosen: its sentence), F5 passes, Ctrl+1 is the grid.
    expect(reached).toEqual(['F5']);
    expect(t.store.get().grid.level).toBe(-1);
  });
});

describe('the grid chip', () => {
  it('shows the step, makes it finer or wider only while the step changes, and toggles snapping', async () => {
    const store = new ArrangementStore(new MemoryStorage());
    shown = await render(<GridChip zoom={1} store={store} />);
    const chip = shown.container.querySelector('.grid-chip')!;
    const button = (label: string) => chip.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`)!;
    const name = () => chip.querySelector('.grid-chip-name')!.textContent;
    expect(name()).toBe('1/16');
    expect(button('Narrower grid').title).toBe('Narrower grid (Ctrl+1)');
    for (let i = 0; i < 4; i++) act(() => button('Narrower grid').click());
    expect([name(), store.get().grid.level]).toEqual(['1/64', -2]);
    act(() => button('Wider grid').click());
    expect(name()).toBe('1/32');
    const snap = chip.querySelector<HTMLButtonElement>('[aria-pressed]')!;
    expect(snap.title).toBe('Snap to the grid (Ctrl+4; hold Alt while dragging to place freely)');
    act(() => snap.click());
    expect(snap.getAttribute('aria-pressed')).toBe('false');
  });
});

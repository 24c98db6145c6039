import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { StoreProvider } from '../document/hooks';
import { WindowStore } from '../document/store';
import { documentView } from '../document/testing/documents';
import { SelectedLaneStore } from '../practice/actions';
import { LayoutStore, type Layout } from '../settings/layout';
import { useSettings } from '../settings/store';
import { FakeShell } from '../shell/testing/fakeShell';
import { flush, render } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { StudioLayout, type PaneProps } from './StudioLayout';
import { catalogOf } from '../testing/replies';

afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

const settings = { tracks: [{ id: 't-0', effects: [{ id: 'e1', kind: 'plugin', plugin: { state: 'slot-fx' } }] }, { id: 't-1', effects: [] }] };
const arrangement = { audioTracks: [{ id: 'a1', name: 'Vocals', effects: [] }], midiTracks: [], buses: [{ id: 'b1', name: 'Drums bus' }] };

function setUp(layout: Partial<Layout>) {
  const fake = new FakeShell()
    .command('project_settings', () => settings)
    .command('effect_catalog', () => catalogOf([{ kind: 'delay', name: 'Delay', params: [] }]))
    .command('list_instruments', () => [{ id: 'mine', name: 'My Strat', notes: 24, strings: [0, 1], layers: 2 }])
    .command('plugin_status', () => [{ key: 'slot-fx', state: 'running' }])
    .command('set_track_effects', () => documentView())
    .command('document_status', () => documentView().status);
  const shell = fake.openWindow('main');
  const windowStore = new WindowStore(shell, { events: null });
  const client = windowStore.client;
  (client as unknown as { doc: unknown }).doc = documentView();
  void windowStore.readParts();
  const store = new LayoutStore(new MemoryStorage(), null);
  store.change(layout);
  const lane = new SelectedLaneStore();
  const panes: PaneProps[] = [];
  const face = (pane: PaneProps) => {
    panes.push(pane);
    return <span className="face-probe" />;
  };
  const Follow = () => <Tree l={useSettings(store)} />;
  const Tree = ({ l }: { l: Layout }) => (
    <StudioLayout
      kind="full"
      shell={shell}
      client={client}
      layoutStore={store}
      layout={l}
      hasSong
      track={0}
      active
      score={<div />}
      footer={null}
      showError={() => {}}
      importPath={() => {}}
      selectedLane={lane}
      arrangement={arrangement}
      devicesFace={face}
      clipFace={face}
    />
  );
  const tree = () => (
    <StoreProvider store={windowStore}>
      <Follow />
    </StoreProvider>
  );
  return { fake, client, store, lane, panes, tree };
}

describe('the studio layout services', () => {
  it('takes the catalogue and instruments from the window store, read once per window, and gives every face one set of props', async () => {
    const s = setUp({ detail: true, detailTab: 'devices' });
    const view = await render(s.tree());
    await flush(100);
    for (let i = 0; i < 3; i++) {
      await act(async () => s.store.change({ detailTab: i % 2 ? 'clip' : 'devices', detail: i !== 1 }));
      await flush(50);
    }
    expect(s.fake.callsOf('effect_catalog', 'command')).toHaveLength(1);
    expect(s.fake.callsOf('list_instruments', 'command')).toHaveLength(1);
    const pane = s.panes.at(-1)!;
    expect(pane.catalog?.map((c) => c.kind)).toEqual(['delay']);
    expect(pane.instruments).toEqual([{ id: 'mine', name: 'My Strat', notes: 24, strings: [0, 1], layers: 2 }]);
    expect(pane.disabled).toBe(false);
    expect(pane.selectedRow).toBeNull();
    expect(pane.automation).toBeNull();
    expect(pane.trackSettings).toEqual(settings.tracks[0]);

    // The selected bus gives the automation row "bus:<id>"; an audio track its own id.
    await act(async () => s.lane.set({ kind: 'bus', id: 'b1' } as never));
    expect(s.panes.at(-1)!.selectedRow).toMatchObject({ kind: 'bus', id: 'b1' });
    expect(s.panes.at(-1)!.automation).toEqual({ id: 'bus:b1', kind: 'bus', name: 'Drums bus', index: -1 });
    await act(async () => s.lane.set({ kind: 'audio', id: 'a1' } as never));
    expect(s.panes.at(-1)!.automation).toEqual({ id: 'a1', kind: 'audio', name: 'Vocals', index: -1 });
    await act(async () => s.lane.set({ kind: 'audio', id: 'gone' } as never));
    expect(s.panes.at(-1)!.selectedRow).toBeNull();

    // The built-in effect add inserts at an index and appends without one.
    await act(async () => s.panes.at(-1)!.addEffect('delay', 0));
    await flush(100);
    await act(async () => s.panes.at(-1)!.addEffect('delay'));
    await flush(100);
    const sent = s.fake.callsOf('set_track_effects', 'command').map((c) => (c.args.effects as Array<{ id: string; kind: string }>).map((e) => e.id || e.kind));
    expect(sent).toEqual([
      ['delay', 'e1'],
      ['e1', 'delay'],
    ]);
    await view.unmount();
    const again = await render(s.tree());
    await flush(100);
    // Shown again, the layout takes the store's copies: nothing is read again.
    expect(s.fake.callsOf('effect_catalog', 'command')).toHaveLength(1);
    expect(s.fake.callsOf('list_instruments', 'command')).toHaveLength(1);
    expect(s.panes.at(-1)!.catalog?.map((c) => c.kind)).toEqual(['delay']);
    await again.unmount();
  });

  it('disables the faces while a change runs and ignores an effect add meanwhile', async () => {
    const s = setUp({ detail: true, detailTab: 'devices' });
    let finish: () => void = () => {};
    s.fake.command('set_track_effects', () => new Promise((r) => (finish = () => r(documentView()))));
    const view = await render(s.tree());
    await flush(100);
    await act(async () => s.panes.at(-1)!.addEffect('delay'));
    await flush(50);
    expect(s.panes.at(-1)!.disabled).toBe(true);
    expect(s.panes.at(-1)!.busy).toBe(true);
    await act(async () => s.panes.at(-1)!.addEffect('delay'));
    await flush(50);
    expect(s.fake.callsOf('set_track_effects', 'command')).toHaveLength(1);
    await act(async () => finish());
    await flush(100);
    expect(s.panes.at(-1)!.disabled).toBe(false);
    await view.unmount();
  });

  it('lets the slots be polled only while the devices show: the gate flips with the pane\'s face', async () => {
    const s = setUp({ detail: true, detailTab: 'devices' });
    const view = await render(s.tree());
    await flush(100);
    expect(s.panes.at(-1)!.slotPolling).toBe(true);
    await act(async () => s.store.change({ detailTab: 'clip' }));
    await flush(50);
    expect(s.panes.at(-1)!.slotPolling).toBe(false);
    await act(async () => s.store.change({ detailTab: 'devices' }));
    await flush(50);
    expect(s.panes.at(-1)!.slotPolling).toBe(true);
    // The layout itself sends no status poll: the devices face polls while it shows.
    expect(s.fake.callsOf('plugin_status', 'command')).toHaveLength(0);
    await view.unmount();
  });
});

// How many slot cells each change draws again. Every drawn cell works out its label once per
// render, so the label function, counted, counts the cells rendered.

import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { StoreProvider } from '../document/hooks';
import { WindowStore } from '../document/store';
import { documentView } from '../document/testing/documents';
import type { SessionView as SessionReply, SlotCell } from '../generated/commands';
import { FakeShell } from '../shell/testing/fakeShell';
import { flush, render, type Rendered } from '../testing/render';
import { FakeTransport } from '../testing/transport';
import type { TransportStore } from '../transport/store';
import { SessionView } from './SessionView';

const labels = vi.hoisted(() => ({ count: 0 }));
vi.mock('./session', async (original) => {
  const real = await original<typeof import('./session')>();
  return {
    ...real,
    slotLabel: (...args: Parameters<typeof real.slotLabel>) => {
      labels.count++;
      return real.slotLabel(...args);
    },
  };
});

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const TRACKS = 16;
const SCENES = 12;

const cell = (t: number, row: number): SlotCell | null =>
  (t + row) % 3 === 0 ? null : { id: `c-${t}-${row}`, kind: 'audio', name: `${t + 1}.${row + 1}`, color: '', length: 16, looping: true, launchMode: 'trigger', quantise: null, practice: {}, rigs: [] };

/** A fresh reply of the grid, every object new; `change` alters it before it is given. */
function grid(change?: (reply: SessionReply) => void): SessionReply {
  const reply: SessionReply = {
    launchQuantise: '1 bar',
    tracks: Array.from({ length: TRACKS }, (_, t) => ({ id: `a-${t}`, kind: 'audio', name: `Take ${t + 1}`, color: '', slots: Array.from({ length: SCENES }, (_, row) => cell(t, row)) })),
    scenes: Array.from({ length: SCENES }, (_, row) => ({ row, name: `Part ${row + 1}`, section: [row * 16, row * 16 + 16] as [number, number], rigs: [], tempo: 120 })),
  };
  change?.(reply);
  return reply;
}

async function open() {
  // Each read answers afresh, as the back end does.
  let answer = () => grid();
  const fake = new FakeShell()
    .command('get_session', () => answer())
    .command('launch_clip', () => null)
    .command('delete_slot_clip', () => documentView({ stamp: 's-2' }))
    .command('project_settings', () => ({ tracks: [] }))
    .command('get_arrangement', () => ({ audioTracks: [], midiTracks: [] }))
    .command('song_sections', () => [])
    .command('armed_tracks', () => [])
    .command('midi_input_state', () => ({ port: null, track: null, recording: false, step: false }));
  const shell = fake.openWindow('main');
  const store = new WindowStore(shell, { events: null });
  (store.client as unknown as { doc: unknown }).doc = documentView();
  const transport = new FakeTransport({ playing: true, space: 0, seconds: 0 });
  // The view opened again: the store holds the session read before.
  const unwatch = store.watch('session');
  await store.settled();
  unwatch();
  shown = await render(
    <StoreProvider store={store}>
      <SessionView song={documentView().song} shell={shell} client={store.client} transport={transport as unknown as TransportStore} onError={() => {}} selectTabTrack={() => {}} header={null} strip={null} />
    </StoreProvider>,
  );
  await flush();
  await act(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));
  await flush();
  const root = shown.container;
  return {
    root,
    store,
    transport,
    answer: (change: (reply: SessionReply) => void) => (answer = () => grid(change)),
    slot: (t: number, row: number) => root.querySelector<HTMLElement>(`.session-column[data-track="a-${t}"] .session-slot[data-row="${row}"]`)!,
  };
}

const live = (track: number, playing: number | null) => ({ track: `a-${track}`, playing, queued: null, recording: null, pass: 1, progress: 0, offArrangement: true });

describe('what a change draws again', () => {
  it('opened again on the session held, draws each cell once: the fresh read, the same, draws none', async () => {
    labels.count = 0;
    const { root } = await open();
    expect(labels.count).toBe(root.querySelectorAll('.session-slot').length);
  });

  it.each<[string, (v: Awaited<ReturnType<typeof open>>) => Promise<void>, number]>([
    ['a click choosing a slot: that one', async (v) => act(async () => v.slot(1, 1).click()), 1],
    [
      'a click choosing another: the one before and the new one',
      async (v) => {
        await act(async () => v.slot(1, 1).click());
        labels.count = 0;
        await act(async () => v.slot(4, 2).click());
      },
      2,
    ],
    ['a snapshot starting a clip: its slot', async (v) => act(() => v.transport.push({ session: { active: true, tracks: [live(2, 1)] } })), 1],
    [
      'a snapshot moving a track to another clip: the two slots',
      async (v) => {
        act(() => v.transport.push({ session: { active: true, tracks: [live(2, 1)] } }));
        labels.count = 0;
        act(() => v.transport.push({ session: { active: true, tracks: [live(2, 2)] } }));
      },
      2,
    ],
    [
      'a clip removed: its slot',
      async (v) => {
        await act(async () => v.slot(2, 2).click());
        labels.count = 0;
        v.answer((r) => (r.tracks[2]!.slots[2] = null));
        await act(async () => v.root.querySelector('.session-grid')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', code: 'Delete', bubbles: true })));
        await flush();
      },
      1,
    ],
    [
      'a clip renamed and a scene given another tempo: that slot',
      async (v) => {
        v.answer((r) => {
          r.tracks[1]!.slots[1]!.name = 'Renamed';
          r.scenes[3]!.tempo = 96;
        });
        // Read again, as the store does after every document.
        await act(async () => void (await v.store.readParts(['session'])));
        expect(v.slot(1, 1).querySelector('.slot-name')!.textContent).toBe('Renamed');
      },
      1,
    ],
  ])('%s', async (_, change, cells) => {
    const v = await open();
    labels.count = 0;
    await change(v);
    expect(labels.count).toBe(cells);
  });
});

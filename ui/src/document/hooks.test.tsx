// The store's hooks in a rendered page over the fake shell: a slice renders again only when it
// changed, a read's reply to older arguments or after unmount is dropped, and a write goes the
// store's road without a read after it.

import { act, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { flush, render, type Rendered } from '../testing/render';
import { StoreProvider, useAction, useCommand, useStore, type CommandRead } from './hooks';
import { WindowStore } from './store';
import { FakeDocuments, gate } from './testing/documents';

const mounted: Rendered[] = [];
afterEach(async () => {
  for (const m of mounted.splice(0)) await m.unmount();
});

function setUp() {
  const fake = new FakeShell();
  const docs = new FakeDocuments(fake);
  for (const name of ['project_settings', 'get_arrangement']) fake.command(name, () => ({}));
  for (const name of ['song_sections', 'armed_tracks']) fake.command(name, () => []);
  fake.command('midi_input_state', () => ({ port: null, track: null, recording: false, step: false }));
  const store = new WindowStore(fake.openWindow('main'));
  return { fake, docs, store };
}

async function show(store: WindowStore, node: React.ReactNode) {
  const view = await render(<StoreProvider store={store}>{node}</StoreProvider>);
  mounted.push(view);
  await flush();
  return view;
}

describe('useStore', () => {
  it('renders again only when its slice changed', async () => {
    const { store } = setUp();
    const renders: string[] = [];
    function Title() {
      const title = useStore((s) => s.doc?.song.title ?? '-');
      renders.push(title);
      return <span>{title}</span>;
    }
    const view = await show(store, <Title />);
    await act(async () => void (await store.client.open('/a.tnv')));
    await flush(60);
    // Edits move the stamp and the busy flag, not the title.
    await act(async () => void (await store.client.edit([])));
    await act(async () => void (await store.client.edit([])));
    await flush(60);
    expect(view.container.textContent).toBe('Song');
    expect(renders).toEqual(['-', 'Song']);
  });
});

describe('useCommand', () => {
  it('drops a reply to arguments that have moved on, and keeps the one for the latest', async () => {
    const { fake, store } = setUp();
    const held = new Map<string, ReturnType<typeof gate<void>>>();
    fake.command('tabarea_search', async (args) => {
      const g = gate<void>();
      held.set(args.query as string, g);
      await g.promise;
      return { hits: [], more: args.query === 'riff' };
    });
    let seen: CommandRead<unknown> | null = null;
    let setQuery: (q: string) => void = () => {};
    function Search() {
      const [query, set] = useState('ri');
      setQuery = set;
      seen = useCommand('tabarea_search', { query });
      return null;
    }
    await show(store, <Search />);
    await act(async () => setQuery('riff'));
    await flush();
    expect(seen!.loading).toBe(true);
    await act(async () => held.get('riff')!.resolve());
    await flush();
    expect(seen!.value).toEqual({ hits: [], more: true });
    await act(async () => held.get('ri')!.resolve());
    await flush();
    expect(seen!.value).toEqual({ hits: [], more: true });
    expect(seen!.loading).toBe(false);
  });

  it('sets nothing after unmount, and gives a failure as its text', async () => {
    const { fake, store } = setUp();
    const held = gate<void>();
    let refuse = false;
    fake.command('audio_status', async () => {
      await held.promise;
      if (refuse) throw new Refusal('The audio device is gone.');
      return { ready: true };
    });
    const errors: string[] = [];
    let reads = 0;
    function Status() {
      const read = useCommand('audio_status', {});
      reads++;
      if (read.error) errors.push(read.error);
      return null;
    }
    const view = await show(store, <Status />);
    const before = reads;
    await view.unmount();
    mounted.splice(mounted.indexOf(view), 1);
    refuse = true;
    await act(async () => held.resolve());
    await flush();
    expect(reads).toBe(before);
    const again = await show(store, <Status />);
    await flush();
    expect(errors).toEqual(['The audio device is gone.']);
    void again;
  });
});

describe('useAction', () => {
  it('writes through the store\'s road and reads nothing the write returned', async () => {
    const { fake, docs, store } = setUp();
    await store.client.open('/a.tnv');
    await flush(60);
    fake.command('set_track_mix', () => docs.change());
    let run: ((...a: never[]) => Promise<unknown>) | null = null;
    let busy = false;
    function Mute() {
      const [go, state] = useAction('set_track_mix');
      run = go as never;
      busy = state.busy;
      return null;
    }
    await show(store, <Mute />);
    fake.calls.length = 0;
    let reply: unknown;
    await act(async () => {
      reply = await (run as unknown as (a: unknown) => Promise<unknown>)({ track: 't-0', change: { mute: true } });
    });
    await flush(60);
    expect(reply).toBe(store.client.document);
    expect(busy).toBe(false);
    const names = fake.calls.filter((c) => c.kind === 'command').map((c) => c.name);
    expect(names[0]).toBe('set_track_mix');
    expect(names.filter((n) => n === 'current_document' || n === 'document_status')).toEqual([]);
  });

  it('gives a refusal to onError and resolves with nothing', async () => {
    const { fake, store } = setUp();
    fake.command('scan_plugins', () => {
      throw new Refusal('No plug-in folders are set.');
    });
    const errors: string[] = [];
    let run: (() => Promise<unknown>) | null = null;
    function Scan() {
      const [go] = useAction('scan_plugins' as never, { onError: (t) => errors.push(t) });
      run = go as never;
      return null;
    }
    await show(store, <Scan />);
    let reply: unknown = 'unset';
    await act(async () => {
      reply = await run!();
    });
    expect(reply).toBeUndefined();
    expect(errors).toEqual(['No plug-in folders are set.']);
  });
});

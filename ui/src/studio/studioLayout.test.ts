import { describe, expect, it, vi } from 'vitest';
import { FakeShell, Refusal } from '../shell/testing/fakeShell';
import { DocumentClient } from '../document/client';
import { documentView } from '../document/testing/documents';
import {
  ChangeRunner,
  DOCUMENT_UNAVAILABLE,
  INSERT_REFUSALS,
  browserKey,
  insertCommand,
  paneHeight,
  paneKey,
  paneMax,
  runInsert,
  runUntilSettled,
  builtInEffectCommand,
  slotPollingGate,
  type InsertRequest,
  type PollingState,
} from './studioLayout';
import { layoutParamSetter } from './StudioLayout';

describe('the pane height', () => {
  it('leaves 140 px for the score: a 700 px window with 200 px of chrome allows 360', () => {
    const max = paneMax(700, 200);
    expect(max).toBe(360);
    expect(paneHeight(600, 'devices', max)).toBe(360);
    expect(paneMax(300, 200)).toBe(190);
  });

  it.each<[number, 'mixer' | 'clip' | 'devices' | 'routing' | null, number, number]>([
    // While the stored height is the default the mixer gets 470 and the Clip face 420, within the room.
    [245, 'mixer', 900, 470],
    [245, 'clip', 900, 420],
    [245, 'clip', 380, 380],
    [245, 'devices', 900, 245],
    [245, 'routing', 900, 245],
    // A height the user chose is kept, within 150…max.
    [300, 'mixer', 900, 300],
    [300, 'clip', 900, 300],
    [100, 'clip', 900, 150],
    [800, 'clip', 500, 500],
  ])('stored %s on the %s face with %s of room gives %s', (stored, face, max, height) => expect(paneHeight(stored, face, max)).toBe(height));

  it.each([
    ['ArrowUp', true, 200, 264],
    ['ArrowUp', false, 200, 216],
    ['ArrowDown', false, 160, 150],
    ['ArrowUp', true, 350, 360],
    ['Home', false, 300, 150],
    ['End', false, 200, 360],
    ['Enter', false, 300, 245],
    ['a', false, 300, null],
  ])('%s (Shift %s) at %s → %s', (key, shift, height, next) => expect(paneKey(key, shift, height, 360)).toBe(next));
});

describe('the browser resizer keys', () => {
  it.each([
    ['ArrowRight', false, 'left', 210, 198],
    ['ArrowLeft', true, 'left', 210, 258],
    ['ArrowLeft', false, 'right', 210, 198],
    ['ArrowRight', true, 'right', 370, 380],
    ['ArrowRight', false, 'left', 175, 170],
  ] as const)('%s (Shift %s) with the browser %s at %s → %s', (key, shift, side, width, next) => expect(browserKey(key, shift, width, side)).toBe(next));
});

const plugin = { format: 'vst3', path: '/usr/lib/vst3/Fx.vst3', cid: 'ABC', name: 'Fx' };
const ready = { hasSong: true, inserting: false, hasTrackSettings: true, busy: false };

describe('the plug-in insert', () => {
  it.each([
    [{ kind: 'other', plugin } as InsertRequest, { ...ready, hasSong: false, inserting: true }, INSERT_REFUSALS.notPlaceable('Fx')],
    [{ kind: 'effect', plugin } as InsertRequest, { ...ready, hasSong: false, inserting: true }, INSERT_REFUSALS.noSong],
    [{ kind: 'effect', plugin } as InsertRequest, { ...ready, inserting: true, hasTrackSettings: false }, INSERT_REFUSALS.inserting],
    [{ kind: 'effect', plugin } as InsertRequest, { ...ready, hasTrackSettings: false, busy: true }, INSERT_REFUSALS.loading],
    [{ kind: 'effect', plugin } as InsertRequest, { ...ready, busy: true }, INSERT_REFUSALS.busy],
  ])('refuses in order %#', async (request, state, sentence) => {
    const text = await runInsert(request, state, { pluginList: async () => [], track: 0, effects: [], runner: null as never, setInserting: () => {}, showDevices: () => {} });
    expect(text).toBe(sentence);
  });

  it('loads only a plug-in that the scanned list holds with the same format, path and class id', async () => {
    const fake = new FakeShell();
    const sent: unknown[] = [];
    fake.command('set_track_effects', (a) => {
      sent.push(a);
      return documentView();
    });
    const client = new DocumentClient(fake.openWindow('main'));
    (client as unknown as { doc: unknown }).doc = documentView();
    const runner = new ChangeRunner({ client, showError: () => {} });
    const deps = (list: unknown) => ({ pluginList: async () => list, track: 0, effects: [{ id: 'e1' }], runner, setInserting: () => {}, showDevices: () => {} });
    expect(await runInsert({ kind: 'effect', plugin: { ...plugin, cid: 'OTHER' } }, ready, deps([plugin]))).toBe(INSERT_REFUSALS.notListed);
    expect(await runInsert({ kind: 'effect', plugin }, ready, deps(new Refusal('x')))).toBe(INSERT_REFUSALS.notListed);
    expect(sent).toEqual([]);
    expect(await runInsert({ kind: 'effect', plugin, index: 0 }, ready, deps({ plugins: [plugin] }))).toBe('');
    expect(sent).toEqual([{ track: 0, effects: [{ id: '', kind: 'plugin', plugin, params: {}, bypass: false }, { id: 'e1' }] }]);
  });

  it('sets an instrument as the track source with no state', () => {
    expect(insertCommand({ kind: 'instrument', plugin }, 2, [])).toEqual({ name: 'set_track_setup', args: { track: 2, setup: { source: { type: 'plugin', plugin: { ...plugin, state: null } } } } });
  });
});

describe('the change runner', () => {
  it('refuses without a song and reports a missing document as unavailable', async () => {
    const fake = new FakeShell();
    fake.command('insert_beat_lane', () => null).command('document_status', () => {
      throw new Refusal('Command document_status not found');
    });
    const errors: string[] = [];
    const client = new DocumentClient(fake.openWindow('main'));
    const runner = new ChangeRunner({ client, showError: (t) => errors.push(t) });
    expect(await runner.run((c) => c.command({ name: 'insert_beat_lane' }))).toBe(false);
    expect(fake.callsOf('insert_beat_lane', 'command')).toHaveLength(0);
    let counted = -1;
    const gone = { document: documentView() as unknown, changingDocument: false, command: async () => null, refreshStatus: async () => { gone.document = null; } };
    const third = new ChangeRunner({ client: gone as never, showError: (t) => errors.push(t), busyChanged: (n) => (counted = n) });
    expect(await third.run(async () => null)).toBe(false);
    expect(errors).toEqual([DOCUMENT_UNAVAILABLE]);
    expect(counted).toBe(0);
  });
});

describe('a run that refreshes before the next change', () => {
  // The runner's busy count stands for the pane's disabled state: a view takes no change while it is up.
  const cases = [
    { name: 'a change that goes through', fails: false, result: true },
    { name: 'a change that fails', fails: true, result: false },
  ];
  for (const { name, fails, result } of cases) {
    it(`keeps the pane busy until the store has settled: ${name}`, async () => {
      const client = { document: documentView() as unknown, changingDocument: false, command: async () => null, refreshStatus: async () => {} };
      const busy: number[] = [];
      const runner = new ChangeRunner({ client: client as never, showError: () => {}, busyChanged: (n) => busy.push(n) });
      let endRefresh: () => void = () => {};
      let askedRefresh: () => void = () => {};
      const asked = new Promise<void>((r) => (askedRefresh = r));
      const refresh = () =>
        new Promise<void>((ended) => {
          endRefresh = ended;
          askedRefresh();
        });
      const done = runUntilSettled((op) => runner.run(op), refresh)(async () => {
        if (fails) throw new Error('refused');
        return null;
      });
      await asked;
      expect(runner.busy).toBe(1);
      endRefresh();
      expect(await done).toBe(result);
      expect(busy).toEqual([1, 0]);
    });
  }
});

describe('the services for the faces', () => {
  it('adds a built-in effect at an index, else at the end', () => {
    const chain = [{ id: 'a' }, { id: 'b' }];
    const added = { id: '', kind: 'delay', params: {}, bypass: false };
    expect(builtInEffectCommand(3, chain, 'delay', 1)).toEqual({ name: 'set_track_effects', args: { track: 3, effects: [{ id: 'a' }, added, { id: 'b' }] } });
    expect(builtInEffectCommand(3, chain, 'delay').args.effects).toEqual([...chain, added]);
    expect(builtInEffectCommand(3, chain, 'delay', 9).args.effects).toEqual([...chain, added]);
    expect(builtInEffectCommand(3, chain, 'delay', 0).args.effects).toEqual([added, ...chain]);
    expect(chain).toHaveLength(2);
  });

  it('sets a plug-in parameter then reads the status in the client\'s queue; "Document unavailable" without a song or while it changes', async () => {
    const fake = new FakeShell();
    const order: string[] = [];
    fake
      .command('plugin_set_param', (a) => {
        order.push(`set ${String(a.key)} ${String(a.id)} ${String(a.value)}`);
        return { value: a.value, display: '50 %' };
      })
      .command('document_status', () => {
        order.push('status');
        return documentView().status;
      });
    const client = new DocumentClient(fake.openWindow('main'));
    const set = layoutParamSetter(client, () => false);
    await expect(set('slot-1', 7, 0.5)).rejects.toBe(DOCUMENT_UNAVAILABLE);
    (client as unknown as { doc: unknown }).doc = documentView();
    expect(await set('slot-1', 7, 0.5)).toEqual({ value: 0.5, display: '50 %' });
    expect(order).toEqual(['set slot-1 7 0.5', 'status']);
    const changing = { document: documentView(), changingDocument: true, command: vi.fn(), refreshStatus: vi.fn() };
    await expect(layoutParamSetter(changing as never, () => false)('slot-1', 7, 0.5)).rejects.toBe(DOCUMENT_UNAVAILABLE);
    expect(changing.command).not.toHaveBeenCalled();
  });

  const ready: PollingState = { kind: 'full', face: 'devices', active: true, hasSong: true, hasSettings: true, changing: false };
  it.each([
    [{}, true],
    [{ face: 'clip' }, false],
    [{ face: 'mixer' }, false],
    [{ face: 'routing' }, false],
    [{ face: null }, false],
    [{ kind: 'panels', face: null }, true],
    [{ kind: 'score', face: null }, false],
    [{ kind: 'mixer', face: null }, false],
    [{ active: false }, false],
    [{ hasSong: false }, false],
    [{ hasSettings: false }, false],
    [{ changing: true }, false],
    [{ kind: 'panels', face: null, changing: true }, false],
  ] as Array<[Partial<PollingState>, boolean]>)('polls the slots with %j: %s', (change, polls) => expect(slotPollingGate({ ...ready, ...change })).toBe(polls));

});

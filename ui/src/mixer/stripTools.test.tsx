import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { EMPTY_MIRROR, type MirrorState } from '../mirror/mirror';
import type { ArrangementReply } from '../generated/commands';
import type { Operation, OperationClient } from '../document/client';
import { flush, render, type Rendered } from '../testing/render';
import { catalogOf } from '../testing/replies';
import { inStore } from '../testing/store';
import { FakeShell } from '../shell/testing/fakeShell';
import { testSong } from '../arrangement/testing/arrangements';
import {
  addToGroup,
  chainChoices,
  EffectNames,
  insertIndex,
  MixerBin,
  MixStripTools,
  ONLY_TRACKS,
  reorderedLanes,
  routeToBus,
  SLOT_TYPE,
  slotTransfer,
  StripDrags,
  useStripDrop,
  type ChainRef,
  type MixStrip,
  type StripContext,
} from './stripTools';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

const song = testSong();
const a1: ChainRef = { kind: 'audio', id: 'a1' };

function arrangement(): ArrangementReply {
  return {
    audioTracks: [
      { id: 'a1', name: 'Vocal', effects: [{ id: 'e1', kind: 'eq' }, { id: 'e2', kind: 'comp', bypass: true }, { id: 'e3', kind: 'plugin', plugin: { name: 'Verb', state: 'k9' } }], routing: { output: null, sends: [] } },
      { id: 'a2', name: 'Room', effects: [], routing: { output: 'g', sends: [] } },
    ],
    midiTracks: [{ id: 'm1', name: 'Keys', routing: { output: null, sends: [{ bus: 'r', levelDb: null, preFader: false, mute: false }] } }],
    buses: [
      { id: 'r', name: 'Verb', kind: 'return' },
      { id: 'g', name: 'Band', kind: 'group' },
    ],
    groups: [{ id: 'tg', name: 'Rhythm', members: ['a2'] }],
    lanes: [],
  };
}

describe('strip arithmetic', () => {
  it('counts the slots whose middle is above the pointer', () => {
    const slots = [0, 20, 40].map((top) => ({ top, height: 20 }));
    expect([0, 9, 11, 29, 31, 49, 51, 200].map((y) => insertIndex(slots, y))).toEqual([0, 0, 1, 1, 2, 2, 3, 3]);
  });

  it('does nothing for a move onto its own place, and counts a later place one less', () => {
    // The second of three: dropped just below itself is no move; below the third is index 2.
    expect(slotTransfer(a1, 1, a1, 1, false)).toBeNull();
    expect(slotTransfer(a1, 1, a1, 2, false)).toBeNull();
    expect(slotTransfer(a1, 1, a1, 3, false)).toEqual({ from: { kind: 'audio', id: 'a1' }, slot: 1, to: { kind: 'audio', id: 'a1' }, at: 2, copy: false });
    expect(slotTransfer(a1, 1, a1, 0, false)?.at).toBe(0);
    // A copy onto its own strip lands at the drop place.
    expect(slotTransfer(a1, 1, a1, 2, true)).toMatchObject({ at: 2, copy: true });
    // Another chain: the index as it stands; tab references lose their index on the wire.
    expect(slotTransfer({ kind: 'tab', id: 't1', index: 0 }, 0, { kind: 'master' }, 0, false)).toEqual({ from: { kind: 'tab', id: 't1' }, slot: 0, to: { kind: 'master' }, at: 0, copy: false });
  });

  it('reorders tracks and buses by halves, and only when it changes something', () => {
    const arr = arrangement();
    const strip = (kind: MixStrip['kind'], id: string): MixStrip => ({ kind, id, name: id });
    expect(reorderedLanes(song, arr, strip('midi', 'm1'), strip('audio', 'a1'), false)).toEqual([
      { type: 'tab', id: 't1' },
      { type: 'midi', id: 'm1' },
      { type: 'audio', id: 'a1' },
      { type: 'audio', id: 'a2' },
      { type: 'bus', id: 'r' },
      { type: 'bus', id: 'g' },
    ]);
    expect(reorderedLanes(song, arr, strip('audio', 'a1'), strip('audio', 'a2'), false)).toBeNull();
    expect(reorderedLanes(song, arr, strip('bus', 'r'), strip('bus', 'g'), true)?.slice(-2)).toEqual([
      { type: 'bus', id: 'g' },
      { type: 'bus', id: 'r' },
    ]);
    expect(reorderedLanes(song, arr, strip('bus', 'r'), strip('audio', 'a1'), true)).toBeNull();
  });

  it('routes to buses and refuses a second send or a bus in a group', () => {
    const mirror = { arrangement: arrangement() };
    const keys: MixStrip = { kind: 'midi', id: 'm1', name: 'Keys' };
    expect(routeToBus(mirror, keys, 'r')).toEqual({ refusal: 'Keys already sends to Verb.' });
    expect(routeToBus(mirror, { kind: 'audio', id: 'a1', name: 'Vocal' }, 'r')).toEqual({
      name: 'set_routing',
      args: { track: 'a1', routing: { output: null, sends: [{ bus: 'r', levelDb: -6, preFader: false, mute: false }] } },
    });
    // The send stored as not-a-number goes out as −96 when the output changes.
    expect(routeToBus(mirror, keys, 'g')).toEqual({ name: 'set_routing', args: { track: 'm1', routing: { output: 'g', sends: [{ bus: 'r', levelDb: -96, preFader: false, mute: false }] } } });
    expect(routeToBus(mirror, { kind: 'audio', id: 'a2', name: 'Room' }, 'g')).toBeNull();
    expect(routeToBus(mirror, { kind: 'bus', id: 'r', name: 'Verb' }, 'g')).toEqual({ name: 'update_bus', args: { id: 'r', patch: { output: 'g' } } });
    expect(routeToBus(mirror, { kind: 'master', id: 'master', name: 'Master' }, 'g')).toBeNull();
    expect(addToGroup(mirror, { kind: 'bus', id: 'r', name: 'Verb' }, 'tg')).toEqual({ refusal: ONLY_TRACKS });
    expect(addToGroup(mirror, { kind: 'audio', id: 'a1', name: 'Vocal' }, 'tg')).toEqual({ name: 'update_track_group', args: { id: 'tg', patch: { members: ['a2', 'a1'] } } });
    expect(addToGroup(mirror, { kind: 'audio', id: 'a2', name: 'Room' }, 'tg')).toBeNull();
  });

  it('names effects by their own name, plug-in, catalogue, then kind, trying a failed catalogue again', async () => {
    let calls = 0;
    const names = new EffectNames(() => (++calls === 1 ? Promise.reject('busy') : Promise.resolve([{ kind: 'eq', name: 'Equaliser' }])));
    await names.load();
    expect(names.nameOf({ kind: 'eq' })).toBe('eq');
    await names.load();
    await names.load();
    expect(calls).toBe(2);
    expect(names.nameOf({ kind: 'eq' })).toBe('Equaliser');
    expect(names.nameOf({ kind: 'eq', name: 'Mine' })).toBe('Mine');
    expect(names.nameOf({ kind: 'plugin', plugin: { name: 'Verb' } })).toBe('Verb');
    expect(chainChoices(song, arrangement()).map((c) => c.label)).toEqual(['Track 1', 'Vocal', 'Room', 'Keys', 'Verb', 'Band', 'Master']);
  });
});

function context(fields: Partial<StripContext> = {}) {
  const sent: Array<{ name: string; args: unknown }> = [];
  const errors: string[] = [];
  const state: MirrorState = { ...EMPTY_MIRROR, arrangement: arrangement() };
  const ctx: StripContext = {
    song,
    shell: { command: (() => Promise.resolve([{ kind: 'eq', name: 'EQ' }, { kind: 'comp', name: 'Compressor' }])) as never },
    // The strips read nothing of a change's reply.
    client: { changingDocument: false, command: ((op: Operation) => (sent.push({ name: op.name, args: op.args }), Promise.resolve({}))) as OperationClient['command'] },
    mirror: { snapshot: () => state, refreshAndAnnounce: () => Promise.resolve(state) },
    onError: (t) => errors.push(t),
    drags: new StripDrags(),
    ...fields,
  };
  return { ctx, sent, errors };
}

/** The window the strips stand in, with its effect catalogue. */
function windowShell() {
  return new FakeShell().command('effect_catalog', () => catalogOf([{ kind: 'eq', name: 'EQ' }, { kind: 'comp', name: 'Compressor' }])).openWindow('main');
}

function StripBox(props: { ctx: StripContext; strip: MixStrip; chain: ChainRef }) {
  const { handlers, over } = useStripDrop(props.ctx, props.strip, props.chain, null);
  return (
    <div className={`strip${over ? ' drop-target' : ''}`} {...handlers}>
      <MixStripTools ctx={props.ctx} strip={props.strip} chain={props.chain} choices={chainChoices(song, arrangement())} />
    </div>
  );
}

function dragEvent(type: string, data: Record<string, string>, fields: Record<string, unknown> = {}) {
  const e = new Event(type, { bubbles: true, cancelable: true });
  Object.assign(e, { dataTransfer: { types: Object.keys(data), getData: (t: string) => data[t] ?? '', setData: (t: string, v: string) => (data[t] = v), dropEffect: 'none', effectAllowed: 'all' }, ...fields });
  return e;
}

describe('the strip tools', () => {
  it('lists the inserts with their names and dots, and copies a Ctrl-dragged slot at the drop place', async () => {
    const t = context();
    shown = await render(inStore(<StripBox ctx={t.ctx} strip={{ kind: 'audio', id: 'a1', name: 'Vocal' }} chain={a1} />, windowShell()));
    await flush();
    const slots = [...shown.container.querySelectorAll<HTMLElement>('.mix-slot')];
    expect(slots.map((s) => s.querySelector('.mix-slot-name')!.textContent)).toEqual(['EQ', 'Compressor', 'Verb']);
    expect(slots[1]!.classList.contains('bypassed')).toBe(true);
    expect(slots.map((s) => s.querySelector('.mix-slot-dot')!.getAttribute('aria-label'))).toEqual(['on', 'bypassed', 'on']);
    // jsdom lays nothing out: give the slots their rows.
    slots.forEach((s, i) => (s.getBoundingClientRect = () => ({ top: i * 20, height: 20, bottom: i * 20 + 20, left: 0, right: 100, width: 100, x: 0, y: i * 20, toJSON: () => null })));
    const data = { [SLOT_TYPE]: JSON.stringify({ chain: a1, slot: 0 }) };
    const box = shown.container.querySelector<HTMLElement>('.strip')!;
    await act(async () => box.dispatchEvent(dragEvent('drop', data, { clientY: 35, ctrlKey: true })));
    await flush();
    expect(t.sent).toEqual([{ name: 'transfer_effect', args: { from: { kind: 'audio', id: 'a1' }, slot: 0, to: { kind: 'audio', id: 'a1' }, at: 2, copy: true } }]);
    // Without Ctrl, the first slot dropped above the second's middle stays where it is.
    await act(async () => box.dispatchEvent(dragEvent('drop', data, { clientY: 25 })));
    await flush();
    expect(t.sent.length).toBe(1);
  });

  it('opens a plug-in editor by its state key on a double-click', async () => {
    const asked: Array<[string, unknown]> = [];
    const t = context({ shell: { command: ((name: string, args: unknown) => (asked.push([name, args]), Promise.resolve([]))) as never } });
    shown = await render(inStore(<StripBox ctx={t.ctx} strip={{ kind: 'audio', id: 'a1', name: 'Vocal' }} chain={a1} />, windowShell()));
    const slot = shown.container.querySelectorAll<HTMLElement>('.mix-slot')[2]!;
    await act(async () => slot.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    expect(asked).toContainEqual(['open_plugin_editor', { key: 'k9' }]);
  });

  it('shows the bin only while a slot is dragged; a drop there removes the effect', async () => {
    const t = context();
    shown = await render(
      inStore(
        <>
          <StripBox ctx={t.ctx} strip={{ kind: 'audio', id: 'a1', name: 'Vocal' }} chain={a1} />
          <MixerBin ctx={t.ctx} />
        </>,
        windowShell(),
      ),
    );
    expect(shown.container.querySelector('.mixer-bin')).toBeNull();
    const slot = shown.container.querySelectorAll<HTMLElement>('.mix-slot')[1]!;
    const data: Record<string, string> = {};
    await act(async () => slot.dispatchEvent(dragEvent('dragstart', data)));
    const bin = shown.container.querySelector<HTMLElement>('.mixer-bin')!;
    expect(bin.getAttribute('aria-label')).toBe('Drop here to remove the effect');
    await act(async () => bin.dispatchEvent(dragEvent('drop', data)));
    await flush();
    expect(t.sent).toEqual([{ name: 'transfer_effect', args: { from: { kind: 'audio', id: 'a1' }, slot: 1, to: null, at: null, copy: false } }]);
    expect(shown.container.querySelector('.mixer-bin')).toBeNull();
  });

  it('refuses a second send from the strip menu, and says when the document is busy', async () => {
    const t = context();
    shown = await render(inStore(<StripBox ctx={t.ctx} strip={{ kind: 'midi', id: 'm1', name: 'Keys' }} chain={{ kind: 'midi', id: 'm1' }} />, windowShell()));
    await act(async () => shown!.container.querySelector<HTMLElement>('.mix-menu-button')!.click());
    const items = [...shown.container.querySelectorAll<HTMLButtonElement>('.mix-menu [role=menuitem]')].map((b) => b.textContent);
    expect(items).toEqual(['Move left', 'Move right', 'Send to Verb', 'Output to Band', 'Add to group Rhythm']);
    const send = [...shown.container.querySelectorAll<HTMLButtonElement>('.mix-menu [role=menuitem]')].find((b) => b.textContent === 'Send to Verb')!;
    await act(async () => send.click());
    await flush();
    expect(t.errors).toEqual(['Keys already sends to Verb.']);
    expect(shown.container.querySelector('.mix-slot.empty')!.textContent).toBe('Drop effects here');
    const busy = context({ client: { changingDocument: true, command: (() => Promise.resolve({})) as OperationClient['command'] } });
    await shown.unmount();
    shown = await render(inStore(<StripBox ctx={busy.ctx} strip={{ kind: 'audio', id: 'a1', name: 'Vocal' }} chain={a1} />, windowShell()));
    await act(async () => shown!.container.querySelector<HTMLElement>('.mix-slot-menu')!.click());
    const remove = [...shown.container.querySelectorAll<HTMLButtonElement>('.mix-slot-menu-list [role=menuitem]')];
    expect(remove.map((b) => b.textContent)).toContain('Vocal (again)');
    await act(async () => remove.find((b) => b.textContent === 'Remove')!.click());
    await flush();
    expect(busy.errors).toEqual(['Tunvale is busy with another change: try again in a moment.']);
  });
});

import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { FakeShell } from '../shell/testing/fakeShell';
import { flush, render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { catalogOf } from '../testing/replies';
import { readReply, type EffectInfo } from '../generated/commands';
import { ReplyMismatch } from '../wire/shapes';
import type { EffectSpec } from './catalog';
import {
  allOnDisabled,
  dropIndex,
  familyColour,
  migrateLabels,
  onlyThisDisabled,
  readDevicesMode,
  renamed,
  RIG_LABELS_KEY,
  swapped,
  tileDrop,
  tileKnobs,
  writeDevicesMode,
  DEVICES_MODE_KEY,
} from './rig';
import { forgetMigrations, RigView } from './RigView';
import { commandOf } from '../shell/commands';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});
beforeEach(() => forgetMigrations());

const CATALOG = catalogOf([
  { kind: 'drive.overdrive', name: 'Overdrive', group: 'Drive', params: [{ id: 'mode', label: 'Mode', min: 0, max: 1, unit: 'choice', options: ['Screamer', 'Breaker'] }, { id: 'gain', label: 'Gain', min: 0, max: 40, default: 24, unit: 'dB' }, { id: 'tone', label: 'Tone', min: 200, max: 8000, default: 5000, unit: 'Hz' }, { id: 'level', label: 'Level', min: -24, max: 12, default: -6, unit: 'dB' }] },
  { kind: 'mod.chorus', name: 'Chorus', group: 'Modulation', params: [{ id: 'rate', label: 'Rate', min: 0.1, max: 10, default: 1, unit: 'Hz' }, { id: 'mix', label: 'Mix', min: 0, max: 1, default: 0.5, unit: '%' }] },
  { kind: 'eq.parametric', name: 'EQ', group: 'EQ', params: [{ id: 'b1on', unit: 'toggle' }, { id: 'b1type', unit: 'choice' }, { id: 'b1freq', unit: 'Hz', min: 20, max: 20000 }, { id: 'b1gain', unit: 'dB', min: -24, max: 24 }, { id: 'b1q', unit: 'Q' }, { id: 'b10on', unit: 'toggle' }, { id: 'output', unit: 'dB' }] },
]);
const fx = (id: string, kind: string, extra: Partial<EffectSpec> = {}): EffectSpec => ({ id, kind, params: {}, bypass: false, ...extra });
const names = (list: EffectSpec[] | null) => (list ? list.map((e) => e.id) : null);
const memoryStorage = () => new MemoryStorage();

describe('pedalboard rules', () => {
  it('moves and copies tiles to a drop index', () => {
    const three = [fx('a', 'x'), fx('b', 'x'), fx('c', 'x')];
    const cases: Array<[number, number, boolean, Array<unknown> | null]> = [
      [0, 2, false, ['b', 'a', 'c']],
      [0, 3, false, ['b', 'c', 'a']],
      [2, 0, false, ['c', 'a', 'b']],
      [1, 1, false, null],
      [1, 2, false, null],
      [1, 1, true, ['a', '', 'b', 'c']],
      [1, 2, true, ['a', 'b', '', 'c']],
      [5, 0, false, null],
    ];
    for (const [from, at, copy, want] of cases) expect(names(tileDrop(three, from, at, copy)), `${from}→${at} ${copy}`).toEqual(want);
    // The copy is deep: changing it leaves the original.
    const withParams = [fx('a', 'x', { params: { gain: 1 } })];
    const copied = tileDrop(withParams, 0, 1, true)!;
    (copied[1]!.params as Record<string, number>).gain = 9;
    expect((withParams[0]!.params as Record<string, number>).gain).toBe(1);
  });

  it('swaps neighbours and refuses the ends', () => {
    const two = [fx('a', 'x'), fx('b', 'x')];
    expect(names(swapped(two, 0, 1))).toEqual(['b', 'a']);
    expect(swapped(two, 0, -1)).toBeNull();
    expect(swapped(two, 1, 1)).toBeNull();
  });

  it('finds the drop index by horizontal midpoints', () => {
    const rects = [0, 100, 200].map((left) => ({ left, width: 80 }));
    expect([0, 39, 41, 139, 141, 239, 241, 999].map((x) => dropIndex(rects, x))).toEqual([0, 0, 1, 1, 2, 2, 3, 3]);
  });

  it('disables "Only this one on" for a lone pedal or when it is already so, and "All pedals on" when none is off', () => {
    const on = fx('a', 'x');
    const off = fx('b', 'x', { bypass: true });
    expect(onlyThisDisabled([on], 0)).toBe(true);
    expect(onlyThisDisabled([on, off], 0)).toBe(true);
    expect(onlyThisDisabled([on, off], 1)).toBe(false);
    expect(onlyThisDisabled([off, { ...off, id: 'c' }], 0)).toBe(false);
    expect(allOnDisabled([on, on])).toBe(true);
    expect(allOnDisabled([on, off])).toBe(false);
  });

  it('renames: the default name clears the own name, the text is trimmed and cut to 24', () => {
    const e = fx('a', 'drive.overdrive', { name: 'Old' });
    expect(renamed(e, 'Overdrive', 'Overdrive')).not.toHaveProperty('name');
    expect(renamed(e, '   ', 'Overdrive')).not.toHaveProperty('name');
    expect(renamed(e, '  Lead Boost and a very long name beyond ', 'Overdrive')!.name).toBe('Lead Boost and a very lo');
    expect(renamed(e, 'Old', 'Overdrive')).toBeNull();
    expect(renamed(fx('a', 'x'), 'x', 'x')).toBeNull();
  });

  it('colours by family and picks the first four continuous knobs', () => {
    expect(familyColour(fx('a', 'drive.fuzz'))).toBe('#d9822b');
    expect(familyColour(fx('a', 'plugin', { plugin: { name: 'P' } }))).toBe('#8a8f98');
    expect(familyColour(fx('a', 'weird.kind'))).toBe('#8a8f98');
    expect(tileKnobs(CATALOG[0]!).map((p) => p.id)).toEqual(['gain', 'tone', 'level']);
    expect(tileKnobs(CATALOG[2]!).map((p) => p.id)).toEqual(['b1freq', 'b1gain', 'b1q', 'output']);
  });

  it('reads any devices mode but "chain" as "rig"', () => {
    const storage = memoryStorage();
    for (const [stored, want] of [['rig', 'rig'], ['', 'rig'], ['Chain', 'rig'], ['chain', 'chain']] as const) {
      storage.setItem(DEVICES_MODE_KEY, stored);
      expect(readDevicesMode(storage)).toBe(want);
    }
    storage.removeItem(DEVICES_MODE_KEY);
    expect(readDevicesMode(storage)).toBe('rig');
    writeDevicesMode(storage, 'chain');
    expect(storage.getItem(DEVICES_MODE_KEY)).toBe('chain');
    expect(readDevicesMode(null)).toBe('rig');
  });

  it("moves an owner's legacy labels onto unnamed pedals and deletes its keys", () => {
    const storage = memoryStorage();
    storage.setItem(RIG_LABELS_KEY, JSON.stringify({ 'track-0:e1': 'Lead Boost and a very long name beyond', 'track-0:e2': 'Kept?', 'track-0:e3': '  ', 'other:e1': 'Theirs' }));
    const list = [fx('e1', 'x'), fx('e2', 'x', { name: 'Own' }), fx('e3', 'x')];
    const next = migrateLabels(storage, 'track-0', list)!;
    expect(next.map((e) => e.name)).toEqual(['Lead Boost and a very lo', 'Own', undefined]);
    expect(JSON.parse(storage.getItem(RIG_LABELS_KEY)!)).toEqual({ 'other:e1': 'Theirs' });
    expect(migrateLabels(storage, 'other', [fx('e1', 'x')])![0]!.name).toBe('Theirs');
    expect(storage.getItem(RIG_LABELS_KEY)).toBeNull();
    // Unreadable JSON stays as it is.
    storage.setItem(RIG_LABELS_KEY, '{oops');
    expect(migrateLabels(storage, 'track-0', list)).toBeNull();
    expect(storage.getItem(RIG_LABELS_KEY)).toBe('{oops');
  });
});

function dragEvent(type: string, data: Map<string, string>, init: { x?: number; alt?: boolean } = {}): Event {
  const e = new Event(type, { bubbles: true, cancelable: true });
  const transfer = {
    types: [...data.keys()],
    setData: (t: string, v: string) => {
      data.set(t, v);
      transfer.types = [...data.keys()];
    },
    getData: (t: string) => data.get(t) ?? '',
    effectAllowed: 'all',
    dropEffect: 'none',
  };
  Object.defineProperty(e, 'dataTransfer', { value: transfer });
  Object.defineProperty(e, 'clientX', { value: init.x ?? 0 });
  Object.defineProperty(e, 'altKey', { value: init.alt ?? false });
  return e;
}

/** The back end of a rig: the controllers' focus and a plug-in's window, both answering null. */
function rigShell() {
  return new FakeShell().command('controller_focus_device', () => null).command('open_plugin_editor', () => null);
}

async function board(effects: EffectSpec[], extra: Partial<Parameters<typeof RigView>[0]> = {}) {
  const changes: EffectSpec[][] = [];
  const fake = rigShell();
  const calls = () => fake.calls.filter((c) => c.kind === 'command').map((c) => [c.name, c.args]);
  shown = await render(<RigView ownerId="track-0" ownerName="Track 1" effects={effects} catalog={CATALOG} command={commandOf(fake.openWindow('main'))} change={(l) => changes.push(l)} storage={memoryStorage()} {...extra} />);
  await flush();
  const tiles = [...shown.container.querySelectorAll<HTMLElement>('.rig-tile')];
  tiles.forEach((t, i) => (t.getBoundingClientRect = () => ({ left: i * 100, width: 80, top: 0, height: 100 }) as DOMRect));
  return { changes, calls, tiles, board: shown.container.querySelector<HTMLElement>('.rig-board')! };
}

describe('the pedalboard', () => {
  it('draws tiles with their names, families, knobs and switches', async () => {
    const { tiles, calls } = await board([fx('e1', 'drive.overdrive', { params: { gain: 123.4 } }), fx('e2', 'mod.chorus', { bypass: true, name: 'Wobble' })]);
    expect(tiles.map((t) => t.getAttribute('aria-label'))).toEqual(['Overdrive', 'Wobble (off)']);
    expect(tiles[0]!.style.getPropertyValue('--rig')).toBe('#d9822b');
    expect(tiles[0]!.querySelector('.rig-kind')!.textContent).toBe('Drive');
    expect([...tiles[0]!.querySelectorAll('.rig-tile-knob')].map((k) => k.getAttribute('title'))).toEqual(['Gain: 123 dB', 'Tone: 5000 Hz', 'Level: -6.0 dB']);
    expect(tiles[1]!.querySelector('.rig-tile-knob output')!.textContent).toBe('1.0 Hz');
    expect(tiles[1]!.querySelectorAll('.rig-tile-knob output')[1]!.textContent).toBe('50.0%');
    expect(tiles[1]!.querySelector('.rig-switch')!.getAttribute('aria-label')).toBe('Turn on Wobble');
    expect(shown!.container.querySelector('.rig-count')!.textContent).toBe('2 pedals');
    // The chosen pedal tells the controllers.
    expect(calls()).toContainEqual(['controller_focus_device', { track: 'track-0', effect: 'e1' }]);
  });

  it('moves a tile by dragging and copies it with Alt', async () => {
    const three = [fx('a', 'drive.overdrive'), fx('b', 'mod.chorus'), fx('c', 'drive.overdrive')];
    const { changes, tiles, board: b } = await board(three);
    const data = new Map<string, string>();
    await act(async () => {
      tiles[0]!.dispatchEvent(dragEvent('dragstart', data));
      b.dispatchEvent(dragEvent('dragover', data, { x: 150 }));
    });
    expect(tiles[2]!.classList.contains('drop-before')).toBe(true);
    expect(data.get('text/tunvale-rig-tile')).toBe('0');
    await act(async () => b.dispatchEvent(dragEvent('drop', data, { x: 150 })));
    expect(names(changes[0]!)).toEqual(['b', 'a', 'c']);

    const copy = new Map<string, string>();
    await act(async () => {
      tiles[1]!.dispatchEvent(dragEvent('dragstart', copy, { alt: true }));
      b.dispatchEvent(dragEvent('drop', copy, { x: 110 }));
    });
    expect(names(changes[1]!)).toEqual(['a', '', 'b', 'c']);
    expect(changes.length).toBe(2);
  });

  it('hands other drops to the owner with the drop index', async () => {
    const drops: number[] = [];
    const { b, changes } = await board([fx('a', 'drive.overdrive')], { dropAt: (_e: unknown, at: number) => drops.push(at) } as never).then((r) => ({ ...r, b: r.board }));
    await act(async () => b.dispatchEvent(dragEvent('drop', new Map([['text/ortle-effect', 'mod.chorus']]), { x: 10 })));
    expect(drops).toEqual([0]);
    expect(changes).toEqual([]);
  });

  it('renames in place: Enter commits, Escape abandons', async () => {
    const { changes, tiles } = await board([fx('a', 'drive.overdrive')]);
    const name = () => tiles[0]!.querySelector<HTMLElement>('.rig-name')!;
    await act(async () => name().dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    const field = tiles[0]!.querySelector<HTMLInputElement>('input.rig-name')!;
    expect(field.getAttribute('aria-label')).toBe('Name for Overdrive');
    expect(document.activeElement).toBe(field);
    await act(async () => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(changes).toEqual([]);
    expect(tiles[0]!.querySelector('input.rig-name')).toBeNull();

    await act(async () => name().dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    const again = tiles[0]!.querySelector<HTMLInputElement>('input.rig-name')!;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    await act(async () => {
      setValue.call(again, 'Lead');
      again.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await act(async () => again.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true })));
    expect(changes.map((l) => l[0]!.name)).toEqual(['Lead']);
  });

  it('opens its context menu with the rules for each item', async () => {
    const { changes, tiles } = await board([fx('a', 'drive.overdrive'), fx('b', 'mod.chorus', { bypass: true })]);
    await act(async () => tiles[0]!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 30, clientY: 40 })));
    const menu = shown!.container.querySelector<HTMLElement>('.rig-menu')!;
    expect(menu.getAttribute('aria-label')).toBe('Overdrive pedal');
    const item = (text: string) => [...menu.querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent === text)!;
    expect(item('Only this one on').disabled).toBe(true);
    expect(item('All pedals on').disabled).toBe(false);
    await act(async () => item('All pedals on').click());
    expect(changes[0]!.map((e) => e.bypass)).toEqual([false, false]);
    expect(shown!.container.querySelector('.rig-menu')).toBeNull();
    // Escape closes it.
    await act(async () => tiles[1]!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    await act(async () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(shown!.container.querySelector('.rig-menu')).toBeNull();
  });

  it('shows the chosen pedal in the detail panel: selects, check boxes and 400-step sliders', async () => {
    const { tiles, changes } = await board([fx('a', 'drive.overdrive'), fx('b', 'plugin', { plugin: { name: 'Verb', state: '' } })]);
    const details = () => shown!.container.querySelector<HTMLElement>('.rig-details')!;
    expect(details().getAttribute('aria-label')).toBe('Overdrive parameters');
    const select = details().querySelector<HTMLSelectElement>('select[aria-label="Overdrive Mode"]')!;
    expect([...select.options].map((o) => o.textContent)).toEqual(['Screamer', 'Breaker']);
    await act(async () => {
      select.value = '1';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect((changes[0]![0]!.params as Record<string, number>).mode).toBe(1);
    const slider = details().querySelector<HTMLInputElement>('input[type=range][aria-label="Overdrive Gain"]')!;
    expect(Number(slider.step)).toBeCloseTo(0.1, 9);
    await act(async () => tiles[1]!.click());
    expect(details().textContent).toBe('A plug-in: open its window from the Chain view.');
    expect(tiles[1]!.querySelector<HTMLButtonElement>('.rig-open')!.disabled).toBe(true);
  });

  it('migrates legacy labels once per owner', async () => {
    const storage = memoryStorage();
    storage.setItem(RIG_LABELS_KEY, JSON.stringify({ 'track-0:a': 'Boost' }));
    const changes: EffectSpec[][] = [];
    shown = await render(<RigView ownerId="track-0" ownerName="T" effects={[fx('a', 'drive.overdrive')]} catalog={CATALOG} command={commandOf(rigShell().openWindow('main'))} change={(l) => changes.push(l)} storage={storage} />);
    await flush();
    expect(changes.map((l) => l[0]!.name)).toEqual(['Boost']);
    await shown.unmount();
    storage.setItem(RIG_LABELS_KEY, JSON.stringify({ 'track-0:a': 'Again' }));
    shown = await render(<RigView ownerId="track-0" ownerName="T" effects={[fx('a', 'drive.overdrive')]} catalog={CATALOG} command={commandOf(rigShell().openWindow('main'))} change={(l) => changes.push(l)} storage={storage} />);
    await flush();
    expect(changes.length).toBe(1);
  });

  it('says how to add the first pedal', async () => {
    await board([]);
    expect(shown!.container.querySelector('.rig-empty')!.textContent).toBe('No pedals yet: drag an effect here from the browser, or press +.');
    expect(shown!.container.querySelector('.rig-count')).toBeNull();
  });
});

describe('what comes from outside', () => {
  it('never throws on arbitrary replies or stored labels', async () => {
    const fc = await import('fast-check');
    fc.assert(
      fc.property(fc.jsonValue(), (v) => {
        // A reply is either refused by its declared shape or safe to lay out.
        let catalog: EffectInfo[] = [];
        try {
          catalog = readReply('effect_catalog', v);
        } catch (e) {
          expect(e).toBeInstanceOf(ReplyMismatch);
        }
        for (const e of catalog) tileKnobs(e);
      }),
    );
    fc.assert(
      fc.property(fc.oneof(fc.string(), fc.jsonValue().map((j) => JSON.stringify(j))), fc.string(), (text, owner) => {
        const storage = memoryStorage();
        storage.setItem(RIG_LABELS_KEY, text);
        const next = migrateLabels(storage, owner, [fx('a', 'x'), fx('', 'y')]);
        for (const e of next ?? []) expect(Array.from(String(e.name)).length).toBeLessThanOrEqual(24);
      }),
    );
  });
});

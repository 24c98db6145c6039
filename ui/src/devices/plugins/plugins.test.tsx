import { act, Profiler } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell } from '../../shell/testing/fakeShell';
import { pluginParam } from '../../testing/replies';
import { flush, render, type Rendered } from '../../testing/render';
import { inStore } from '../../testing/store';
import { fakePanelLayout } from '../../testing/panelLayout';
import { deferred } from '../../testing/deferred';
import { toSnapshot, type TransportSnapshot } from '../../transport/store';
import { transportReport } from '../../transport/testing';
import type { ArrangementReply } from '../../generated/commands';
import {
  TEXTS,
  healthLine,
  inputChoices,
  keySignature,
  levelWidth,
  nextLevel,
  paramValueText,
  meterMap,
  shownInput,
  type Health,
} from './pluginMath';
import { Poller, SLOT_STATUS_EVENT, useSlotStatus } from './pollers';
import { PanelLayout, panelRows, rowOf, rowsBetween, runHeight, shapeOf } from './panelRows';
import { PanelMeter } from '../controls/Controls';
import { BuiltInPanel, EditorControl, InstrumentInput, ParameterInspector, PRESET_LOADED } from './SlotPanels';
import { commandOf } from '../../shell/commands';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.useRealTimers();
});

const $ = (sel: string) => shown!.container.querySelector<HTMLElement>(sel);
const $$ = (sel: string) => [...shown!.container.querySelectorAll<HTMLElement>(sel)];
const button = (text: string) => $$('button').find((b) => b.textContent === text) ?? null;
async function click(el: HTMLElement | null) {
  expect(el).not.toBeNull();
  await act(async () => el!.click());
  await flush();
}
async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
  await flush();
}

describe('the pollers', () => {
  beforeEach(() => vi.useFakeTimers());

  it('never has two requests in flight when a reply is slower than the period', async () => {
    let inFlight = 0;
    let most = 0;
    let calls = 0;
    const pending: Array<() => void> = [];
    const poller = new Poller<number>({
      request: () => {
        calls++;
        inFlight++;
        most = Math.max(most, inFlight);
        return new Promise<number>((r) => pending.push(() => (inFlight--, r(1))));
      },
      reply: () => {},
      period: 67,
      immediate: true,
    });
    poller.start();
    await vi.advanceTimersByTimeAsync(67 * 10);
    expect(calls).toBe(1);
    pending.shift()!();
    await vi.advanceTimersByTimeAsync(67);
    expect(calls).toBe(2);
    // Stopped and started again while a request runs: the next poll still waits for it.
    poller.stop();
    poller.start();
    await vi.advanceTimersByTimeAsync(67 * 5);
    expect(calls).toBe(2);
    expect(most).toBe(1);
    poller.dispose();
  });

  it('drops the reply of a disposed poller and stops on a failure that asks to', async () => {
    const d = deferred<number>();
    const replies: number[] = [];
    const poller = new Poller<number>({ request: () => d.promise, reply: (v) => replies.push(v), period: 10, immediate: true });
    poller.start();
    poller.dispose();
    d.resolve(5);
    await vi.advanceTimersByTimeAsync(50);
    expect(replies).toEqual([]);

    let calls = 0;
    const failing = new Poller<number>({ request: () => (calls++, Promise.reject(new Error('gone'))), reply: () => {}, failure: () => true, period: 10, immediate: true });
    failing.start();
    await vi.advanceTimersByTimeAsync(100);
    expect(calls).toBe(1);
    expect(failing.active).toBe(false);
  });

  it('polls slot status at once, 3 s after each reply, restarts for a new key list and stops with the view', async () => {
    const fake = new FakeShell().command('plugin_status', () => [{ key: 'a', name: 'Comp', state: 'running', latency: 64, audioInput: false, lateBlocks: 0, editor: false }]);
    const shell = fake.openWindow('main');
    let seen: Health | null = null;
    function Probe(p: { keys: string[] }) {
      seen = useSlotStatus(commandOf(shell), p.keys).health;
      return null;
    }
    const calls = () => fake.callsOf('plugin_status', 'command').length;
    shown = await render(<Probe keys={[]} />);
    await advance(10_000);
    expect(calls()).toBe(0);
    await shown.unmount();
    shown = await render(<Probe keys={['a']} />);
    expect(calls()).toBe(1);
    expect(seen!.signature).toBe(keySignature(['a']));
    await advance(2900);
    expect(calls()).toBe(1);
    await advance(200);
    expect(calls()).toBe(2);
    await shown.unmount();
    shown = null;
    await advance(10_000);
    expect(calls()).toBe(2);
  });

  it('asks again at once when the back end says a host ended', async () => {
    const fake = new FakeShell().command('plugin_status', () => [{ key: 'a', name: 'Comp', state: 'running', latency: 64, audioInput: false, lateBlocks: 0, editor: false }]);
    const shell = fake.openWindow('main');
    function Probe() {
      useSlotStatus(commandOf(shell), ['a'], (e, h) => shell.listen(e, h));
      return null;
    }
    const calls = () => fake.callsOf('plugin_status', 'command').length;
    shown = await render(<Probe />);
    await advance(100);
    expect(calls()).toBe(1);
    fake.backEndEmit(SLOT_STATUS_EVENT, {});
    await advance(10);
    expect(calls()).toBe(2);
    await advance(2900);
    expect(calls()).toBe(2);
    await advance(200);
    expect(calls()).toBe(3);
  });
});

describe('the health line', () => {
  const sig = keySignature(['k']);
  const health = (slots: unknown[], error = ''): Health => ({ signature: sig, slots: slots as Health['slots'], error });
  const slot = (over: Record<string, unknown>) => ({ key: 'k', name: 'P', state: 'running', reason: null, latency: 0, audioInput: false, lateBlocks: 0, builtin: null, editor: false, instances: 1, ...over });
  it.each([
    ['before any reply', null, TEXTS.checking, false],
    ['for another key list', { ...health([slot({})]), signature: '["x"]' }, TEXTS.checking, false],
    ['when the key is missing', health([]), 'Plugin slot not reported by the engine.', false],
    ['while running', health([slot({ latency: 128 })]), 'Running · 128 frames latency', false],
    ['while running with blocks the host missed', health([slot({ latency: 64, lateBlocks: 3 })]), 'Running · 64 frames latency · 3 late blocks', false],
    ['after one missed block', health([slot({ latency: 64, lateBlocks: 1 })]), 'Running · 64 frames latency · 1 late block', false],
    ['for a mono plug-in run once per channel', health([slot({ latency: 64, instances: 2 })]), 'Running · mono, one instance per channel · 64 frames latency', false],
    ['while its start is under way', health([slot({ state: 'starting' })]), 'Starting plugin…', false],
    ['after a crash', health([slot({ state: 'crashed', reason: 'Segmentation fault' })]), 'Plugin crashed: Segmentation fault', true],
    ['after a failed load without a reason', health([slot({ state: 'failed' })]), 'Plugin failed to load: No reason reported by the engine.', true],
    ['after a polling error', health([], 'Host gone'), 'Plugin status unavailable', false],
  ])('%s', (_what, h, text, failed) => {
    const line = healthLine(h as Health | null, sig, 'k');
    expect(line.text).toBe(text);
    expect(line.failed).toBe(failed);
  });
});

describe('the editor control', () => {
  beforeEach(() => vi.useFakeTimers());

  it('toggles the window, waits while toggling and polls every 2 s except then', async () => {
    let open = false;
    const opening = deferred<null>();
    const fake = new FakeShell()
      .command('plugin_editor_open', () => open)
      .command('open_plugin_editor', () => opening.promise.then(() => ((open = true), null)))
      .command('close_plugin_editor', () => ((open = false), null))
      .command('plugin_panel', () => ({ plugin: 'Comp', designed: false, sections: [], more: [], missing: [] }))
      .command('plugin_params', () => []);
    const shell = fake.openWindow('main');
    shown = await render(inStore(<EditorControl command={commandOf(shell)} slotKey="k" name="Comp" format="vst3" set={async () => null} editor />, shell));
    const polls = () => fake.callsOf('plugin_editor_open', 'command').length;
    expect(button('Original panel')!.getAttribute('aria-label')).toBe('Open Comp editor');
    // Not LV2: the built-in panel starts closed.
    expect(button('Tunvale panel')).not.toBeNull();
    expect($('.plugin-panel')).toBeNull();
    await click(button('Original panel'));
    expect(button('Please wait…')!.hasAttribute('disabled')).toBe(true);
    const before = polls();
    await advance(6000);
    expect(polls()).toBe(before);
    opening.resolve(null);
    await flush();
    expect(button('Close original panel')!.getAttribute('aria-label')).toBe('Close Comp editor');
    await advance(2000);
    expect(polls()).toBe(before + 1);
    await click(button('Close original panel'));
    expect(button('Original panel')).not.toBeNull();
  });

  it('a plug-in whose host reports no editor window is not offered one and its window is not polled', async () => {
    const fake = new FakeShell()
      .command('plugin_editor_open', () => false)
      .command('plugin_panel', () => ({ plugin: 'Gain', designed: false, sections: [], more: [], missing: [] }))
      .command('plugin_params', () => []);
    const shell = fake.openWindow('main');
    shown = await render(inStore(<EditorControl command={commandOf(shell)} slotKey="k" name="Gain" format="lv2" set={async () => null} editor={false} />, shell));
    await flush();
    expect(button('Original panel')).toBeNull();
    // The built-in panel and the inspector are still there.
    expect(button('Hide Tunvale panel')).not.toBeNull();
    expect(fake.callsOf('plugin_editor_open', 'command')).toHaveLength(0);
  });

  it('without a key says the editor waits for the slot', async () => {
    const fake = new FakeShell();
    const shell = fake.openWindow('main');
    shown = await render(inStore(<EditorControl command={commandOf(shell)} slotKey="" name="Comp" format="lv2" set={async () => null} />, shell));
    expect(shown.container.textContent).toContain('Editor unavailable until the plugin slot is ready.');
    expect(button('Original panel')!.hasAttribute('disabled')).toBe(true);
    expect($('.plugin-panel')).toBeNull();
    expect(fake.callsOf('plugin_editor_open', 'command')).toHaveLength(0);
  });
});

const control = (id: number, kind = 'knob', value = 0.5) => ({ id, label: `P${id}`, kind, size: 'medium', units: '', steps: null, default: 0, value, display: `${id}` });

describe('the rows of a panel\'s controls', () => {
  const knob = { width: 84, height: 140 };
  const meter = { width: 156, height: 60 };
  it.each([
    ['nothing', [], 470, 10, { starts: [], heights: [], height: 0 }],
    ['five a row with gaps, the last row short', Array(12).fill(knob), 470, 0, { starts: [0, 5, 10], heights: [140, 140, 140], height: 420 }],
    ['fewer a row with gaps between them', Array(6).fill(knob), 450, 10, { starts: [0, 4], heights: [140, 140], height: 290 }],
    ['a wide meter that no longer fits starts a row', [knob, knob, knob, meter, knob], 430, 10, { starts: [0, 3], heights: [140, 140], height: 290 }],
    ['a row of meters is as tall as a meter', [meter, meter, knob, knob], 330, 10, { starts: [0, 2], heights: [60, 140], height: 210 }],
    ['a control exactly filling the row fits', [knob, knob, knob, knob, knob], 460, 10, { starts: [0], heights: [140], height: 140 }],
    ['a control too wide for any row is a row of its own', [knob, { width: 500, height: 30 }, knob], 470, 10, { starts: [0, 1, 2], heights: [140, 30, 140], height: 330 }],
  ])('%s', (_what, sizes, inner, gap, want) => {
    const rows = panelRows(sizes, inner, gap, gap);
    expect({ starts: rows.starts, heights: rows.heights, height: rows.height }).toEqual(want);
    // Each row starts where the one before ends, one gap below.
    rows.tops.forEach((t, r) => expect(t).toBe(r === 0 ? 0 : rows.tops[r - 1]! + rows.heights[r - 1]! + gap));
  });

  it('finds the rows in a band and the row of a control', () => {
    const rows = panelRows(Array(20).fill(knob), 470, 10, 10);
    // Rows at 0, 150, 300 and 450, each 140 tall.
    expect(rowsBetween(rows, -100, 0)).toBeNull();
    expect(rowsBetween(rows, -100, 1)).toEqual([0, 0]);
    expect(rowsBetween(rows, 140, 150)).toBeNull();
    expect(rowsBetween(rows, 139, 151)).toEqual([0, 1]);
    expect(rowsBetween(rows, 289, 2000)).toEqual([1, 3]);
    expect(rowsBetween(rows, 290, 2000)).toEqual([2, 3]);
    expect(rowsBetween(rows, 600, 900)).toBeNull();
    expect(rowsBetween(rows, -300, -1)).toBeNull();
    expect([0, 4, 5, 19].map((i) => rowOf(rows, i))).toEqual([0, 0, 1, 3]);
    expect(runHeight(rows, 1, 2)).toBe(290);
  });

  it('tells shapes apart by face, size and whether a value shows', () => {
    const c = (kind: string, size: string, value: unknown) => ({ id: 1, label: 'x', kind, size, value });
    expect(shapeOf(c('knob', 'medium', 0.5))).toBe(shapeOf(c('knob', 'odd', 0.2)));
    expect(shapeOf(c('knob', 'large', 0.5))).not.toBe(shapeOf(c('knob', 'medium', 0.5)));
    expect(shapeOf(c('knob', 'medium', 'x'))).not.toBe(shapeOf(c('knob', 'medium', 0.5)));
    expect(shapeOf(c('meter', 'medium', 'x'))).toBe(shapeOf(c('meter', 'medium', 0.5)));
    const layout = new PanelLayout();
    layout.shapes.set(shapeOf(c('knob', 'medium', 0.5)), knob);
    expect(layout.unmeasured([c('knob', 'medium', 0.1), c('fader', 'medium', 0.1), c('fader', 'medium', 0.2), c('meter', 'small', 0)])).toEqual([1, 3]);
  });
});

describe('the built-in panel', () => {
  let observers: Array<{ cb: IntersectionObserverCallback; el: Element | null }> = [];
  beforeEach(() => {
    vi.useFakeTimers();
    observers = [];
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(cb: IntersectionObserverCallback) {
          observers.push({ cb, el: null });
        }
        observe(el: Element) {
          observers[observers.length - 1]!.el = el;
        }
        disconnect() {}
      },
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  const intersect = async (on: boolean) => {
    await act(async () => {
      for (const o of observers) o.cb([{ isIntersecting: on, target: o.el } as IntersectionObserverEntry], {} as IntersectionObserver);
    });
    await flush();
  };

  function panel(reply: () => unknown, meters: () => unknown = () => [{ id: 2, value: 0.25, display: '-12 dB' }]) {
    const fake = new FakeShell().command('plugin_panel', reply).command('plugin_meters', meters);
    const shell = fake.openWindow('main');
    const sets: Array<[unknown, number]> = [];
    const node = (disabled = false) => (
      <BuiltInPanel
        command={commandOf(shell)}
        slotKey="k"
        name="Comp"
        startOpen
        disabled={disabled}
        set={async (_k, id, v) => {
          sets.push([id, v]);
          return { value: v, display: 'set' };
        }}
      />
    );
    return { fake, node, sets };
  }

  it('opens expanded for LV2, reads the panel and polls meters every 67 ms while on screen', async () => {
    const { fake, node } = panel(() => ({ plugin: 'ZamComp', credit: { id: 'zamcomp', name: 'ZamComp', kind: 'effect', by: 'Zam', licence: 'GPL', licenceText: '', version: '1', website: '', source: '', standsFor: '', section: '', group: '', blurb: '', description: '', plugins: [] }, designed: false, sections: [{ title: 'Main', controls: [control(1), control(2, 'meter', 0)] }], more: [], missing: [] }));
    shown = await render(node());
    await flush();
    expect($('.plugin-panel')!.getAttribute('aria-label')).toBe('Comp Tunvale panel');
    expect(shown.container.textContent).toContain('By Zam · GPL');
    expect(shown.container.textContent).toContain('Automatic parameter layout');
    const meters = () => fake.callsOf('plugin_meters', 'command').length;
    await advance(67 * 3 + 5);
    expect(meters()).toBe(3);
    expect($('.plugin-panel-control[data-kind=meter] output')!.textContent).toBe('-12 dB');
    // Out of view: no requests; back in view: they start again.
    await intersect(false);
    const at = meters();
    await advance(1000);
    expect(meters()).toBe(at);
    await intersect(true);
    await advance(67 * 2 + 5);
    expect(meters()).toBe(at + 2);
  });

  it('stops meters on a failure until "Retry meters"', async () => {
    let fail = true;
    const { fake, node } = panel(
      () => ({ plugin: 'Comp', designed: true, sections: [{ title: 'Out', controls: [control(2, 'meter', 0)] }], more: [], missing: [] }),
      () => {
        if (fail) throw new Error('Host busy');
        return [];
      },
    );
    shown = await render(node());
    await advance(200);
    expect(fake.callsOf('plugin_meters', 'command')).toHaveLength(1);
    expect(shown.container.textContent).toContain('Meters paused; values may be stale: Host busy');
    await advance(1000);
    expect(fake.callsOf('plugin_meters', 'command')).toHaveLength(1);
    fail = false;
    await click(button('Retry meters'));
    await advance(67 + 5);
    expect(fake.callsOf('plugin_meters', 'command')).toHaveLength(2);
  });

  it('pages 250 extra controls, counts sets in flight and refuses sets after a failed read', async () => {
    let reply: unknown = { plugin: 'Big', designed: false, sections: [], more: Array.from({ length: 250 }, (_, i) => control(i)), missing: [] };
    const { node, sets } = panel(() => {
      if (reply instanceof Error) throw reply;
      return reply;
    });
    shown = await render(node());
    await flush();
    const more = $('.plugin-panel-more') as HTMLDetailsElement;
    expect(more.querySelector('summary')!.textContent).toBe('More parameters (250)');
    await act(async () => {
      more.open = true;
      more.dispatchEvent(new Event('toggle'));
    });
    expect($$('.plugin-panel-more .plugin-panel-control')).toHaveLength(100);
    await click(button('Show next 100'));
    expect($$('.plugin-panel-more .plugin-panel-control')).toHaveLength(200);
    await click(button('Show next 50'));
    expect($$('.plugin-panel-more .plugin-panel-control')).toHaveLength(250);
    expect(button('Show next 50')).toBeNull();

    // A key press on a control sends it (once per frame).
    const knob = $('.plugin-panel-more .hardware-control')!;
    await act(async () => {
      knob.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
      await vi.advanceTimersByTimeAsync(20);
    });
    await flush();
    expect(sets).toEqual([[0, 0.501]]);

    // A failed read keeps the last values and refuses sets.
    reply = new Error('Slot gone');
    await click(button('Refresh panel'));
    expect($('.plugin-panel [role=alert]')!.textContent).toBe('Could not refresh panel. Values below are from the last successful read. Slot gone');
    expect(button('Retry panel')).not.toBeNull();
    // The controls of the last read stay; a set from one is refused by the panel.
    const again = $('.plugin-panel-more .hardware-control:not([aria-disabled])')!;
    await act(async () => {
      again.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
      await vi.advanceTimersByTimeAsync(20);
    });
    await flush();
    expect(sets).toHaveLength(1);
    expect(shown.container.textContent).toContain('Panel unavailable; refresh before adjusting.');
  });

  it('re-creates the controls after each read and reads again when a preset is loaded', async () => {
    let n = 0;
    const { fake, node } = panel(() => ({ plugin: 'Comp', designed: true, sections: [{ title: 'Main', controls: [control(1, 'knob', n++ === 0 ? 0.1 : 0.9)] }], more: [], missing: [] }));
    shown = await render(node());
    await flush();
    const first = $('.hardware-control')!;
    expect(first.getAttribute('aria-valuenow')).toBe('0.1');
    await act(async () => {
      window.dispatchEvent(new CustomEvent(PRESET_LOADED, { detail: 'other' }));
    });
    await flush();
    expect(fake.callsOf('plugin_panel', 'command')).toHaveLength(1);
    await act(async () => {
      window.dispatchEvent(new CustomEvent(PRESET_LOADED, { detail: 'k' }));
    });
    await flush();
    expect(fake.callsOf('plugin_panel', 'command')).toHaveLength(2);
    const second = $('.hardware-control')!;
    expect(second).not.toBe(first);
    expect(second.getAttribute('aria-valuenow')).toBe('0.9');
  });

  it('says "Applying parameter…" while a set is in flight and keeps Refresh off meanwhile', async () => {
    const fake = new FakeShell().command('plugin_panel', () => ({ plugin: 'Comp', designed: true, sections: [{ title: 'Main', controls: [control(1)] }], more: [], missing: [] }));
    const shell = fake.openWindow('main');
    const gate = deferred<{ value: number }>();
    shown = await render(<BuiltInPanel command={commandOf(shell)} slotKey="k" name="Comp" startOpen disabled={false} set={() => gate.promise} />);
    await flush();
    await act(async () => {
      $('.hardware-control')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true }));
      await vi.advanceTimersByTimeAsync(20);
    });
    await flush();
    expect($('.plugin-panel [role=status]')!.textContent).toBe('Applying parameter…');
    expect(button('Refresh panel')!.hasAttribute('disabled')).toBe(true);
    gate.resolve({ value: 0.501 });
    await flush();
    expect($('.plugin-panel [role=status]')).toBeNull();
    expect(button('Refresh panel')!.hasAttribute('disabled')).toBe(false);
  });

  it('shows each meter reply on the meters alone, drawn as a render of the reading would draw them', async () => {
    const controls = [control(1), control(2, 'meter', 0), control(3, 'meter', 0.3)];
    const replies: unknown[][] = [
      [{ id: 2, value: 0.95, display: 'hot' }, { id: 3, value: 0.5, display: '-6 dB' }],
      [{ id: 2, value: 0.1, display: '-40 dB' }],
      [{ id: 2, value: 0.1, display: '-40 dB' }, { id: 3, value: 0.55, display: '-5 dB' }],
      [{ id: 2, value: 0.6, display: '-4 dB' }, { id: 3, value: 0.55, display: '-5 dB' }],
    ];
    let tick = 0;
    const { node } = panel(() => ({ plugin: 'Comp', designed: true, sections: [{ title: 'Out', controls }], more: [], missing: [] }), () => replies[Math.min(tick++, replies.length - 1)]);
    let commits = 0;
    shown = await render(
      <Profiler id="panel" onRender={() => commits++}>
        {node()}
      </Profiler>,
    );
    await flush();
    const knob = $('.hardware-control')!;
    for (const reply of replies) {
      const before = commits;
      await advance(67);
      expect(commits).toBe(before);
      for (const c of controls.slice(1)) {
        const r = reply.find((m) => (m as { id: number }).id === c.id) as { value: number; display: string } | undefined;
        const alone = await render(<PanelMeter control={r ? { ...c, value: r.value, display: r.display } : c} />);
        const meter = $$('.plugin-panel-control[data-kind=meter]')[c.id - 2]!;
        const markup = (el: Element) => new XMLSerializer().serializeToString(el);
        expect(markup(meter)).toBe(markup(alone.container.firstElementChild!));
        await alone.unmount();
      }
    }
    expect($('.hardware-control')).toBe(knob);
  });

  it('draws a panel of 500 controls a row at a time: the rows in view, then the others as they come near, each kept until the next read', async () => {
    // Five controls a row, 140 px tall (the rows with a knob), in a window 600 px tall with the
    // list 100 px below its top: rows 0 to 3 are in view.
    const layout = fakePanelLayout({ viewport: 600, width: 470, sizes: { knob: { width: 84, height: 140 }, fader: { width: 84, height: 120 }, meter: { width: 84, height: 60 } } });
    try {
      const kind = (i: number) => (i === 250 || i === 300 ? 'meter' : i % 5 === 0 ? 'fader' : 'knob');
      const { node } = panel(
        () => ({ plugin: 'Big', designed: true, sections: [{ title: 'All', controls: Array.from({ length: 500 }, (_, i) => control(i, kind(i))) }], more: [], missing: [] }),
        () => [{ id: 300, value: 0.25, display: '-12 dB' }],
      );
      shown = await render(node());
      await flush();
      const labels = () => $$('.plugin-panel-control .plugin-control-label').map((l) => Number(l.textContent!.slice(1)));
      const upTo = (from: number, to: number) => Array.from({ length: to - from }, (_, k) => from + k);
      const runs = () => $$('.plugin-panel-rows').map((r) => r.style.height);
      // In view, and the row of the first meter to learn a meter's size.
      expect(labels()).toEqual([...upTo(0, 20), ...upTo(250, 255)]);
      expect(runs()).toEqual([`${46 * 140}px`, `${49 * 140}px`]);
      const first = $('.hardware-control')!;

      // The frames after draw the rows within 800 px below the view, 16 controls a frame (here
      // three rows).
      await advance(16);
      expect(labels()).toEqual([...upTo(0, 35), ...upTo(250, 255)]);
      for (let frame = 0; frame < 2; frame++) await advance(16);
      expect(labels()).toEqual([...upTo(0, 50), ...upTo(250, 255)]);
      expect(runs()).toEqual([`${40 * 140}px`, `${49 * 140}px`]);

      // A meter reply comes; then, scrolled to row 60, its rows are drawn at once, its meter
      // showing the latest reading.
      await advance(67);
      layout.scrollTo(60 * 140 + 100);
      await flush();
      expect(labels()).toEqual(expect.arrayContaining(upTo(300, 325)));
      const meter = $$('.plugin-panel-control[data-kind=meter]').find((m) => m.querySelector('.plugin-control-label')!.textContent === 'P300')!;
      expect(meter.querySelector('output')!.textContent).toBe('-12 dB');
      // The first rows stay drawn, the same controls.
      expect($('.hardware-control')).toBe(first);

      // After a read only the rows in view are made anew.
      await click(button('Refresh panel'));
      expect(labels()).toEqual([...upTo(300, 325)]);
      expect($('.hardware-control')).not.toBe(first);
    } finally {
      layout.restore();
    }
  });

  it.each([
    ['forward from the control before them: the first row, its first control', 'before', 20, 'slider'],
    ['back from the control after them: the last row, its last control', 'after', 494, 'Default'],
  ])('hands the keyboard focus on from rows not drawn, %s', async (_what, from, index, target) => {
    const layout = fakePanelLayout({ viewport: 600, width: 470, sizes: { default: { width: 84, height: 140 } } });
    try {
      const { node } = panel(() => ({ plugin: 'Big', designed: true, sections: [{ title: 'All', controls: Array.from({ length: 500 }, (_, i) => control(i, i === 495 ? 'meter' : 'knob')) }], more: [], missing: [] }));
      shown = await render(node());
      await flush();
      const run = $$('.plugin-panel-rows')[0]!;
      expect(run.tabIndex).toBe(0);
      // The controls around the first run: P19 before it, P495's row (the meter's) after it.
      const controls = $$('.plugin-panel-control');
      const neighbour = from === 'before' ? controls.find((c) => c.textContent!.startsWith('P19'))! : controls.find((c) => c.textContent!.startsWith('P496'))!;
      await act(async () => {
        run.dispatchEvent(new FocusEvent('focusin', { bubbles: true, relatedTarget: neighbour.querySelector('.hardware-control') }));
      });
      await flush();
      const focused = document.activeElement as HTMLElement;
      expect(focused.closest('.plugin-panel-control')!.querySelector('.plugin-control-label')!.textContent).toBe(`P${index}`);
      expect(target === 'slider' ? focused.getAttribute('role') : focused.textContent).toBe(target);
    } finally {
      layout.restore();
    }
  });

  it('keeps the rows not drawn as tall as they will be when the panel leaves the page and comes back', async () => {
    const layout = fakePanelLayout({ viewport: 600, width: 470, gap: 10, sizes: { default: { width: 84, height: 140 } } });
    try {
      const { node } = panel(() => ({ plugin: 'Big', designed: true, sections: [{ title: 'All', controls: Array.from({ length: 100 }, (_, i) => control(i)) }], more: [], missing: [] }));
      // In a scrolling box, which a list out of the page is not in.
      shown = await render(<div style={{ overflowY: 'auto' }}>{node()}</div>);
      await flush();
      // Five a row: rows 0 to 3 in view, the other 16 rows 150 px apart.
      const runs = () => $$('.plugin-panel-rows').map((r) => r.style.height);
      expect(runs()).toEqual([`${16 * 140 + 15 * 10}px`]);
      const body = $('.plugin-panel-body')!;
      const parent = body.parentElement!;
      await act(async () => {
        body.remove();
        layout.resize();
      });
      await act(async () => {
        parent.append(body);
        layout.resize();
      });
      await flush();
      expect(runs()).toEqual([`${16 * 140 + 15 * 10}px`]);
    } finally {
      layout.restore();
    }
  });

  it('keeps rows not drawn out of the keyboard order while the panel is disabled', async () => {
    const layout = fakePanelLayout({ viewport: 600, width: 470, sizes: { default: { width: 84, height: 140 } } });
    try {
      const { node } = panel(() => ({ plugin: 'Big', designed: true, sections: [{ title: 'All', controls: Array.from({ length: 100 }, (_, i) => control(i)) }], more: [], missing: [] }));
      shown = await render(node(true));
      await flush();
      expect($$('.plugin-panel-rows').map((r) => r.hasAttribute('tabindex'))).toEqual([false]);
    } finally {
      layout.restore();
    }
  });

  it('says when the plugin exposes no controls', async () => {
    const { node } = panel(() => ({ plugin: 'Empty', designed: true, sections: [{ title: 'None', controls: [] }], more: [], missing: [] }));
    shown = await render(node());
    await flush();
    expect(shown.container.textContent).toContain('This plugin exposes no panel controls.');
  });
});

describe('the parameter inspector', () => {
  it('searches by title, pages by 100 and words values', async () => {
    const params = Array.from({ length: 250 }, (_, i) => pluginParam({ id: i, title: i === 3 ? '' : i % 2 ? `Gain ${i}` : `Mix ${i}`, display: i === 5 ? '' : `${i} dB`, value: i === 5 ? 0.25 : 0.5 }));
    params[7] = pluginParam({ id: 7, title: 'Gain 7', display: '', value: null });
    const fake = new FakeShell().command('plugin_params', () => params);
    const shell = fake.openWindow('main');
    shown = await render(inStore(<ParameterInspector slotKey="k" name="Comp" />, shell));
    await click(button('Inspect parameters'));
    expect($('.plugin-parameters-count')!.textContent).toBe('250 of 250 parameters');
    expect($$('.plugin-parameter-row')).toHaveLength(100);
    const rows = $$('.plugin-parameter-row');
    expect(rows[3]!.querySelector('dt')!.textContent).toBe('Parameter 3');
    expect(rows[3]!.querySelector('dt')!.getAttribute('title')).toBe('Parameter 3');
    expect(rows[5]!.querySelector('dd')!.textContent).toBe('25.0% (normalized)');
    expect(rows[7]!.querySelector('dd')!.textContent).toBe('Unavailable');
    await click(button('Show next 100'));
    await click(button('Show next 50'));
    expect($$('.plugin-parameter-row')).toHaveLength(250);
    const field = $('input[type=search]') as HTMLInputElement;
    expect(field.getAttribute('aria-label')).toBe('Search Comp parameters');
    await act(async () => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(field, 'GAIN');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect($('.plugin-parameters-count')!.textContent).toBe('124 of 250 parameters');
    expect($$('.plugin-parameter-row')).toHaveLength(100);
    await act(async () => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(field, 'nothing');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(shown.container.textContent).toContain('No matching parameters.');
  });

  it('tells an empty list apart from a failure', async () => {
    let fail = false;
    const fake = new FakeShell().command('plugin_params', () => {
      if (fail) throw new Error('No plugin is running in slot k.');
      return [];
    });
    const shell = fake.openWindow('main');
    shown = await render(inStore(<ParameterInspector slotKey="k" name="Comp" />, shell));
    await click(button('Inspect parameters'));
    expect(shown.container.textContent).toContain('This plugin exposes no parameters.');
    fail = true;
    await click(button('Refresh values'));
    expect($('[role=alert]')!.textContent).toBe('No plugin is running in slot k.');
    expect(paramValueText({ id: 1, title: '', display: '', value: 0.123 })).toBe('12.3% (normalized)');
  });
});

describe('the instrument input', () => {
  const arrangement: ArrangementReply = {
    audioTracks: [{ id: 'a1', name: 'Vocal' }],
    midiTracks: [{ id: 'm1', name: 'Synth' }, { id: 'm2', name: 'Pad' }],
    buses: [{ id: 'b1', name: 'Drums bus', kind: 'group' }, { id: 'c1', name: 'Cue A', kind: 'cue' }],
  };

  it('offers every source but the track itself and the cue buses; a vanished source shows None', () => {
    const choices = inputChoices([{ id: 't1', name: '' , songName: 'Lead'}, { id: '', name: 'No id' }, { id: 't3', name: '', songName: '' }], arrangement, 'm1');
    expect(choices.tracks.map((t) => t.name)).toEqual(['Lead', 'Track 3', 'Vocal', 'Pad']);
    expect(choices.buses.map((b) => b.id)).toEqual(['b1']);
    expect(shownInput(choices, 'b1')).toBe('b1');
    expect(shownInput(choices, 'gone')).toBe('');
    expect(shownInput(choices, 'c1')).toBe('');
  });

  it('follows levels.inputs of its rack with a falling peak, the bar in dB', async () => {
    expect(nextLevel([0.2, 0.5], 0)).toBe(0.5);
    expect(nextLevel([0, 0], 0.5)).toBeCloseTo(0.35);
    expect(levelWidth(0)).toBe(0);
    expect(levelWidth(1)).toBe(100);
    expect(levelWidth(0.001)).toBeCloseTo(0);
    expect(levelWidth(0.0316)).toBeCloseTo(50, 0);
    expect(levelWidth(2)).toBe(100);

    const listeners = new Set<() => void>();
    let position: TransportSnapshot | null = null;
    const sent: Array<string | null> = [];
    const node = (chosen: string | null, audioInput: boolean, builtin: string | null = 'fernhollow') => (
      <InstrumentInput
        track="m1"
        chosen={chosen}
        slot={{ key: 'k', name: 'Fernhollow', state: 'running', reason: null, latency: 0, audioInput, lateBlocks: 0, builtin, editor: true, instances: 1 }}
        choices={inputChoices([], arrangement, 'm1')}
        rack={3}
        send={async (s) => {
          sent.push(s);
          if (s === 'b1') throw 'That input would feed back.';
        }}
        position={() => position}
        subscribePosition={(l) => {
          listeners.add(l);
          return () => listeners.delete(l);
        }}
      />
    );
    shown = await render(node('a1', true));
    const tick = async (inputs: Array<[number, number]>) => {
      position = toSnapshot(transportReport({ levels: { tracks: [], audio: [], inputs, buses: [], master: [0, 0] } }));
      await act(async () => listeners.forEach((l) => l()));
    };
    await tick([[0, 0], [0, 0], [0, 0], [0.1, 1]]);
    expect($('[role=meter]')!.getAttribute('aria-valuenow')).toBe('100');
    await tick([[0, 0], [0, 0], [0, 0], [0, 0]]);
    // 0.7 of 1: about -3.1 dB.
    expect(Number($('[role=meter]')!.getAttribute('aria-valuenow'))).toBe(95);
    expect($('[role=meter]')!.getAttribute('title')).toBe("What is arriving at the instrument's audio input");
    expect(shown.container.textContent).toContain(TEXTS.gyreHint);
    const select = $('select') as HTMLSelectElement;
    expect([...select.querySelectorAll('optgroup')].map((g) => g.label)).toEqual(['Tracks', 'Buses and returns']);
    await act(async () => {
      select.value = 'b1';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(sent).toEqual(['b1']);
    expect($('.instrument-input-error')!.textContent).toBe('That input would feed back.');

    await shown.unmount();
    shown = await render(node('a1', false));
    expect(shown.container.textContent).toContain(TEXTS.noInput);
    expect(shown.container.textContent).not.toContain(TEXTS.gyreHint);
    await shown.unmount();
    // No input reported and none chosen: nothing shows.
    shown = await render(node(null, false));
    expect($('.instrument-input')).toBeNull();
  });

  it('keeps meter readings within 0…1 only', () => {
    const m = meterMap([{ id: 1, value: 0.5, display: 'a' }, { id: 2, value: 1.5, display: 'b' }, { id: 'x', value: -0.1, display: 'c' }, { id: [3], value: 1, display: 'd' }]);
    expect([...m.entries()]).toEqual([
      ['1', { value: 0.5, display: 'a' }],
      ['[3]', { value: 1, display: 'd' }],
    ]);
  });
});

import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { testSong } from '../arrangement/testing/arrangements';
import { WindowStore } from '../document/store';
import type { Song } from '../document/types';
import { AutomationViewState } from '../mirror/automationView';
import { EMPTY_MIRROR, type MirrorState } from '../mirror/mirror';
import type { ArrangementReply, EffectSpec, Project } from '../generated/commands';
import { FakeShell } from '../shell/testing/fakeShell';
import { flush, render, type Rendered } from '../testing/render';
import type { Operation, OperationClient } from '../document/client';
import { AutoButtons, AutoLanes, autoToggleTitle, menuPlace, PICKER_LIMIT, type AutomationContext, type LeftEdge } from './AutomationLanes';
import { ScrollPlace } from '../arrangement/scrollPlace';
import { AutomationCaches } from './caches';
import { laneX, laneY, shownLanes, valueText, type AutoRow } from './lanes';
import { catalogOf, pluginParam } from '../testing/replies';
import { shellWriter } from '../testing/writer';
import { automationPoint, bar } from '../tab/testing/songs';

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
});

// Bars 0–16 play twice (a repeat), then 16–64: at 120 BPM the second pass of space 5 is at 2.625 s.
const SONG: Song = testSong({
  bars: [bar({ space: 0, openRepeat: true }), bar({ space: 16, closeRepeat: 1 }), bar(32), bar(48), bar(64)],
  tracks: [
    {
      id: 't1',
      name: 'Guitar',
      strings: 6,
      spaceCount: 64,
      x: Array.from({ length: 65 }, (_, i) => i),
      notes: [],
      automation: [
        automationPoint({ s: 4, effect: 'mix', param: 'volume', value: 100, ramp: false }),
        automationPoint({ s: 8, effect: 'mix', param: 'volume', value: 50, ramp: true }),
      ],
    },
  ],
});

function arrangement(): ArrangementReply {
  return {
    audioTracks: [],
    midiTracks: [],
    buses: [{ id: 'b1', name: 'Verb', kind: 'return', automation: [{ at: 0.5, effect: 'mix', param: 'gain', value: -6, ramp: false }] }],
    master: { effects: [] },
    tabRouting: { t1: { output: null, sends: [{ bus: 'b1', levelDb: -6 }] } },
  };
}

function project(withPlugin: boolean): Project {
  const effects: EffectSpec[] = [{ id: 'fx1', kind: 'drive.od', params: { drive: 3 } }];
  if (withPlugin) effects.push({ id: 'fx2', kind: 'plugin', plugin: { name: 'Verbo', state: 'slot-7' } });
  return { tracks: [{ name: 'Guitar', effects }] };
}

async function lanes(row: AutoRow, options: { stored?: string[]; withPlugin?: boolean; params?: number; slow?: boolean; place?: LeftEdge } = {}) {
  const fake = new FakeShell();
  fake.command('set_view_state', () => null);
  fake.command('effect_catalog', () => catalogOf([{ kind: 'drive.od', name: 'Overdrive', params: [{ id: 'drive', label: 'Drive', min: 0, max: 10, unit: '' }] }]));
  let paramAsks = 0;
  fake.command('plugin_params', () => {
    paramAsks++;
    return Array.from({ length: options.params ?? 3 }, (_, i) => pluginParam({ id: i, title: i === 1 ? 'Room size' : `P${i}` }));
  });
  const shell = fake.openWindow('main');
  const withPlugin = options.withPlugin ?? true;
  const mirrorState: MirrorState = { ...EMPTY_MIRROR, arrangement: arrangement(), project: project(withPlugin) };
  const automation = new AutomationViewState(shellWriter(shell), {});
  automation.load('/songs/a.tnv', { automation: { [row.id]: { open: true, lanes: options.stored ?? [] } } });
  const sent: Array<{ name: string; args: Record<string, unknown> }> = [];
  let hold: (() => void) | null = null;
  const client = {
    changingDocument: false,
    // The lanes read nothing of an edit's reply.
    command: ((op: Operation) => {
      sent.push({ name: op.name, args: op.args ?? {} });
      return options.slow ? new Promise<unknown>((resolve) => (hold = () => resolve(null))) : Promise.resolve(null);
    }) as OperationClient['command'],
  };
  // The lanes read nothing after their edits: the window's store reads the arrangement after the stamp.
  const partReads = () => fake.calls.filter((c) => ['project_settings', 'get_arrangement', 'current_document'].includes(c.name)).map((c) => c.name);
  const modes: string[] = [];
  const caches = new AutomationCaches(shell, new WindowStore(shell, { events: null }));
  const ctx: AutomationContext = {
    song: SONG,
    mirrorState,
    client,
    shell,
    view: automation,
    recorder: { setRowMode: (r, m) => void modes.push(`${r}:${m}`) },
    caches,
    zoom: 1,
    scroll: 0,
    onError: () => {},
  };
  view = await render(
    <>
      <AutoButtons row={row} view={automation} recorder={ctx.recorder} />
      <AutoLanes row={row} ctx={ctx} place={options.place} />
    </>,
  );
  await flush();
  const lane = (key: string) => view!.container.querySelector<HTMLElement>(`.auto-lane[data-lane="${key}"]`)!;
  const svg = (key: string) => lane(key).querySelector<SVGSVGElement>('svg')!;
  return { fake, sent, automation, ctx, lane, svg, modes, partReads, asks: () => paramAsks, release: () => hold?.(), inputs: { song: SONG, mirror: mirrorState, catalog: caches.catalog, plugins: caches.plugins } };
}

const TAB: AutoRow = { id: 't1', kind: 'tab', name: 'track 1', index: 0 };
const BUS: AutoRow = { id: 'bus:b1', kind: 'bus', name: 'Verb', index: 0 };

function press(target: Element, x: number, y: number, init: MouseEventInit = {}) {
  act(() => void target.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y, ...init })));
}
function mouse(target: Element, type: string, x: number, y: number) {
  act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y })));
}
const xOf = (space: number) => laneX(space, 1, 0);

describe('automation lanes', () => {
  it('draws a tab row at zoom 1 scrolled by 100 pixels with space 10 at x = 174', () => {
    expect(laneX(10, 1, 100)).toBe(174);
    expect([laneY(127, 0, 127), laneY(0, 0, 127), laneY(0, -1, 1)]).toEqual([4, 36, 20]);
    expect(laneX(10, 2, 0)).toBe(534);
  });

  it('follows the editor scrolling across while open', async () => {
    const place = new ScrollPlace();
    const t = await lanes(TAB, { place });
    const xs = () => [...t.svg('mix|volume').querySelectorAll('circle')].map((c) => Number(c.getAttribute('cx')));
    expect(xs()).toEqual([xOf(4), xOf(8)]);
    act(() => place.set(100, 40));
    expect(xs()).toEqual([xOf(4) - 100, xOf(8) - 100]);
  });

  it('shows the lanes with points and the stored ones, in definition order, each once', async () => {
    const t = await lanes(TAB, { stored: ['fx1|drive', 'mix|volume', 'gone|x'] });
    const keys = [...view!.container.querySelectorAll('.auto-lane')].map((l) => l.getAttribute('data-lane'));
    expect(keys).toEqual(['fx1|drive', 'mix|volume']);
    expect(t.lane('mix|volume').querySelector('.auto-lane-value')!.textContent).toBe('50');
    expect(t.lane('fx1|drive').querySelector('.auto-lane-value')!.textContent).toBe('—');
    expect(t.svg('mix|volume').getAttribute('aria-label')).toBe('Volume automation of track 1: 2 points');
    const circles = [...t.svg('mix|volume').querySelectorAll('circle')];
    expect(circles.map((c) => [c.getAttribute('cx'), c.getAttribute('class')])).toEqual([
      [String(xOf(4)), 'auto-point'],
      [String(xOf(8)), 'auto-point ramp'],
    ]);
    expect(circles[1]!.querySelector('title')!.textContent).toBe('Volume → 50 (ramp). Drag to move, double-click to delete, Alt-click to toggle the ramp.');
    expect(t.svg('mix|volume').querySelector('.auto-path')!.getAttribute('d')).toBe(`M${xOf(4)} ${laneY(100, 0, 127)} L${xOf(8)} ${laneY(50, 0, 127)}`);
  });

  it.each([
    ['a press on empty space adds a step at the snapped space and the value there', (t: Awaited<ReturnType<typeof lanes>>) => press(t.svg('mix|volume'), xOf(5) + 6, 20), { name: 'set_automation_point', args: { track: 0, space: 5, effect: 'mix', param: 'volume', value: 63.5, ramp: false } }],
    ['Alt-click flips the ramp in place', (t: Awaited<ReturnType<typeof lanes>>) => press(t.svg('mix|volume').querySelectorAll('circle')[1]!, xOf(8), 19, { altKey: true }), { name: 'set_automation_point', args: { track: 0, space: 8, effect: 'mix', param: 'volume', value: 50, ramp: false, from: 8 } }],
    [
      'a drag writes the point at its new place with its old ramp',
      (t: Awaited<ReturnType<typeof lanes>>) => {
        press(t.svg('mix|volume').querySelectorAll('circle')[0]!, xOf(4), 7);
        mouse(t.svg('mix|volume'), 'pointermove', xOf(6), 36);
        mouse(t.svg('mix|volume'), 'pointerup', xOf(6), 50);
      },
      { name: 'set_automation_point', args: { track: 0, space: 6, effect: 'mix', param: 'volume', value: 0, ramp: false, from: 4 } },
    ],
    ['a double-click near a point removes it', (t: Awaited<ReturnType<typeof lanes>>) => mouse(t.svg('mix|volume'), 'dblclick', xOf(8) + 5, 24), { name: 'remove_automation_point', args: { track: 0, space: 8, effect: 'mix', param: 'volume' } }],
    [
      'Delete removes the selected point',
      (t: Awaited<ReturnType<typeof lanes>>) => {
        press(t.svg('mix|volume').querySelectorAll('circle')[0]!, xOf(4), 7);
        mouse(t.svg('mix|volume'), 'pointerup', xOf(4), 7);
        act(() => void t.svg('mix|volume').dispatchEvent(new KeyboardEvent('keydown', { key: 'Delete', bubbles: true })));
      },
      { name: 'remove_automation_point', args: { track: 0, space: 4, effect: 'mix', param: 'volume' } },
    ],
  ])('%s', async (_name, act1, expected) => {
    const t = await lanes(TAB);
    act1(t);
    await flush();
    expect(t.sent).toEqual([expected]);
    expect(t.partReads()).toEqual([]);
  });

  it('ignores a drag that ends where it began, and a cancelled drag', async () => {
    const t = await lanes(TAB);
    const point = t.svg('mix|volume').querySelectorAll('circle')[0]!;
    press(point, xOf(4), 7);
    mouse(t.svg('mix|volume'), 'pointerup', xOf(4), 7);
    press(point, xOf(4), 7);
    mouse(t.svg('mix|volume'), 'pointermove', xOf(9), 30);
    mouse(t.svg('mix|volume'), 'pointercancel', xOf(9), 30);
    await flush();
    expect(t.sent).toEqual([]);
  });

  it('runs one edit at a time', async () => {
    const t = await lanes(TAB, { slow: true });
    press(t.svg('mix|volume'), xOf(20), 20);
    press(t.svg('mix|volume'), xOf(21), 20);
    expect(t.sent).toHaveLength(1);
    t.release();
    await flush();
    press(t.svg('mix|volume'), xOf(22), 20);
    expect(t.sent).toHaveLength(2);
  });

  it('places a point added on a bus lane in the pass of the selected point', async () => {
    const t = await lanes(BUS);
    // The selected point sits at 2.75 s: bar 1's second pass.
    t.ctx.mirrorState.arrangement!.buses = [{ id: 'b1', name: 'Verb', kind: 'return', automation: [{ at: 2.75, effect: 'mix', param: 'gain', value: -6, ramp: false }] }];
    await view!.unmount();
    view = await render(<AutoLanes row={BUS} ctx={{ ...t.ctx, mirrorState: { ...t.ctx.mirrorState } }} />);
    const svg = view.container.querySelector<SVGSVGElement>('.auto-lane[data-lane="mix|gain"] svg')!;
    const point = svg.querySelector('circle')!;
    press(point, Number(point.getAttribute('cx')), 10);
    mouse(svg, 'pointerup', Number(point.getAttribute('cx')), 10);
    press(svg, xOf(5), 4);
    await flush();
    expect(t.sent).toEqual([{ name: 'set_bus_automation_point', args: { bus: 'b1', at: 2.625, effect: 'mix', param: 'gain', value: 12, ramp: false } }]);
  });

  it('keeps a lane with points from being hidden, and hides one without', async () => {
    const t = await lanes(TAB, { stored: ['mix|volume', 'mix|pan'] });
    const withPoints = t.lane('mix|volume').querySelector<HTMLButtonElement>('.auto-lane-remove')!;
    expect([withPoints.disabled, withPoints.title, withPoints.getAttribute('aria-label')]).toEqual([true, 'Delete its points first', 'Remove the Volume lane of track 1']);
    const empty = t.lane('mix|pan').querySelector<HTMLButtonElement>('.auto-lane-remove')!;
    expect(empty.title).toBe('Hide this lane');
    act(() => empty.click());
    expect(t.automation.row('t1').lanes).toEqual(['mix|volume']);
  });

  it('hides the lanes of a plug-in taken out of the chain, even with points', async () => {
    const song = { ...SONG, tracks: [{ ...SONG.tracks[0]!, automation: [...SONG.tracks[0]!.automation!, automationPoint({ s: 2, effect: 'fx2', param: '1', value: 0.5, ramp: false })] }] };
    const t = await lanes(TAB);
    const inputs = { ...t.inputs, song };
    expect(shownLanes(inputs, TAB, []).map((d) => d.key)).toEqual(['mix|volume', 'fx2|1']);
    const without = { ...inputs, mirror: { ...inputs.mirror, project: project(false) } };
    expect(shownLanes(without, TAB, ['fx2|1']).map((d) => d.key)).toEqual(['mix|volume']);
  });

  it('picks lanes: the free definitions, then a plug-in’s parameters read once per slot', async () => {
    const t = await lanes(TAB, { params: PICKER_LIMIT + 20 });
    const picker = () => view!.container.querySelector<HTMLSelectElement>('.auto-picker select')!;
    expect([...picker().options].map((o) => o.text)).toEqual(['+ Parameter…', 'Pan', 'Overdrive · Drive', 'Send → Verb', 'Verbo (plugin) ›']);
    expect(view!.container.querySelector('.auto-picker .muted')!.textContent).toBe('Click a lane to add a point; drag, double-click, Alt-click.');
    act(() => {
      picker().value = 'fx1|drive';
      picker().dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(t.automation.row('t1').lanes).toEqual(['fx1|drive']);
    act(() => {
      picker().value = 'plugin:fx2';
      picker().dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    const params = picker();
    expect(params.getAttribute('aria-label')).toBe('Add a Verbo parameter lane for track 1');
    expect(params.options).toHaveLength(PICKER_LIMIT + 1);
    expect(view!.container.querySelector('.auto-picker .muted')!.textContent).toBe(`Showing ${PICKER_LIMIT} of ${PICKER_LIMIT + 20}: type to find the rest. Values 0-1.`);
    act(() => {
      params.value = '1';
      params.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(t.automation.row('t1').lanes).toEqual(['fx1|drive', 'fx2|1']);
    await flush();
    expect(t.lane('fx2|1').querySelector('.auto-lane-name')!.textContent).toBe('Verbo · Room size');
    act(() => {
      picker().value = 'plugin:fx2';
      picker().dispatchEvent(new Event('change', { bubbles: true }));
    });
    await flush();
    expect(t.asks()).toBe(1);
  });

  it.each([
    [0.25, { min: -1, max: 1, unit: '' }, '0.25'],
    [-3.25, { min: -60, max: 12, unit: 'dB' }, '-3.3 dB'],
    [0.426, { min: 0, max: 1, unit: '%' }, '43 %'],
    [440.126, { min: 20, max: 20000, unit: 'Hz' }, '440.13 Hz'],
    [64, { min: 0, max: 127, unit: '' }, '64'],
  ])('writes %s as its value text', (v, def, text) => {
    expect(valueText(v, def)).toBe(text);
  });
});

describe('the row buttons', () => {
  it('flips the lanes and chooses a mode from the menu', async () => {
    const t = await lanes(TAB);
    const toggle = view!.container.querySelector<HTMLButtonElement>('.auto-toggle')!;
    expect([toggle.getAttribute('aria-pressed'), toggle.title]).toEqual(['true', 'Hide the automation lanes']);
    const mode = view!.container.querySelector<HTMLButtonElement>('.auto-mode')!;
    expect([mode.className, mode.getAttribute('aria-label'), mode.title]).toEqual(['auto-mode mode-read', 'Automation mode for track 1: Read', 'Automation: Read. Plays the lanes.']);
    act(() => mode.click());
    const items = [...document.querySelectorAll<HTMLElement>('.auto-mode-menu [role=menuitemradio]')];
    expect(items.map((i) => i.textContent)).toEqual([
      'R Read Plays the lanes.',
      'O Off Ignores the fader, pan and send lanes: the controls as set.',
      'W Write While playing, writes the controls over the lanes from play to stop.',
      'T Touch Writes while you hold a control; let go and the lane plays again.',
      'L Latch Writes from the first touch until stop.',
    ]);
    expect(document.activeElement).toBe(items[0]);
    const menu = document.querySelector<HTMLElement>('.auto-mode-menu')!;
    act(() => void menu.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true })));
    expect(document.activeElement).toBe(items[4]);
    act(() => void menu.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true })));
    act(() => void menu.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', bubbles: true })));
    act(() => (document.activeElement as HTMLElement).click());
    expect(t.modes).toEqual(['t1:off']);
    expect(document.querySelector('.auto-mode-menu')).toBeNull();
    act(() => toggle.click());
    expect(t.automation.row('t1').open).toBe(false);
    expect(view!.container.querySelector('.auto-lanes')).toBeNull();
  });

  it.each([
    [{ left: 100, top: 500, bottom: 520 }, { left: 100, top: 524 }],
    [{ left: 100, top: 700, bottom: 720 }, { left: 100, bottom: 104 }],
    [{ left: 0, top: 10, bottom: 30 }, { left: 4, top: 34 }],
    [{ left: 950, top: 10, bottom: 30 }, { left: 774, top: 34 }],
  ])('places the mode menu for a button at %o', (button, place) => {
    expect(menuPlace(button, { width: 1024, height: 800 })).toEqual(place);
  });

  it('tells each kind of row what its lanes hold', () => {
    expect(autoToggleTitle({ ...BUS }, false)).toBe('Show the automation lanes (gain, pan, effect parameters)');
    expect(autoToggleTitle({ id: 'bus:master', kind: 'master', name: 'Master', index: 0 }, false)).toBe('Show the automation lanes (gain, master effect parameters)');
    expect(autoToggleTitle(TAB, false)).toBe('Show the automation lanes (volume, pan, effect parameters, sends)');
  });
});

import { rendersDuring } from '../studio/testing/renderCounter';
import { act, createElement, Profiler, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EMPTY_MIRROR, type ArrangementMirror, type MirrorState } from '../mirror/mirror';
import { AutomationViewState } from '../mirror/automationView';
import { AutomationRecorder } from '../automation/recorder';
import type { ArrangementReply } from '../generated/commands';
import type { Song } from '../document/types';
import { SelectedLaneStore } from '../practice/actions';
import { LayoutStore } from '../settings/layout';
import { inStore } from '../testing/store';
import { FakeShell } from '../shell/testing/fakeShell';
import { layoutRows } from '../tab/geometry';
import { fakeListLayout, type FakeListLayout } from '../testing/listLayout';
import { flush, render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { LaneSizes } from './laneSizes';
import { ArrangementStore } from './store';
import { RecordingClient, testSong } from './testing/arrangements';
import { GridChip } from './GridChip';
import { TrackHost, type HostInputs } from './TrackHost';
import { shellWriter } from '../testing/writer';

// The audio and MIDI rows count their renders.
const rowRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock('./rows', async (original) => {
  const rows = await original<typeof import('./rows')>();
  return {
    ...rows,
    ArrangementRow: (p: Parameters<typeof rows.ArrangementRow>[0]) => {
      rowRenders.count++;
      return createElement(rows.ArrangementRow, p);
    },
  };
});

// The clip lanes and the rows' automation lanes count theirs, those they start themselves included.
const autoRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock('../automation/AutomationLanes', async (original) => {
  const auto = await original<typeof import('../automation/AutomationLanes')>();
  return {
    ...auto,
    AutoLanes: (p: Parameters<typeof auto.AutoLanes>[0]) => createElement(Profiler, { id: 'auto', onRender: () => void autoRenders.count++ }, createElement(auto.AutoLanes, p)),
  };
});
const laneRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock('./ClipLane', async (original) => {
  const lanes = await original<typeof import('./ClipLane')>();
  return {
    ...lanes,
    ClipLane: (p: Parameters<typeof lanes.ClipLane>[0]) => createElement(Profiler, { id: 'lane', onRender: () => void laneRenders.count++ }, createElement(lanes.ClipLane, p)),
  };
});

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

/** Two tab tracks; audio a1 linked to the second; MIDI m1 and audio a2 routed to the group bus g. */
function arrangement(): ArrangementReply {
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

async function host(options: { editor?: HTMLDivElement; tracks?: number; audio?: number; automation?: boolean } = {}) {
  const more = Array.from({ length: Math.max(0, (options.tracks ?? 2) - 2) }, (_, i) => ({ ...testSong().tracks[0]!, id: `t${i + 3}`, name: `Part ${i + 3}` }));
  const song = testSong({ tracks: [testSong().tracks[0]!, { ...testSong().tracks[0]!, id: 't2', name: 'Bass' }, ...more] });
  const base = arrangement();
  const extraAudio = Array.from({ length: options.audio ?? 0 }, (_, i) => ({ id: `x${i}`, name: `Take ${i}`, linkedTrack: 't2', clips: [], takes: [], routing: { output: null, sends: [] } }));
  const state: MirrorState = { ...EMPTY_MIRROR, arrangement: { ...base, audioTracks: [...(base.audioTracks ?? []), ...extraAudio] } };
  let refreshed = 0;
  const mirror = { snapshot: () => state, refresh: () => (refreshed++, Promise.resolve(state)), refreshAndAnnounce: () => Promise.resolve(state), subscribe: () => () => {} } as unknown as ArrangementMirror;
  const client = new RecordingClient();
  const storage = new MemoryStorage();
  const sizes = new LaneSizes(storage);
  const store = new ArrangementStore(storage);
  const inputs: HostInputs[] = [];
  const fake = new FakeShell();
  const shell = fake.openWindow('main');
  const layoutStore = new LayoutStore(storage, null);
  const selectedLane = new SelectedLaneStore(null);
  const rows = layoutRows(song).rows;
  const sections = [{ name: 'Intro', from: 0, to: 16 }];
  const goneTo: string[] = [];
  // The rows' automation lanes, every one closed.
  const view = new AutomationViewState(shellWriter(shell), {});
  const automation = options.automation ? { view, recorder: new AutomationRecorder({ shell, mirror, view }) } : undefined;
  // The window renders the host again with every move of the cursor: new callbacks, a new
  // tab editor, and everything else as it was.
  let again: (change: { zoom?: number; song?: (before: Song) => Song }) => void = () => {};
  function Window() {
    const [shown, setShown] = useState({ renders: 0, zoom: 1, song });
    again = (change) => setShown((s) => ({ renders: s.renders + 1, zoom: change.zoom ?? s.zoom, song: change.song ? change.song(s.song) : s.song }));
    const render = shown.renders;
    return (
      <TrackHost
        song={shown.song}
        path="/songs/a.tnv"
        client={client}
        shell={shell}
        onError={() => {}}
        zoom={shown.zoom}
        mirror={mirror}
        mirrorState={state}
        layoutStore={layoutStore}
        covers={false}
        sections={sections}
        onGoTo={(position) => goneTo.push(`${render}:${position}`)}
        playhead={() => null}
        selectedLane={selectedLane}
        store={store}
        sizes={sizes}
        rows={rows}
        editor={options.editor ?? null}
        onInputs={(i) => inputs.push(i)}
        automation={automation}
      >
        <div className="tab-scroll" data-render={render} />
      </TrackHost>
    );
  }
  shown = await render(inStore(<Window />, shell));
  await flush();
  const renderAgain = async (change: { zoom?: number; song?: (before: Song) => Song } = {}) => {
    await act(async () => again(change));
  };
  return { container: shown.container, client, sizes, store, inputs, refreshed: () => refreshed, renderAgain, goneTo };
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
    // The window's store reads the arrangement for the stamp; the host does not.
    expect(t.refreshed()).toBe(0);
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

  it('moves a lane through its menu with set_lanes, the bus lanes after, and reads nothing after it', async () => {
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
    // The write's view moves the stamp and the store reads the arrangement: the host reads nothing itself.
    expect(t.refreshed()).toBe(0);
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
  it('draws its rows again only for what they show: a render of the window for the cursor redraws the tab editor alone', async () => {
    const t = await host();
    expect(t.container.querySelectorAll('.arrange-row').length).toBeGreaterThan(0);
    const before = rowRenders.count;
    await t.renderAgain();
    await t.renderAgain();
    expect(t.container.querySelector('.tab-scroll')!.getAttribute('data-render')).toBe('2');
    expect(rowRenders.count).toBe(before);
    // A locator calls the window's latest callback, not the one of the render that drew it.
    act(() => t.container.querySelector<HTMLButtonElement>('.ruler-locator')!.click());
    expect(t.goneTo).toEqual(['2:0']);
    // A change the rows show draws them again.
    await t.renderAgain({ zoom: 2 });
    expect(rowRenders.count).toBeGreaterThan(before);
  });
});

describe('the track host given a new song', () => {
  // A song the document reads again after an edit: the edited track is a new object, its
  // settings parsed anew; the other tracks are the objects read before.
  const edited = (change: (track: Song['tracks'][number]) => Partial<Song['tracks'][number]>) => (before: Song): Song => ({
    ...before,
    tracks: before.tracks.map((t, i) => (i === 0 ? { ...t, settings: { ...t.settings }, automation: [...t.automation], ...change(t) } : t)),
  });
  const CHANGES: Array<[string, (before: Song) => Song, boolean]> = [
    ['a typed note', edited((t) => ({ notes: [...t.notes, { s: 3, g: 1, fret: 5, t: '' }] })), false],
    ['a new song object alike in all', (before) => ({ ...before, tracks: [...before.tracks] }), false],
    ['a renamed track', edited(() => ({ name: 'Lead' })), true],
    ['a track volume changed', edited((t) => ({ settings: { ...t.settings, volume: 90 } })), true],
    ['the spaces moved', edited((t) => ({ x: t.x.map((p) => p + 1) })), true],
    ['a longer song', (before) => ({ ...before, length: before.length + 16 }), true],
  ];
  it.each(CHANGES)('%s: the headers and rows are drawn again only when what they show changed', async (_, change, drawn) => {
    const t = await host({ automation: true });
    const counts = await rendersDuring(() => t.renderAgain({ song: change }));
    expect(counts.get('TrackHost')).toBe(1);
    const views = ['HostOverlays', 'TabHeaders', 'LaneRows', 'HeaderMeter', 'LaneResize', 'AutoButtons'];
    expect(views.filter((name) => counts.has(name))).toEqual(drawn ? views : []);
  });
});

describe('the track host\'s overlays', () => {
  it('hand a scroll the browser gives them (to show a focused control) to the tab editor and stay in place', async () => {
    const editor = document.createElement('div');
    const t = await host({ editor });
    const cases = [
      { box: '.track-overlays', top: 140, left: 0 },
      { box: '.ruler-locators', top: 0, left: 30 },
      { box: '.track-overlays', top: 12, left: 5 },
    ];
    let expected = { top: 0, left: 0 };
    for (const c of cases) {
      const box = t.container.querySelector<HTMLElement>(c.box)!;
      box.scrollTop = c.top;
      box.scrollLeft = c.left;
      act(() => void box.dispatchEvent(new Event('scroll')));
      expected = { top: expected.top + c.top, left: expected.left + c.left };
      expect([box.scrollTop, box.scrollLeft], c.box).toEqual([0, 0]);
      expect([editor.scrollTop, editor.scrollLeft], c.box).toEqual([expected.top, expected.left]);
    }
  });
});

describe('the track host following the tab editor\'s scroll', () => {
  // A tab editor 600px tall whose scroll offsets are set as a user's scrolling sets them.
  const scrolledEditor = () => {
    const editor = document.createElement('div');
    const at = { left: 0, top: 0 };
    Object.defineProperty(editor, 'clientHeight', { get: () => 600 });
    Object.defineProperty(editor, 'scrollLeft', { get: () => at.left, set: (v: number) => void (at.left = v) });
    Object.defineProperty(editor, 'scrollTop', { get: () => at.top, set: (v: number) => void (at.top = v) });
    const scrollTo = (left: number, top: number) =>
      act(() => {
        at.left = left;
        at.top = top;
        editor.dispatchEvent(new Event('scroll'));
      });
    return { editor, scrollTo };
  };
  // How far down the host an element is placed: the tops of it and of the boxes it lies in, and
  // the vertical moves of their transforms.
  const shiftOf = (el: HTMLElement) => Number(/^translateY\((-?[\d.]+)px\)$/.exec(el.style.transform)?.[1] ?? 0);
  const placed = (el: Element | null) => {
    let top = 0;
    for (let a = el as HTMLElement | null; a && !a.classList.contains('track-host'); a = a.parentElement) top += (parseFloat(a.style.top) || 0) + shiftOf(a);
    return top;
  };
  // The layers that follow the scroll down: the header layer and the lane group.
  const followers = (root: HTMLElement) => [root.querySelector<HTMLElement>('.track-header-overlay')!, root.querySelector<HTMLElement>('.lane-rows-group')!];

  it.each([
    { name: 'across', left: 300, top: 0, lanesDrawn: false },
    { name: 'down', left: 0, top: 120, lanesDrawn: false },
    { name: 'across and down, twice', left: 900, top: 260, again: { left: 40, top: 30 }, lanesDrawn: false },
    // Past the first 1,000 px the stretch of clips and grid drawn moves: the lanes draw again.
    { name: 'across into the next stretch', left: 1500, top: 0, lanesDrawn: true },
  ])('moves the lanes, headers and locators without drawing a row again ($name)', async (c) => {
    const { editor, scrollTo } = scrolledEditor();
    const t = await host({ editor, automation: true });
    const group = t.container.querySelector('.lane-rows-group');
    const header = () => t.container.querySelector('.track-header-block');
    const [groupTop, headerTop] = [placed(group), placed(header())];
    const locatorLeft = parseFloat(t.container.querySelector<HTMLElement>('.ruler-locator')!.style.left);
    const before = rowRenders.count;
    const lanesBefore = laneRenders.count;
    const autoBefore = autoRenders.count;
    expect(autoBefore).toBeGreaterThan(0);
    for (const to of [c, ...(c.again ? [c.again] : [])]) {
      scrollTo(to.left, to.top);
      expect(t.container.querySelector('.lane-rows-group'), 'the same group element').toBe(group);
      expect(placed(group)).toBeCloseTo(groupTop - to.top);
      expect(placed(header())).toBeCloseTo(headerTop - to.top);
      const lanes = [...t.container.querySelectorAll<HTMLElement>('.clip-lane > .arrange-row-clips')];
      expect(lanes.length).toBeGreaterThan(0);
      for (const lane of lanes) expect(lane.style.transform).toBe(`translateX(${-to.left}px)`);
      expect(parseFloat(t.container.querySelector<HTMLElement>('.ruler-locator')!.style.left)).toBeCloseTo(locatorLeft - to.left);
    }
    // While the editor scrolls down, the layers keep their tops and move by transforms, as
    // layers of their own; a press in the host ends the scroll: their tops place them again.
    const layers = followers(t.container);
    const scrolledDown = [c, ...(c.again ? [c.again] : [])].some((to) => to.top !== 0);
    expect(layers.map((l) => l.style.willChange)).toEqual(layers.map(() => (scrolledDown ? 'transform' : '')));
    if (scrolledDown) expect(layers.map((l) => shiftOf(l))).not.toEqual([0, 0]);
    act(() => void t.container.querySelector('.track-host')!.dispatchEvent(new Event('pointerdown')));
    expect(layers.map((l) => [l.style.transform, l.style.willChange])).toEqual(layers.map(() => ['', '']));
    expect(placed(group)).toBeCloseTo(groupTop - editor.scrollTop);
    expect(placed(header())).toBeCloseTo(headerTop - editor.scrollTop);
    expect(rowRenders.count).toBe(before);
    // A scroll within the drawn stretch only moves the lanes' layers.
    if (c.lanesDrawn) expect(laneRenders.count).toBeGreaterThan(lanesBefore);
    else expect(laneRenders.count).toBe(lanesBefore);
    // The rows' closed automation lanes draw nothing, and are not drawn again.
    expect(autoRenders.count).toBe(autoBefore);
    // What the rows show still draws them again.
    await t.renderAgain({ zoom: 2 });
    expect(rowRenders.count).toBeGreaterThan(before);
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

describe('the track host with many tab tracks', () => {
  // A tab editor 600px tall, scrolled by setting scrollTop as a user's scrolling does.
  const editorOf = () => {
    const editor = document.createElement('div');
    let top = 0;
    Object.defineProperty(editor, 'clientHeight', { get: () => 600 });
    Object.defineProperty(editor, 'scrollTop', {
      get: () => top,
      set: (v: number) => {
        top = v;
        editor.dispatchEvent(new Event('scroll'));
      },
    });
    document.body.appendChild(editor);
    return editor;
  };
  const headers = (root: HTMLElement) => [...root.querySelectorAll('.track-header-block')].map((b) => b.getAttribute('data-lane'));
  const rowsOf = (n: number) => layoutRows(testSong({ tracks: Array.from({ length: n }, (_, i) => ({ ...testSong().tracks[0]!, id: i === 0 ? 't1' : `t${i + 1}` })) })).rows;

  it.each([0, 0.5, 1])('draws the headers of the rows near the view only, scrolled %f of the way', async (part) => {
    const editor = editorOf();
    const t = await host({ editor, tracks: 60 });
    const rows = rowsOf(60);
    const end = rows.at(-1)!.top + rows.at(-1)!.height - 600;
    await act(async () => void (editor.scrollTop = Math.round(end * part)));
    await flush();
    const top = editor.scrollTop;
    const near = rows.filter((r) => r.top + r.height > top - 800 && r.top < top + 600 + 800).map((r) => `tab:t${r.track + 1}`);
    expect(headers(t.container)).toEqual(near);
    expect(near.length).toBeLessThan(30);
    // Every row in view has its header.
    for (const r of rows.filter((r) => r.top + r.height > top && r.top < top + 600)) expect(near).toContain(`tab:t${r.track + 1}`);
    editor.remove();
  });

  it('hands the keyboard on to the header after the drawn ones, scrolling to it', async () => {
    const editor = editorOf();
    const t = await host({ editor, tracks: 60 });
    const drawn = headers(t.container);
    const last = t.container.querySelectorAll<HTMLElement>('.track-header-block');
    const stops = last[last.length - 1]!.querySelectorAll<HTMLElement>('button');
    await act(async () => stops[stops.length - 1]!.focus());
    const skipped = [...t.container.querySelectorAll<HTMLElement>('.track-header-skipped')].at(-1)!;
    await act(async () => skipped.focus());
    const next = Number(drawn.at(-1)!.slice('tab:t'.length)) + 1;
    expect(document.activeElement!.getAttribute('aria-label')).toBe(`Fold track ${next}`);
    expect(editor.scrollTop).toBe(rowsOf(60)[next - 1]!.top - 40);
    editor.remove();
  });

  it('draws every header when the editor has no size yet or the tracks are few', async () => {
    const few = await host({ editor: editorOf(), tracks: 8 });
    expect(headers(few.container)).toHaveLength(8);
    expect(few.container.querySelector('.track-header-skipped')).toBeNull();
    await shown?.unmount();
    const unsized = await host({ tracks: 60 });
    expect(headers(unsized.container)).toHaveLength(60);
  });
});

describe('the track host with many audio tracks', () => {
  let layout: FakeListLayout | null = null;
  afterEach(() => {
    layout?.restore();
    layout = null;
  });
  // Rows 80px tall in lanes 700px tall.
  const mountMany = async (audio: number) => {
    layout = fakeListLayout({ scroller: '.track-overlays', list: '.lane-rows-group', viewport: 700, size: () => 80 });
    const t = await host({ audio });
    await act(async () => layout!.scrollTo(1));
    await flush();
    const lanes = () => [...t.container.querySelectorAll<HTMLElement>('.lane-rows-group > .arrange-row')].map((r) => r.getAttribute('data-lane'));
    const scroll = async (to: number) => {
      await act(async () => layout!.scrollTo(to));
      await flush();
    };
    return { t, lanes, scroll };
  };
  // The group in lane order: Vocal and the 200 added (linked to the second tab track), Room and Keys; then the buses.
  const order = ['audio:a1', ...Array.from({ length: 200 }, (_, i) => `audio:x${i}`), 'audio:a2', 'midi:m1'];

  it.each([0, 80 * 100 + 40, 80 * 203 - 700])('draws the rows near the view only, scrolled to %ipx', async (to) => {
    const m = await mountMany(200);
    await m.scroll(to);
    const inView = layout!.shown().map((r) => r.getAttribute('data-lane'));
    expect(inView).toEqual(order.slice(Math.floor(to / 80), Math.min(203, Math.ceil((to + 700) / 80))));
    expect(inView.length).toBeGreaterThanOrEqual(8);
    expect(m.lanes().length).toBeLessThanOrEqual(inView.length + Math.ceil((2 * 3 * 800) / 80) + 2);
    // The group keeps the room of every row.
    expect(document.querySelector<HTMLElement>('.track-overlays')!.scrollHeight).toBe(203 * 80);
  });

  // What a scroll draws in its own task (the scroll event handled outside act), then once React
  // has done the rest: the rows it brings into view at once, and no more; the margin's new rows
  // after the scroll.
  it.each([
    // The view's foot 100px above the last drawn row's, within the 200px the window keeps drawn past it.
    { name: 'a scroll nearing the edge of the drawn rows draws the new margin after it', to: (end: number) => end - 700 - 100, atOnce: 0 },
    // The view's foot 150px past the last drawn row's (the margin's draw not begun): two rows come into view.
    { name: 'a scroll past the edge of the drawn rows draws the two it brings into view in the scroll, the margin after it', to: (end: number) => end - 700 + 150, atOnce: 2 },
    { name: 'a jump past the drawn rows draws those in view in the scroll itself, the margin after it', to: () => 80 * 100, atOnce: 9 },
  ])('$name', async ({ to: where, atOnce }) => {
    const m = await mountMany(200);
    const before = m.lanes();
    const to = where((order.indexOf(before.at(-1)!) + 1) * 80);
    const rendersBefore = rowRenders.count;
    layout!.scrollTo(to);
    const during = m.lanes();
    const inView = layout!.shown().map((r) => r.getAttribute('data-lane'));
    expect(inView.length).toBeGreaterThanOrEqual(8);
    for (const lane of inView) expect(during).toContain(lane);
    // The rows the scroll made are those that came into view, each made once.
    expect(during.filter((lane) => !before.includes(lane))).toHaveLength(atOnce);
    expect(rowRenders.count - rendersBefore).toBe(atOnce);
    if (atOnce === 0) expect(during).toEqual(before);
    await act(async () => flush());
    const settled = m.lanes();
    expect(settled).not.toEqual(before);
    // Drawn past the view's foot by about the margin (800px).
    expect((order.indexOf(settled.at(-1)!) + 1) * 80 - (to + 700)).toBeGreaterThanOrEqual(700);
  });

  it('draws every row as before when the group is short', async () => {
    const m = await mountMany(4);
    expect(m.lanes()).toHaveLength(7);
    expect(document.querySelector('.lane-rows-group [data-window-spacer]')).toBeNull();
  });
});

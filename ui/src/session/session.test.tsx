import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { slotDrags } from '../browser/drag';
import { StoreProvider } from '../document/hooks';
import { WindowStore } from '../document/store';
import { documentView } from '../document/testing/documents';
import type { SessionView as SessionReply, SlotCell } from '../generated/commands';
import { FakeShell } from '../shell/testing/fakeShell';
import { flush, render, type Rendered } from '../testing/render';
import { FakeTransport } from '../testing/transport';
import type { TransportStore } from '../transport/store';
import { BEST_EVENT, BESTS_KEY, sectionKey } from '../practice/playAlong';
import { LaunchQuantise } from './LaunchQuantise';
import { SessionView } from './SessionView';
import { badgeText, insertAt, readSession, recordedMessage, visibleRows } from './session';
import { DEFAULT_GEOMETRY, gridWindow, keptWindow, revealScroll, type DrawnWindow, type GridWindow, type Viewport } from './window';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  slotDrags.set(null);
});

const slot = (name: string, extra: Partial<SlotCell> = {}): SlotCell => ({ id: `c-${name}`, kind: 'audio', name, color: '', length: 16, looping: true, launchMode: 'trigger', quantise: null, practice: {}, rigs: [], ...extra });

function sessionReply(): SessionReply {
  return {
    launchQuantise: '1 bar',
    tracks: [
      { id: 'a-1', kind: 'audio', name: 'Track 1 - Guitar', color: '#ff0000', slots: [slot('Riff', { launchMode: 'gate' }), slot('Hook'), null] },
      { id: 'a-2', kind: 'audio', name: 'Bass', color: '', slots: [null, slot('Loop', { practice: { loopCount: 4, afterLoops: 'stop', speed: null, countIn: 0 } }), null] },
    ],
    scenes: [
      { row: 0, name: 'Intro', section: [0, 16], rigs: [], tempo: 120 },
      { row: 1, name: 'Verse', section: [16, 32], rigs: [], tempo: 120 },
      { row: 2, name: 'Scene 3', section: null, rigs: [], tempo: null },
    ],
  };
}

/**
 * Shows the session view over a store whose back end answers `reply` (or what a function given
 * for it returns or throws); with `held`, the store has read the session before the view is drawn,
 * as when the view is opened again.
 */
async function session(reply: unknown = sessionReply(), held = false) {
  const fake = new FakeShell()
    .command('get_session', () => (typeof reply === 'function' ? (reply as () => unknown)() : reply))
    .command('launch_clip', () => null)
    .command('launch_scene', () => null)
    .command('set_scene', () => documentView())
    .command('arrangement_clip_to_slot', () => documentView())
    .command('move_slot_clip', () => documentView());
  partsOf(fake);
  const shell = fake.openWindow('main');
  const store = new WindowStore(shell, { events: null });
  const client = store.client;
  (client as unknown as { doc: unknown }).doc = documentView();
  const transport = new FakeTransport({ playing: true, space: 0, seconds: 0 });
  const errors: string[] = [];
  if (held) {
    const unwatch = store.watch('session');
    await store.settled();
    unwatch();
  }
  const view = () => (
    <StoreProvider store={store}>
      <SessionView
        song={documentView().song}
        shell={shell}
        client={client}
        transport={transport as unknown as TransportStore}
        onError={(t) => errors.push(t)}
        selectTabTrack={() => {}}
        header={null}
        strip={null}
      />
    </StoreProvider>
  );
  shown = await render(view());
  await flush();
  const root = shown.container;
  const calls = (name: string) => fake.callsOf(name, 'command').map((c) => c.args);
  /** Closes the view and opens it again in the same window; the new view's element. */
  const reopen = async () => {
    await shown?.unmount();
    shown = await render(view());
    return shown.container;
  };
  return { fake, root, transport, errors, calls, store, reopen };
}

/** The parts the window's store reads after every document, beside the session. */
const PART_READS = ['project_settings', 'get_arrangement', 'song_sections', 'armed_tracks', 'midi_input_state'];
function partsOf(fake: FakeShell): FakeShell {
  return fake
    .command('project_settings', () => ({ tracks: [] }))
    .command('get_arrangement', () => ({ audioTracks: [], midiTracks: [] }))
    .command('song_sections', () => [])
    .command('armed_tracks', () => [])
    .command('midi_input_state', () => ({ port: null, track: null, recording: false, step: false }));
}

describe('the session rules', () => {
  it('shows every scene and one more row, or the rows that fit', () => {
    expect(visibleRows(3, 200)).toBe(4);
    // 600 − 160 − 24 − 16 = 400 px: 16 rows of 25.
    expect(visibleRows(3, 600)).toBe(16);
    expect(visibleRows(0, 0)).toBe(1);
  });

  it('counts passes of a looped slot while it plays', () => {
    const s = readSession(sessionReply()).tracks[1]!.slots[1]!;
    expect(badgeText(s, true, 2)).toBe('2/4');
    expect(badgeText(s, false, 2)).toBe('4x');
  });

  it('reads the recorded message and the insert position', () => {
    expect(recordedMessage('Bass', { row: 1 }, 'Ctrl+Z')).toBe('Recorded into Bass, slot 2. Ctrl+Z undoes it.');
    expect(recordedMessage('Bass', { row: 1, cut: true }, '')).toBe('Recorded into Bass, slot 2 (it ran past the room kept for it and was cut there). Edit > Undo undoes it.');
    expect(recordedMessage('Bass', { row: 0, error: 'No input.' }, '')).toBe('Recording into Bass failed: No input.');
    expect(insertAt(12.34567, 99)).toBe(12.346);
    expect(insertAt(null, 7.0004)).toBe(7);
    expect(insertAt(null, null)).toBe(0);
  });

  it.each<[string, Viewport | null, GridWindow]>([
    ['everything while the size is unknown', null, { cols: [0, 64], rows: [0, 33] }],
    ['everything in a view of no size', { left: 0, top: 0, width: 0, height: 0 }, { cols: [0, 64], rows: [0, 33] }],
    // Columns 0..5 meet 800px, rows 0..22 meet 600px; one column and two rows more.
    ['the top left', { left: 0, top: 0, width: 800, height: 600 }, { cols: [0, 7], rows: [0, 25] }],
    // 40 columns across (column 39 still shows its last px) and 12 rows down.
    ['scrolled', { left: 40 * 157, top: 12 * 25, width: 800, height: 600 }, { cols: [38, 47], rows: [8, 33] }],
    ['past the end', { left: 70 * 157, top: 60 * 25, width: 800, height: 600 }, { cols: [64, 64], rows: [33, 33] }],
  ])('draws the columns and rows in view and a margin: %s', (_, view, expected) => {
    expect(gridWindow(view, DEFAULT_GEOMETRY, 64, 33, { cols: 1, rows: 2 })).toEqual(expected);
  });

  it.each<[string, Partial<DrawnWindow>, Viewport, boolean, boolean]>([
    // Drawn for the whole window before the grid was measured: the grid, a row shorter, still fits in it.
    ['a part a row taller than the view stays', { win: { cols: [0, 6], rows: [0, 24] } }, { left: 0, top: 0, width: 800, height: 575 }, false, true],
    ['a part that misses a row of the view goes', { win: { cols: [0, 6], rows: [0, 21] } }, { left: 0, top: 0, width: 800, height: 575 }, false, false],
    // Once painted the part must reach a column and two rows past the view.
    ['a part without the margin goes once painted', { win: { cols: [0, 6], rows: [0, 24] } }, { left: 0, top: 0, width: 800, height: 575 }, true, false],
    ['a part with the margin stays once painted', { win: { cols: [0, 8], rows: [0, 27] } }, { left: 0, top: 0, width: 800, height: 575 }, true, true],
    ['a part reaching far past the view goes', { win: { cols: [0, 64], rows: [0, 33] } }, { left: 0, top: 0, width: 800, height: 575 }, true, false],
    ['another number of rows', { win: { cols: [0, 6], rows: [0, 24] }, rows: 40 }, { left: 0, top: 0, width: 800, height: 575 }, false, false],
    ['another geometry', { win: { cols: [0, 6], rows: [0, 24] }, geometry: { ...DEFAULT_GEOMETRY } }, { left: 0, top: 0, width: 800, height: 575 }, false, false],
  ])('keeps the part drawn while it still holds the view: %s', (_, drawn, view, painted, kept) => {
    const before: DrawnWindow = { win: { cols: [0, 0], rows: [0, 0] }, columns: 64, rows: 33, geometry: DEFAULT_GEOMETRY, ...drawn };
    expect(keptWindow(before, view, DEFAULT_GEOMETRY, 64, 33, painted)).toBe(kept ? before.win : null);
  });

  it.each<[string, [number, number], { left: number; top: number }]>([
    ['a slot in view stays', [2, 3], { left: 157, top: 50 }],
    // Column 9 ends at 6 + 9 × 157 + 156 = 1575: 6px past it at the view's right edge.
    ['to the right', [9, 3], { left: 1581 - 800, top: 50 }],
    ['to the left', [0, 3], { left: 0, top: 50 }],
    // Row 20 ends at 33 + 20 × 25 + 24 = 557, above the 160px footers and 6px.
    ['down, above the footers', [2, 20], { left: 157, top: 557 + 166 - 600 }],
    // Row 0 comes back under the titles: the grid is not scrolled.
    ['up, below the titles', [2, 0], { left: 157, top: 0 }],
  ])('scrolls a chosen slot into view: %s', (_, [col, row], expected) => {
    expect(revealScroll({ left: 157, top: 50, width: 800, height: 600 }, DEFAULT_GEOMETRY, col, row, 160)).toEqual(expected);
  });

  it('reads the slots\' rigs by name and a scene with a span of spaces as a section', () => {
    const reply = sessionReply();
    reply.tracks[0]!.slots[0] = slot('Riff', { rigs: [{ track: 't-1', name: 'Crunch' }, { track: 't-2', name: 'Clean' }] });
    const read = readSession(reply);
    expect(read.tracks[0]!.slots[0]!.rigs).toEqual(['Crunch', 'Clean']);
    expect(read.scenes.map((s) => s.section)).toEqual([true, true, false]);
  });
});

describe('the session view', () => {
  it('says why the session could not be read, once, and keeps showing that it loads', async () => {
    const { root, errors, store } = await session(() => {
      throw new Error('The session could not be read: disk gone.');
    });
    expect(root.textContent).toContain('Loading the Session…');
    expect(errors).toEqual(['The session could not be read: disk gone.']);
    await act(async () => {
      await store.readParts(['session']);
    });
    expect(errors).toHaveLength(1);
  });

  it('waits for a reply with tracks', async () => {
    const { root } = await session({});
    expect(root.textContent).toContain('Loading the Session…');
    expect(root.querySelector('.session-grid')).toBeNull();
  });

  it('shows 4 rows for 3 scenes in a short window, the last with "+ Scene"', async () => {
    const { root, calls } = await session();
    const scenes = root.querySelectorAll('.session-main .session-scene');
    expect(scenes).toHaveLength(4);
    expect(scenes[3]!.classList.contains('empty')).toBe(true);
    expect(root.querySelectorAll('.session-column[data-track="a-1"] .session-slot')).toHaveLength(4);
    expect(root.querySelector('.session-title')!.textContent).toBe('Guitar');
    await act(async () => root.querySelector<HTMLButtonElement>('.scene-add')!.click());
    expect(calls('set_scene')).toEqual([{ scene: { row: 3, name: 'Scene 4' } }]);
  });

  it("a scene added is not followed by the view's own read: the store reads the session once with its other parts", async () => {
    const { root, fake } = await session();
    fake.command('set_scene', () => documentView({ stamp: 's-2' }));
    fake.calls.length = 0;
    await act(async () => root.querySelector<HTMLButtonElement>('.scene-add')!.click());
    await flush();
    const names = fake.calls.filter((c) => c.kind === 'command').map((c) => c.name);
    expect(names[0]).toBe('set_scene');
    expect(names.slice(1).sort()).toEqual([...PART_READS, 'get_session'].sort());
  });

  it('reads the session while a view shows it: once for the launcher and the control bar together, not after either is gone', async () => {
    const fake = partsOf(new FakeShell().command('get_session', () => sessionReply()));
    const shell = fake.openWindow('main');
    const store = new WindowStore(shell, { events: null });
    (store.client as unknown as { doc: unknown }).doc = documentView();
    const reads = () => fake.callsOf('get_session', 'command').length;
    await store.readParts();
    expect(reads()).toBe(0);
    const both = (shownTwo: boolean) => (
      <StoreProvider store={store}>
        <LaunchQuantise client={store.client} />
        {shownTwo ? <LaunchQuantise client={store.client} /> : null}
      </StoreProvider>
    );
    shown = await render(both(true));
    await flush();
    expect(reads()).toBe(1);
    expect(shown.container.querySelector('select')!.value).toBe('1 bar');
    await store.readParts();
    expect(reads()).toBe(2);
    await shown.unmount();
    shown = null;
    await store.readParts();
    expect(reads()).toBe(2);
  });

  it('sends the release of a gate clip and not of a trigger clip', async () => {
    const { root, calls } = await session();
    const press = async (el: Element) => {
      await act(async () => {
        el.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0 }));
        el.dispatchEvent(new MouseEvent('pointerup', { bubbles: true, button: 0 }));
      });
    };
    const launches = root.querySelectorAll('.session-column[data-track="a-1"] .slot-launch');
    await press(launches[0]!);
    expect(calls('launch_clip')).toEqual([
      { track: 'a-1', row: 0, down: true },
      { track: 'a-1', row: 0, down: false },
    ]);
    await press(launches[1]!);
    expect(calls('launch_clip')).toHaveLength(3);
    expect(calls('launch_clip')[2]).toEqual({ track: 'a-1', row: 1, down: true });
  });

  it('refuses an arrangement clip carried to another track and sends nothing', async () => {
    const { root, calls } = await session();
    act(() => slotDrags.set({ from: 'arrangement', track: 0, clip: { from: 'arrangement', kind: 'audio', track: 'a-1', clip: 'k-1' } }));
    expect(root.querySelector('.session-notice.carry')!.textContent).toBe('Drop the clip on an empty slot of Guitar (Esc cancels).');
    const other = root.querySelector('.session-column[data-track="a-2"] .session-slot[data-row="0"]')!;
    await act(async () => other.dispatchEvent(new MouseEvent('pointerup', { bubbles: true })));
    await flush();
    expect(root.querySelector('.session-notice')!.textContent).toContain('An Arrangement clip goes into a slot of its own track.');
    expect(calls('arrangement_clip_to_slot')).toEqual([]);
    // Its own track's filled slot is refused too; its empty slot takes the clip.
    act(() => slotDrags.set({ from: 'arrangement', track: 0, clip: { from: 'arrangement', kind: 'audio', track: 'a-1', clip: 'k-1' } }));
    const filled = root.querySelector('.session-column[data-track="a-1"] .session-slot[data-row="0"]')!;
    await act(async () => filled.dispatchEvent(new MouseEvent('pointerup', { bubbles: true })));
    expect(root.querySelector('.session-notice')!.textContent).toContain('That slot has a clip: drop it on an empty one.');
    act(() => slotDrags.set({ from: 'arrangement', track: 0, clip: { from: 'arrangement', kind: 'audio', track: 'a-1', clip: 'k-1' } }));
    const empty = root.querySelector('.session-column[data-track="a-1"] .session-slot[data-row="2"]')!;
    await act(async () => empty.dispatchEvent(new MouseEvent('pointerup', { bubbles: true })));
    await flush();
    expect(calls('arrangement_clip_to_slot')).toEqual([{ track: 'a-1', clip: 'k-1', row: 2 }]);
  });

  it('follows the snapshot: playing and queued rows, "2/4", the progress and Back to Arrangement', async () => {
    const { root, transport } = await session();
    const back = root.querySelector<HTMLButtonElement>('.back-to-arrangement')!;
    expect(back.disabled).toBe(true);
    act(() =>
      transport.push({
        session: {
          active: true,
          tracks: [
            { track: 'a-2', playing: 1, queued: null, recording: null, pass: 2, progress: 0.5, offArrangement: true },
            { track: 'a-1', playing: null, queued: { row: 1 }, recording: null, pass: 1, progress: 0, offArrangement: false },
          ],
        },
      }),
    );
    const loop = root.querySelector('.session-column[data-track="a-2"] .session-slot[data-row="1"]')!;
    expect(loop.classList.contains('playing')).toBe(true);
    expect(loop.getAttribute('aria-label')).toBe('Bass slot 2: Loop, playing');
    expect(loop.querySelector('.slot-badge')!.textContent).toBe('2/4');
    expect(loop.querySelector<HTMLElement>('.slot-progress')!.style.width).toBe('50%');
    expect(root.querySelector('.session-column[data-track="a-1"] .session-slot[data-row="1"]')!.classList.contains('queued')).toBe(true);
    expect(root.querySelector('.session-column[data-track="a-2"] .session-off')).not.toBeNull();
    expect(back.disabled).toBe(false);
    expect(back.classList.contains('lit')).toBe(true);
  });

  it('takes the session keys only from the grid', async () => {
    const { root, calls } = await session();
    const key = (target: Element, k: string) => act(async () => target.dispatchEvent(new KeyboardEvent('keydown', { key: k, code: `Digit${k}`, bubbles: true })));
    await key(root.querySelector('.session-view')!, '2');
    expect(calls('launch_scene')).toEqual([]);
    await key(root.querySelector('.session-grid')!, '2');
    expect(calls('launch_scene')).toEqual([{ row: 1 }]);
    // Scene 5 does not exist.
    await key(root.querySelector('.session-grid')!, '5');
    expect(calls('launch_scene')).toHaveLength(1);
  });

  it('draws only the part of a 64 × 32 grid in view, keeps the room of the rest, and draws the rest as it comes into view', async () => {
    // An 800 × 600 grid once `known`, filling an 800 × 600 window (jsdom lays nothing out: the
    // sizes are given, the rest is the style sheet's).
    let known = false;
    const inner = [window.innerWidth, window.innerHeight];
    [window.innerWidth, window.innerHeight] = [800, 600];
    const scroll = new Map<Element, { left: number; top: number }>();
    const sized = (el: Element) => known && (el.classList.contains('session-grid') || el.classList.contains('session-view'));
    const at = (el: Element) => scroll.get(el) ?? { left: 0, top: 0 };
    const restore = [
      vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
        return sized(this) ? 800 : 0;
      }),
      vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
        return sized(this) ? 600 : 0;
      }),
      vi.spyOn(Element.prototype, 'scrollLeft', 'get').mockImplementation(function (this: Element) {
        return at(this).left;
      }),
      vi.spyOn(Element.prototype, 'scrollLeft', 'set').mockImplementation(function (this: Element, v: number) {
        scroll.set(this, { ...at(this), left: v });
      }),
      vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
        return at(this).top;
      }),
      vi.spyOn(Element.prototype, 'scrollTop', 'set').mockImplementation(function (this: Element, v: number) {
        scroll.set(this, { ...at(this), top: v });
      }),
    ];
    try {
      const tracks = Array.from({ length: 64 }, (_, t) => ({
        id: `a-${t + 1}`,
        kind: 'audio',
        name: `Take ${t + 1}`,
        color: '',
        slots: Array.from({ length: 32 }, (_, row) => (row % 2 === 0 ? slot(`${t + 1}.${row + 1}`) : null)),
      }));
      const scenes = Array.from({ length: 32 }, (_, row) => ({ row, name: `Part ${row + 1}`, section: [row * 16, row * 16 + 16] as [number, number], rigs: [], tempo: 120 }));
      const { root, calls } = await session({ launchQuantise: '1 bar', tracks, scenes });
      const grid = root.querySelector<HTMLElement>('.session-grid')!;
      const cell = (track: number, row: number) => root.querySelector(`.session-column[data-track="a-${track + 1}"] .session-slot[data-row="${row}"]`);
      const drawnColumns = () => Array.from(root.querySelectorAll('.session-column[data-track]')).map((c) => Number(c.getAttribute('data-track')!.slice(2)) - 1);
      const drawnRows = () => Array.from(root.querySelector('.session-column[data-track]')!.querySelectorAll('.session-slot')).map((c) => Number(c.getAttribute('data-row')));
      const px = (v: string) => Number(v.replace('px', '') || 0);
      // Every column (the 64 tracks' and the main one) and row is drawn or has its room kept:
      // 157px a column (less the gap the spacer keeps beside it), 25px a row; the 33 rows of 32
      // scenes and one more.
      const extent = () => {
        const spacers = Array.from(root.querySelectorAll<HTMLElement>('.session-skipped')).map((s) => (px(s.style.width) + 1) / 157);
        const slots = root.querySelector<HTMLElement>('.session-column[data-track] .session-slots')!;
        const main = root.querySelector('.session-main') ? 1 : 0;
        return { columns: drawnColumns().length + main + spacers.reduce((a, b) => a + b, 0), rows: drawnRows().length + (px(slots.style.paddingTop) + px(slots.style.paddingBottom)) / 25 };
      };
      const show = async (left: number, top: number) => {
        grid.scrollLeft = left;
        grid.scrollTop = top;
        await act(async () => grid.dispatchEvent(new Event('scroll')));
      };

      // Before the grid's size is known, the part the window can show is drawn (and the margin
      // past it once painted), never the whole grid; then the part in view.
      await act(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));
      expect(drawnColumns()).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
      expect(drawnRows()).toEqual(Array.from({ length: 29 }, (_, r) => r));
      known = true;
      await show(0, 0);
      // The margin past the view is drawn once the first draw has been painted.
      await act(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));
      expect(drawnColumns()).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
      expect(drawnRows()).toEqual(Array.from({ length: 29 }, (_, r) => r));
      expect(root.querySelectorAll('.session-slot')).toHaveLength(8 * 29);
      expect(root.querySelector('.session-main')).toBeNull();
      expect(extent()).toEqual({ columns: 65, rows: 33 });

      // The arrows move the choice out of view: it is scrolled to, drawn and chosen.
      await act(async () => (cell(5, 0) as HTMLElement).click());
      const key = (k: string) => act(async () => grid.dispatchEvent(new KeyboardEvent('keydown', { key: k, code: k, bubbles: true })));
      for (let i = 0; i < 3; i++) await key('ArrowRight');
      expect(cell(8, 0)!.classList.contains('chosen')).toBe(true);
      expect(grid.scrollLeft).toBe(6 + 8 * 157 + 156 + 6 - 800);
      for (let i = 0; i < 25; i++) await key('ArrowDown');
      expect(cell(8, 25)!.classList.contains('chosen')).toBe(true);
      expect(grid.scrollTop).toBe(33 + 25 * 25 + 24 + 166 - 600);
      expect(document.activeElement).toBe(grid);

      // Scrolled 40 columns across and 12 rows down.
      await show(40 * 157, 12 * 25);
      expect(drawnColumns()).toEqual([37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47]);
      expect(drawnRows()).toEqual(Array.from({ length: 29 }, (_, r) => r + 4));
      expect(cell(0, 0)).toBeNull();
      expect(extent()).toEqual({ columns: 65, rows: 33 });

      // A slot dragged onto an empty slot that came into view.
      const target = cell(40, 31)!;
      const data = { types: ['text/tunvale-slot'], getData: (type: string) => (type === 'text/tunvale-slot' ? JSON.stringify({ track: 0, row: 0, trackId: 'a-1' }) : ''), dropEffect: 'none' };
      for (const type of ['dragover', 'drop']) {
        const e = new Event(type, { bubbles: true, cancelable: true });
        Object.assign(e, { dataTransfer: data });
        await act(async () => target.dispatchEvent(e));
      }
      await flush();
      expect(calls('move_slot_clip')).toEqual([{ track: 'a-1', row: 0, toTrack: 'a-41', toRow: 31 }]);

      // At the far end, the last tracks and the main column with every scene row.
      await show(65 * 157 + 12 - 800, 0);
      expect(drawnColumns()).toEqual([57, 58, 59, 60, 61, 62, 63]);
      expect(root.querySelectorAll('.session-main .session-scene')).toHaveLength(33);
      expect(extent()).toEqual({ columns: 65, rows: 33 });

      // Back at the start, the first columns are drawn again.
      await show(0, 0);
      expect(drawnColumns()).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
      expect(cell(0, 0)).not.toBeNull();
    } finally {
      for (const spy of restore) spy.mockRestore();
      [window.innerWidth, window.innerHeight] = inner;
    }
  });

  it('opened again on the session the store holds, makes only the columns and slots in view', async () => {
    // An 800 × 600 view in a wider window. A view opened again draws the held session at once,
    // before it is laid out: the draw is bounded by the window, and the layout pass cuts it to
    // the view before the frame.
    const inner = [window.innerWidth, window.innerHeight];
    [window.innerWidth, window.innerHeight] = [1200, 900];
    const sized = (el: Element) => el.classList.contains('session-grid') || el.classList.contains('session-view');
    const restore: Array<{ mockRestore(): void }> = [
      vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
        return sized(this) ? 800 : 0;
      }),
      vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
        return sized(this) ? 600 : 0;
      }),
    ];
    // Every column and slot element the page makes, counted as it is put into its parent (React
    // builds a new subtree out of the document, so what the document receives tells too little).
    const made = { columns: 0, slots: 0 };
    const count = (child: Node) => {
      if (!(child instanceof HTMLElement)) return;
      if (child.matches('.session-column[data-track]')) made.columns++;
      if (child.matches('.session-slot')) made.slots++;
    };
    const append = Node.prototype.appendChild;
    const insert = Node.prototype.insertBefore;
    restore.push(
      vi.spyOn(Node.prototype, 'appendChild').mockImplementation(function <T extends Node>(this: Node, child: T): T {
        count(child);
        return append.call(this, child) as T;
      }),
      vi.spyOn(Node.prototype, 'insertBefore').mockImplementation(function <T extends Node>(this: Node, child: T, before: Node | null): T {
        count(child);
        return insert.call(this, child, before) as T;
      }),
    );
    try {
      const tracks = Array.from({ length: 24 }, (_, t) => ({ id: `a-${t + 1}`, kind: 'audio', name: `Take ${t + 1}`, color: '', slots: Array.from({ length: 32 }, (_, row) => slot(`${t + 1}.${row + 1}`)) }));
      const scenes = Array.from({ length: 32 }, (_, row) => ({ row, name: `Part ${row + 1}`, section: [row * 16, row * 16 + 16] as [number, number], rigs: [], tempo: 120 }));
      const { root, reopen } = await session({ launchQuantise: '1 bar', tracks, scenes }, true);
      await act(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));
      // The window's 1200 × 900 hold 8 columns, and 29 rows above the 160px footers: those alone
      // were made, once. They are also the 6 columns of the view and the margin past them, and
      // the view's 23 rows and more than the margin under them, which the view keeps.
      expect(made).toEqual({ columns: 8, slots: 8 * 29 });
      expect(root.querySelectorAll('.session-column[data-track]')).toHaveLength(8);

      // Opened again in the same window, the first draw is the grid's size when last shown: its
      // 6 columns and the 17 rows above the footers. Once painted, the margin follows.
      made.columns = made.slots = 0;
      const again = await reopen();
      expect(made).toEqual({ columns: 6, slots: 6 * 17 });
      await act(() => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0))));
      await flush();
      expect(again.querySelectorAll('.session-column[data-track]')).toHaveLength(8);
      expect(again.querySelector('.session-column[data-track]')!.querySelectorAll('.session-slot')).toHaveLength(29);
    } finally {
      for (const spy of restore) spy.mockRestore();
      [window.innerWidth, window.innerHeight] = inner;
    }
  });

  it("shows a tab section slot's best play-along result and reads it again on a new best", async () => {
    const song = documentView().song;
    const store = (stars: number, rank: string) =>
      localStorage.setItem(BESTS_KEY, JSON.stringify({ [sectionKey(song, 0, 'Track 1', 'Verse')]: { score: 100 * stars, rank, stars, accuracy: 0.5, at: '' } }));
    store(2, 'C');
    try {
      const reply = sessionReply();
      reply.tracks.unshift({ id: 't-0', kind: 'tab', name: 'Track 1', color: '', slots: [slot('Intro', { id: undefined, kind: 'section' }), slot('Verse', { id: undefined, kind: 'section' }), null] });
      const { root } = await session(reply);
      const bests = [...root.querySelectorAll('.session-column[data-track="t-0"] .slot-best')];
      expect(bests.map((b) => b.closest('.session-slot')!.getAttribute('data-row'))).toEqual(['1']);
      expect(bests[0]!.textContent).toBe('★★ C');
      expect(bests[0]!.getAttribute('title')).toBe('Your best playing Verse on Track 1: 2 stars, rank C, 50% of notes. Loop the section and play along to beat it.');
      expect(root.querySelector('.session-column[data-track="a-1"] .slot-best')).toBeNull();
      store(5, 'S');
      await act(async () => void window.dispatchEvent(new Event(BEST_EVENT)));
      expect(root.querySelector('.session-column[data-track="t-0"] .slot-best')!.textContent).toBe('★★★★★ S');
    } finally {
      localStorage.removeItem(BESTS_KEY);
    }
  });

  it('reports a recorded slot with the undo key', async () => {
    const { root, fake } = await session();
    act(() => fake.backEndEmit('session-recorded', { track: 'a-2', row: 2, cut: false }));
    await flush();
    expect(root.querySelector('.session-notice')!.textContent).toMatch(/^Recorded into Bass, slot 3\. .+ undoes it\./);
  });
});

describe('the launch quantise control', () => {
  it('shows "1 bar" until read, then the session\'s value, and sends a choice at once', async () => {
    let answer: (v: unknown) => void = () => {};
    const fake = partsOf(new FakeShell().command('get_session', () => new Promise((r) => (answer = r))).command('set_launch_quantise', () => documentView({ stamp: 's-2' })));
    const shell = fake.openWindow('main');
    const store = new WindowStore(shell, { events: null });
    const client = store.client;
    (client as unknown as { doc: unknown }).doc = documentView();
    shown = await render(
      <StoreProvider store={store}>
        <LaunchQuantise client={client} />
      </StoreProvider>,
    );
    await flush();
    const select = shown.container.querySelector('select')!;
    expect(select.value).toBe('1 bar');
    expect(select.disabled).toBe(true);
    answer({ launchQuantise: '1/4', tracks: [], scenes: [] });
    await flush();
    expect(select.value).toBe('1/4');
    expect(select.disabled).toBe(false);
    await act(async () => {
      select.value = '2 bars';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(select.value).toBe('2 bars');
    await flush();
    expect(fake.callsOf('set_launch_quantise', 'command').map((c) => c.args)).toEqual([{ quantise: '2 bars' }]);
  });
});

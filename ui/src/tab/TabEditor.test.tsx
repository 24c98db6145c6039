import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Song } from '../document/types';
import { render, type Rendered } from '../testing/render';
import type { Cursor } from './cursor';
import { layoutRows } from './geometry';
import { EDITOR_LABEL, RULER_TIP, TabEditor, type TabEditorProps } from './TabEditor';
import { RecordingContext } from './testing/recordingContext';
import { song } from './testing/songs';

let contexts: RecordingContext[] = [];
let frames = new Map<number, () => void>();
let nextFrame = 1;

beforeEach(() => {
  contexts = [];
  frames = new Map();
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    const ctx = new RecordingContext();
    contexts.push(ctx);
    return ctx as unknown as CanvasRenderingContext2D;
  } as never);
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => {
    frames.set(nextFrame, () => cb(0));
    return nextFrame++;
  });
  vi.stubGlobal('cancelAnimationFrame', (handle: number) => frames.delete(handle));
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ left: 0, top: 0, right: 800, bottom: 600, width: 800, height: 600, x: 0, y: 0, toJSON() {} });
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(800);
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
});

const mounted: Rendered[] = [];

afterEach(async () => {
  for (const view of mounted.splice(0)) await view.unmount();
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

async function runFrames(): Promise<number> {
  let ran = 0;
  await act(async () => {
    const now = [...frames.values()];
    frames = new Map();
    for (const f of now) {
      f();
      ran++;
    }
  });
  return ran;
}

const bars = song({ length: 64, bars: [0, 16, 32, 48, 64], tracks: [{ spaces: 64, effects: [{ s: 5, letter: 'V', detail: 'Volume → 90', kind: 'volume' }, { s: 5, letter: 'P', detail: 'Pan → 20', kind: 'pan' }] }, { spaces: 64 }] });

interface Mounted extends Rendered {
  scroll: HTMLDivElement;
  calls: { cursor: Array<[Cursor, boolean]>; zoom: number[]; loop: unknown[]; clip: number[] };
  rerender(props: Partial<TabEditorProps>): Promise<void>;
}

async function mount(fields: Partial<TabEditorProps> = {}, s: Song = bars): Promise<Mounted> {
  const calls: Mounted['calls'] = { cursor: [], zoom: [], loop: [], clip: [] };
  const base: TabEditorProps = {
    song: s,
    cursor: { track: 0, s: 0, g: 0 },
    selection: null,
    zoom: 1,
    playhead: null,
    follow: true,
    highlight: true,
    onCursor: (c, e) => calls.cursor.push([c, e]),
    onZoom: (z) => calls.zoom.push(z),
    onLoop: (l) => calls.loop.push(l),
    onOpenClip: (t) => calls.clip.push(t),
    ...fields,
  };
  let setProps!: (p: Partial<TabEditorProps>) => void;
  const { useState } = await import('react');
  function Host() {
    const [extra, set] = useState<Partial<TabEditorProps>>({});
    setProps = (p) => set((old) => ({ ...old, ...p }));
    return <TabEditor {...base} {...extra} />;
  }
  const rendered = await render(<Host />);
  mounted.push(rendered);
  const scroll = rendered.container.querySelector<HTMLDivElement>('[role="application"]')!;
  return {
    ...rendered,
    scroll,
    calls,
    async rerender(p) {
      await act(async () => setProps(p));
    },
  };
}

function pointer(target: Element, type: string, x: number, y: number, fields: Record<string, unknown> = {}) {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, ...fields });
  Object.assign(event, { pointerId: 1, pointerType: 'mouse' });
  return act(async () => {
    target.dispatchEvent(event);
  });
}

const rows = layoutRows(bars).rows;
const cellX = (s: number) => 196 + 3 + 26 * s + 5;

describe('the editor element', () => {
  it('is a focusable application with its label and a spacer of the song size', async () => {
    const view = await mount({ zoom: 1.5 });
    expect([view.scroll.className, view.scroll.tabIndex, view.scroll.getAttribute('aria-label')]).toEqual(['tab-scroll', 0, EDITOR_LABEL]);
    const spacer = view.scroll.firstElementChild as HTMLElement;
    expect([spacer.style.width, spacer.style.height]).toEqual([`${196 + 64 * 26 * 1.5 + 80}px`, `${layoutRows(bars).total + 24}px`]);
  });

  it('the Clip view copy has its own class and shows one track', async () => {
    const view = await mount({ clipTrack: 1 });
    expect(view.scroll.className).toBe('tab-scroll-detail');
    await pointer(view.scroll, 'pointerdown', cellX(2), 151);
    expect(view.calls.cursor).toEqual([[{ track: 1, s: 2, g: 0 }, false]]);
  });
});

describe('pointer input', () => {
  it('a press on a cell moves the cursor; Shift extends; dragging into other cells extends', async () => {
    const view = await mount();
    await pointer(view.scroll, 'pointerdown', cellX(3), rows[0]!.bottom - 15);
    await pointer(view.scroll, 'pointermove', cellX(3), rows[0]!.bottom - 15, { buttons: 1 });
    await pointer(view.scroll, 'pointermove', cellX(5), rows[1]!.bottom, { buttons: 1 });
    await pointer(view.scroll, 'pointerup', cellX(5), rows[1]!.bottom);
    await pointer(view.scroll, 'pointerdown', cellX(7), rows[0]!.bottom, { shiftKey: true });
    expect(view.calls.cursor).toEqual([
      [{ track: 0, s: 3, g: 1 }, false],
      [{ track: 1, s: 5, g: 0 }, true],
      [{ track: 0, s: 7, g: 0 }, true],
    ]);
  });

  it('a press on a scroll bar is ignored', async () => {
    const view = await mount();
    await pointer(view.scroll, 'pointerdown', 805, 100);
    expect(view.calls.cursor).toEqual([]);
  });

  it('a ruler drag of 3 px sets no loop and goes to the bar under the pointer', async () => {
    const view = await mount({ cursor: { track: 1, s: 2, g: 3 } });
    await pointer(view.scroll, 'pointerdown', cellX(20), 20);
    await pointer(view.scroll, 'pointermove', cellX(20) + 3, 20);
    await pointer(view.scroll, 'pointerup', cellX(20) + 3, 20);
    expect(view.calls.loop).toEqual([]);
    expect(view.calls.cursor).toEqual([[{ track: 1, s: 16, g: 3 }, false]]);
  });

  it('a longer ruler drag previews and sets the loop from bar to bar', async () => {
    const view = await mount();
    await pointer(view.scroll, 'pointerdown', cellX(20), 20);
    await pointer(view.scroll, 'pointermove', cellX(5), 20);
    await runFrames();
    const shaded = contexts.at(-1)!.of('fillRect').filter((c) => c.fillStyle !== '' && c.globalAlpha === 0.24);
    expect(shaded.length).toBe(1);
    await pointer(view.scroll, 'pointerup', cellX(5), 20);
    expect(view.calls.loop).toEqual([{ start: 0, end: 32 }]);
    expect(view.calls.cursor).toEqual([]);
  });

  it('a double click on a cell opens its track in the Clip view', async () => {
    const view = await mount();
    await act(async () => {
      view.scroll.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, clientX: cellX(3), clientY: rows[1]!.bottom }));
    });
    expect(view.calls.clip).toEqual([1]);
  });

  it('hovering the ruler shows how to loop; a cell shows its track effects', async () => {
    const view = await mount();
    await pointer(view.scroll, 'pointermove', cellX(10), 10);
    expect([view.scroll.title, view.scroll.style.cursor]).toEqual([RULER_TIP, 'ew-resize']);
    await pointer(view.scroll, 'pointermove', cellX(5), rows[0]!.bottom);
    expect(view.scroll.title).toBe('Volume → 90 · Pan → 20');
  });
});

describe('the wheel', () => {
  it.each([
    [{ ctrlKey: true, deltaY: -120 }, [1.1], true],
    [{ ctrlKey: true, deltaY: 120 }, [1 / 1.1], true],
    [{ deltaY: 120 }, [], false],
  ])('%j', async (fields, zooms, prevented) => {
    const view = await mount();
    const event = new WheelEvent('wheel', { bubbles: true, cancelable: true, ...fields });
    await act(async () => {
      view.scroll.dispatchEvent(event);
    });
    expect(view.calls.zoom.map((z) => Math.round(z * 1e9) / 1e9)).toEqual(zooms.map((z) => Math.round(z * 1e9) / 1e9));
    expect(event.defaultPrevented).toBe(prevented);
  });
});

describe('drawing in frames', () => {
  it('draws once for a burst of changes, reading the colours again at every draw', async () => {
    const view = await mount();
    const canvas = view.container.querySelector('canvas')!;
    canvas.style.setProperty('--editor', '#112233');
    await runFrames();
    const before = contexts.length;
    await view.rerender({ cursor: { track: 0, s: 1, g: 0 } });
    await view.rerender({ cursor: { track: 0, s: 2, g: 0 } });
    canvas.style.setProperty('--editor', '#445566');
    await view.rerender({ cursor: { track: 0, s: 3, g: 0 } });
    expect(await runFrames()).toBe(1);
    expect(contexts.length).toBe(before + 1);
    const last = contexts.at(-1)!;
    expect(last.of('fillRect')[0]!.fillStyle).toBe('#445566');
    // The cursor box of the last change is the one drawn.
    expect(last.of('fillRect').filter((c) => c.args[0] === 196 + 14 + 3 * 26 - 10).length).toBe(1);
  });

  it('a render that changes nothing drawn draws nothing; a new song draws', async () => {
    const view = await mount();
    await runFrames();
    await view.rerender({ follow: false, onCursor: () => {} });
    expect(await runFrames()).toBe(0);
    await view.rerender({ song: { ...bars, title: 'Edited' } });
    expect(await runFrames()).toBe(1);
  });

  it('draws again when ortle-theme fires', async () => {
    await mount();
    await runFrames();
    await act(async () => {
      window.dispatchEvent(new Event('ortle-theme'));
    });
    expect(await runFrames()).toBe(1);
  });
});

import { act, useEffect, useState } from 'react';
import fc from 'fast-check';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { slotDrags } from '../browser/drag';
import { playOrder } from '../mirror/songTime';
import { flush, render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { clipBlocks } from './blocks';
import { ClipLane, LANE_EMPTY, slotRefusal } from './ClipLane';
import { noteRects, toPeaks, wavePath } from './ClipDrawing';
import { ScrollPlace } from './scrollPlace';
import { ArrangementStore, type ClipRef } from './store';
import { RecordingClient, testArrangement, testOrder, testSong } from './testing/arrangements';
import type { Song } from '../document/types';
import type { ArrangementReply } from '../generated/commands';
import { bar } from '../tab/testing/songs';

// The page lays nothing out here: an element placed by its style reports that place (the lane at 0).
const realRect = HTMLElement.prototype.getBoundingClientRect;
beforeAll(() => {
  HTMLElement.prototype.getBoundingClientRect = function (this: HTMLElement) {
    const left = parseFloat(this.style.left) || 0;
    const width = parseFloat(this.style.width) || 0;
    return { left, right: left + width, width, top: 0, bottom: 20, height: 20, x: left, y: 0, toJSON: () => ({}) } as DOMRect;
  };
});
afterAll(() => {
  HTMLElement.prototype.getBoundingClientRect = realRect;
});

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  slotDrags.set(null);
});

const k1: ClipRef = { kind: 'midi', track: 'm1', clip: 'k1' };
const k2: ClipRef = { kind: 'midi', track: 'm1', clip: 'k2' };

/** A MIDI lane for m1 at zoom 1 (26 px a space, lane content from x 14), its store and client. */
async function lane(fields: { song?: Song; arrangement?: ArrangementReply; folded?: boolean; track?: string; onOpenClip?: (clip: string) => void } = {}) {
  const song = fields.song ?? testSong();
  const arrangement = fields.arrangement ?? testArrangement();
  const track = fields.track ?? 'm1';
  const store = new ArrangementStore(new MemoryStorage());
  const client = new RecordingClient();
  const errors: string[] = [];
  const midi = arrangement.midiTracks!.find((t) => t.id === track)!;
  const place = new ScrollPlace();
  const Lane = () => {
    const [, setTick] = useState(0);
    useEffect(() => store.subscribe(() => setTick((n) => n + 1)), []);
    return (
      <ClipLane
        song={song}
        kind="midi"
        track={track}
        name="Keys"
        client={client}
        onError={(t) => errors.push(t)}
        zoom={1}
        place={place}
        folded={fields.folded ?? false}
        blocks={clipBlocks(song, midi, 'midi')}
        arrangement={arrangement}
        order={testOrder(song, arrangement)}
        store={store}
        state={store.get()}
        sessionTrack={1}
        onOpenClip={fields.onOpenClip}
      />
    );
  };
  shown = await render(<Lane />);
  const body = shown.container.querySelector<HTMLElement>('.clip-lane')!;
  const clip = (id: string) => shown!.container.querySelector<HTMLElement>(`[data-clip="${id}"]`)!;
  return { store, client, errors, body, clip, container: shown.container };
}

const x = (space: number) => 14 + space * 26;

function pointer(target: Element, type: string, clientX: number, mods: Partial<Record<'ctrlKey' | 'shiftKey' | 'altKey' | 'metaKey', boolean>> = {}, clientY = 10) {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY, button: 0, ...mods });
  act(() => {
    target.dispatchEvent(event);
  });
}

/** A press, moves in steps and a release. */
function gesture(target: Element, from: number, to: number, mods = {}, steps = 4) {
  pointer(target, 'pointerdown', from, mods);
  for (let i = 1; i <= steps; i++) pointer(target, 'pointermove', from + ((to - from) * i) / steps, mods);
  pointer(target, 'pointerup', to, mods);
}

describe('the clip lane gestures', () => {
  it('a click on one of several chosen clips leaves it alone; Ctrl+click on a chosen one lets it go', async () => {
    const t = await lane();
    t.store.update({ selection: [k1, k2] });
    gesture(t.clip('k1'), x(3), x(3), {}, 0);
    expect(t.store.get().selection).toEqual([k1]);
    t.store.update({ selection: [k1, k2] });
    gesture(t.clip('k1'), x(3), x(3), { ctrlKey: true }, 0);
    expect(t.store.get().selection).toEqual([k2]);
    gesture(t.clip('k1'), x(3), x(3), { shiftKey: true }, 0);
    expect(t.store.get().selection).toEqual([k2, k1]);
  });

  it('a drag of a chosen clip moves the whole selection by the snapped travel, one batch, with the results chosen', async () => {
    const t = await lane();
    t.client.reply = () => ({ update: {}, clips: [{ kind: 'midi', track: 'm1', clip: 'k1' }] });
    t.store.update({ selection: [k1, k2] });
    gesture(t.clip('k1'), x(3), x(3) + 4 * 26 + 7, { ctrlKey: true });
    await flush();
    expect(t.client.sent).toEqual([{ name: 'clip_ops', args: { ops: [{ op: 'midi', clip: 'k1', start: 4, copy: true }, { op: 'midi', clip: 'k2', start: 20, copy: true }] } }]);
    expect(t.store.get().drag).toBeNull();
    expect(t.store.get().selection).toEqual([k1]);
  });

  it.each([
    ['under 4 px is a click', 3, {}, []],
    ['Alt places off the grid', 26 * 1.5 + 1, { altKey: true }, [{ op: 'midi', clip: 'k1', start: 1.538462, copy: false }]],
  ])('%s', async (_name, travel, mods, ops) => {
    const t = await lane();
    gesture(t.clip('k1'), x(3), x(3) + travel, mods);
    await flush();
    expect(t.client.sent.flatMap((s) => s.args.ops as unknown[])).toEqual(ops);
  });

  it('an edge grabbed within 6 px trims; a folded lane only moves', async () => {
    const t = await lane();
    // k1 spans 0–8: its right edge is at x(8).
    gesture(t.clip('k1'), x(8) - 2, x(8) - 2 - 2 * 26);
    await flush();
    expect(t.client.sent[0]!.args.ops).toEqual([{ op: 'midi', clip: 'k1', length: 6 }]);
    await shown!.unmount();
    shown = null;
    const f = await lane({ folded: true });
    gesture(f.clip('k1'), x(8) - 2, x(8) - 2 + 2 * 26);
    await flush();
    expect(f.client.sent[0]!.args.ops).toEqual([{ op: 'midi', clip: 'k1', start: 2, copy: false }]);
  });

  it('shows ghosts and the preview while dragging, and a cancel drops them', async () => {
    const t = await lane();
    pointer(t.clip('k2'), 'pointerdown', x(17));
    pointer(t.clip('k2'), 'pointermove', x(17) + 2 * 26);
    expect(t.store.get().drag).toEqual({ mode: 'move', delta: 2, laneShift: 0, copy: false });
    expect(t.container.querySelectorAll('.arrange-clip.ghost')).toHaveLength(1);
    expect(t.clip('k2').classList.contains('moving')).toBe(true);
    pointer(t.body, 'pointercancel', x(20));
    expect(t.store.get().drag).toBeNull();
    expect(t.container.querySelectorAll('.arrange-clip.ghost')).toHaveLength(0);
    expect(t.client.sent).toEqual([]);
  });

  it('a move that changes only the snapped travel shifts the ghost layer without telling the store subscribers', async () => {
    const t = await lane();
    pointer(t.clip('k2'), 'pointerdown', x(17));
    pointer(t.clip('k2'), 'pointermove', x(17) + 2 * 26);
    const layer = () => t.container.querySelector<HTMLElement>('.lane-ghosts')!;
    expect(layer().style.transform).toBe('translateX(52px)');
    let told = 0;
    const stop = t.store.subscribe(() => (told += 1));
    pointer(t.clip('k2'), 'pointermove', x(17) + 3 * 26 + 5);
    expect(t.store.get().drag).toEqual({ mode: 'move', delta: 3, laneShift: 0, copy: false });
    expect(layer().style.transform).toBe('translateX(78px)');
    // The same snapped place again changes nothing at all.
    pointer(t.clip('k2'), 'pointermove', x(17) + 3 * 26 + 2);
    expect(told).toBe(0);
    // Ctrl makes it a copy: the lane draws again, and the layer keeps the latest shift.
    pointer(t.clip('k2'), 'pointermove', x(17) + 4 * 26, { ctrlKey: true });
    expect(told).toBe(1);
    expect(t.clip('k2').classList.contains('moving')).toBe(false);
    expect(layer().style.transform).toBe('translateX(104px)');
    stop();
    pointer(t.body, 'pointerup', x(17) + 4 * 26, { ctrlKey: true });
    await flush();
    expect(t.client.sent[0]!.args.ops).toEqual([{ op: 'midi', clip: 'k2', start: 20, copy: true }]);
  });

  // Where each press of a pair lands: the clip k1, the other clip k2, the lane beside the clips,
  // or a row outside the lane (the lanes move up between the presses when choosing the clip opens
  // the detail pane), with the browser's press count and the button.
  type Spot = 'k1' | 'k2' | 'lane' | 'outside';
  it.each<[string, Array<[Spot, number, number?]>, string[]]>([
    ['both presses on the clip', [['k1', 1], ['k1', 2]], ['k1']],
    ['the second beside the clip (the lane moved or drew it anew)', [['k1', 1], ['lane', 2]], ['k1']],
    ['the second on another row', [['k1', 1], ['outside', 2]], ['k1']],
    ['the second on another clip that moved under the pointer', [['k1', 1], ['k2', 2]], ['k1']],
    ['the first beside the clips', [['lane', 1], ['k1', 2]], []],
    ['a third press', [['k1', 1], ['k1', 2], ['k1', 3]], ['k1']],
    ['a press elsewhere in between', [['k1', 1], ['outside', 1], ['k1', 2]], []],
    ['the second with another button', [['k1', 1], ['k1', 2, 2]], []],
    ['the first with another button', [['k1', 1, 2], ['k1', 2]], []],
  ])('a double-click opens the clip its first press chose: %s', async (_name, presses, expected) => {
    const opened: string[] = [];
    const l = await lane({ onOpenClip: (c) => opened.push(c) });
    const outside = document.body.appendChild(document.createElement('div'));
    try {
      const spot = (s: Spot) => (s === 'outside' ? outside : s === 'lane' ? l.body : l.body.querySelector(`[data-clip-id="${s}"]`)!);
      for (const [where, detail, button = 0] of presses) {
        await act(async () => spot(where).dispatchEvent(new MouseEvent('mousedown', { bubbles: true, clientX: 20, clientY: 10, detail, button })));
      }
      expect(opened).toEqual(expected);
    } finally {
      outside.remove();
    }
  });

  it('the double-click event of a pair that opened a clip reaches nothing else', async () => {
    const l = await lane({ onOpenClip: () => {} });
    const outside = document.body.appendChild(document.createElement('div'));
    const heard: string[] = [];
    outside.addEventListener('dblclick', () => heard.push('outside'));
    const press = (target: Element, detail: number) => target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, detail, button: 0 }));
    try {
      for (const [first, second] of [
        [l.clip('k1'), outside],
        [l.body, outside],
      ] as const) {
        await act(async () => {
          press(first, 1);
          press(second, 2);
          outside.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, detail: 2 }));
        });
      }
      expect(heard).toEqual(['outside']);
    } finally {
      outside.remove();
    }
  });

  it('a press on empty space puts the insert marker on the grid; a drag chooses time and the clips in it', async () => {
    const t = await lane();
    t.store.update({ selection: [k2] });
    pointer(t.body, 'pointerdown', x(10.4));
    expect(t.store.get()).toMatchObject({ time: { from: 10, to: 10, lanes: ['midi:m1'] }, selection: [] });
    expect(t.container.querySelector('.lane-insert-marker')).not.toBeNull();
    pointer(t.body, 'pointermove', x(17.2));
    pointer(t.body, 'pointerup', x(17.2));
    expect(t.store.get()).toMatchObject({ time: { from: 10, to: 17, lanes: ['midi:m1'] }, selection: [k2] });
    expect(t.container.querySelector('.lane-time-selection')).not.toBeNull();
  });

  it('an empty lane says how to fill it; a slot of another track is refused', async () => {
    const t = await lane({ track: 'm2' });
    expect(t.container.querySelector('.arrange-row-empty')!.textContent).toBe(`${LANE_EMPTY.midi} Keys`);
    const data = { types: ['text/tunvale-slot'], getData: (type: string) => (type === 'text/tunvale-slot' ? JSON.stringify({ track: 4, row: 0 }) : ''), dropEffect: 'none' };
    const drop = new Event('drop', { bubbles: true, cancelable: true });
    Object.assign(drop, { dataTransfer: data, clientX: x(40) });
    act(() => {
      t.body.dispatchEvent(drop);
    });
    expect(t.errors).toEqual([slotRefusal('Keys')]);
    const own = new Event('drop', { bubbles: true, cancelable: true });
    Object.assign(own, { dataTransfer: { ...data, getData: () => JSON.stringify({ track: 1, row: 2 }) }, clientX: x(40.0004) });
    act(() => {
      t.body.dispatchEvent(own);
    });
    await flush();
    expect(t.client.sent).toEqual([{ name: 'slot_to_arrangement', args: { track: 'm2', row: 2, at: 40 } }]);
  });
});

describe('outside payloads', () => {
  it('a dropped slot payload of any text never throws and sends the lane\'s track, a whole row number and at in thousandths', async () => {
    const t = await lane({ track: 'm2' });
    fc.assert(
      fc.property(fc.oneof(fc.string(), fc.jsonValue().map((v) => JSON.stringify(v))), fc.double({ min: -1e4, max: 1e6, noNaN: true }), (payload, clientX) => {
        const drop = new Event('drop', { bubbles: true, cancelable: true });
        Object.assign(drop, { dataTransfer: { types: ['text/tunvale-slot'], getData: (type: string) => (type === 'text/tunvale-slot' ? payload : ''), dropEffect: 'none' }, clientX });
        expect(() =>
          act(() => {
            t.body.dispatchEvent(drop);
          }),
        ).not.toThrow();
      }),
      { numRuns: 150 },
    );
    await flush();
    for (const sent of t.client.sent) {
      const { track, row, at } = sent.args as { track: string; row: number; at: number };
      expect(track === 'm2' && Number.isInteger(row) && row >= 0).toBe(true);
      expect(at >= 0 && Math.abs(at * 1000 - Math.round(at * 1000)) < 1e-6).toBe(true);
    }
  });

  it('draws any declared take_peaks reply with finite peaks and a resolution above 0', () => {
    fc.assert(
      fc.property(fc.double(), fc.array(fc.double()), fc.array(fc.double()), (resolution, min, max) => {
        const peaks = toPeaks({ take: 't', resolution, min, max });
        expect(peaks.resolution > 0).toBe(true);
        expect([...peaks.min, ...peaks.max].every((v) => Number.isFinite(v))).toBe(true);
      }),
    );
  });
});

describe('clip pieces and drawings', () => {
  it('an audio clip under a repeat is one block per pass, the later ones named by their pass', async () => {
    // Bars 0–16–32 with a repeat closing at 32 (played twice): 8 s, then bar 32–48 at 8–10 s.
    const song = testSong({ bars: [bar({ space: 0, openRepeat: true }), bar(16), bar({ space: 32, closeRepeat: 1 }), bar(48)] });
    const track = { id: 'a1', clips: [{ id: 'c', take: 't', start: 3, offset: 0, length: 2 }] };
    const blocks = clipBlocks(song, track, 'audio');
    expect(blocks.map((b) => [b.id, b.pass, b.start, b.length, b.from, b.to])).toEqual([
      ['c', 0, 24, 8, 3, 4],
      ['c#1', 1, 0, 8, 4, 5],
    ]);
    expect(playOrder(song).end).toBe(10);
  });

  it('draws the wave between two times from the take peaks, reversed from the other end', () => {
    const peaks = { min: [-0.5, -1, -0.25, 0], max: [0.5, 1, 0.25, 0], resolution: 0.5 };
    const clip = { take: 't', start: 10, offset: 0.5, gainDb: 0, reversed: false };
    expect(wavePath(peaks, clip, 10, 11)).toEqual({ d: 'M10 0.00V20.01M30 7.50V12.51', columns: 2 });
    expect(wavePath(peaks, { ...clip, reversed: true }, 10, 11).d).toBe('M10 7.50V12.51M30 0.00V20.01');
    expect(wavePath(peaks, clip, 12, 12).columns).toBe(0);
  });

  it('fits MIDI notes into at least 12 rows around their middle', () => {
    expect(noteRects({ length: 4, notes: [] })).toBeNull();
    expect(noteRects({ length: 4, notes: [{ at: 0, length: 0.1, key: 60 }, { at: 2, length: 1, key: 62 }] })).toEqual({
      rows: 12,
      rects: [
        { x: 0, y: 6, w: 0.25 },
        { x: 2, y: 4, w: 1 },
      ],
    });
  });
});

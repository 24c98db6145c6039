import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { flush, render, type Rendered } from '../../testing/render';
import { effectInfo } from '../../testing/replies';
import { CompressorGraph, EqGraph } from './Graphs';
import {
  bandOfParams,
  compCaption,
  compX,
  compY,
  curveAt,
  drawingDelta,
  dragStarted,
  eqCaption,
  eqCurvePoints,
  eqDrag,
  eqFreqAt,
  eqGainAt,
  eqKey,
  eqWheel,
  eqX,
  eqY,
  freqText,
  gainText,
  ratioDrag,
  ratioEditable,
  ratioKey,
  roundFreq,
  roundGain,
  roundQ,
  thresholdDrag,
  thresholdKey,
  toneDrag,
  TONE_POINTS,
  ampCaption,
} from './graphMath';
import { CurveRequests, PendingEdits, SEND_DELAY_MS, SETTLE_MS, sendChanged } from './pending';

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
  vi.useRealTimers();
});

const EQ_ENTRY = effectInfo(
  {
    kind: 'eq.parametric',
    name: 'EQ',
    params: [1, 2].flatMap((n) => [
      { id: `b${n}on`, min: 0, max: 1, default: n === 1 ? 1 : 0, unit: 'toggle' },
      { id: `b${n}type`, min: 0, max: 5, default: 2, unit: 'choice' },
      { id: `b${n}freq`, min: 20, max: 20000, default: 1000, unit: 'Hz' },
      { id: `b${n}gain`, min: -24, max: 24, default: 0, unit: 'dB' },
      { id: `b${n}q`, min: 0.1, max: 18, default: 0.71, unit: 'Q' },
    ]),
  },
);

describe('the graph maps', () => {
  it('places frequencies and gains on the EQ drawing and reads them back', () => {
    expect(eqX(20)).toBeCloseTo(32, 9);
    expect(eqX(20000)).toBeCloseTo(382, 9);
    expect(eqX(1000)).toBeCloseTo(230.2, 1);
    expect(eqY(6)).toBe(61);
    expect(eqY(24)).toBe(16);
    expect(eqY(-40)).toBe(136);
    for (const f of [20, 95, 440, 1000, 12345, 20000]) expect(eqFreqAt(eqX(f))).toBeCloseTo(f, 6);
    for (const g of [-24, -6.5, 0, 3, 24]) expect(eqGainAt(eqY(g))).toBeCloseTo(g, 9);
    expect(eqFreqAt(0)).toBe(20);
    expect(eqGainAt(500)).toBe(-24);
  });

  it('rounds edited values: 0.1 Hz below 100 Hz, then 1 Hz; 0.1 dB; q to 0.01', () => {
    const cases: Array<[number, number]> = [
      [99.94, 99.9],
      [100.65, 101],
      [5, 20],
      [30000, 20000],
    ];
    for (const [f, want] of cases) expect(roundFreq(f)).toBe(want);
    expect(roundGain(3.14)).toBe(3.1);
    expect(roundGain(30)).toBe(24);
    expect(roundQ(0.714)).toBe(0.71);
    expect(roundQ(0.01)).toBe(0.1);
  });

  it('moves a band a semitone per arrow and half a decibel up or down', () => {
    const band = (freq: number, type = 2) => bandOfParams({ b1freq: freq, b1type: type, b1gain: 1 }, 1, EQ_ENTRY);
    const cases: Array<[number, string, Record<string, number> | null, number?]> = [
      [440, 'ArrowRight', { b1freq: 466 }],
      [95, 'ArrowRight', { b1freq: 101 }],
      [100, 'ArrowLeft', { b1freq: 94.4 }],
      [1000, 'ArrowUp', { b1gain: 1.5 }],
      [1000, 'ArrowDown', { b1gain: 0.5 }],
      [1000, 'ArrowUp', null, 0],
      [1000, 'Tab', null],
    ];
    for (const [f, key, want, type] of cases) expect(eqKey(key, band(f, type)), `${f} ${key}`).toEqual(want);
  });

  it('starts a drag after 3 px and scales it by 400 / width', () => {
    expect(dragStarted(2, 2)).toBe(false);
    expect(dragStarted(3, 0)).toBe(true);
    expect(drawingDelta(100, 800)).toBe(50);
    const b = bandOfParams({ b1freq: 1000, b1gain: 0 }, 1, EQ_ENTRY);
    const moved = eqDrag(b, { x: eqX(1000), y: eqY(0) }, 0, -15);
    expect(moved).toEqual({ b1freq: 1000, b1gain: 6 });
    const flat = bandOfParams({ b1freq: 1000, b1type: 0 }, 1, EQ_ENTRY);
    expect(Object.keys(eqDrag(flat, { x: eqX(1000), y: eqY(0) }, 10, -15))).toEqual(['b1freq']);
  });

  it('turns the wheel into a width change of 2^(−Δy/400), Δy clamped to ±100', () => {
    expect(eqWheel(1, -400)).toBe(1.19);
    expect(eqWheel(1, 100)).toBe(0.84);
    expect(eqWheel(18, -100)).toBe(18);
  });

  it('lets the ratio point move only below −0.5 dB and gives ratio 20 below the threshold output', () => {
    expect(ratioEditable(-0.3)).toBe(false);
    expect(ratioEditable(-0.6)).toBe(true);
    // Threshold −20, ratio 4: the output at 0 dB is −15; dragging down 30 px puts it at −30.
    expect(ratioDrag(-20, 4, 30)).toBe(20);
    expect(ratioDrag(-20, 4, 0)).toBe(4);
    expect(ratioDrag(-20, 4, -20)).toBe(1.3);
    expect(thresholdDrag(-18, 35)).toBe(-12);
    expect(thresholdDrag(-1, 350)).toBe(0);
    expect(thresholdKey('ArrowUp', -18)).toBe(-17.5);
    expect(ratioKey('ArrowUp', 3)).toBe(2.9);
    expect(ratioKey('ArrowDown', 4)).toBe(4.5);
    expect(ratioKey('ArrowRight', 1)).toBe(1);
  });

  it('interpolates the curve and keeps it flat past its ends', () => {
    const pts: Array<[number, number]> = [
      [-60, -60],
      [-20, -20],
      [0, -15],
    ];
    expect(curveAt(pts, -10)).toBe(-17.5);
    expect(curveAt(pts, -80)).toBe(-60);
    expect(curveAt(pts, 6)).toBe(-15);
    expect(compX(-60)).toBe(32);
    expect(compX(0)).toBe(382);
    expect(compY(12)).toBe(14);
  });

  it('writes the captions', () => {
    const band = bandOfParams({ b1freq: 2500, b1gain: -3 }, 1, EQ_ENTRY);
    expect(freqText(2500)).toBe('2.5 kHz');
    expect(freqText(99.9)).toBe('100 Hz');
    expect(gainText(6)).toBe('6 dB');
    expect(eqCaption({ bypass: false, band, failed: true, loading: false, curveFailed: false })).toBe('Configured response · dB / Hz · Band 1: 2.5 kHz, -3 dB, width 0.71 · That change was not saved');
    expect(eqCaption({ bypass: true, band: bandOfParams({ b2on: 0 }, 2, EQ_ENTRY), failed: false, loading: true, curveFailed: false })).toBe('Bypassed · configured response · Drag a point to shape a band · Loading…');
    expect(compCaption({ threshold: -18, ratio: 4, knee: 6, makeup: 2.5 }, { bypass: false, failed: false, curveFailed: true, loading: false })).toBe('Threshold -18 dB · Ratio 4:1 · Makeup 2.5 dB · dB out / dB in · Curve unavailable');
    expect(ampCaption({ bass: 3, mid: 0, treble: -1.5, presence: 3 }, { bypass: true, failed: false, curveFailed: false })).toBe('Bypassed · Bass +3 dB · Middle 0 dB · Treble -1.5 dB · Presence +3 dB');
    expect(toneDrag(TONE_POINTS[3]!, 3, 60)).toBe(0);
  });

  it('draws only the curve points inside 20 Hz…20 kHz with a finite gain', () => {
    expect(
      eqCurvePoints([
        [10, 0],
        [20, 0],
        [1000, Number.NaN],
        [20000, 24],
        [30000, 0],
      ]),
    ).toEqual([
      [32, 76],
      [382, 16],
    ]);
  });
});

describe('pending edits', () => {
  it('sends one request 350 ms after the last of three changes, with only the changed values', async () => {
    vi.useFakeTimers();
    const sent: Array<Record<string, number>> = [];
    const p = new PendingEdits({ stored: () => ({ a: 1, b: 2 }), send: (c) => sent.push(c), changed: () => {} });
    p.change({ a: 3 });
    vi.advanceTimersByTime(200);
    p.change({ a: 4, b: 2 });
    vi.advanceTimersByTime(200);
    p.change({ a: 5 });
    vi.advanceTimersByTime(SEND_DELAY_MS - 1);
    expect(sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent).toEqual([{ a: 5 }]);
    // Shown until the stored values are read again, and not sent twice meanwhile.
    expect(p.merged()).toEqual({ a: 5, b: 2 });
    await p.flush();
    expect(sent).toEqual([{ a: 5 }]);
    p.storedChanged();
    expect(p.values).toEqual({});
    // Without a re-read the stored values win after a moment.
    p.change({ b: 7 });
    await vi.advanceTimersByTimeAsync(SEND_DELAY_MS);
    expect(p.merged()).toEqual({ a: 1, b: 7 });
    await vi.advanceTimersByTimeAsync(SETTLE_MS);
    expect(p.merged()).toEqual({ a: 1, b: 2 });
  });

  it('marks a failed send as not saved until the next one succeeds, and drops the values', async () => {
    let fail = true;
    const p = new PendingEdits({
      stored: () => ({}),
      send: () => {
        if (fail) throw new Error('no');
      },
      changed: () => {},
    });
    p.change({ a: 1 });
    await p.flush();
    expect(p.failed).toBe(true);
    expect(p.values).toEqual({});
    fail = false;
    p.change({ a: 2 });
    await p.flush();
    expect(p.failed).toBe(false);
    p.dispose();
  });

  it('sends all at once through the owner that takes them so, else one at a time in order', async () => {
    const calls: string[] = [];
    await sendChanged({ a: 1, b: 2 }, (id, v) => calls.push(`${id}=${v}`));
    await sendChanged({ a: 1, b: 2 }, (id) => calls.push(id), (c) => calls.push(JSON.stringify(c)));
    expect(calls).toEqual(['a=1', 'b=2', '{"a":1,"b":2}']);
  });

  it('asks one curve at a time, then only the newest, and drops stale replies', async () => {
    const answers: Array<(v: unknown) => void> = [];
    const asked: string[] = [];
    const got: unknown[] = [];
    const r = new CurveRequests<unknown>();
    const ask = (name: string) => () => {
      asked.push(name);
      return new Promise((res) => answers.push(res));
    };
    r.request(ask('a'), (x) => x, (c) => got.push(c));
    r.request(ask('b'), (x) => x, (c) => got.push(c));
    r.request(ask('c'), (x) => x, (c) => got.push(c));
    expect(asked).toEqual(['a']);
    answers[0]!('for a');
    await flush();
    // "a" is stale: dropped; only the newest waiting request goes out.
    expect(asked).toEqual(['a', 'c']);
    answers[1]!('for c');
    await flush();
    expect(got).toEqual(['for c']);
  });
});

describe('the EQ graph', () => {
  it('draws the enabled bands where the maps say and sends three quick presses as one request', async () => {
    vi.useFakeTimers();
    const curves: unknown[] = [];
    const sets: Array<[string, number]> = [];
    shown = await render(
      <EqGraph
        params={{ b1freq: 440, b1gain: 6, b2on: 1, b2type: 0, b2freq: 100 }}
        bypass={false}
        entry={EQ_ENTRY}
        invoke={async (_c, args) => {
          curves.push(args);
          return [
            [20, 0],
            [20000, 0],
          ];
        }}
        setOne={async (id, v) => void sets.push([id, v])}
        band={1}
        selectBand={() => {}}
      />,
    );
    await flush();
    const nodes = [...shown.container.querySelectorAll<SVGGElement>('.eq-node')];
    expect(nodes.map((n) => n.getAttribute('transform'))).toEqual([`translate(${eqX(440).toFixed(2)} 61.00)`, `translate(${eqX(100).toFixed(2)} 76.00)`]);
    expect(nodes[1]!.classList.contains('eq-node-flat')).toBe(true);
    expect(nodes[0]!.getAttribute('aria-label')).toBe('EQ band 1, 440 Hz, 6 dB');
    const press = (key: string) => act(async () => nodes[0]!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));
    await press('ArrowRight');
    await press('ArrowRight');
    await press('ArrowRight');
    expect(sets).toEqual([]);
    await act(async () => vi.advanceTimersByTime(SEND_DELAY_MS));
    await flush();
    expect(sets).toEqual([['b1freq', 523]]);
    // The curve was asked for the merged values each time.
    expect((curves.at(-1) as { params: Record<string, number> }).params.b1freq).toBe(523);
    expect(shown.container.querySelector('figcaption')!.textContent).toContain('Band 1: 523 Hz, 6 dB, width 0.71');
  });

  it('sends a drag on release, and a cancelled drag goes back', async () => {
    const sets: Array<Record<string, number>> = [];
    shown = await render(<EqGraph params={{ b1freq: 1000, b1gain: 0 }} bypass={false} entry={EQ_ENTRY} invoke={async () => []} setAll={async (c) => void sets.push(c)} band={1} selectBand={() => {}} />);
    const svg = shown.container.querySelector('svg')!;
    svg.getBoundingClientRect = () => ({ width: 800 }) as DOMRect;
    const node = shown.container.querySelector<SVGGElement>('.eq-node')!;
    const pe = (type: string, x: number, y: number) => {
      const e = new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 });
      Object.defineProperty(e, 'pointerId', { value: 1 });
      return e;
    };
    await act(async () => {
      node.dispatchEvent(pe('pointerdown', 0, 0));
      node.dispatchEvent(pe('pointermove', 1, 1));
    });
    expect(node.getAttribute('aria-label')).toBe('EQ band 1, 1 kHz, 0 dB');
    // 30 screen px up on an 800 px drawing is 15 drawing px: +6 dB.
    await act(async () => node.dispatchEvent(pe('pointermove', 0, -30)));
    expect(shown.container.querySelector('.eq-node')!.getAttribute('aria-label')).toBe('EQ band 1, 1 kHz, 6 dB');
    await act(async () => node.dispatchEvent(pe('pointerup', 0, -30)));
    await flush();
    expect(sets).toEqual([{ b1gain: 6 }]);

    await act(async () => {
      node.dispatchEvent(pe('pointerdown', 0, 0));
      node.dispatchEvent(pe('pointermove', 0, -60));
      node.dispatchEvent(pe('pointercancel', 0, -60));
    });
    await flush();
    expect(sets.length).toBe(1);
    expect(shown.container.querySelector('.eq-node')!.getAttribute('aria-label')).toBe('EQ band 1, 1 kHz, 6 dB');
  });

  it('says the curve is unavailable when the reply is no list, and "not saved" after a failed send', async () => {
    shown = await render(
      <EqGraph
        params={{}}
        bypass={false}
        entry={EQ_ENTRY}
        invoke={async () => ({ nope: true })}
        setOne={async () => {
          throw 'Refused';
        }}
        band={1}
        selectBand={() => {}}
      />,
    );
    await flush();
    const node = shown.container.querySelector<SVGGElement>('.eq-node')!;
    await act(async () => node.dispatchEvent(new MouseEvent('dblclick', { bubbles: true })));
    await act(async () => node.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true })));
    await act(async () => node.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    await flush();
    expect(shown.container.querySelector('figcaption')!.textContent).toBe('Configured response · dB / Hz · Band 1: 1 kHz, 0 dB, width 0.71 · That change was not saved · EQ response unavailable');
  });
});

describe('the compressor graph', () => {
  const COMP = effectInfo({ kind: 'dyn.compressor', name: 'Compressor', params: [{ id: 'threshold', min: -60, max: 0, default: -18 }, { id: 'ratio', min: 1, max: 20, default: 4 }] });
  const curve = [
    [-60, -60],
    [0, -0.3],
  ];

  it('cannot nudge the ratio at a threshold of −0.3 dB', async () => {
    const sets: Array<[string, number]> = [];
    shown = await render(<CompressorGraph params={{ threshold: -0.3 }} bypass={false} entry={COMP} invoke={async () => curve} setOne={async (id, v) => void sets.push([id, v])} />);
    await flush();
    const r = shown.container.querySelector<SVGGElement>('[data-point="R"]')!;
    expect(r.getAttribute('aria-disabled')).toBe('true');
    await act(async () => r.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true })));
    await act(async () => r.dispatchEvent(new FocusEvent('focusout', { bubbles: true })));
    await flush();
    expect(sets).toEqual([]);
  });

  it('sends a nudged threshold when another point is nudged', async () => {
    const sets: Array<[string, number]> = [];
    shown = await render(<CompressorGraph params={{ threshold: -20, ratio: 3 }} bypass={false} entry={COMP} invoke={async () => curve} setOne={async (id, v) => void sets.push([id, v])} />);
    await flush();
    const t = shown.container.querySelector<SVGGElement>('[data-point="T"]')!;
    const r = shown.container.querySelector<SVGGElement>('[data-point="R"]')!;
    await act(async () => t.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true })));
    await act(async () => r.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowUp', bubbles: true })));
    await flush();
    expect(sets).toEqual([['threshold', -19.5]]);
    expect(shown.container.querySelector('figcaption')!.textContent).toBe('Threshold -19.5 dB · Ratio 2.9:1 · dB out / dB in');
  });
});

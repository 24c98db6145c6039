// @vitest-environment node
// The graph commands against the real command bodies, through tools/command-driver: the curves
// the back end draws pass through the points the front end places on them, as the maps say (an
// EQ band's point sits on the response at its frequency, the compressor's T and R on the
// transfer curve, the amp's tone points where the tone stack lifts or cuts), and a change of a
// parameter moves the curve where the point moves.

import { describe, expect, it } from 'vitest';
import { contractDrivers } from '../../testing/driverContract';
import { bandOfParams, bandPoint, compValues, compX, compY, curveAt, eqCurvePoints, eqX, eqY, finitePairs, TONE_POINTS } from './graphMath';

const startDriver = contractDrivers();

/** The curve's drawing y at a drawing x, linear between its points. */
function yAt(points: ReadonlyArray<readonly [number, number]>, x: number): number {
  return curveAt(points, x);
}

describe('the graph commands', () => {
  it('draws an EQ response through each enabled band point', async (ctx) => {
    const { shell } = await startDriver(ctx, ['effect_catalog', 'eq_response']);
    const entry = (await shell.command('effect_catalog')).find((e) => e.kind === 'eq.parametric')!;
    expect(entry).toBeDefined();
    const off = Object.fromEntries([1, 2, 3, 4, 5, 6, 7, 8].map((n) => [`b${n}on`, 0]));
    const cases: Array<[Record<string, number>, number]> = [
      [{ ...off, b1on: 1, b1type: 2, b1freq: 1000, b1gain: 6, b1q: 1 }, 1],
      [{ ...off, b3on: 1, b3type: 2, b3freq: 250, b3gain: -9, b3q: 2 }, 3],
      [{ ...off, b5on: 1, b5type: 4, b5freq: 5000, b5gain: 12, b5q: 0.71 }, 5],
    ];
    for (const [params, n] of cases) {
      const curve = eqCurvePoints(await shell.command('eq_response', { params }));
      expect(curve.length).toBeGreaterThan(20);
      const point = bandPoint(bandOfParams(params, n, entry));
      const y = yAt(curve, point.x);
      if (params[`b${n}type`] === 2) expect(Math.abs(y - point.y), `band ${n}`).toBeLessThan(1.5);
      // A shelf reaches its gain past its corner.
      else expect(Math.abs(yAt(curve, eqX(18000)) - eqY(params[`b${n}gain`]!))).toBeLessThan(1.5);
    }
    // All bands off: flat on the 0 dB line.
    const flat = eqCurvePoints(await shell.command('eq_response', { params: off }));
    expect(flat.every(([, y]) => Math.abs(y - eqY(0)) < 0.01)).toBe(true);
  });

  it('draws the compressor curve through T and R', async (ctx) => {
    const { shell } = await startDriver(ctx, ['effect_catalog', 'compressor_curve']);
    const entry = (await shell.command('effect_catalog')).find((e) => e.kind === 'dyn.compressor')!;
    for (const [threshold, ratio] of [
      [-20, 4],
      [-36, 20],
      [-6, 2],
    ] as const) {
      const v = compValues({ threshold, ratio, knee: 0, makeup: 0 }, entry);
      const pairs = finitePairs(await shell.command('compressor_curve', { params: { ...v } }));
      expect(pairs.length).toBeGreaterThan(10);
      // Below the threshold the curve is the unity line; at 0 dB in, the output is T − T / ratio.
      expect(curveAt(pairs, threshold)).toBeCloseTo(threshold, 0);
      expect(curveAt(pairs, 0)).toBeCloseTo(threshold - threshold / ratio, 0);
      expect(curveAt(pairs, -60)).toBeCloseTo(-60, 0);
      // The points land on the drawing where the maps put those levels.
      expect(compY(curveAt(pairs, 0))).toBeCloseTo(158 - ((threshold - threshold / ratio + 60) / 72) * 144, 0);
      expect(compX(threshold)).toBeCloseTo(32 + ((threshold + 60) / 60) * 350, 9);
    }
  });

  it('lifts and cuts the amp tone curve where its tone points sit', async (ctx) => {
    const { shell } = await startDriver(ctx, ['amp_tone']);
    const flat = eqCurvePoints(await shell.command('amp_tone', { params: { bass: 0, mid: 0, treble: 0, presence: 0 } }));
    expect(flat.length).toBeGreaterThan(10);
    for (const p of TONE_POINTS) {
      const params = { bass: 0, mid: 0, treble: 0, presence: 0, [p.id]: 12 };
      const lifted = eqCurvePoints(await shell.command('amp_tone', { params }));
      const x = eqX(p.hz);
      // Up on the drawing is a smaller y: the lifted curve is above the flat one at the point.
      expect(yAt(lifted, x), p.id).toBeLessThan(yAt(flat, x) - 2);
    }
  });
});

// The drawings of the EQ, compressor and amp: the maps from values to the drawing and back, the
// rounding of edited values, the drags, wheel turns and keys turned into values, and the texts.

import type { EffectInfo } from '../catalog';
import { trimmed } from '../controls/controlMath';

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

// EQ -----------------------------------------------------------------------------------------

export const EQ_W = 400;
export const EQ_H = 160;
export const BANDS = [1, 2, 3, 4, 5, 6, 7, 8] as const;
export const EQ_TYPES = ['low cut', 'low shelf', 'bell', 'notch', 'high shelf', 'high cut'] as const;
export const DRAG_THRESHOLD = 3;

export function eqX(f: number): number {
  return 32 + (Math.log10(f / 20) / 3) * 350;
}
export function eqY(g: number): number {
  return 76 - (clamp(g, -24, 24) / 24) * 60;
}
export function eqFreqAt(x: number): number {
  return 20 * 10 ** (((clamp(x, 32, 382) - 32) / 350) * 3);
}
export function eqGainAt(y: number): number {
  return ((76 - clamp(y, 16, 136)) / 60) * 24;
}

export function roundFreq(f: number): number {
  const c = clamp(f, 20, 20000);
  return c < 100 ? Math.round(c * 10) / 10 : Math.round(c);
}
export function roundGain(g: number): number {
  return Math.round(clamp(g, -24, 24) * 10) / 10;
}
export function roundQ(q: number): number {
  return Math.round(clamp(q, 0.1, 18) * 100) / 100;
}

export type Params = Record<string, number>;

const FALLBACK: Record<string, number> = { on: 0, type: 2, freq: 1000, gain: 0, q: 0.71 };

/** A parameter's value: the given one, else the catalogue default, else the fallback. */
export function valueOf(params: Params, id: string, entry: EffectInfo | null, fallback: number): number {
  const v = params[id];
  if (finite(v)) return v;
  const d = entry?.params.find((p) => p.id === id)?.default;
  return finite(d) ? d : fallback;
}

export interface Band {
  n: number;
  on: boolean;
  type: number;
  freq: number;
  gain: number;
  q: number;
}

export function bandOfParams(params: Params, n: number, entry: EffectInfo | null): Band {
  const v = (field: string) => valueOf(params, `b${n}${field}`, entry, FALLBACK[field]!);
  return { n, on: v('on') !== 0, type: clamp(Math.round(v('type')), 0, 5), freq: v('freq'), gain: v('gain'), q: v('q') };
}

/** Low shelf, bell and high shelf have a gain. */
export function hasGain(type: number): boolean {
  return type === 1 || type === 2 || type === 4;
}

export function freqText(f: number): string {
  return f >= 1000 ? `${trimmed(f / 1000, 2)} kHz` : `${Math.round(f)} Hz`;
}
export function gainText(g: number): string {
  return `${trimmed(g, 1)} dB`;
}
export function qText(q: number): string {
  return trimmed(q, 2);
}

export function bandPoint(b: Band): { x: number; y: number } {
  return { x: eqX(b.freq), y: hasGain(b.type) ? eqY(b.gain) : eqY(0) };
}

export function bandLabel(b: Band): string {
  return `EQ band ${b.n}, ${freqText(b.freq)}, ${hasGain(b.type) ? gainText(b.gain) : EQ_TYPES[b.type]}`;
}
export function bandReport(b: Band): string {
  return `${freqText(b.freq)}${hasGain(b.type) ? `, ${gainText(b.gain)}` : ''}, width ${qText(b.q)}`;
}

/** A key on a band point: the changed parameters, or null when the key does nothing. */
export function eqKey(key: string, b: Band): Params | null {
  const id = (f: string) => `b${b.n}${f}`;
  switch (key) {
    case 'ArrowRight':
      return { [id('freq')]: roundFreq(b.freq * 2 ** (1 / 12)) };
    case 'ArrowLeft':
      return { [id('freq')]: roundFreq(b.freq * 2 ** (-1 / 12)) };
    case 'ArrowUp':
      return hasGain(b.type) ? { [id('gain')]: roundGain(b.gain + 0.5) } : null;
    case 'ArrowDown':
      return hasGain(b.type) ? { [id('gain')]: roundGain(b.gain - 0.5) } : null;
    default:
      return null;
  }
}

/** A wheel turn over a band point: the new width. Up (negative Δy) widens the value. */
export function eqWheel(q: number, deltaY: number): number {
  return roundQ(q * 2 ** (-clamp(deltaY, -100, 100) / 400));
}

/** The drawing's movement from a screen movement: scaled by 400 / the on-screen width. */
export function drawingDelta(d: number, screenWidth: number): number {
  return screenWidth > 0 ? (d * EQ_W) / screenWidth : d;
}

/** Whether a drag has gone far enough (3 px straight-line) to start. */
export function dragStarted(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) >= DRAG_THRESHOLD;
}

/** A band dragged by a drawing movement from where it started. */
export function eqDrag(b: Band, start: { x: number; y: number }, dx: number, dy: number): Params {
  const out: Params = { [`b${b.n}freq`]: roundFreq(eqFreqAt(start.x + dx)) };
  if (hasGain(b.type)) out[`b${b.n}gain`] = roundGain(eqGainAt(start.y + dy));
  return out;
}

export const EQ_TITLE = 'Drag a numbered point: left and right set the frequency, up and down the gain. The wheel sets the width, a double-click resets the gain, the arrow keys nudge.';
export const EQ_LABEL = 'EQ frequency response from 20 Hz to 20 kHz, minus 24 to plus 24 decibels';

export function eqCaption(s: { bypass: boolean; band: Band | null; failed: boolean; loading: boolean; curveFailed: boolean }): string {
  let text = s.bypass ? 'Bypassed · configured response' : 'Configured response · dB / Hz';
  text += s.band && s.band.on ? ` · Band ${s.band.n}: ${freqText(s.band.freq)}, ${hasGain(s.band.type) ? gainText(s.band.gain) : EQ_TYPES[s.band.type]}, width ${qText(s.band.q)}` : ' · Drag a point to shape a band';
  if (s.failed) text += ' · That change was not saved';
  if (s.curveFailed) text += ' · EQ response unavailable';
  else if (s.loading) text += ' · Loading…';
  return text;
}

/** A curve command's reply: [x, y] pairs, a side that was not finite written as null. */
type Curve = ReadonlyArray<readonly [number, number]>;

/** A curve reply as drawing points: pairs inside 20 Hz…20 kHz with a finite gain. */
export function eqCurvePoints(reply: Curve, y: (g: number) => number = eqY): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  for (const p of reply) {
    if (!finite(p[0]) || !finite(p[1]) || p[0] < 20 || p[0] > 20000) continue;
    out.push([eqX(p[0]), y(p[1])]);
  }
  return out;
}

export const GRID_DB = [24, 12, 0, -12, -24];
export const GRID_HZ: ReadonlyArray<[number, string]> = [
  [20, '20'],
  [100, '100'],
  [1000, '1k'],
  [10000, '10k'],
  [20000, '20k'],
];

// Compressor ---------------------------------------------------------------------------------

export const COMP_W = 400;
export const COMP_H = 176;
export const COMP_GRID = [-60, -48, -36, -24, -12, 0];

export function compX(d: number): number {
  return 32 + ((d + 60) / 60) * 350;
}
export function compY(d: number): number {
  return 158 - ((clamp(d, -60, 12) + 60) / 72) * 144;
}

export interface CompValues {
  threshold: number;
  ratio: number;
  knee: number;
  makeup: number;
}

export function compValues(params: Params, entry: EffectInfo | null): CompValues {
  return {
    threshold: valueOf(params, 'threshold', entry, -18),
    ratio: valueOf(params, 'ratio', entry, 4),
    knee: valueOf(params, 'knee', entry, 6),
    makeup: valueOf(params, 'makeup', entry, 0),
  };
}

/** The curve's output at an input, linear between the reply's points and flat past its ends. */
export function curveAt(points: ReadonlyArray<readonly [number, number]>, v: number): number {
  if (points.length === 0) return v;
  if (v <= points[0]![0]) return points[0]![1];
  const last = points[points.length - 1]!;
  if (v >= last[0]) return last[1];
  for (let i = 1; i < points.length; i++) {
    const [x1, y1] = points[i]!;
    if (v <= x1) {
      const [x0, y0] = points[i - 1]!;
      return x1 === x0 ? y1 : y0 + ((v - x0) / (x1 - x0)) * (y1 - y0);
    }
  }
  return last[1];
}

export const round1 = (v: number) => Math.round(v * 10) / 10;

/** The threshold after a horizontal drawing movement. */
export function thresholdDrag(start: number, dx: number): number {
  return round1(clamp(start + (dx / 350) * 60, -60, 0));
}

/** The ratio point is editable only while the threshold is below −0.5 dB. */
export function ratioEditable(threshold: number): boolean {
  return threshold < -0.5;
}

/** The ratio after a vertical drawing movement of the ratio point. */
export function ratioDrag(threshold: number, startRatio: number, dy: number): number {
  const t = threshold;
  const o = t - t / startRatio - (dy / 144) * 72;
  if (o - t <= -t / 20) return 20;
  return round1(clamp(-t / (o - t), 1, 20));
}

/** A key on the threshold point. */
export function thresholdKey(key: string, t: number): number | null {
  if (key === 'ArrowRight' || key === 'ArrowUp') return round1(clamp(t + 0.5, -60, 0));
  if (key === 'ArrowLeft' || key === 'ArrowDown') return round1(clamp(t - 0.5, -60, 0));
  return null;
}

/** A key on the ratio point: Right or Up lower it (0.1 below 4, 0.5 from 4), Left or Down raise it. */
export function ratioKey(key: string, r: number): number | null {
  const step = r < 4 ? 0.1 : 0.5;
  if (key === 'ArrowRight' || key === 'ArrowUp') return round1(clamp(r - step, 1, 20));
  if (key === 'ArrowLeft' || key === 'ArrowDown') return round1(clamp(r + step, 1, 20));
  return null;
}

export const COMP_TITLE = 'Drag T left or right for the threshold, R up or down for the ratio; the arrow keys nudge, a double-click resets.';
export const COMP_LABEL = 'Compressor curve: level out against level in, in decibels';

export function compCaption(v: CompValues, s: { bypass: boolean; failed: boolean; curveFailed: boolean; loading: boolean }): string {
  let text = `${s.bypass ? 'Bypassed · ' : ''}Threshold ${trimmed(v.threshold, 1)} dB · Ratio ${trimmed(v.ratio, 1)}:1${v.makeup !== 0 ? ` · Makeup ${trimmed(v.makeup, 1)} dB` : ''} · dB out / dB in`;
  if (s.failed) text += ' · That change was not saved';
  if (s.curveFailed) text += ' · Curve unavailable';
  else if (s.loading) text += ' · Loading…';
  return text;
}

/** A compressor curve reply's [input, output] pairs without those with a side the back end wrote as null (not finite). */
export function finitePairs(reply: Curve): Array<[number, number]> {
  return reply.flatMap((p) => (finite(p[0]) && finite(p[1]) ? [[p[0], p[1]] as [number, number]] : []));
}

// Amp ----------------------------------------------------------------------------------------

export interface TonePoint {
  id: 'bass' | 'mid' | 'treble' | 'presence';
  name: string;
  letter: string;
  hz: number;
  min: number;
  max: number;
  fallback: number;
}

export const TONE_POINTS: readonly TonePoint[] = [
  { id: 'bass', name: 'Bass', letter: 'B', hz: 120, min: -12, max: 12, fallback: 0 },
  { id: 'mid', name: 'Middle', letter: 'M', hz: 650, min: -12, max: 12, fallback: 0 },
  { id: 'treble', name: 'Treble', letter: 'T', hz: 2500, min: -12, max: 12, fallback: 0 },
  { id: 'presence', name: 'Presence', letter: 'P', hz: 5000, min: 0, max: 12, fallback: 3 },
];

/** A tone value after a vertical drawing movement: 60 px per 24 dB. */
export function toneDrag(p: TonePoint, start: number, dy: number): number {
  return round1(clamp(start - (dy / 60) * 24, p.min, p.max));
}
export function toneKey(p: TonePoint, key: string, v: number): number | null {
  if (key === 'ArrowUp' || key === 'ArrowRight') return round1(clamp(v + 0.5, p.min, p.max));
  if (key === 'ArrowDown' || key === 'ArrowLeft') return round1(clamp(v - 0.5, p.min, p.max));
  return null;
}
export function toneText(v: number): string {
  return `${v > 0 ? '+' : ''}${trimmed(v, 1)} dB`;
}

export const AMP_TITLE = 'Drag B, M, T or P up or down for Bass, Middle, Treble and Presence; the arrow keys nudge, a double-click resets.';
export const AMP_LABEL = 'Amp tone stack response from 20 Hz to 20 kHz, minus 24 to plus 24 decibels';

export function ampCaption(values: Params, s: { bypass: boolean; failed: boolean; curveFailed: boolean }): string {
  let text = `${s.bypass ? 'Bypassed · ' : ''}${TONE_POINTS.map((p) => `${p.name} ${toneText(values[p.id] ?? p.fallback)}`).join(' · ')}`;
  if (s.failed) text += ' · That change was not saved';
  if (s.curveFailed) text += ' · Curve unavailable';
  return text;
}

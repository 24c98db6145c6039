// The arithmetic behind the hardware-style controls: quantising a 0…1 value, one gesture step
// (drag, wheel, keys, selector presses), the accessible texts, the catalogue parameter mapping
// with its display texts, and the live read-outs of the tuner, compressor and gate.

import type { ParamSpec } from '../catalog';

export type ControlKind = 'knob' | 'pointer' | 'selector' | 'fader' | 'toggle' | 'button' | 'meter';
export type ControlSize = 'small' | 'medium' | 'large';

const KINDS: readonly ControlKind[] = ['knob', 'pointer', 'selector', 'fader', 'toggle', 'button', 'meter'];

export function controlKind(v: unknown): ControlKind {
  return KINDS.includes(v as ControlKind) ? (v as ControlKind) : 'knob';
}

export function controlSize(v: unknown): ControlSize {
  return v === 'small' || v === 'large' ? v : 'medium';
}

/** A built-in parameter's face: its catalogue control, else by unit. */
export function paramKind(spec: Pick<ParamSpec, 'control' | 'unit'>): ControlKind {
  if (KINDS.includes(spec.control as ControlKind)) return spec.control as ControlKind;
  if (spec.unit === 'choice') return 'selector';
  if (spec.unit === 'toggle') return 'toggle';
  return 'knob';
}

/** A whole number above 0, else 0 (continuous). */
export function normalSteps(steps: unknown): number {
  return typeof steps === 'number' && Number.isInteger(steps) && steps > 0 ? steps : 0;
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));
const isSwitch = (kind: ControlKind) => kind === 'toggle' || kind === 'button';

/** A value as the control holds it: switches at 0.5, stepped controls on their steps, else to 0.001. */
export function quantise(v: number, kind: ControlKind, steps: number): number {
  const c = clamp01(Number.isFinite(v) ? v : 0);
  if (isSwitch(kind)) return c >= 0.5 ? 1 : 0;
  if (steps > 0) return Math.round(c * steps) / steps;
  return Math.round(c * 1000) / 1000;
}

/** The size of one step: 1 / steps, 1 for switches, 0.001 when continuous. */
export function stepSize(kind: ControlKind, steps: number): number {
  if (isSwitch(kind)) return 1;
  return steps > 0 ? 1 / steps : 0.001;
}

/** A selector press: one step on (0.1 when continuous), back to 0 from the top. */
export function selectorNext(v: number, steps: number): number {
  if (v >= 1 - 1e-9) return 0;
  const step = steps > 0 ? 1 / steps : 0.1;
  return quantise(Math.min(1, v + step), 'selector', steps);
}

/** The pixels a full sweep takes: the width less 32 px for a fader, else 150 px. */
export function dragSpan(kind: ControlKind, width: number): number {
  return kind === 'fader' ? Math.max(1, width - 32) : 150;
}

/** The value after a drag from `start`: horizontal for faders, upward otherwise; Shift is ten times finer. */
export function dragValue(kind: ControlKind, steps: number, start: number, dx: number, dy: number, width: number, fine: boolean): number {
  const distance = kind === 'fader' ? dx : -dy;
  return quantise(start + (distance / dragSpan(kind, width)) * (fine ? 0.1 : 1), kind, steps);
}

/** The value a key gives, or null for keys the control leaves alone. */
export function keyValue(key: string, kind: ControlKind, steps: number, v: number): number | null {
  const step = stepSize(kind, steps);
  switch (key) {
    case 'ArrowUp':
    case 'ArrowRight':
      return quantise(v + step, kind, steps);
    case 'ArrowDown':
    case 'ArrowLeft':
      return quantise(v - step, kind, steps);
    case 'Home':
      return quantise(0, kind, steps);
    case 'End':
      return quantise(1, kind, steps);
    case ' ':
    case 'Enter':
      return isSwitch(kind) ? (v < 0.5 ? 1 : 0) : null;
    default:
      return null;
  }
}

/** One wheel notch on the focused control: up raises by one step. */
export function wheelValue(deltaY: number, kind: ControlKind, steps: number, v: number): number {
  return quantise(v + (deltaY < 0 ? 1 : -1) * stepSize(kind, steps), kind, steps);
}

/** The slider's accessible value text. */
export function ariaValueText(v: number, steps: number, given?: string): string {
  if (given) return given;
  if (steps > 0) return `Position ${Math.round(v * steps) + 1} of ${steps + 1}`;
  return `${(v * 100).toFixed(1)} percent`;
}

/** The knob's angle and sweep in degrees. */
export function knobAngles(v: number): { angle: number; sweep: number } {
  return { angle: -135 + v * 270, sweep: v * 270 };
}

/** The meter's lit segments of twelve. */
export function meterLit(v: number): boolean[] {
  return Array.from({ length: 12 }, (_, d) => v > d / 12);
}

/** How many of the twelve segments are lit: they light from the first. */
export function meterLitCount(v: number): number {
  let n = 0;
  while (n < 12 && v > n / 12) n++;
  return n;
}

// Plug-in panel controls ---------------------------------------------------------------------

export const INVALID_PLUGIN_VALUE = 'Invalid plugin value';

export const isUnit = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v >= 0 && v <= 1;

export function percentText(v: number): string {
  return `${(v * 100).toFixed(1)}%`;
}

/** What a plug-in control shows: the plug-in's text, else the percentage, or "Unavailable". */
export function pluginValueText(value: unknown, display: unknown): string {
  if (!isUnit(value)) return 'Unavailable';
  return typeof display === 'string' && display !== '' ? display : percentText(value);
}

export function updateFailure(reason: string): string {
  // A reason that ends its own sentence keeps one full stop.
  return `Could not update: ${reason.replace(/\.+$/, '')}. Refresh panel before retrying.`;
}

// Catalogue parameter knobs -------------------------------------------------------------------

/** At most `places` decimals, without trailing zeros. */
export function trimmed(v: number, places: number): string {
  const f = 10 ** places;
  const r = Math.round(v * f) / f;
  return String(Object.is(r, -0) ? 0 : r);
}

/** A stepped parameter's steps: max − min for choices and toggles, else continuous. */
export function paramSteps(spec: Pick<ParamSpec, 'unit' | 'min' | 'max'>): number {
  return spec.unit === 'choice' || spec.unit === 'toggle' ? normalSteps(Math.round(spec.max - spec.min)) : 0;
}

/** A value in the parameter's own units (its min to max) to 0…1. */
export function toUnit(spec: Pick<ParamSpec, 'min' | 'max'>, value: number): number {
  const range = spec.max - spec.min;
  return range > 0 ? clamp01((value - spec.min) / range) : 0;
}

/** 0…1 back to the parameter's own units, clamped and rounded when stepped. */
export function fromUnit(spec: Pick<ParamSpec, 'min' | 'max' | 'unit'>, u: number): number {
  const v = Math.min(spec.max, Math.max(spec.min, spec.min + clamp01(u) * (spec.max - spec.min)));
  return paramSteps(spec) > 0 ? Math.round(v) : v;
}

/**
 * The number a text shows for a value: the catalogue keeps its "%" parameters as fractions
 * (a range within −1…1), which read as percentages.
 */
export function shownNumber(spec: Pick<ParamSpec, 'unit' | 'min' | 'max'>, value: number): number {
  return spec.unit === '%' && spec.min >= -1 && spec.max <= 1 ? value * 100 : value;
}

/** A parameter's display text. */
export function paramDisplay(spec: Pick<ParamSpec, 'unit' | 'options' | 'min' | 'max'>, value: number): string {
  if (spec.unit === 'choice') {
    const option = spec.options?.[Math.round(value)];
    return option ?? String(value);
  }
  if (spec.unit === 'toggle') return value >= 0.5 ? 'On' : 'Off';
  const n = trimmed(shownNumber(spec, value), 2);
  return spec.unit === '%' ? `${n}%` : `${n} ${spec.unit}`.trim();
}

/** The value text of a rig tile knob: whole numbers from 100 up, else one decimal; "%" without a space. */
export function tileValueText(value: number, unit: string): string {
  const n = Math.abs(value) >= 100 ? String(Math.round(value)) : value.toFixed(1);
  const shown = n === '-0.0' ? '0.0' : n === '-0' ? '0' : n;
  if (unit === '') return shown;
  return unit === '%' ? `${shown}%` : `${shown} ${unit}`;
}

/** The step of a parameter slider with this many steps. */
export function sliderStep(min: number, max: number, steps: number): number {
  return max > min && steps > 0 ? (max - min) / steps : 1;
}

// Read-outs ----------------------------------------------------------------------------------

export const READOUT_KINDS = new Set(['util.tuner', 'dyn.compressor', 'dyn.gate']);
const NOTES = ['C', 'C♯', 'D', 'D♯', 'E', 'F', 'F♯', 'G', 'G♯', 'A', 'A♯', 'B'];

/** A pitch as note, octave and cents from the nearest equal-tempered note. */
export function pitchOf(f: number): { name: string; octave: number; cents: number } {
  const m = 69 + 12 * Math.log2(f / 440);
  const n = Math.round(m);
  const cents = Math.round((m - n) * 100);
  return { name: NOTES[((n % 12) + 12) % 12]!, octave: Math.floor(n / 12) - 1, cents: Object.is(cents, -0) ? 0 : cents };
}

/** The read-out of a tuner, compressor or gate; null for other kinds. */
export function readoutText(kind: string, reading: unknown, playing: boolean, bypassed: boolean): string | null {
  if (!READOUT_KINDS.has(kind)) return null;
  if (bypassed) return 'Bypassed';
  if (!playing) return 'Stopped';
  if (typeof reading !== 'number' || !Number.isFinite(reading)) return 'Readout unavailable';
  if (kind === 'dyn.gate') return reading >= 0.5 ? 'Gate open' : 'Gate closed';
  if (kind === 'dyn.compressor') return `${Math.abs(reading).toFixed(1)} dB gain reduction`;
  if (reading <= 0) return 'No clear pitch';
  const p = pitchOf(reading);
  return `${p.name}${p.octave} · ${p.cents > 0 ? '+' : ''}${p.cents} cents · ${reading.toFixed(1)} Hz`;
}

// The pedalboard's rules and the devices view's small stores: family colours, the knobs a tile
// shows, renames, the context menu's rules, moving and copying tiles, the drop index, the
// legacy label migration and the remembered presentation.

import { readText, writeText, isRecord } from '../settings/store';
import { copiedEffect, effectFamily, type EffectInfo, type EffectSpec, type ParamSpec } from './catalog';

export const FAMILY_COLOURS: Record<string, string> = {
  util: '#7f8c8d',
  dyn: '#5d8aa8',
  drive: '#d9822b',
  amp: '#c0392b',
  cab: '#a0522d',
  eq: '#3fa796',
  mod: '#8e6bbf',
  delay: '#3b82c4',
  reverb: '#4a9e5c',
  hw: '#b8a038',
};
export const OTHER_COLOUR = '#8a8f98';

export function familyColour(effect: EffectSpec): string {
  return FAMILY_COLOURS[effectFamily(effect)] ?? OTHER_COLOUR;
}

/** The first four parameters that are neither toggles, choices nor EQ band switches. */
export function tileKnobs(entry: EffectInfo | null): ParamSpec[] {
  if (!entry) return [];
  return entry.params.filter((p) => p.unit !== 'toggle' && p.unit !== 'choice' && !/^b\d+on$/.test(p.id)).slice(0, 4);
}

export const NAME_MAX = 24;

/** Cut to 24 code points. */
export function cutName(text: string): string {
  return Array.from(text).slice(0, NAME_MAX).join('');
}

/**
 * The effect after a rename: the default name or empty text clears the own name, else the
 * trimmed text cut to 24 characters; null when nothing changes.
 */
export function renamed(effect: EffectSpec, text: string, defaultName: string): EffectSpec | null {
  const current = typeof effect.name === 'string' ? effect.name : '';
  const next = text === defaultName ? '' : cutName(text.trim());
  if (next === current) return null;
  const out = { ...effect };
  if (next === '') delete out.name;
  else out.name = next;
  return out;
}

const isOff = (e: EffectSpec) => e.bypass === true;

/** "Only this one on" is off for a lone pedal, or when the others are off and this one is on. */
export function onlyThisDisabled(effects: readonly EffectSpec[], index: number): boolean {
  if (effects.length <= 1) return true;
  return !isOff(effects[index]!) && effects.every((e, i) => i === index || isOff(e));
}

export function allOnDisabled(effects: readonly EffectSpec[]): boolean {
  return !effects.some(isOff);
}

export function onlyThisOn(effects: readonly EffectSpec[], index: number): EffectSpec[] {
  return effects.map((e, i) => ({ ...e, bypass: i !== index }));
}

export function allOn(effects: readonly EffectSpec[]): EffectSpec[] {
  return effects.map((e) => ({ ...e, bypass: false }));
}

export function duplicated(effects: readonly EffectSpec[], index: number): EffectSpec[] {
  const out = [...effects];
  out.splice(index + 1, 0, copiedEffect(effects[index]!));
  return out;
}

export function removed(effects: readonly EffectSpec[], index: number): EffectSpec[] {
  return effects.filter((_, i) => i !== index);
}

/**
 * A tile dropped at `at` (0…count): a copy goes in there; a move comes out of its place and in
 * at `at`, one less when that lies after its old place; null when nothing changes.
 */
export function tileDrop(effects: readonly EffectSpec[], from: number, at: number, copy: boolean): EffectSpec[] | null {
  if (from < 0 || from >= effects.length) return null;
  const index = Math.max(0, Math.min(effects.length, at));
  if (copy) {
    const out = [...effects];
    out.splice(index, 0, copiedEffect(effects[from]!));
    return out;
  }
  const target = index > from ? index - 1 : index;
  if (target === from) return null;
  const out = [...effects];
  const [moved] = out.splice(from, 1);
  out.splice(target, 0, moved!);
  return out;
}

/** The neighbour swap of the device list's arrows; null at the ends. */
export function swapped(effects: readonly EffectSpec[], index: number, by: -1 | 1): EffectSpec[] | null {
  const other = index + by;
  if (index < 0 || other < 0 || index >= effects.length || other >= effects.length) return null;
  const out = [...effects];
  [out[index], out[other]] = [out[other]!, out[index]!];
  return out;
}

/** The drop index: the first item whose horizontal midpoint lies right of the pointer, else the end. */
export function dropIndex(rects: ReadonlyArray<{ left: number; width: number }>, x: number): number {
  const i = rects.findIndex((r) => r.left + r.width / 2 > x);
  return i < 0 ? rects.length : i;
}

// Legacy labels -----------------------------------------------------------------------------

export const RIG_LABELS_KEY = 'tunvale.rigLabels';

/**
 * Moves this owner's labels from `tunvale.rigLabels` onto unnamed effects and deletes its keys;
 * the new list when a name was set, else null. Unreadable JSON leaves everything as it is.
 */
export function migrateLabels(storage: Storage | null, owner: string, effects: readonly EffectSpec[]): EffectSpec[] | null {
  const text = readText(storage, RIG_LABELS_KEY);
  if (text === null) return null;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(stored)) return null;
  const prefix = `${owner}:`;
  const keys = Object.keys(stored).filter((k) => k.startsWith(prefix));
  if (keys.length === 0) return null;
  let changed = false;
  const out = effects.map((e) => {
    if (typeof e.name === 'string' && e.name !== '') return e;
    const label = stored[`${prefix}${String(e.id ?? '')}`];
    if (typeof label !== 'string' || label.trim() === '') return e;
    changed = true;
    return { ...e, name: cutName(label.trim()) };
  });
  for (const k of keys) delete stored[k];
  try {
    if (Object.keys(stored).length === 0) storage?.removeItem(RIG_LABELS_KEY);
    else writeText(storage, RIG_LABELS_KEY, JSON.stringify(stored));
  } catch {
    // Storage failures leave the labels where they were.
  }
  return changed ? out : null;
}

// The presentation ---------------------------------------------------------------------------

export const DEVICES_MODE_KEY = 'tunvale.devicesMode';
export type DevicesMode = 'rig' | 'chain';

export function readDevicesMode(storage: Storage | null): DevicesMode {
  return readText(storage, DEVICES_MODE_KEY) === 'chain' ? 'chain' : 'rig';
}

export function writeDevicesMode(storage: Storage | null, mode: DevicesMode): void {
  writeText(storage, DEVICES_MODE_KEY, mode);
}

// A workspace's set-up (layout, bars, practice mode, theme, key set) read field by field, and
// workspace names.

import { BARS_SHAPE, DEFAULT_BARS, DEFAULT_LAYOUT, LAYOUT_SHAPE, type Bars, type Layout } from './layout';
import { isRecord, normalise } from './store';

export const MAX_NAME = 40;
const UNIQUE_STEM = 36;
const MAX_SETTING_ID = 80;

export interface Setup {
  layout: Layout;
  bars: Bars;
  practiceMode: boolean;
  theme: string | null;
  keySet: string | null;
}

export function defaultSetup(): Setup {
  return { layout: { ...DEFAULT_LAYOUT }, bars: { ...DEFAULT_BARS }, practiceMode: false, theme: null, keySet: null };
}

export function copySetup(setup: Setup): Setup {
  return { layout: { ...setup.layout }, bars: { ...setup.bars }, practiceMode: setup.practiceMode, theme: setup.theme, keySet: setup.keySet };
}

function settingId(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' && [...value].length <= MAX_SETTING_ID ? value : null;
}

/** A set-up read field by field; what is missing or wrong comes from the fallback (else the defaults). */
export function normaliseSetup(value: unknown, fallback: Setup = defaultSetup()): Setup {
  const source = isRecord(value) ? value : {};
  return {
    layout: isRecord(source.layout) ? normalise(LAYOUT_SHAPE, source.layout, fallback.layout) : { ...fallback.layout },
    bars: isRecord(source.bars) ? normalise(BARS_SHAPE, source.bars, fallback.bars) : { ...fallback.bars },
    practiceMode: typeof source.practiceMode === 'boolean' ? source.practiceMode : fallback.practiceMode,
    theme: settingId(source.theme),
    keySet: settingId(source.keySet),
  };
}

/** A name with its white space collapsed and trimmed, cut to 40 characters; "" for a non-string. */
export function cleanName(value: unknown): string {
  if (typeof value !== 'string') return '';
  return [...value.replace(/\s+/g, ' ').trim()].slice(0, MAX_NAME).join('');
}

/** The name made unique among the others (without regard to case) by " 2", " 3"… after 36 characters. */
export function uniqueName(name: string, others: readonly string[]): string {
  const taken = new Set(others.map((n) => n.toLowerCase()));
  if (!taken.has(name.toLowerCase())) return name;
  const stem = [...name].slice(0, UNIQUE_STEM).join('');
  for (let n = 2; ; n++) {
    const candidate = `${stem} ${n}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}


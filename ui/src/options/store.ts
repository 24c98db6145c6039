// The front end's own preferences (Tools > Options), kept under `tunvale.options`: read once per
// page, normalised field by field, written back on every change. The tab editor of every studio
// window draws with them.

import type { TabOptions } from '../tab/draw';

export const OPTIONS_KEY = 'tunvale.options';

export const FONT_FAMILIES = ['Consolas', 'Cascadia Mono', 'Courier New', 'Lucida Console', 'Segoe UI', 'Arial', 'Tahoma'] as const;
export const METRONOME_SOUNDS = [
  { id: 'beep', label: 'Beep (Tunvale)' },
  { id: 'sideStick', label: '37 - Side Stick' },
  { id: 'woodblock', label: '76 - Hi Wood Block' },
] as const;
export const SLOW_DOWN_QUALITIES = [
  { id: 'fast', label: 'Fast' },
  { id: 'balanced', label: 'Balanced' },
  { id: 'best', label: 'Best' },
] as const;

export type MetronomeSound = (typeof METRONOME_SOUNDS)[number]['id'];
export type SlowDownQuality = (typeof SLOW_DOWN_QUALITIES)[number]['id'];

export const MIN_FONT_SIZE = 8;
export const MAX_FONT_SIZE = 20;

export interface FontOption {
  family: string;
  size: number;
}

export interface Options {
  defaultFolder: string;
  scrollByBar: boolean;
  wheelVertical: boolean;
  transparentNumbers: boolean;
  hideCursorWhilePlaying: boolean;
  movingBar: boolean;
  normalFont: FontOption;
  smallFont: FontOption;
  metronomeAccent: boolean;
  metronomeSound: MetronomeSound;
  slowDownQuality: SlowDownQuality;
}

export const DEFAULT_OPTIONS: Readonly<Options> = Object.freeze({
  defaultFolder: '',
  scrollByBar: true,
  wheelVertical: true,
  transparentNumbers: false,
  hideCursorWhilePlaying: true,
  movingBar: false,
  normalFont: Object.freeze({ family: 'Consolas', size: 13 }),
  smallFont: Object.freeze({ family: 'Consolas', size: 10 }),
  metronomeAccent: true,
  metronomeSound: 'beep' as MetronomeSound,
  slowDownQuality: 'balanced' as SlowDownQuality,
});

/** A fresh copy of the defaults (the fonts are objects of their own). */
export function defaultOptions(): Options {
  return { ...DEFAULT_OPTIONS, normalFont: { ...DEFAULT_OPTIONS.normalFont }, smallFont: { ...DEFAULT_OPTIONS.smallFont } };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** A font size the user may choose: a whole number from 8 to 20. */
export function isFontSize(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= MIN_FONT_SIZE && value <= MAX_FONT_SIZE;
}

/** A typed font size: digits only, a whole number from 8 to 20; null otherwise. */
export function typedFontSize(text: string): number | null {
  const t = text.trim();
  if (!/^\d{1,3}$/.test(t)) return null;
  const n = Number(t);
  return isFontSize(n) ? n : null;
}

/** A typed metronome volume: a whole number from 0 to 127; null otherwise. */
export function typedVolume(text: string): number | null {
  const t = text.trim();
  if (!/^\d{1,4}$/.test(t)) return null;
  const n = Number(t);
  return n <= 127 ? n : null;
}

function normaliseFont(value: unknown, fallback: FontOption): FontOption {
  if (!isRecord(value)) return { ...fallback };
  const family = value.family;
  if (typeof family !== 'string' || !(FONT_FAMILIES as readonly string[]).includes(family) || !isFontSize(value.size)) return { ...fallback };
  return { family, size: value.size };
}

function oneOf<T extends string>(value: unknown, list: ReadonlyArray<{ id: T }>, fallback: T): T {
  return typeof value === 'string' && list.some((e) => e.id === value) ? (value as T) : fallback;
}

const flag = (value: unknown, fallback: boolean) => (typeof value === 'boolean' ? value : fallback);

/** Any value made into options, field by field; what is not of the right form takes the default. */
export function normaliseOptions(value: unknown): Options {
  const d = DEFAULT_OPTIONS;
  if (!isRecord(value)) return defaultOptions();
  return {
    defaultFolder: typeof value.defaultFolder === 'string' ? value.defaultFolder : d.defaultFolder,
    scrollByBar: flag(value.scrollByBar, d.scrollByBar),
    wheelVertical: flag(value.wheelVertical, d.wheelVertical),
    transparentNumbers: flag(value.transparentNumbers, d.transparentNumbers),
    hideCursorWhilePlaying: flag(value.hideCursorWhilePlaying, d.hideCursorWhilePlaying),
    movingBar: flag(value.movingBar, d.movingBar),
    normalFont: normaliseFont(value.normalFont, d.normalFont),
    smallFont: normaliseFont(value.smallFont, d.smallFont),
    metronomeAccent: flag(value.metronomeAccent, d.metronomeAccent),
    metronomeSound: oneOf(value.metronomeSound, METRONOME_SOUNDS, d.metronomeSound),
    slowDownQuality: oneOf(value.slowDownQuality, SLOW_DOWN_QUALITIES, d.slowDownQuality),
  };
}

/** The stored text read as options; no text or unreadable text gives the defaults. */
export function readOptions(text: string | null): Options {
  if (text === null) return defaultOptions();
  try {
    return normaliseOptions(JSON.parse(text));
  } catch {
    return defaultOptions();
  }
}

/**
 * A file name placed in the default folder: the folder trimmed, its trailing slashes removed and
 * joined with "/"; the name alone when no folder is set.
 */
export function inDefaultFolder(options: Pick<Options, 'defaultFolder'>, name: string): string {
  const folder = defaultFolderOf(options);
  if (folder === null) return name;
  return folder === '/' ? `/${name}` : `${folder}/${name}`;
}

/** The default folder for the file dialogs (trimmed, without trailing slashes), or null when none is set. */
export function defaultFolderOf(options: Pick<Options, 'defaultFolder'>): string | null {
  const folder = options.defaultFolder.trim();
  if (folder === '') return null;
  return folder.replace(/[/\\]+$/, '') || '/';
}

/** What the tab editor draws with. */
export function tabOptionsOf(options: Options): TabOptions {
  return {
    scrollByBar: options.scrollByBar,
    wheelVertical: options.wheelVertical,
    transparentNumbers: options.transparentNumbers,
    hideCursorWhilePlaying: options.hideCursorWhilePlaying,
    movingBar: options.movingBar,
    font: { ...options.normalFont },
    smallFont: { ...options.smallFont },
  };
}

export class OptionsStore {
  private value: Options;
  private listeners = new Set<() => void>();

  constructor(private readonly storage: Storage | null) {
    let text: string | null = null;
    try {
      text = storage?.getItem(OPTIONS_KEY) ?? null;
    } catch {
      text = null;
    }
    this.value = readOptions(text);
  }

  get current(): Options {
    return this.value;
  }

  /** Replaces the options (normalised) and stores them. */
  set(options: Options): void {
    this.value = normaliseOptions(options);
    try {
      this.storage?.setItem(OPTIONS_KEY, JSON.stringify(this.value));
    } catch {
      // The change still holds for this page.
    }
    for (const listener of [...this.listeners]) listener();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

let pageStore: OptionsStore | null = null;

/** This page's options, read from local storage on first use. */
export function optionsStore(): OptionsStore {
  if (!pageStore) {
    let storage: Storage | null = null;
    try {
      storage = window.localStorage;
    } catch {
      storage = null;
    }
    pageStore = new OptionsStore(storage);
  }
  return pageStore;
}

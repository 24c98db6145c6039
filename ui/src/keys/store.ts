// The key store: the chosen key set and the user's overrides per set, kept under `tunvale.keys`
// and read defensively once per page; the effective keys of every command follow from them.

import { normaliseChord } from './chords';
import { DEFAULT_SET, isKeySet, keySetById, KEY_SETS, type KeyLists } from './sets';
import { commandById, COMMANDS } from './table';

export const KEYS_KEY = 'tunvale.keys';

/** A set's overrides: command id → replacement lists. */
export type Overrides = Record<string, KeyLists>;

export interface StoredKeys {
  set: string;
  custom: Record<string, Overrides>;
}

export interface EffectiveKeys {
  readonly keys: readonly string[];
  readonly free: readonly string[];
}

export const MAX_KEYS_PER_LIST = 8;
export const MAX_KEY_TEXT = 40;

function own(record: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/**
 * A stored key list made safe: entries that are strings of at most 40 characters, normalised,
 * without empties or repeats, at most 8. Null for anything that is not a list, and for a list
 * none of whose entries survives (so that damage falls back to the set's keys rather than
 * taking them away).
 */
export function cleanKeyList(value: unknown): string[] | null {
  if (!Array.isArray(value)) return null;
  const out: string[] = [];
  for (const entry of value) {
    if (out.length >= MAX_KEYS_PER_LIST) break;
    if (typeof entry !== 'string' || [...entry].length > MAX_KEY_TEXT) continue;
    const chord = normaliseChord(entry);
    if (chord !== '' && !out.includes(chord)) out.push(chord);
  }
  if (out.length === 0 && value.length > 0) return null;
  return out;
}

/** One set's overrides made safe: known, changeable commands only; free keys for global ones. */
export function cleanOverrides(value: unknown): Overrides {
  const out: Overrides = {};
  if (!isRecord(value)) return out;
  for (const [id, entry] of Object.entries(value)) {
    const command = commandById(id);
    if (!command || command.fixed !== null || !isRecord(entry)) continue;
    const lists: { keys?: string[]; free?: string[] } = {};
    const keys = cleanKeyList(entry.keys);
    if (keys !== null) lists.keys = keys;
    if (command.scope === 'global') {
      const free = cleanKeyList(entry.free);
      if (free !== null) lists.free = free;
    }
    if (lists.keys !== undefined || lists.free !== undefined) out[id] = lists;
  }
  return out;
}

/** Reads the stored text; anything unreadable reads as the default (the first set, no overrides). */
export function readStoredKeys(text: string | null): StoredKeys {
  const fallback: StoredKeys = { set: DEFAULT_SET, custom: {} };
  if (text === null) return fallback;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return fallback;
  }
  if (!isRecord(value)) return fallback;
  const custom: Record<string, Overrides> = {};
  if (isRecord(value.custom)) {
    for (const set of KEY_SETS) {
      if (!own(value.custom, set.id)) continue;
      const cleaned = cleanOverrides(value.custom[set.id]);
      if (Object.keys(cleaned).length > 0) custom[set.id] = cleaned;
    }
  }
  return { set: isKeySet(value.set) ? value.set : DEFAULT_SET, custom };
}

/** The keys in force for every command under a set and its overrides. */
export function computeEffective(setId: string, overrides: Overrides = {}): Map<string, EffectiveKeys> {
  const set = keySetById(setId) ?? keySetById(DEFAULT_SET)!;
  const map = new Map<string, EffectiveKeys>();
  for (const command of COMMANDS) {
    if (command.fixed !== null) {
      map.set(command.id, { keys: command.keys, free: command.free });
      continue;
    }
    const override = own(overrides, command.id) ? overrides[command.id] : undefined;
    const change = own(set.changes, command.id) ? set.changes[command.id] : undefined;
    const keys = override?.keys ?? change?.keys ?? command.keys;
    const free = command.scope === 'global' ? (override?.free ?? change?.free ?? command.free) : [];
    map.set(command.id, { keys, free });
  }
  return map;
}

/** Every key of the typing commands under an effective map. */
export function typingChordsOf(map: ReadonlyMap<string, EffectiveKeys>): Set<string> {
  const out = new Set<string>();
  for (const command of COMMANDS) {
    if (!command.typing) continue;
    for (const key of map.get(command.id)?.keys ?? []) out.add(key);
  }
  return out;
}

function readStorage(storage: Storage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeStorage(storage: Storage | null, key: string, text: string): void {
  try {
    storage?.setItem(key, text);
  } catch {
    // The change still holds for this page.
  }
}

export class KeyStore {
  private stored: StoredKeys;
  private effective: Map<string, EffectiveKeys> | null = null;
  private typing: Set<string> | null = null;
  private listeners = new Set<() => void>();
  private versionCount = 0;

  constructor(private readonly storage: Storage | null) {
    this.stored = readStoredKeys(readStorage(storage, KEYS_KEY));
  }

  /** Rises with every change. */
  get version(): number {
    return this.versionCount;
  }

  currentSet(): string {
    return this.stored.set;
  }

  /** A copy of one set's overrides. */
  overrides(set: string): Overrides {
    const current = own(this.stored.custom, set) ? this.stored.custom[set]! : {};
    return JSON.parse(JSON.stringify(current)) as Overrides;
  }

  /** Makes a set current; false for an unknown id. */
  chooseSet(id: string): boolean {
    if (!isKeySet(id)) return false;
    if (id !== this.stored.set) {
      this.stored = { ...this.stored, set: id };
      this.changed();
    }
    return true;
  }

  /** Replaces a set's overrides (cleaned as stored ones are); unknown sets are ignored. */
  setOverrides(set: string, overrides: Overrides): void {
    if (!isKeySet(set)) return;
    const cleaned = cleanOverrides(overrides);
    const custom = { ...this.stored.custom };
    if (Object.keys(cleaned).length > 0) custom[set] = cleaned;
    else delete custom[set];
    if (JSON.stringify(custom) === JSON.stringify(this.stored.custom)) return;
    this.stored = { ...this.stored, custom };
    this.changed();
  }

  effectiveKeys(): ReadonlyMap<string, EffectiveKeys> {
    this.effective ??= computeEffective(this.stored.set, this.overrides(this.stored.set));
    return this.effective;
  }

  typingChords(): ReadonlySet<string> {
    this.typing ??= typingChordsOf(this.effectiveKeys());
    return this.typing;
  }

  keysOf(id: string): EffectiveKeys {
    return this.effectiveKeys().get(id) ?? { keys: [], free: [] };
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    this.effective = null;
    this.typing = null;
    this.versionCount++;
    writeStorage(this.storage, KEYS_KEY, JSON.stringify(this.stored));
    for (const listener of [...this.listeners]) listener();
  }
}

let pageStore: KeyStore | null = null;

/** This page's key store, read from local storage on first use. */
export function keyStore(): KeyStore {
  if (!pageStore) {
    let storage: Storage | null = null;
    try {
      storage = window.localStorage;
    } catch {
      storage = null;
    }
    pageStore = new KeyStore(storage);
  }
  return pageStore;
}

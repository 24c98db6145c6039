// The convention every stored setting follows: one local-storage key per store holding JSON, read
// once when the page loads with each field checked (booleans booleans, numbers finite and clamped,
// choices one of their values) and defaulted when the check fails; every real change writes the
// whole object back and tells the subscribers. Storage failures are ignored.

import { useSyncExternalStore } from 'react';

export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** The page's local storage, or null where there is none. */
export function pageStorage(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function readText(storage: Storage | null, key: string): string | null {
  try {
    return storage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeText(storage: Storage | null, key: string, text: string): void {
  try {
    storage?.setItem(key, text);
  } catch {
    // The value still holds for this page.
  }
}

/** Parses a stored text; undefined when it is absent or not JSON. */
export function readJson(storage: Storage | null, key: string): unknown {
  const text = readText(storage, key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

// Field checks --------------------------------------------------------------------------------

export type FieldCheck<V> = (value: unknown, fallback: V) => V;

export const bool: FieldCheck<boolean> = (value, fallback) => (typeof value === 'boolean' ? value : fallback);

export function oneOf<T extends string>(values: readonly T[]): FieldCheck<T> {
  return (value, fallback) => (typeof value === 'string' && (values as readonly string[]).includes(value) ? (value as T) : fallback);
}

/** A finite number clamped to [min, max]; rounded first when asked. */
export function number(min: number, max: number, round = false): FieldCheck<number> {
  return (value, fallback) => {
    if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
    const v = round ? Math.round(value) : value;
    return Math.min(max, Math.max(min, v));
  };
}

export type Shape<T> = { [K in keyof T]: FieldCheck<T[K]> };

/** Reads an object field by field; anything that is not an object gives the fallback's fields. */
export function normalise<T extends object>(shape: Shape<T>, value: unknown, fallback: T): T {
  const source = isRecord(value) ? value : {};
  const out = {} as T;
  for (const key of Object.keys(shape) as Array<keyof T & string>) {
    const present = Object.prototype.hasOwnProperty.call(source, key);
    out[key] = shape[key](present ? source[key] : undefined, fallback[key]);
  }
  return out;
}

function sameFields<T extends object>(a: T, b: T): boolean {
  return (Object.keys(a) as Array<keyof T>).every((k) => Object.is(a[k], b[k]));
}

/** A settings store over one key. */
export class SettingsStore<T extends object> {
  private value: T;
  private listeners = new Set<() => void>();

  constructor(
    readonly key: string,
    private readonly shape: Shape<T>,
    readonly defaults: T,
    protected readonly storage: Storage | null,
  ) {
    this.value = normalise(shape, readJson(storage, key), defaults);
  }

  snapshot(): T {
    return this.value;
  }

  /**
   * Applies a change (fields, or a function of the current value); keeps and writes it only when
   * a field differs. Values outside a field's range are checked as stored ones are.
   */
  change(update: Partial<T> | ((current: T) => Partial<T>)): void {
    const patch = typeof update === 'function' ? update(this.value) : update;
    const next = normalise(this.shape, { ...this.value, ...patch }, this.value);
    if (sameFields(next, this.value)) return;
    this.value = next;
    this.write();
    for (const listener of [...this.listeners]) listener();
  }

  /** Tells the subscribers that something derived from the store changed, with a fresh snapshot. */
  protected touch(): void {
    this.value = { ...this.value };
    for (const listener of [...this.listeners]) listener();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Whether the key holds anything yet. */
  stored(): boolean {
    return readText(this.storage, this.key) !== null;
  }

  /** Writes the current value now. */
  write(): void {
    writeText(this.storage, this.key, JSON.stringify(this.value));
  }
}

/** Follows a store in a view. */
export function useSettings<T extends object>(store: SettingsStore<T>): T {
  return useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.snapshot(),
  );
}

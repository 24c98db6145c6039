// Keeping what a view hands its children the same object while its data is the same, so that a
// memoised child given it draws again only when what it shows changed.

import { useRef } from 'react';

const isPlain = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && Object.getPrototypeOf(v) === Object.prototype;

/** The same fields with the same values; functions count as the same, plain objects one level down. */
export function sameData(a: object, b: object, deep = true): boolean {
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(y);
  if (Object.keys(x).length !== keys.length) return false;
  for (const key of keys) {
    if (!(key in x)) return false;
    const [u, v] = [x[key], y[key]];
    if (Object.is(u, v) || (typeof u === 'function' && typeof v === 'function')) continue;
    if (deep && isPlain(u) && isPlain(v) && sameData(u, v, false)) continue;
    return false;
  }
  return true;
}

/**
 * A context object that stays the same while its data does: a fresh object with the same data
 * (and any functions) gives back the one before, whose functions call the newest ones.
 */
export function useSteady<T extends object>(value: T | null | undefined): T | null {
  const latest = useRef(value);
  latest.current = value;
  const held = useRef<{ source: T; steady: T } | null>(null);
  if (!value) {
    held.current = null;
    return null;
  }
  const before = held.current;
  if (before && sameData(before.source, value)) return before.steady;
  const steady = { ...value } as Record<string, unknown>;
  for (const [key, v] of Object.entries(value)) {
    if (typeof v === 'function') steady[key] = (...args: unknown[]) => ((latest.current as Record<string, unknown> | null | undefined)?.[key] as ((...a: unknown[]) => unknown) | undefined)?.(...args);
  }
  held.current = { source: value, steady: steady as T };
  return steady as T;
}

/**
 * A list worked out afresh (on every document, say) whose items, and the list itself, are the
 * ones before wherever `same` finds them equal.
 */
export function useSteadyList<T>(next: readonly T[], same: (a: T, b: T) => boolean): readonly T[] {
  const held = useRef<readonly T[]>(next);
  const before = held.current;
  if (before === next) return next;
  const items = next.map((item, i) => (i < before.length && same(before[i]!, item) ? before[i]! : item));
  const kept = items.length === before.length && items.every((item, i) => item === before[i]);
  held.current = kept ? before : items;
  return held.current;
}

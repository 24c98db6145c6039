// What lets the studio root render again (for a key, a reply, a cursor move) without drawing
// every view under it again: props whose functions keep their identity, and views memoised on
// props compared by what they show (a view that reads only the song's timeline, not its tracks'
// notes, takes a song whose head is unchanged as the same song).

import { memo, useRef, type ComponentType, type FunctionComponent } from 'react';
import type { Song } from '../document/types';

type AnyFunction = (...args: never[]) => unknown;

/**
 * The props with each function replaced by one that keeps its identity from render to render and
 * calls the latest function given under that name; other values are passed as they are.
 */
export function useStableFunctions<P extends object>(props: P): P {
  const latest = useRef(props);
  latest.current = props;
  const forwarders = useRef(new Map<string, AnyFunction>());
  const out = {} as Record<string, unknown>;
  for (const [key, value] of Object.entries(props)) {
    if (typeof value !== 'function') {
      out[key] = value;
      continue;
    }
    let forward = forwarders.current.get(key);
    if (!forward) {
      forward = ((...args: never[]) => (latest.current as Record<string, AnyFunction>)[key]!(...args)) as AnyFunction;
      forwarders.current.set(key, forward);
    }
    out[key] = forward;
  }
  return out as P;
}

/** The value given, or the one given before while it is equal as JSON (for small plain records made anew on each render). */
export function useSameValue<T>(value: T): T {
  const held = useRef<{ value: T; text: string } | null>(null);
  const text = JSON.stringify(value) ?? '';
  if (held.current === null || held.current.text !== text) held.current = { value, text };
  return held.current.value;
}

/** A function that keeps its identity and calls the latest one given. */
export function useStableFunction<F extends AnyFunction>(fn: F): F {
  return useStableFunctions({ fn }).fn;
}

/**
 * Whether two songs have the same timeline: the same bars, length, tempi, names, warnings and
 * path, and as many tracks. Editing a note leaves these as they were (the view reader keeps the
 * members it read before when their text is the same).
 */
export function sameSongHead(a: Song | null | undefined, b: Song | null | undefined): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return (
    a.bars === b.bars &&
    a.length === b.length &&
    a.tempo === b.tempo &&
    a.tempoMap === b.tempoMap &&
    a.title === b.title &&
    a.artist === b.artist &&
    a.warnings === b.warnings &&
    a.path === b.path &&
    a.tracks.length === b.tracks.length
  );
}

/**
 * The view memoised on its props compared one by one; the props named in `songHeads` compare by
 * `sameSongHead`. Only for views that read nothing of a song's tracks but their count.
 */
export function memoView<P extends object>(view: ComponentType<P>, songHeads: readonly (keyof P)[] = []): FunctionComponent<P> {
  const heads = new Set<PropertyKey>(songHeads);
  const shown = memo(view, (before, after) => {
    const keys = Object.keys(after) as (keyof P)[];
    if (keys.length !== Object.keys(before).length) return false;
    return keys.every((k) => (heads.has(k) ? sameSongHead(before[k] as Song | null, after[k] as Song | null) : Object.is(before[k], after[k])));
  });
  return shown as unknown as FunctionComponent<P>;
}

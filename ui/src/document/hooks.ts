// The hooks views reach the window's store through: slices of its state, reads of what the store
// does not hold, and writes. The stale-reply and unmount guards live here, once: a reply to
// arguments or keys that have moved on, or one that lands after the view is gone, is dropped.

import { createContext, createElement, useCallback, useContext, useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import type { Args, ArgsOf, CommandName, Reply } from '../generated/commands';
import { errorText } from '../shell/client';
import type { Catalogue, WindowState, WindowStore } from './store';

const StoreContext = createContext<WindowStore | null>(null);

/** Gives the views below the window's store. */
export function StoreProvider(props: { store: WindowStore; children?: ReactNode }) {
  return createElement(StoreContext.Provider, { value: props.store }, props.children);
}

/** The window's store; a view outside a StoreProvider is a fault of the page. */
export function useWindowStore(): WindowStore {
  const store = useContext(StoreContext);
  if (!store) throw new Error('This view needs the window store.');
  return store;
}

/**
 * A slice of the store's state. The view renders again only when the slice changed by `equal`
 * (the same object by default): the selector is run once per state, and a new slice equal to
 * the one before is not handed out.
 */
export function useStore<T>(select: (state: WindowState) => T, equal: (a: T, b: T) => boolean = Object.is): T {
  const store = useWindowStore();
  const memo = useRef<{ state: WindowState; select: (state: WindowState) => T; slice: T } | null>(null);
  const selectRef = useRef(select);
  selectRef.current = select;
  const equalRef = useRef(equal);
  equalRef.current = equal;
  const snapshot = useCallback(() => {
    const state = store.snapshot();
    const chosen = selectRef.current;
    const last = memo.current;
    if (last !== null && last.state === state && last.select === chosen) return last.slice;
    let slice = chosen(state);
    if (last !== null && equalRef.current(last.slice, slice)) slice = last.slice;
    memo.current = { state, select: chosen, slice };
    return slice;
  }, [store]);
  const subscribe = useCallback((listener: () => void) => store.subscribe(listener), [store]);
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}

/**
 * A catalogue from the store's copy, read once per window when a view first asks; null until it
 * arrives, or `failed` (null unless given) when the read failed (asked again when the view mounts
 * again or the catalogue is invalidated).
 */
export function useCatalogue<K extends Catalogue>(name: K, failed: Reply[K] | null = null): Reply[K] | null {
  const store = useWindowStore();
  const value = useStore((s) => s.catalogues[name]) as Reply[K] | undefined;
  const [failure, setFailure] = useState(false);
  useEffect(() => {
    if (value !== undefined) return;
    let current = true;
    store.catalogue(name).then(
      () => current && setFailure(false),
      () => current && setFailure(true),
    );
    return () => {
      current = false;
    };
  }, [store, name, value]);
  if (value !== undefined) return value;
  return failure ? failed : null;
}

/** The session reply as the store holds it: the store reads it while any view watches it. */
export function useSessionReply(): WindowState['session'] {
  const store = useWindowStore();
  useEffect(() => store.watch('session'), [store]);
  return useStore((s) => s.session);
}

/** Why the last read of the session failed, or null when it did not. */
export function useSessionFailure(): string | null {
  return useStore((s) => s.failures.session ?? null);
}

export interface CommandRead<T> {
  /** The last reply that arrived for the current arguments and key, or null. */
  value: T | null;
  /** The text of the last failure, or "". */
  error: string;
  /** A read is in flight. */
  loading: boolean;
  /** Reads again with the same arguments. */
  reload(): void;
}

export interface CommandReadOptions {
  /** A value (such as a slice of the store) whose change reads again. */
  key?: unknown;
  /** False holds the read back (the value stays what it was). */
  enabled?: boolean;
}

/**
 * Reads a command that is not in the store (a search, a status, presets). It reads again when
 * the arguments (compared by their JSON text) or the key change, or on reload; a reply to older
 * arguments, an older key or after unmount is dropped.
 */
export function useCommand<K extends CommandName>(name: K, args: Args[K], options: CommandReadOptions = {}): CommandRead<Reply[K]> {
  const store = useWindowStore();
  const { key, enabled = true } = options;
  const argsText = JSON.stringify(args ?? {});
  const [read, setRead] = useState<{ value: Reply[K] | null; error: string; loading: boolean }>({ value: null, error: '', loading: enabled });
  const [count, setCount] = useState(0);
  useEffect(() => {
    if (!enabled) {
      setRead((r) => (r.loading ? { ...r, loading: false } : r));
      return;
    }
    let current = true;
    setRead((r) => (r.loading ? r : { ...r, loading: true }));
    store.shell.command(name, ...([JSON.parse(argsText)] as ArgsOf<K>)).then(
      (value) => {
        if (current) setRead({ value, error: '', loading: false });
      },
      (failure: unknown) => {
        if (current) setRead((r) => ({ value: r.value, error: errorText(failure), loading: false }));
      },
    );
    return () => {
      current = false;
    };
  }, [store, name, argsText, key, enabled, count]);
  const reload = useCallback(() => setCount((n) => n + 1), []);
  return { ...read, reload };
}

export interface ActionState {
  /** A call of this action is running. */
  busy: boolean;
  /** The text of the last failure, or "" (cleared by the next call). */
  error: string;
}

export interface ActionOptions {
  /** Takes each failure's text in place of the action's error. */
  onError?: (text: string) => void;
}

/**
 * A write: runs the command as the store writes it (through the document client's queue when it
 * changes the document or the project) and never reads again afterwards; the store reads the
 * parts the write moved. Resolves with the reply, or undefined when it failed; nothing
 * is set after unmount.
 */
export function useAction<K extends CommandName>(
  name: K,
  options: ActionOptions = {},
): [(...args: ArgsOf<K>) => Promise<Reply[K] | undefined>, ActionState] {
  const store = useWindowStore();
  const [state, setState] = useState<ActionState>({ busy: false, error: '' });
  const running = useRef(0);
  const mounted = useRef(true);
  const onError = useRef(options.onError);
  onError.current = options.onError;
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const run = useCallback(
    async (...args: ArgsOf<K>): Promise<Reply[K] | undefined> => {
      running.current++;
      if (mounted.current) setState({ busy: true, error: '' });
      try {
        return await store.write(name, ...args);
      } catch (failure) {
        const text = errorText(failure);
        if (!mounted.current) return undefined;
        if (onError.current) onError.current(text);
        else setState((s) => ({ ...s, error: text }));
        return undefined;
      } finally {
        running.current--;
        if (mounted.current && running.current === 0) setState((s) => (s.busy ? { ...s, busy: false } : s));
      }
    },
    [store, name],
  );
  return [run, state];
}

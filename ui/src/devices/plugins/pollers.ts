// The slot panels' pollers: slot status (at once, then 3 s after each reply), the editor window's
// state (every 2 s) and the meters (every 67 ms while shown). Each keeps at most one request in
// flight: a poll that falls due while one runs waits another period. Stopping cancels the timer;
// disposing also drops the reply of the request still running.

import { useEffect, useRef, useState } from 'react';
import type { PluginStatus } from '../../generated/commands';
import { errorText } from '../../shell/client';
import type { Command } from '../../shell/commands';
import { EDITOR_POLL_MS, STATUS_POLL_MS, keySignature, readStatusList, type Health } from './pluginMath';

export interface PollerOptions<T> {
  request(): Promise<T>;
  reply(value: T): void;
  /** A failure; return true to stop polling (until started again). */
  failure?(reason: unknown): boolean | void;
  period: number;
  /** Whether a poll falls due at once when started. */
  immediate: boolean;
  /** Checked when a poll falls due: false skips it (the next one waits a period). */
  due?(): boolean;
}

export class Poller<T> {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private running = false;
  private disposed = false;
  private inFlight = false;

  constructor(private readonly options: PollerOptions<T>) {}

  get active(): boolean {
    return this.running;
  }

  get busy(): boolean {
    return this.inFlight;
  }

  start(): void {
    if (this.running || this.disposed) return;
    this.running = true;
    if (this.options.immediate) this.poll();
    else this.schedule();
  }

  stop(): void {
    this.running = false;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** A poll now, unless one is in flight (the next then follows its reply as usual). */
  now(): void {
    if (!this.running || this.inFlight) return;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.poll();
  }

  /** Stops for good; a reply still to come is dropped. */
  dispose(): void {
    this.stop();
    this.disposed = true;
  }

  private schedule(): void {
    if (!this.running || this.timer !== null) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.poll();
    }, this.options.period);
  }

  private poll(): void {
    if (!this.running) return;
    if (this.inFlight || (this.options.due && !this.options.due())) {
      this.schedule();
      return;
    }
    this.inFlight = true;
    let request: Promise<T>;
    try {
      request = this.options.request();
    } catch (e) {
      request = Promise.reject(e);
    }
    request.then(
      (value) => {
        this.inFlight = false;
        if (this.disposed) return;
        this.options.reply(value);
        this.schedule();
      },
      (reason: unknown) => {
        this.inFlight = false;
        if (this.disposed) return;
        if (this.options.failure?.(reason) === true) this.stop();
        else this.schedule();
      },
    );
  }
}

/** The commands the pollers ask. */
type PollCommand = Command<'plugin_status' | 'plugin_editor_open'>;
type Listen = (event: string, handler: () => void) => Promise<() => void>;

/** The event the back end sends when a slot's host has ended: the status is asked again at once. */
export const SLOT_STATUS_EVENT = 'plugin-status-changed';

/**
 * The health of the slots a view shows: `plugin_status` at once and 3 s after each reply while
 * the key list is not empty, and at once whenever a host ends (with `listen`); a new list starts
 * again. The record carries the list it was read for.
 */
export function useSlotStatus(command: PollCommand, keys: readonly string[], listen?: Listen): { health: Health | null; signature: string } {
  const signature = keySignature(keys);
  const [health, setHealth] = useState<Health | null>(null);
  const call = useRef(command);
  call.current = command;
  useEffect(() => {
    if (keys.length === 0) return;
    const poller = new Poller<PluginStatus[]>({
      request: () => call.current('plugin_status', {}),
      reply: (value) => setHealth({ signature, slots: readStatusList(value), error: '' }),
      failure: (reason) => {
        setHealth({ signature, slots: [], error: errorText(reason) });
      },
      period: STATUS_POLL_MS,
      immediate: true,
    });
    poller.start();
    const unlisten = listen?.(SLOT_STATUS_EVENT, () => poller.now());
    return () => {
      poller.dispose();
      void unlisten?.then((stop) => stop());
    };
    // The signature names the key list.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [signature]);
  return { health, signature };
}

/** Whether the slot's editor window is open, asked every 2 s except while `paused()`; errors are ignored. */
export function useEditorOpen(command: PollCommand, key: string, paused: () => boolean, setOpen: (open: boolean) => void): void {
  const latest = useRef({ command, paused, setOpen });
  latest.current = { command, paused, setOpen };
  useEffect(() => {
    if (key === '') return;
    const poller = new Poller<boolean>({
      request: () => latest.current.command('plugin_editor_open', { key }),
      reply: (open) => {
        if (!latest.current.paused()) latest.current.setOpen(open);
      },
      period: EDITOR_POLL_MS,
      immediate: true,
      due: () => !latest.current.paused(),
    });
    poller.start();
    return () => poller.dispose();
  }, [key]);
}

// The values a graph is editing, kept apart from the stored ones until they are sent: each
// change restarts a 350 ms wait, and a send (after the wait, on release, on blur, on removal)
// carries only the values that differ from the stored ones, all at once when the owner takes
// them so, else one parameter at a time. A failure marks the graph "not saved" and drops them.

import type { Params } from './graphMath';

export const SEND_DELAY_MS = 350;
/** How long values the owner took are shown before the stored ones win, re-read or not. */
export const SETTLE_MS = 1000;

export interface PendingOwner {
  /** The stored values as the back end has them. */
  stored(): Params;
  /** Sends the changed values (see `sendChanged`). */
  send(changed: Params): Promise<unknown> | unknown;
  /** Called whenever the pending values or the failure mark change. */
  changed(): void;
}

export class PendingEdits {
  values: Params = {};
  failed = false;
  /** Values the owner took, shown until the stored values are read again. */
  private taken: Params = {};
  private settle: ReturnType<typeof setTimeout> | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private sending: Promise<void> = Promise.resolve();

  constructor(private readonly owner: PendingOwner) {}

  /** The stored values overlaid with the pending ones. */
  merged(stored: Params = this.owner.stored()): Params {
    return { ...stored, ...this.values };
  }

  /** Takes changed values without scheduling a send (a drag in progress). */
  hold(changes: Params): void {
    this.values = { ...this.values, ...changes };
    this.owner.changed();
  }

  /** Takes changed values and sends them 350 ms after the last change. */
  change(changes: Params): void {
    this.hold(changes);
    this.schedule();
  }

  schedule(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.flush();
    }, SEND_DELAY_MS);
  }

  get scheduled(): boolean {
    return this.timer !== null;
  }

  /** The pending values for a cancelled gesture to come back to. */
  snapshot(): Params {
    return { ...this.values };
  }

  restore(values: Params): void {
    this.values = { ...values };
    this.owner.changed();
  }

  /** Sends what is pending now; resolves when it is done. */
  flush(): Promise<void> {
    if (this.timer !== null) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    const stored = this.owner.stored();
    const changed: Params = {};
    for (const [id, v] of Object.entries(this.values)) {
      if (stored[id] === v) delete this.values[id];
      // A value the owner took already is not sent again while its re-read is on the way.
      else if (this.taken[id] !== v) changed[id] = v;
    }
    if (Object.keys(changed).length === 0) {
      this.owner.changed();
      return this.sending;
    }
    const run = async () => {
      try {
        await this.owner.send(changed);
        this.failed = false;
        Object.assign(this.taken, changed);
        // Should the re-read bring nothing new, the stored values win after a moment all the same.
        if (this.settle !== null) clearTimeout(this.settle);
        this.settle = setTimeout(() => {
          this.settle = null;
          this.storedChanged();
        }, SETTLE_MS);
      } catch {
        this.failed = true;
        this.values = {};
      }
      this.owner.changed();
    };
    this.sending = this.sending.then(run);
    return this.sending;
  }

  /**
   * The stored values were read again: the values the owner took give way to them (values
   * changed again since stay pending).
   */
  storedChanged(): void {
    let dropped = false;
    for (const [id, v] of Object.entries(this.taken)) {
      if (this.values[id] === v) {
        delete this.values[id];
        dropped = true;
      }
    }
    this.taken = {};
    if (dropped) this.owner.changed();
  }

  /** Stops the wait without sending (the graph is gone and was flushed). */
  dispose(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    if (this.settle !== null) clearTimeout(this.settle);
    this.timer = null;
    this.settle = null;
  }
}

/** Sends changed values all at once when the owner takes them so, else one parameter at a time in order. */
export async function sendChanged(changed: Params, setOne?: (id: string, value: number) => unknown, setAll?: (changed: Params) => unknown): Promise<void> {
  if (setAll) {
    await setAll(changed);
    return;
  }
  for (const [id, v] of Object.entries(changed)) await setOne?.(id, v);
}

/**
 * Asks for curves one at a time: while a request runs only the newest one asked for waits, and a
 * reply is taken only when no newer request was asked for since (stale replies are dropped).
 */
export class CurveRequests<T> {
  private seq = 0;
  private running = false;
  private waiting: (() => void) | null = null;

  request<R>(ask: () => Promise<R>, read: (reply: R) => T | null, done: (curve: T | null, failed: boolean) => void): void {
    const mine = ++this.seq;
    const run = () => {
      this.running = true;
      const finish = () => {
        this.running = false;
        const next = this.waiting;
        this.waiting = null;
        next?.();
      };
      ask().then(
        (reply) => {
          if (mine === this.seq) {
            const curve = read(reply);
            done(curve, curve === null);
          }
          finish();
        },
        () => {
          if (mine === this.seq) done(null, true);
          finish();
        },
      );
    };
    if (this.running) this.waiting = run;
    else run();
  }

  /** Drops every reply still to come. */
  stop(): void {
    this.seq++;
    this.waiting = null;
  }
}

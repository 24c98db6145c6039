// The clean-up rule every subscribing view follows: a view keeps a flag that says it is gone;
// a subscription that resolves after the view was removed is undone at once, the others are held
// and undone on removal; handlers check the flag before acting.

import { useEffect, useRef } from 'react';
import type { Unlisten } from './client';

export class Subscriptions {
  private goneFlag = false;
  private held: Unlisten[] = [];

  /** True once the owner was removed. */
  get gone(): boolean {
    return this.goneFlag;
  }

  /** Holds a subscription; a failed one goes to onError while the owner is still there. */
  add(subscription: Promise<Unlisten>, onError?: (failure: unknown) => void): void {
    subscription.then(
      (unlisten) => {
        if (this.goneFlag) unlisten();
        else this.held.push(unlisten);
      },
      (failure) => {
        if (!this.goneFlag) onError?.(failure);
      },
    );
  }

  /** Wraps a handler so that it does nothing once the owner is gone. */
  guard<A extends unknown[]>(handler: (...args: A) => void): (...args: A) => void {
    return (...args: A) => {
      if (!this.goneFlag) handler(...args);
    };
  }

  /** Marks the owner gone and undoes every held subscription. */
  dispose(): void {
    this.goneFlag = true;
    const held = this.held;
    this.held = [];
    for (const unlisten of held) {
      try {
        unlisten();
      } catch {
        // Undoing a subscription of a window that is closing may fail; nothing is left to do.
      }
    }
  }
}

/**
 * Runs subscribe once on mount with a fresh Subscriptions and disposes of it on removal.
 * The callback is read when the component mounts; later renders do not re-subscribe.
 */
export function useSubscriptions(subscribe: (subs: Subscriptions) => void): void {
  const first = useRef(subscribe);
  useEffect(() => {
    const subs = new Subscriptions();
    first.current(subs);
    return () => subs.dispose();
  }, []);
}

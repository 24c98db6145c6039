import type { Unlisten } from './client';

/**
 * Listeners whose registration completes later. `hold` keeps each one's remover once it arrives,
 * `stop` removes them all, and one that arrives after `stop` is removed at once, so a view that
 * goes away before its listeners are registered leaves none behind.
 */
export class ListenerGroup {
  private stopped = false;
  private readonly removers: Unlisten[] = [];

  hold(registration: Promise<Unlisten>): void {
    void registration.then((remove) => {
      if (this.stopped) remove();
      else this.removers.push(remove);
    });
  }

  stop(): void {
    this.stopped = true;
    for (const remove of this.removers.splice(0)) remove();
  }
}

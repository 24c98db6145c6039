// The part of the transport store the views follow: a position that tests push by hand.

import { readSnapshot, type TransportSnapshot } from '../transport/store';

export class FakeTransport {
  position: TransportSnapshot | null = null;
  private listeners = new Set<() => void>();
  private count = 0;
  /** `defaults`: the fields each pushed payload starts from. */
  constructor(private readonly defaults: Record<string, unknown> = {}) {}
  subscribe(_part: string, l: () => void) {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }
  version() {
    return this.count;
  }
  push(payload: Record<string, unknown>) {
    this.position = readSnapshot({ ...this.defaults, ...payload });
    this.count++;
    for (const l of [...this.listeners]) l();
  }
}

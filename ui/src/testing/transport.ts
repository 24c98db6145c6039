// The part of the transport store the views follow: a position that tests push by hand.

import { toSnapshot, type TransportSnapshot } from '../transport/store';
import { transportReport, type ReportOf } from '../transport/testing';

export class FakeTransport {
  position: TransportSnapshot | null = null;
  private listeners = new Set<() => void>();
  private count = 0;
  /** `defaults`: the fields each pushed payload starts from. */
  constructor(private readonly defaults: ReportOf = {}) {}
  subscribe(_part: string, l: () => void) {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }
  version() {
    return this.count;
  }
  push(report: ReportOf) {
    this.position = toSnapshot(transportReport({ ...this.defaults, ...report }));
    this.count++;
    for (const l of [...this.listeners]) l();
  }
}

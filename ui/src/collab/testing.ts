// A scripted socket and a recording bridge for the live client's tests. For tests only.

import type { Change, DocumentView } from '../generated/commands';
import { emptyView } from '../testing/replies';
import type { LiveBridge, SharedSnapshotReply, SharedStatusReply } from './bridge';
import type { LiveSocket, SocketFactory } from './client';

export class FakeSocket implements LiveSocket {
  readyState = 0;
  sent: Array<Record<string, unknown>> = [];
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;
  onerror: ((event: unknown) => void) | null = null;
  closeCalls = 0;

  constructor(
    readonly url: string,
    readonly protocols: string[],
  ) {}

  send(text: string): void {
    if (this.readyState !== 1) throw new Error('not open');
    this.sent.push(JSON.parse(text) as Record<string, unknown>);
  }

  close(): void {
    this.closeCalls++;
    if (this.readyState === 3) return;
    this.readyState = 3;
    void Promise.resolve().then(() => this.onclose?.({}));
  }

  /** The server side: the socket opens. */
  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }

  /** The server side: a frame arrives (objects are sent as JSON). */
  deliver(message: unknown): void {
    this.onmessage?.({ data: typeof message === 'string' ? message : JSON.stringify(message) });
  }

  /** The server side: the connection drops. */
  drop(): void {
    this.close();
  }

  ofType(type: string): Array<Record<string, unknown>> {
    return this.sent.filter((m) => m.type === type);
  }
}

export function socketRecorder(): { factory: SocketFactory; sockets: FakeSocket[]; last(): FakeSocket } {
  const sockets: FakeSocket[] = [];
  return {
    sockets,
    factory: (url, protocols) => {
      const s = new FakeSocket(url, protocols);
      sockets.push(s);
      return s;
    },
    last: () => sockets[sockets.length - 1]!,
  };
}

/**
 * A bridge that keeps a sequence number the way the back end does and records every call;
 * `pending` is the queue of changes collab_outgoing hands out (the first again until acked or
 * refused), `fail` names calls that reject.
 */
export class FakeBridge implements LiveBridge {
  calls: Array<[string, ...unknown[]]> = [];
  seq = 0;
  pending: Change[] = [];
  fail = new Set<string>();

  private run<T>(name: string, args: unknown[], value: () => T): Promise<T> {
    this.calls.push([name, ...args]);
    if (this.fail.has(name)) return Promise.reject(`${name} failed`);
    return Promise.resolve(value());
  }

  /** A whole collab status at the bridge's number. */
  private statusReply(): SharedStatusReply {
    return { seq: this.seq, pending: this.pending.length, checksum: String(this.seq * 7), dropped: 0 };
  }

  names(): string[] {
    return this.calls.map((c) => c[0]);
  }

  attach(me: string, seq: number, nextN: number): Promise<SharedStatusReply> {
    return this.run('attach', [me, seq, nextN], () => {
      this.seq = seq;
      return this.statusReply();
    });
  }
  outgoing(): Promise<Change | null> {
    return this.run('outgoing', [], () => (this.pending[0] ? { ...this.pending[0], base: this.seq } : null));
  }
  acked(n: number, seq: number): Promise<SharedStatusReply> {
    return this.run('acked', [n, seq], () => {
      this.pending = this.pending.filter((c) => c.id.n !== n);
      this.seq = Math.max(this.seq, seq);
      return this.statusReply();
    });
  }
  refused(n: number): Promise<SharedStatusReply> {
    return this.run('refused', [n], () => {
      this.pending = this.pending.filter((c) => c.id.n !== n);
      return this.statusReply();
    });
  }
  nextN(n: number): Promise<SharedStatusReply> {
    return this.run('nextN', [n], () => this.statusReply());
  }
  receive(seq: number, change: unknown): Promise<DocumentView> {
    return this.run('receive', [seq, change], () => {
      this.seq = seq;
      return emptyView();
    });
  }
  status(): Promise<SharedStatusReply> {
    return this.run('status', [], () => this.statusReply());
  }
  snapshot(): Promise<SharedSnapshotReply> {
    return this.run('snapshot', [], () => ({ seq: this.seq, checksum: String(this.seq * 7), song: 'U09ORw==', project: { tracks: [] } }));
  }
  join(me: string, nextN: number, snapshotSeq: number, snapshot: unknown, changes: ReadonlyArray<{ seq: number; change: unknown }>): Promise<DocumentView> {
    return this.run('join', [me, nextN, snapshotSeq, snapshot, changes], () => {
      this.seq = changes.reduce((s, c) => Math.max(s, c.seq), snapshotSeq);
      return emptyView();
    });
  }
}

/** A pending change record numbered n. */
export function change(n: number, author = 'me'): Change {
  return { id: { author, n }, base: 0, ops: [{ kind: 'tab', op: { edit: { SetNote: { n } }, tracks: [] } }] };
}

/** Lets every queued promise and microtask run. */
export async function flush(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

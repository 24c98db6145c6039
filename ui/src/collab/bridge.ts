// The live client's calls as the desktop program's collaboration commands. A failing command
// rejects with its own text.

import { invoke } from '../shell/client';

export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

/** The reply of collab_status, collab_acked, collab_refused, collab_next_n and collab_attach. */
export interface SharedStatusReply {
  seq: unknown;
  checksum: unknown;
  [field: string]: unknown;
}

/** The reply of collab_snapshot. */
export interface SharedSnapshotReply {
  seq: unknown;
  checksum: unknown;
  song: unknown;
  project: unknown;
}

export interface LiveBridge {
  attach(me: string, seq: number, nextN: number): Promise<unknown>;
  /** The next change to send, or null. */
  outgoing(): Promise<unknown>;
  acked(n: number, seq: number): Promise<SharedStatusReply>;
  refused(n: number): Promise<unknown>;
  nextN(n: number): Promise<unknown>;
  receive(seq: number, change: unknown): Promise<unknown>;
  status(): Promise<SharedStatusReply>;
  snapshot(): Promise<SharedSnapshotReply>;
  join(me: string, nextN: number, snapshotSeq: number, snapshot: unknown, changes: ReadonlyArray<{ seq: number; change: unknown }>): Promise<unknown>;
}

function asRecord(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

export function makeCollabBridge(call: Invoke): LiveBridge {
  const status = async (p: Promise<unknown>): Promise<SharedStatusReply> => {
    const r = asRecord(await p);
    return { ...r, seq: r.seq, checksum: r.checksum };
  };
  return {
    attach: (me, seq, nextN) => call('collab_attach', { me, seq, nextN }),
    outgoing: () => call('collab_outgoing', {}),
    acked: (n, seq) => status(call('collab_acked', { n, seq })),
    refused: (n) => call('collab_refused', { n }),
    nextN: (n) => call('collab_next_n', { n }),
    receive: (seq, change) => call('collab_receive', { seq, change }),
    status: () => status(call('collab_status', {})),
    snapshot: async () => {
      const r = asRecord(await call('collab_snapshot', {}));
      return { seq: r.seq, checksum: r.checksum, song: r.song, project: r.project };
    },
    join: (me, nextN, snapshotSeq, snapshot, changes) => call('collab_join', { me, nextN, snapshotSeq, snapshot, changes }),
  };
}

/** The bridge over this page's own command client. */
export const collabBridge: LiveBridge = makeCollabBridge((command, args) => invoke(command, args ?? {}));

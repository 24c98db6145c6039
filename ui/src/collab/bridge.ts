// The live client's calls as the desktop program's collaboration commands. A failing command
// rejects with its own text.

import type { Change, DocumentView, Sequenced, SharedSnapshot, SharedStatus, SnapshotData } from '../generated/commands';
import { commandOf, type Command } from '../shell/commands';
import { jsonValue } from '../shell/jsonValue';

export type Invoke = Command;

/** The reply of collab_status, collab_acked, collab_refused, collab_next_n and collab_attach. */
export type SharedStatusReply = SharedStatus;

/** The reply of collab_snapshot. */
export type SharedSnapshotReply = SharedSnapshot;

export interface LiveBridge {
  attach(me: string, seq: number, nextN: number): Promise<SharedStatusReply>;
  /** The next change to send, or null. */
  outgoing(): Promise<Change | null>;
  acked(n: number, seq: number): Promise<SharedStatusReply>;
  refused(n: number): Promise<SharedStatusReply>;
  nextN(n: number): Promise<SharedStatusReply>;
  receive(seq: number, change: unknown): Promise<DocumentView>;
  status(): Promise<SharedStatusReply>;
  snapshot(): Promise<SharedSnapshotReply>;
  join(me: string, nextN: number, snapshotSeq: number, snapshot: unknown, changes: ReadonlyArray<{ seq: number; change: unknown }>): Promise<DocumentView>;
}

export function makeCollabBridge(call: Invoke): LiveBridge {
  return {
    attach: (me, seq, nextN) => call('collab_attach', { me, seq, nextN }),
    outgoing: () => call('collab_outgoing', {}),
    acked: (n, seq) => call('collab_acked', { n, seq }),
    refused: (n) => call('collab_refused', { n }),
    nextN: (n) => call('collab_next_n', { n }),
    receive: (seq, change) => call('collab_receive', { seq, change: jsonValue(change, 'change') }),
    status: () => call('collab_status', {}),
    snapshot: () => call('collab_snapshot', {}),
    // The snapshot and the changes come in the Hub's message as the other side's back end wrote
    // them; this back end checks them as it takes them.
    join: (me, nextN, snapshotSeq, snapshot, changes) => call('collab_join', { me, nextN, snapshotSeq, snapshot: snapshot as SnapshotData, changes: changes as Sequenced[] }),
  };
}

/** The bridge over this page's own command client. */
export const collabBridge: LiveBridge = makeCollabBridge(commandOf());

// The live socket to the Hub for one shared song: the address and its check, the Hub's messages
// read into plain records, and `connectLive`, which turns every message into collaboration
// commands in a fixed order, sends the back end's pending changes one at a time, checksums and
// snapshots by sequence number, and reconnects with a growing delay.

import { errorText } from '../shell/client';
import { collabBridge, type LiveBridge } from './bridge';

export const CHECKSUM_EVERY = 50;
export const SNAPSHOT_EVERY = 200;
export const RETRY_BASE_MS = 1000;
export const RETRY_MAX_MS = 30000;

export const TEXTS = {
  lost: 'Connection lost: trying again.',
  noStartingCopy: 'This shared song has no starting copy yet: ask its owner to open it once.',
  tooLarge: 'This song is too big for the Hub to keep a copy of (over 1.8 MB), so others may not be able to open it.',
  removed: 'You no longer have access to this shared song.',
  elsewhere: 'This shared song was opened in another window or on another computer.',
  insecure: "The Hub's live address isn't secure: it must start with wss://.",
} as const;

export type LiveState = 'connecting' | 'live' | 'read-only' | 'closed';

/** What the client needs of a WebSocket. */
export interface LiveSocket {
  readonly readyState: number;
  send(text: string): void;
  close(): void;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

export type SocketFactory = (url: string, protocols: string[]) => LiveSocket;

const OPEN = 1;

// ---- the address

function isLoopbackHost(host: string): boolean {
  const h = host.toLowerCase();
  if (h === 'localhost' || h === '[::1]') return true;
  return /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(h) && h.split('.').every((p) => Number(p) <= 255);
}

/**
 * The socket address for a project, or null when the base may not carry a live session: only
 * wss:// addresses, and ws:// to this computer's own loopback addresses.
 */
export function liveAddress(wsBase: string, projectId: string): string | null {
  const base = wsBase.endsWith('/') ? wsBase.slice(0, -1) : wsBase;
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return null;
  }
  if (url.protocol !== 'wss:' && !(url.protocol === 'ws:' && isLoopbackHost(url.hostname))) return null;
  return `${base}/v1/projects/${encodeURIComponent(projectId)}/live`;
}

// ---- reading the Hub's messages

export interface Person {
  author: string;
  data: unknown;
}

export interface SequencedChange {
  seq: number;
  change: unknown;
}

export type HubMessage =
  | {
      type: 'welcome';
      role: string;
      snapshot: { seq: number; data: unknown } | null;
      changes: SequencedChange[] | null;
      seq: number;
      nextN: number;
      people: Person[];
    }
  | { type: 'ack'; n: number; seq: number }
  | { type: 'reject'; n: number; reason: string; seq: number }
  | { type: 'change'; seq: number; change: unknown }
  | { type: 'error'; reason: string }
  | { type: 'presence'; author: string; data: unknown }
  | { type: 'mismatch'; seq: number }
  | { type: 'closed'; reason: string };

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function count(value: unknown): number | null {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0 ? value : null;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function sequenced(value: unknown): SequencedChange | null {
  if (!isRecord(value)) return null;
  const seq = count(value.seq);
  return seq === null || !('change' in value) ? null : { seq, change: value.change };
}

/**
 * One Hub message as the client acts on it; null for a type the client does not know or a
 * message whose numbers it could not act on. Never throws.
 */
export function readHubMessage(value: unknown): HubMessage | null {
  if (!isRecord(value)) return null;
  switch (value.type) {
    case 'welcome': {
      const seq = count(value.seq);
      if (seq === null) return null;
      let snapshot: { seq: number; data: unknown } | null = null;
      if (value.snapshot !== undefined && value.snapshot !== null) {
        if (!isRecord(value.snapshot)) return null;
        const at = count(value.snapshot.seq);
        // The welcome's number is where the copy stands after the snapshot and its changes.
        if (at === null || at > seq) return null;
        snapshot = { seq: at, data: value.snapshot.data };
      }
      let changes: SequencedChange[] | null = null;
      if (Array.isArray(value.changes)) changes = value.changes.flatMap((c) => sequenced(c) ?? []);
      const people = Array.isArray(value.people) ? value.people.flatMap((p) => (isRecord(p) && typeof p.author === 'string' ? [{ author: p.author, data: p.data }] : [])) : [];
      return { type: 'welcome', role: text(value.role), snapshot, changes, seq, nextN: count(value.nextN) ?? 0, people };
    }
    case 'ack': {
      const n = count(value.n);
      const seq = count(value.seq);
      return n === null || seq === null ? null : { type: 'ack', n, seq };
    }
    case 'reject': {
      const n = count(value.n);
      return n === null ? null : { type: 'reject', n, reason: text(value.reason), seq: count(value.seq) ?? 0 };
    }
    case 'change': {
      const s = sequenced(value);
      return s === null ? null : { type: 'change', ...s };
    }
    case 'error':
      return { type: 'error', reason: text(value.reason) };
    case 'presence':
      return typeof value.author === 'string' ? { type: 'presence', author: value.author, data: value.data } : null;
    case 'mismatch': {
      const seq = count(value.seq);
      return seq === null ? null : { type: 'mismatch', seq };
    }
    case 'closed':
      return { type: 'closed', reason: text(value.reason) };
    default:
      return null;
  }
}

// ---- the client

export interface LiveOptions {
  /** The socket base address (the live ticket's wsBase). */
  hub: string;
  projectId: string;
  token: string;
  /** The account id. */
  me: string;
  retryMs?: number;
  bridge?: LiveBridge;
  socket?: SocketFactory;
  onState(state: LiveState, text?: string): void;
  onPresence(person: Person): void;
  onReceived(): void;
  onMismatch(seq: number): void;
}

export interface LiveHandle {
  /** Queues one send attempt unless one is queued already; the message chain. */
  pump(): Promise<void>;
  presence(data: unknown): void;
  /** Ends for good: no reconnect. */
  close(): void;
  /** Closes the socket so that it reconnects. */
  drop(): void;
  settled(): Promise<void>;
  readonly seq: number;
  /** The number of the change sent and not yet answered, or null. */
  readonly outstanding: number | null;
}

function defaultSocket(url: string, protocols: string[]): LiveSocket {
  return new WebSocket(url, protocols) as unknown as LiveSocket;
}

export function connectLive(options: LiveOptions): LiveHandle {
  const bridge = options.bridge ?? collabBridge;
  const makeSocket = options.socket ?? defaultSocket;
  const base = options.retryMs ?? RETRY_BASE_MS;
  const address = liveAddress(options.hub, options.projectId);
  const protocols = ['tunvale.v1', `bearer.${options.token}`];

  let socket: LiveSocket | null = null;
  let outstanding: number | null = null;
  let lastApplied = 0;
  let joined = false;
  let writer = false;
  let final = false;
  let finalMessage = '';
  let retryDelay = base;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let chain: Promise<void> = Promise.resolve();
  let attemptQueued = false;

  const isOpen = () => socket !== null && socket.readyState === OPEN;
  const send = (message: unknown) => {
    if (socket !== null && socket.readyState === OPEN) socket.send(JSON.stringify(message));
  };

  const enqueue = (work: () => Promise<void>): Promise<void> => {
    chain = chain.then(work).catch((failure: unknown) => {
      if (!final) options.onState('live', errorText(failure));
    });
    return chain;
  };

  const sendAttempt = async () => {
    if (!joined || outstanding !== null || !isOpen()) return;
    const from = socket;
    const change = await bridge.outgoing();
    if (change === null) return;
    const n = count(change.id.n);
    // A change handed out while the socket closed is sent again after the reconnect.
    if (n === null || socket !== from || !isOpen() || outstanding !== null) return;
    outstanding = n;
    send({ type: 'change', change });
  };

  const checksumStep = async () => {
    if (lastApplied % CHECKSUM_EVERY === 0) {
      const status = await bridge.status();
      if (status.seq === lastApplied) send({ type: 'checksum', seq: lastApplied, sum: status.checksum });
    }
    if (writer && lastApplied % SNAPSHOT_EVERY === 0) await sendSnapshot();
  };

  const sendSnapshot = async () => {
    const snap = await bridge.snapshot();
    send({ type: 'snapshot', seq: snap.seq, checksum: snap.checksum, data: { song: snap.song, project: snap.project } });
  };

  const handle = async (message: HubMessage) => {
    switch (message.type) {
      case 'welcome': {
        writer = message.role !== 'viewer';
        retryDelay = base;
        if (joined && (message.snapshot === null || message.snapshot.seq <= lastApplied)) {
          for (const item of message.changes ?? []) {
            if (item.seq !== lastApplied + 1) continue;
            await bridge.receive(item.seq, item.change);
            lastApplied = item.seq;
          }
        } else if (message.snapshot !== null) {
          await bridge.join(options.me, message.nextN, message.snapshot.seq, message.snapshot.data, message.changes ?? []);
          lastApplied = message.seq;
        } else if (message.seq === 0) {
          await bridge.attach(options.me, 0, message.nextN);
          lastApplied = 0;
          if (writer) await sendSnapshot();
        } else {
          options.onState('closed', TEXTS.noStartingCopy);
          return;
        }
        joined = true;
        await bridge.nextN(message.nextN);
        options.onReceived();
        for (const person of message.people) options.onPresence(person);
        options.onState(writer ? 'live' : 'read-only');
        await sendAttempt();
        return;
      }
      case 'ack': {
        if (outstanding === null || message.n !== outstanding) return;
        outstanding = null;
        let seq: number | null;
        try {
          seq = (await bridge.acked(message.n, message.seq)).seq;
        } catch {
          seq = null;
        }
        if (seq === null) {
          options.onMismatch(lastApplied);
          return;
        }
        lastApplied = Math.max(lastApplied, seq);
        await checksumStep();
        await sendAttempt();
        return;
      }
      case 'reject': {
        if (outstanding === null || message.n !== outstanding) return;
        outstanding = null;
        if (message.reason !== 'stale') {
          await bridge.refused(message.n);
          options.onState('live', `A change was refused (${message.reason}).`);
          await sendAttempt();
        } else if (lastApplied >= message.seq) {
          await sendAttempt();
        }
        return;
      }
      case 'change': {
        // Before the welcome there is no shared copy to apply it to.
        if (!joined) return;
        if (message.seq !== lastApplied + 1) {
          options.onMismatch(lastApplied);
          return;
        }
        await bridge.receive(message.seq, message.change);
        lastApplied = message.seq;
        options.onReceived();
        await checksumStep();
        await sendAttempt();
        return;
      }
      case 'error':
        if (message.reason === 'too-large') options.onState('live', TEXTS.tooLarge);
        return;
      case 'presence':
        options.onPresence({ author: message.author, data: message.data });
        return;
      case 'mismatch':
        options.onMismatch(message.seq);
        return;
      case 'closed':
        if (message.reason === 'role-changed') {
          retryDelay = 0;
        } else {
          final = true;
          finalMessage = message.reason === 'removed' ? TEXTS.removed : TEXTS.elsewhere;
        }
        socket?.close();
        return;
    }
  };

  const closed = (which: LiveSocket) => {
    if (which !== socket) return;
    socket = null;
    outstanding = null;
    if (final) {
      options.onState('closed', finalMessage || undefined);
      return;
    }
    options.onState('connecting', TEXTS.lost);
    timer = setTimeout(() => {
      timer = null;
      open();
    }, retryDelay);
    retryDelay = Math.min(RETRY_MAX_MS, Math.max(2 * retryDelay, base));
  };

  const open = () => {
    if (final) return;
    options.onState('connecting');
    let made: LiveSocket;
    try {
      made = makeSocket(address!, protocols);
    } catch {
      // A socket that could not even be made counts as a lost connection.
      const stand: LiveSocket = { readyState: 3, send: () => {}, close: () => {}, onopen: null, onmessage: null, onclose: null, onerror: null };
      socket = stand;
      closed(stand);
      return;
    }
    socket = made;
    made.onopen = () => {
      if (made === socket) send({ type: 'hello', since: lastApplied });
    };
    made.onmessage = (event) => {
      if (made !== socket || typeof event.data !== 'string') return;
      let parsed: unknown;
      try {
        parsed = JSON.parse(event.data);
      } catch {
        return;
      }
      const message = readHubMessage(parsed);
      if (message !== null) void enqueue(() => handle(message));
    };
    made.onclose = () => closed(made);
    made.onerror = () => {};
  };

  if (address === null) {
    final = true;
    options.onState('closed', TEXTS.insecure);
  } else {
    open();
  }

  return {
    pump() {
      if (attemptQueued) return chain;
      attemptQueued = true;
      return enqueue(async () => {
        attemptQueued = false;
        await sendAttempt();
      });
    },
    presence(data: unknown) {
      send({ type: 'presence', data });
    },
    close() {
      if (final && socket === null && timer === null) return;
      final = true;
      if (timer !== null) {
        clearTimeout(timer);
        timer = null;
      }
      if (socket !== null) {
        socket.close();
      } else {
        options.onState('closed');
      }
    },
    drop() {
      socket?.close();
    },
    settled: () => chain,
    get seq() {
      return lastApplied;
    },
    get outstanding() {
      return outstanding;
    },
  };
}

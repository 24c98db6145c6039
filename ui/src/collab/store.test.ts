import fc from 'fast-check';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DocumentChanged } from '../generated/commands';
import { TEXTS } from './client';
import { AUDIO_FAILED, colorFor, LiveStore, MISMATCH_TEXT, PERSON_COLORS, personName, readCursor, readPerson, STATE_TEXTS } from './store';
import { checkedCommands } from '../app/testing';
import { change, FakeBridge, flush, socketRecorder } from './testing';

/** The colour rule with exact integers, as a reference for the 32-bit one. */
function referenceColor(id: string): string {
  let v = 0n;
  for (let i = 0; i < id.length; i++) v = (v * 31n + BigInt(id.charCodeAt(i))) % 2n ** 32n;
  return PERSON_COLORS[Number(v % 6n)]!;
}

function setup(replies: Record<string, unknown> = {}) {
  const calls: Array<[string, Record<string, unknown> | undefined]> = [];
  const handlers: Array<(payload: DocumentChanged) => void> = [];
  let unlistened = 0;
  const failing = new Set<string>();
  const answers: Record<string, unknown> = {
    hub_live_ticket: { wsBase: 'wss://hub.example/', token: 'tok-123', accountId: 'me' },
    hub_session: { account: { id: 'me', displayName: 'Mia' }, accessExpiresAt: '2027-01-01T00:00:00Z' },
    collab_take_dropped: [],
    collab_sync_audio: 0,
    collab_detach: null,
    ...replies,
  };
  const sockets = socketRecorder();
  const bridge = new FakeBridge();
  const store = new LiveStore({
    invoke: checkedCommands((command, args) => {
      calls.push([command, args]);
      if (failing.has(command)) return Promise.reject(`${command} failed`);
      const a = answers[command];
      return Promise.resolve(typeof a === 'function' ? (a as () => unknown)() : a);
    }),
    listen: (event, handler) => {
      expect(event).toBe('document-changed');
      handlers.push(handler);
      return Promise.resolve(() => void unlistened++);
    },
    bridge,
    socket: sockets.factory,
  });
  const names = () => calls.map((c) => c[0]);
  return { store, calls, names, handlers, failing, answers, sockets, bridge, unlistened: () => unlistened };
}

const PROJECT = { id: 'p1', name: 'Band song', role: 'owner' };

async function shared(t: ReturnType<typeof setup>, welcome: Record<string, unknown> = {}) {
  await t.store.startSharing(PROJECT);
  t.sockets.last().open();
  t.sockets.last().deliver({ type: 'welcome', role: 'owner', seq: 0, ...welcome });
  await t.store.handle!.settled();
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('people', () => {
  it('the colour hash equals the exact-integer reference', () => {
    fc.assert(fc.property(fc.string({ unit: 'binary', maxLength: 40 }), (id) => colorFor(id) === referenceColor(id)));
    expect(colorFor('')).toBe(PERSON_COLORS[0]);
  });

  it.each([
    [{ name: 'Ann', cursor: { track: 1, s: 2, g: 0 } }, { name: 'Ann', cursor: { track: 1, s: 2, g: 0 } }],
    [{ name: 'Ann', cursor: { track: 1, s: 2.5, g: 0 } }, { name: 'Ann', cursor: null }],
    [{ name: 'Ann', cursor: { track: 1000000, s: 0, g: 0 } }, { name: 'Ann', cursor: null }],
    [{ name: 'Ann', cursor: { track: 999999, s: 0, g: 0 } }, { name: 'Ann', cursor: { track: 999999, s: 0, g: 0 } }],
    [{ name: 'Ann', cursor: { track: -1, s: 0, g: 0 } }, { name: 'Ann', cursor: null }],
    [{ name: 'Ann', cursor: { track: '1', s: 0, g: 0 } }, { name: 'Ann', cursor: null }],
    [{ name: '', cursor: null }, { name: 'Someone', cursor: null }],
    [{ name: 7 }, { name: 'Someone', cursor: null }],
    [{ name: 'x'.repeat(50) }, { name: 'x'.repeat(40), cursor: null }],
    [{ name: 'x'.repeat(39) + '😀' }, { name: 'x'.repeat(39), cursor: null }],
  ])('presence %j reads as %j', (data, person) => {
    expect(readPerson('ann', data)).toEqual({ ...person, color: colorFor('ann') });
  });

  it('null or non-object data removes; the readers never throw', () => {
    expect(readPerson('a', null)).toBeNull();
    expect(readPerson('a', [1])).toBeNull();
    fc.assert(
      fc.property(fc.string(), fc.jsonValue(), (author, data) => {
        readPerson(author, data);
        readCursor(data);
        personName(data);
      }),
    );
  });
});

describe('the store', () => {
  it('starts with the ticket, the name and "Connecting…", goes live, and keeps the token out of its state', async () => {
    const t = setup();
    await t.store.startSharing(PROJECT);
    expect(t.store.state).toMatchObject({ project: PROJECT, me: 'me', myName: 'Mia', state: STATE_TEXTS.connecting });
    expect(t.sockets.last().protocols).toEqual(['tunvale.v1', 'bearer.tok-123']);
    t.sockets.last().open();
    t.sockets.last().deliver({ type: 'welcome', role: 'owner', seq: 0 });
    await t.store.handle!.settled();
    expect(t.store.state.state).toBe(STATE_TEXTS.live);
    // Sent on going live.
    expect(t.sockets.last().ofType('presence')).toEqual([{ type: 'presence', data: { name: 'Mia', cursor: null } }]);
    expect(JSON.stringify(t.store.state)).not.toContain('tok-123');
  });

  it('a failed session read leaves the name empty; an insecure address closes with its sentence', async () => {
    const t = setup({ hub_live_ticket: { wsBase: 'ws://hub.example', token: 't', accountId: 'me' } });
    t.failing.add('hub_session');
    await t.store.startSharing(PROJECT);
    expect(t.store.state.myName).toBe('');
    expect(t.store.state.state).toBe(TEXTS.insecure);
    expect(t.sockets.sockets).toHaveLength(0);
  });

  it('a failed ticket rejects and shares nothing', async () => {
    const t = setup();
    t.failing.add('hub_live_ticket');
    await expect(t.store.startSharing(PROJECT)).rejects.toBe('hub_live_ticket failed');
    expect(t.store.state.project).toBeNull();
  });

  it('people: own account ignored, others stored, null removes; mismatch text', async () => {
    const t = setup();
    await shared(t, { people: [{ author: 'me', data: { name: 'Me' } }, { author: 'ann', data: { name: 'Ann', cursor: { track: 0, s: 3, g: 1 } } }] });
    expect([...t.store.state.people.keys()]).toEqual(['ann']);
    expect(t.store.state.people.get('ann')).toEqual({ name: 'Ann', color: colorFor('ann'), cursor: { track: 0, s: 3, g: 1 } });
    t.sockets.last().deliver({ type: 'presence', author: 'ann', data: null });
    t.sockets.last().deliver({ type: 'mismatch', seq: 4 });
    await t.store.handle!.settled();
    expect(t.store.state.people.size).toBe(0);
    expect(t.store.state.state).toBe(MISMATCH_TEXT);
  });

  it('received: dropped texts join missed (the last 50), and audio syncs one at a time', async () => {
    let n = 0;
    const t = setup({ collab_take_dropped: () => Array.from({ length: 30 }, () => `edit ${n++}`), collab_sync_audio: () => new Promise(() => {}) });
    await shared(t);
    t.sockets.last().deliver({ type: 'change', seq: 1, change: change(1, 'ann') });
    await t.store.handle!.settled();
    await flush();
    expect(t.store.state.missed).toHaveLength(50);
    expect(t.store.state.missed[0]).toBe('edit 10');
    expect(t.store.state.missed.at(-1)).toBe('edit 59');
    expect(t.names().filter((c) => c === 'collab_sync_audio')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(15000);
    expect(t.names().filter((c) => c === 'collab_sync_audio')).toHaveLength(1);
    expect(t.calls.find((c) => c[0] === 'collab_sync_audio')![1]).toEqual({ projectId: 'p1' });
    t.store.clearMissed();
    expect(t.store.state.missed).toEqual([]);
  });

  it('a failed audio sync names its message; a failed take counts as none; the 15 s timer retries', async () => {
    const t = setup();
    t.failing.add('collab_sync_audio');
    t.failing.add('collab_take_dropped');
    await shared(t);
    await flush();
    expect(t.store.state.state).toBe(AUDIO_FAILED + 'collab_sync_audio failed');
    expect(t.store.state.missed).toEqual([]);
    await vi.advanceTimersByTimeAsync(15000);
    expect(t.names().filter((c) => c === 'collab_sync_audio')).toHaveLength(2);
  });

  it('pumps every 2 s and on document changes; another unshared document stops live', async () => {
    const t = setup();
    await shared(t);
    t.bridge.calls = [];
    await vi.advanceTimersByTimeAsync(2000);
    expect(t.bridge.names()).toEqual(['outgoing']);
    t.handlers[0]!({ docId: 5, stamp: '5:1', shared: true });
    await flush();
    expect(t.bridge.names()).toEqual(['outgoing', 'outgoing']);
    // The same document without sharing pumps; another one stops.
    t.handlers[0]!({ docId: 5, stamp: '5:2', shared: false });
    await flush();
    expect(t.store.state.project).not.toBeNull();
    t.handlers[0]!({ docId: 6, stamp: '6:1', shared: false });
    await flush();
    expect(t.store.state.project).toBeNull();
    expect(t.names()).toContain('collab_detach');
    expect(t.unlistened()).toBe(1);
  });

  it('cursor moves: none when unchanged, at most one presence per 100 ms with the latest cursor', async () => {
    const t = setup();
    await shared(t);
    const sock = t.sockets.last();
    sock.sent = [];
    t.store.cursorMoved({ track: 0, s: 1, g: 0 });
    t.store.cursorMoved({ track: 0, s: 2, g: 0 });
    t.store.cursorMoved({ track: 0, s: 3, g: 1 });
    await vi.advanceTimersByTimeAsync(99);
    expect(sock.ofType('presence')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(sock.ofType('presence')).toEqual([{ type: 'presence', data: { name: 'Mia', cursor: { track: 0, s: 3, g: 1 } } }]);
    t.store.cursorMoved({ track: 0, s: 3, g: 1 });
    await vi.advanceTimersByTimeAsync(500);
    expect(sock.ofType('presence')).toHaveLength(1);
  });

  it('stopSharing closes for good, detaches and clears; late reports change nothing', async () => {
    const t = setup();
    await shared(t, { people: [{ author: 'ann', data: { name: 'Ann' } }] });
    const sock = t.sockets.last();
    t.store.stopSharing();
    await flush();
    await vi.advanceTimersByTimeAsync(60000);
    expect(t.sockets.sockets).toHaveLength(1);
    expect(sock.closeCalls).toBe(1);
    expect(t.store.state).toMatchObject({ project: null, state: '', people: new Map(), missed: [] });
    expect(t.names().filter((c) => c === 'collab_detach')).toHaveLength(1);
    // Nothing was shared: no detach.
    t.store.stopSharing();
    expect(t.names().filter((c) => c === 'collab_detach')).toHaveLength(1);
  });
});

import fc from 'fast-check';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { connectLive, liveAddress, readHubMessage, TEXTS, type LiveOptions, type LiveState } from './client';
import { emptyView } from '../testing/replies';
import { change, FakeBridge, flush, socketRecorder } from './testing';

function start(extra: Partial<LiveOptions> = {}) {
  const sockets = socketRecorder();
  const bridge = new FakeBridge();
  const states: Array<[LiveState, string | undefined]> = [];
  const mismatches: number[] = [];
  const people: Array<{ author: string; data: unknown }> = [];
  let received = 0;
  const live = connectLive({
    hub: 'wss://hub.example/',
    projectId: 'p 1/x',
    token: 'secret-token',
    me: 'me',
    bridge,
    socket: sockets.factory,
    onState: (s, t) => states.push([s, t]),
    onPresence: (p) => people.push(p),
    onReceived: () => received++,
    onMismatch: (seq) => mismatches.push(seq),
    ...extra,
  });
  return { live, bridge, sockets, states, mismatches, people, received: () => received };
}

/** Opens the newest socket and welcomes the client as the given role at seq (no snapshot). */
async function join(t: ReturnType<typeof start>, welcome: Record<string, unknown> = {}) {
  t.sockets.last().open();
  t.sockets.last().deliver({ type: 'welcome', role: 'editor', seq: 0, nextN: 1, ...welcome });
  await t.live.settled();
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the live address', () => {
  it.each([
    ['wss://hub.example', 'p1', 'wss://hub.example/v1/projects/p1/live'],
    ['wss://hub.example/', 'p1', 'wss://hub.example/v1/projects/p1/live'],
    ['wss://hub.example/base/', 'a b/c?', 'wss://hub.example/base/v1/projects/a%20b%2Fc%3F/live'],
    ['ws://127.0.0.1:8123', 'p', 'ws://127.0.0.1:8123/v1/projects/p/live'],
    ['ws://127.4.5.6', 'p', 'ws://127.4.5.6/v1/projects/p/live'],
    ['ws://[::1]:9000/', 'p', 'ws://[::1]:9000/v1/projects/p/live'],
    ['ws://localhost:9000', 'p', 'ws://localhost:9000/v1/projects/p/live'],
  ])('%s + %s', (base, id, address) => {
    expect(liveAddress(base, id)).toBe(address);
  });

  it.each(['ws://hub.example', 'ws://128.0.0.1', 'ws://127.0.0.1.evil.example', 'https://hub.example', 'http://127.0.0.1', 'not an address', ''])('refuses %s', (base) => {
    expect(liveAddress(base, 'p')).toBeNull();
  });

  it('opens no socket for an insecure base and says why, never naming the token', () => {
    const t = start({ hub: 'ws://hub.example' });
    expect(t.sockets.sockets).toHaveLength(0);
    expect(t.states).toEqual([['closed', TEXTS.insecure]]);
  });

  it('offers the two subprotocols and says hello with the last applied number', async () => {
    const t = start();
    expect(t.sockets.last().url).toBe('wss://hub.example/v1/projects/p%201%2Fx/live');
    expect(t.sockets.last().protocols).toEqual(['tunvale.v1', 'bearer.secret-token']);
    expect(t.states[0]).toEqual(['connecting', undefined]);
    t.sockets.last().open();
    expect(t.sockets.last().sent).toEqual([{ type: 'hello', since: 0 }]);
    for (const [, text] of t.states) expect(text ?? '').not.toContain('secret');
  });
});

describe('welcome', () => {
  it('attaches at 0, a writer sends a snapshot, then next n, received, people, live and a send', async () => {
    const t = start();
    t.bridge.pending = [change(1)];
    await join(t, { people: [{ author: 'ann', data: { name: 'Ann' } }], nextN: 4 });
    expect(t.bridge.names()).toEqual(['attach', 'snapshot', 'nextN', 'outgoing']);
    expect(t.bridge.calls[0]).toEqual(['attach', 'me', 0, 4]);
    expect(t.bridge.calls[2]).toEqual(['nextN', 4]);
    const sock = t.sockets.last();
    expect(sock.ofType('snapshot')).toEqual([{ type: 'snapshot', seq: 0, checksum: '0', data: { song: 'U09ORw==', project: { tracks: [] } } }]);
    expect(sock.ofType('change')).toHaveLength(1);
    expect(t.live.outstanding).toBe(1);
    expect(t.people).toEqual([{ author: 'ann', data: { name: 'Ann' } }]);
    expect(t.states.at(-1)).toEqual(['live', undefined]);
    expect(t.received()).toBe(1);
  });

  it('a viewer attaches without a snapshot and is read-only, yet still sends its changes', async () => {
    const t = start();
    t.bridge.pending = [change(1)];
    await join(t, { role: 'viewer' });
    expect(t.sockets.last().ofType('snapshot')).toEqual([]);
    expect(t.sockets.last().ofType('change')).toHaveLength(1);
    expect(t.states.at(-1)).toEqual(['read-only', undefined]);
  });

  it('joins from a snapshot with the listed changes and stands at the welcome seq', async () => {
    const t = start();
    const changes = [
      { seq: 11, change: change(1, 'ann') },
      { seq: 12, change: change(2, 'ann') },
    ];
    await join(t, { seq: 12, snapshot: { seq: 10, data: { song: 'x', project: {} } }, changes, nextN: 3 });
    expect(t.bridge.calls[0]).toEqual(['join', 'me', 3, 10, { song: 'x', project: {} }, changes]);
    expect(t.live.seq).toBe(12);
  });

  it('a first welcome at seq 3 without a snapshot closes with the no-starting-copy text and leaves the document alone', async () => {
    const t = start();
    await join(t, { seq: 3 });
    expect(t.bridge.calls).toEqual([]);
    expect(t.states.at(-1)).toEqual(['closed', TEXTS.noStartingCopy]);
    // Not joined: a change that follows is not applied.
    t.sockets.last().deliver({ type: 'change', seq: 1, change: change(1, 'ann') });
    await t.live.settled();
    expect(t.bridge.calls).toEqual([]);
  });

  it('after a reconnect, changes 41 to 45 with 42 applied apply 43 to 45 only', async () => {
    const t = start();
    await join(t, { seq: 42, snapshot: { seq: 42, data: {} } });
    t.sockets.last().drop();
    await flush();
    await vi.advanceTimersByTimeAsync(1000);
    t.bridge.calls = [];
    const changes = [41, 42, 43, 44, 45].map((seq) => ({ seq, change: change(seq, 'ann') }));
    await join(t, { seq: 45, changes });
    expect(t.bridge.calls.filter((c) => c[0] === 'receive').map((c) => c[1])).toEqual([43, 44, 45]);
    expect(t.live.seq).toBe(45);
    // A snapshot no newer than where the client stands is not joined again.
    t.sockets.last().drop();
    await flush();
    await vi.advanceTimersByTimeAsync(1000);
    t.bridge.calls = [];
    await join(t, { seq: 45, snapshot: { seq: 45, data: {} } });
    expect(t.bridge.names()).not.toContain('join');
  });
});

describe('changes, acks and rejects', () => {
  it('applies the next change, refuses one two ahead as a mismatch', async () => {
    const t = start();
    await join(t);
    const sock = t.sockets.last();
    sock.deliver({ type: 'change', seq: 1, change: change(1, 'ann') });
    sock.deliver({ type: 'change', seq: 3, change: change(2, 'ann') });
    await t.live.settled();
    expect(t.bridge.calls.filter((c) => c[0] === 'receive').map((c) => c[1])).toEqual([1]);
    expect(t.mismatches).toEqual([1]);
    expect(t.live.seq).toBe(1);
    expect(t.received()).toBe(2);
  });

  it('ignores an ack or reject of another n; an ack moves on and sends the next', async () => {
    const t = start();
    t.bridge.pending = [change(1), change(2)];
    await join(t);
    const sock = t.sockets.last();
    sock.deliver({ type: 'ack', n: 7, seq: 1 });
    sock.deliver({ type: 'reject', n: 7, reason: 'nope', seq: 1 });
    await t.live.settled();
    expect(t.bridge.names()).not.toContain('acked');
    expect(t.bridge.names()).not.toContain('refused');
    expect(t.live.outstanding).toBe(1);
    sock.deliver({ type: 'ack', n: 1, seq: 1 });
    await t.live.settled();
    expect(t.live.seq).toBe(1);
    expect(sock.ofType('change').map((m) => (m.change as { id: { n: number } }).id.n)).toEqual([1, 2]);
    expect(t.live.outstanding).toBe(2);
  });

  it('a failed acknowledgement is a mismatch and sends nothing more', async () => {
    const t = start();
    t.bridge.pending = [change(1), change(2)];
    await join(t);
    t.bridge.fail.add('acked');
    t.sockets.last().deliver({ type: 'ack', n: 1, seq: 1 });
    await t.live.settled();
    expect(t.mismatches).toEqual([0]);
    expect(t.sockets.last().ofType('change')).toHaveLength(1);
  });

  it('another reason: refused, its sentence, the next change', async () => {
    const t = start();
    t.bridge.pending = [change(1), change(2)];
    await join(t);
    t.sockets.last().deliver({ type: 'reject', n: 1, reason: 'read-only', seq: 0 });
    await t.live.settled();
    expect(t.bridge.calls.find((c) => c[0] === 'refused')).toEqual(['refused', 1]);
    expect(t.states).toContainEqual(['live', 'A change was refused (read-only).']);
    expect(t.live.outstanding).toBe(2);
  });

  it('a stale reject while lagging resends only after the missing change arrives', async () => {
    const t = start();
    t.bridge.pending = [change(1)];
    await join(t);
    const sock = t.sockets.last();
    sock.deliver({ type: 'reject', n: 1, reason: 'stale', seq: 1 });
    await t.live.settled();
    expect(sock.ofType('change')).toHaveLength(1);
    expect(t.live.outstanding).toBeNull();
    sock.deliver({ type: 'change', seq: 1, change: change(1, 'ann') });
    await t.live.settled();
    const sent = sock.ofType('change');
    expect(sent).toHaveLength(2);
    expect((sent[1]!.change as { base: number }).base).toBe(1);
    // Caught up already: at once.
    sock.deliver({ type: 'reject', n: 1, reason: 'stale', seq: 1 });
    await t.live.settled();
    expect(sock.ofType('change')).toHaveLength(3);
  });

  it('a handling failure reports live with its text and the chain goes on', async () => {
    const t = start();
    await join(t);
    t.bridge.fail.add('receive');
    const sock = t.sockets.last();
    sock.deliver({ type: 'change', seq: 1, change: {} });
    sock.deliver('not json {');
    sock.deliver({ type: 'presence', author: 'ann', data: null });
    await t.live.settled();
    expect(t.states).toContainEqual(['live', 'receive failed']);
    expect(t.people).toEqual([{ author: 'ann', data: null }]);
  });

  it('too-large is told; other errors are not', async () => {
    const t = start();
    await join(t);
    t.sockets.last().deliver({ type: 'error', reason: 'busy' });
    t.sockets.last().deliver({ type: 'error', reason: 'too-large' });
    await t.live.settled();
    expect(t.states.filter(([s, text]) => s === 'live' && text !== undefined)).toEqual([['live', TEXTS.tooLarge]]);
  });

  it('checksums at each 50 when the status agrees; a viewer sends no snapshot, a writer at 200 sends both', async () => {
    for (const role of ['viewer', 'editor']) {
      const t = start();
      await join(t, { role, seq: 199, snapshot: { seq: 199, data: {} } });
      const sock = t.sockets.last();
      sock.sent = [];
      sock.deliver({ type: 'change', seq: 200, change: change(1, 'ann') });
      await t.live.settled();
      expect(sock.ofType('checksum')).toEqual([{ type: 'checksum', seq: 200, sum: '1400' }]);
      expect(sock.ofType('snapshot')).toHaveLength(role === 'viewer' ? 0 : 1);
    }
    // A status that is not at the applied number sends no checksum.
    const t = start();
    await join(t, { seq: 49, snapshot: { seq: 49, data: {} } });
    t.bridge.receive = (seq) => {
      t.bridge.calls.push(['receive', seq]);
      return Promise.resolve(emptyView());
    };
    t.sockets.last().deliver({ type: 'change', seq: 50, change: {} });
    await t.live.settled();
    expect(t.sockets.last().ofType('checksum')).toEqual([]);
  });
});

describe('pumps and reconnects', () => {
  it('merges pumps while one attempt is queued and sends at most one change', async () => {
    const t = start();
    t.bridge.pending = [change(1), change(2)];
    await join(t);
    t.bridge.calls = [];
    const sock = t.sockets.last();
    sock.deliver({ type: 'ack', n: 1, seq: 1 });
    void t.live.pump();
    void t.live.pump();
    void t.live.pump();
    await t.live.settled();
    // The ack's own attempt sends 2; the one merged pump finds it outstanding.
    expect(t.bridge.names().filter((n) => n === 'outgoing')).toHaveLength(1);
    expect(sock.ofType('change')).toHaveLength(2);
  });

  it('retries 1000, 2000, 4000 … 30000 and a welcome resets to the base', async () => {
    const t = start();
    const waits: number[] = [];
    for (let i = 0; i < 7; i++) {
      const before = t.sockets.sockets.length;
      t.sockets.last().drop();
      await flush();
      expect(t.states.at(-1)).toEqual(['connecting', TEXTS.lost]);
      let waited = 0;
      while (t.sockets.sockets.length === before) {
        await vi.advanceTimersByTimeAsync(500);
        waited += 500;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    await join(t);
    t.sockets.last().drop();
    await flush();
    await vi.advanceTimersByTimeAsync(999);
    const count = t.sockets.sockets.length;
    await vi.advanceTimersByTimeAsync(1);
    expect(t.sockets.sockets.length).toBe(count + 1);
  });

  it('forgets the outstanding change on close and sends it again after the reconnect', async () => {
    const t = start();
    t.bridge.pending = [change(1)];
    await join(t);
    t.sockets.last().drop();
    await flush();
    expect(t.live.outstanding).toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.sockets.last().sent).toEqual([]);
    await join(t);
    expect(t.sockets.last().ofType('change')).toHaveLength(1);
    expect(t.sockets.last().sent[0]).toEqual({ type: 'hello', since: 0 });
  });

  it('role-changed reconnects at once, and the next failure waits the base', async () => {
    const t = start();
    await join(t);
    t.sockets.last().deliver({ type: 'closed', reason: 'role-changed' });
    await t.live.settled();
    await flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(t.sockets.sockets).toHaveLength(2);
    t.sockets.last().drop();
    await flush();
    await vi.advanceTimersByTimeAsync(999);
    expect(t.sockets.sockets).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.sockets.sockets).toHaveLength(3);
  });

  it.each([
    ['removed', TEXTS.removed],
    ['elsewhere', TEXTS.elsewhere],
  ])('closed %s ends for good', async (reason, text) => {
    const t = start();
    await join(t);
    t.sockets.last().deliver({ type: 'closed', reason });
    await t.live.settled();
    await flush();
    await vi.advanceTimersByTimeAsync(60000);
    expect(t.sockets.sockets).toHaveLength(1);
    expect(t.states.at(-1)).toEqual(['closed', text]);
  });

  it('close() ends for good, also while waiting to reconnect', async () => {
    const t = start();
    t.sockets.last().drop();
    await flush();
    t.live.close();
    await vi.advanceTimersByTimeAsync(60000);
    expect(t.sockets.sockets).toHaveLength(1);
    expect(t.states.at(-1)).toEqual(['closed', undefined]);
  });

  it('a change handed out while the socket closed is not left outstanding', async () => {
    const t = start();
    await join(t);
    let hand: (v: unknown) => void = () => {};
    t.bridge.outgoing = () => new Promise<ReturnType<typeof change> | null>((r) => (hand = r as (v: unknown) => void));
    void t.live.pump();
    await flush();
    t.sockets.last().drop();
    await flush();
    hand(change(1));
    await t.live.settled();
    expect(t.live.outstanding).toBeNull();
  });
});

describe('readers and random sequences', () => {
  it('the message reader never throws on any JSON', () => {
    fc.assert(
      fc.property(fc.jsonValue(), (value) => {
        readHubMessage(value);
        if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
          for (const type of ['welcome', 'ack', 'reject', 'change', 'error', 'presence', 'mismatch', 'closed']) readHubMessage({ ...value, type });
        }
      }),
    );
  });

  const message = fc.oneof(
    fc.record({ type: fc.constant('welcome'), role: fc.constantFrom('owner', 'viewer'), seq: fc.nat(12), nextN: fc.nat(5), snapshot: fc.option(fc.record({ seq: fc.nat(12), data: fc.constant({}) }), { nil: undefined }), changes: fc.option(fc.array(fc.record({ seq: fc.nat(12), change: fc.constant({}) }), { maxLength: 4 }), { nil: undefined }) }),
    fc.record({ type: fc.constant('ack'), n: fc.nat(4), seq: fc.nat(12) }),
    fc.record({ type: fc.constant('reject'), n: fc.nat(4), reason: fc.constantFrom('stale', 'nope'), seq: fc.nat(12) }),
    fc.record({ type: fc.constant('change'), seq: fc.nat(12), change: fc.constant({}) }),
    fc.record({ type: fc.constantFrom('error', 'mismatch', 'presence', 'closed', 'zzz'), reason: fc.constantFrom('too-large', 'role-changed', 'removed'), seq: fc.nat(12), author: fc.string(), data: fc.jsonValue() }),
    fc.constant('drop'),
    fc.constant('pump'),
    fc.constant('garbage'),
  );

  it('random Hub sequences: never throw, one change outstanding at most, last applied never goes back', async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(message, { maxLength: 30 }), fc.array(fc.constantFrom('acked', 'receive', 'outgoing', 'status', 'join'), { maxLength: 2 }), async (steps, failing) => {
        const t = start();
        t.bridge.pending = [change(1), change(2), change(3)];
        for (const f of failing) t.bridge.fail.add(f);
        t.sockets.last().open();
        let last = 0;
        for (const step of steps) {
          const sock = t.sockets.last();
          const before = t.live.outstanding;
          const sentBefore = sock.ofType('change').length;
          if (step === 'drop') {
            sock.drop();
            await flush();
            await vi.advanceTimersByTimeAsync(30000);
            t.sockets.last().open();
          } else if (step === 'pump') void t.live.pump();
          else if (step === 'garbage') sock.deliver('{"type":');
          else sock.deliver(step);
          await t.live.settled();
          await flush();
          expect(t.live.seq).toBeGreaterThanOrEqual(last);
          last = t.live.seq;
          // At most one change goes out per step, and none while one is unanswered on this socket.
          const answered = typeof step === 'object' && (step.type === 'ack' || step.type === 'reject') && step.n === before;
          const fresh = sock.ofType('change').length - sentBefore;
          expect(fresh).toBeLessThanOrEqual(1);
          if (before !== null && !answered && t.sockets.last() === sock) expect(fresh).toBe(0);
        }
        t.live.close();
      }),
      { numRuns: 60 },
    );
  });
});

// @vitest-environment node
// The live client and its bridge against the real collaboration commands, through
// tools/command-driver: two programs (each with its own HOME) share one song through a small
// sequencer written here, which numbers changes, acknowledges them, rejects stale bases,
// broadcasts, relays presence and drops connections. A test whose commands the program does not
// have yet skips and names them.

import { copyFileSync } from 'node:fs';
import path from 'node:path';
import fc from 'fast-check';
import { describe, expect, it, type TestContext } from 'vitest';
import { DocumentClient } from '../document/client';
import { REPO_ROOT } from '../testing/commandDriver';
import { contractDrivers } from '../testing/driverContract';
import { makeCollabBridge } from './bridge';
import { commandOf, type Command } from '../shell/commands';
import { connectLive, type LiveHandle } from './client';
import { FakeSocket } from './testing';
import type { EditOperation } from '../generated/commands';

const SONG = path.join(REPO_ROOT, 'fuzz/corpus/kve/one_track_105.kve');
const NEEDS = ['open_document', 'edit', 'collab_attach', 'collab_join', 'collab_receive', 'collab_outgoing', 'collab_acked', 'collab_refused', 'collab_next_n', 'collab_status', 'collab_snapshot', 'collab_take_dropped'];

const startDriver = contractDrivers();

/** The Hub's side of the live protocol for one project, over fake sockets. */
class Sequencer {
  seq = 0;
  log: Array<{ seq: number; change: { id: { author: string; n: number }; base: number } }> = [];
  snapshot: { seq: number; data: unknown } | null = null;
  sockets = new Map<FakeSocket, string>();
  nextN = new Map<string, number>();
  rejected = 0;

  connect(author: string, socket: FakeSocket): void {
    this.sockets.set(socket, author);
    const send = socket.send.bind(socket);
    // What the client sends reaches the sequencer; the client's own record of it stays.
    socket.send = (text: string) => {
      send(text);
      this.receive(socket, author, JSON.parse(text) as Record<string, unknown>);
    };
    socket.open();
  }

  private to(socket: FakeSocket, message: unknown): void {
    if (socket.readyState === 1) socket.deliver(message);
  }

  private receive(socket: FakeSocket, author: string, m: Record<string, unknown>): void {
    switch (m.type) {
      case 'hello': {
        const since = m.since as number;
        const fresh = since === 0 && this.seq > 0;
        const from = fresh ? (this.snapshot?.seq ?? 0) : since;
        const welcome: Record<string, unknown> = {
          type: 'welcome',
          role: 'editor',
          seq: this.seq,
          nextN: this.nextN.get(author) ?? 0,
          changes: this.log.filter((c) => c.seq > from),
          people: [],
        };
        if (fresh && this.snapshot) welcome.snapshot = this.snapshot;
        this.to(socket, welcome);
        return;
      }
      case 'change': {
        const change = m.change as { id: { author: string; n: number }; base: number };
        if (change.base !== this.seq) {
          this.rejected++;
          this.to(socket, { type: 'reject', n: change.id.n, reason: 'stale', seq: this.seq });
          return;
        }
        this.seq++;
        this.log.push({ seq: this.seq, change });
        this.nextN.set(author, Math.max(this.nextN.get(author) ?? 0, change.id.n + 1));
        this.to(socket, { type: 'ack', n: change.id.n, seq: this.seq });
        for (const [other] of this.sockets) if (other !== socket) this.to(other, { type: 'change', seq: this.seq, change });
        return;
      }
      case 'snapshot':
        this.snapshot = { seq: m.seq as number, data: m.data };
        return;
      case 'presence':
        for (const [other] of this.sockets) if (other !== socket) this.to(other, { type: 'presence', author, data: m.data });
        return;
    }
  }

  dropAll(): void {
    for (const [socket] of this.sockets) socket.drop();
    this.sockets.clear();
  }
}

interface Side {
  name: string;
  client: DocumentClient;
  command: Command;
  live: LiveHandle;
  dropped: string[];
  mismatches: number[];
}

async function side(ctx: TestContext, name: string, hub: Sequencer): Promise<Side> {
  const { shell, transport } = await startDriver(ctx, NEEDS);
  const song = path.join(transport.home, 'song.kve');
  copyFileSync(SONG, song);
  const client = new DocumentClient(shell);
  expect(await client.open(song)).toBe(true);
  const command = commandOf(shell);
  const dropped: string[] = [];
  const mismatches: number[] = [];
  const live = connectLive({
    hub: 'wss://hub.test',
    projectId: 'p1',
    token: 't',
    me: name,
    retryMs: 1,
    bridge: makeCollabBridge(command),
    socket: (url, protocols) => {
      const socket = new FakeSocket(url, protocols);
      // Connected on the next turn, as a real socket would be.
      setTimeout(() => hub.connect(name, socket), 0);
      return socket;
    },
    onState: () => {},
    onPresence: () => {},
    onReceived: () => {
      void command('collab_take_dropped', {}).then((t) => dropped.push(...t));
    },
    onMismatch: (seq) => mismatches.push(seq),
  });
  return { name, client, command, live, dropped, mismatches };
}

const status = (s: Side) => s.command('collab_status', {});

/** Pumps both sides until nothing is pending and both stand at the sequencer's number. */
async function settle(hub: Sequencer, sides: Side[]): Promise<void> {
  for (let round = 0; round < 200; round++) {
    await new Promise((r) => setTimeout(r, 5));
    for (const s of sides) await s.live.pump();
    const all = await Promise.all(sides.map(status));
    if (all.every((st) => st.pending === 0 && st.seq === hub.seq) && sides.every((s) => s.live.outstanding === null)) return;
  }
  throw new Error(`did not settle: ${JSON.stringify(await Promise.all(sides.map(status)))} at ${hub.seq}`);
}

const setNote = (space: number, fret: number): EditOperation => ({ op: 'setNote', track: 0, space, string: 0, value: { fret } });

describe('sharing through the real commands', () => {
  it('attach, a local edit sent as collab_outgoing gives it, ack and receive keep the checksums equal', { timeout: 60000 }, async (ctx) => {
    const hub = new Sequencer();
    const a = await side(ctx, 'ann', hub);
    await settle(hub, [a]);
    // A writer attaching at 0 offers the starting copy.
    expect(hub.snapshot?.seq).toBe(0);
    await a.client.edit([setNote(0, 5)]);
    await settle(hub, [a]);
    // The edit went out as the last change (the arrangement may go first as a project change).
    const last = hub.log.at(-1)!.change as unknown as { id: { author: string }; ops: Array<{ kind: string; op: { edit?: unknown } }> };
    expect(last.id.author).toBe('ann');
    expect(last.ops).toEqual([{ kind: 'tab', op: { edit: { SetNote: { track: 0, space: 0, string: 0, value: { Fret: 5 } } }, tracks: expect.any(Array) } }]);
    const b = await side(ctx, 'bo', hub);
    await settle(hub, [a, b]);
    const [sa, sb] = await Promise.all([status(a), status(b)]);
    expect(sb.seq).toBe(hub.seq);
    expect(((await b.command('current_document', {})) as unknown as { song: { tracks: Array<{ notes: unknown }> } }).song.tracks[0]!.notes).toEqual(a.client.document!.song.tracks[0]!.notes);
    expect(sb.checksum).toBe(sa.checksum);
    expect(b.mismatches).toEqual([]);
  });

  it('seeded random edits on both sides with dropped connections end with equal checksums', { timeout: 120000 }, async (ctx) => {
    const hub = new Sequencer();
    const a = await side(ctx, 'ann', hub);
    await settle(hub, [a]);
    const b = await side(ctx, 'bo', hub);
    await settle(hub, [a, b]);
    const steps = fc.sample(fc.record({ who: fc.nat(1), space: fc.nat(3), fret: fc.nat(12), drop: fc.nat(9) }), { numRuns: 30, seed: 120 });
    for (const step of steps) {
      const s = step.who === 0 ? a : b;
      await s.client.edit([setNote(step.space, step.fret)]);
      void s.live.pump();
      if (step.drop === 0) hub.dropAll();
      await new Promise((r) => setTimeout(r, 2));
    }
    await settle(hub, [a, b]);
    const [sa, sb] = await Promise.all([status(a), status(b)]);
    expect(sa.checksum).toBe(sb.checksum);
    const notesOf = async (s: Side) => ((await s.command('current_document', {})) as unknown as { song: { tracks: Array<{ notes: unknown }> } }).song.tracks[0]!.notes;
    expect(await notesOf(a)).toEqual(await notesOf(b));
    expect(a.mismatches.concat(b.mismatches)).toEqual([]);
    // Both sides raced for the same cells: the Hub turned stale bases away and the clients resent.
    expect(hub.rejected).toBeGreaterThan(0);
    expect(hub.log.length).toBeGreaterThan(0);
    a.live.close();
    b.live.close();
  });
});

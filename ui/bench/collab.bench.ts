// @vitest-environment node
// The live client's own cost per incoming change: 1,000 changes made by one command driver are
// sent to the client over a scripted socket, and the client applies them through a second one.
// The client's own time (everything but the command round trips) is compared with the time the
// driver took for collab_receive in the same run; the goal is at most 10 %.
// Needs tools/command-driver. Run by hand: npx vitest bench --run bench/collab.bench.ts.

import { copyFileSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { bench, describe } from 'vitest';
import { makeCollabBridge, type LiveBridge } from '../src/collab/bridge';
import { connectLive } from '../src/collab/client';
import { commandOf } from '../src/shell/commands';
import { FakeSocket } from '../src/collab/testing';
import { driverShell, findCommandDriver, REPO_ROOT } from '../src/testing/commandDriver';

const CHANGES = 1000;
const SONG = path.join(REPO_ROOT, 'fuzz/corpus/kve/one_track_105.kve');

async function openedDriver(driver: string) {
  const { shell, transport } = driverShell(driver);
  const song = path.join(transport.home, 'song.kve');
  copyFileSync(SONG, song);
  await shell.command('open_document', { path: song });
  return { shell, transport, invoke: commandOf(shell) };
}

/** Every bridge call timed; collab_receive apart from the others. */
function timed(bridge: LiveBridge) {
  const spent = { receive: 0, other: 0, receives: 0 };
  const wrap = <K extends keyof LiveBridge>(name: K): LiveBridge[K] =>
    (async (...args: unknown[]) => {
      const start = performance.now();
      try {
        return await (bridge[name] as (...a: unknown[]) => Promise<unknown>)(...args);
      } finally {
        const took = performance.now() - start;
        if (name === 'receive') {
          spent.receive += took;
          spent.receives++;
        } else spent.other += took;
      }
    }) as LiveBridge[K];
  const names: Array<keyof LiveBridge> = ['attach', 'outgoing', 'acked', 'refused', 'nextN', 'receive', 'status', 'snapshot', 'join'];
  return { spent, bridge: Object.fromEntries(names.map((n) => [n, wrap(n)])) as unknown as LiveBridge };
}

async function run(): Promise<void> {
  const driver = findCommandDriver();
  if (!driver) throw new Error('build tools/command-driver first');
  // The author: 1,000 sequenced changes of one note each.
  const author = await openedDriver(driver);
  await author.invoke('collab_attach', { me: 'author', seq: 0, nextN: 0 });
  const changes: Array<{ seq: number; change: unknown }> = [];
  for (let i = 0; changes.length < CHANGES; i++) {
    await author.invoke('edit', { edits: [{ op: 'setNote', track: 0, space: i % 16, string: 0, value: { fret: i % 20 } }], merge: false });
    for (;;) {
      const change = (await author.invoke('collab_outgoing', {})) as { id: { n: number } } | null;
      if (change === null || changes.length >= CHANGES) break;
      const seq = changes.length + 1;
      await author.invoke('collab_acked', { n: change.id.n, seq });
      changes.push({ seq, change });
    }
  }
  await author.transport.close();

  // The receiver: the live client over its own driver.
  const receiver = await openedDriver(driver);
  const { spent, bridge } = timed(makeCollabBridge(commandOf(receiver.shell)));
  let socket: FakeSocket | null = null;
  const live = connectLive({
    hub: 'wss://hub.bench',
    projectId: 'p',
    token: 't',
    me: 'receiver',
    bridge,
    socket: (url, protocols) => (socket = new FakeSocket(url, protocols)),
    onState: () => {},
    onPresence: () => {},
    onReceived: () => {},
    onMismatch: (seq) => {
      throw new Error(`mismatch at ${seq}`);
    },
  });
  socket!.open();
  socket!.deliver({ type: 'welcome', role: 'editor', seq: 0, nextN: 0 });
  await live.settled();
  spent.receive = spent.other = spent.receives = 0;
  const start = performance.now();
  for (const c of changes) socket!.deliver({ type: 'change', ...c });
  await live.settled();
  const total = performance.now() - start;
  const own = total - spent.receive - spent.other;
  const status = (await receiver.invoke('collab_status', {})) as { seq: number };
  await receiver.transport.close();
  if (spent.receives !== CHANGES || status.seq !== CHANGES) throw new Error(`applied ${spent.receives}, at ${status.seq}`);
  console.log(
    `${CHANGES} incoming changes: total ${total.toFixed(0)} ms, collab_receive ${spent.receive.toFixed(0)} ms, ` +
      `other commands ${spent.other.toFixed(0)} ms, the client's own ${own.toFixed(1)} ms = ` +
      `${((100 * own) / spent.receive).toFixed(2)} % of collab_receive (goal ≤ 10 %)`,
  );
}

describe('live client', () => {
  bench(`${CHANGES} incoming changes over one command driver`, run, { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 });
});

// @vitest-environment node
// Split and trim batches against the real command bodies, through tools/command-driver, on a
// project with an imported WAV: the clips come back as the batches sent them.

import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it, type TestContext } from 'vitest';
import { DocumentClient } from '../document/client';
import { laneOrder } from '../mirror/lanes';
import type { ArrangementReply } from '../generated/commands';
import { contractDrivers } from '../testing/driverContract';
import { MemoryStorage } from '../testing/storage';
import { applyClipOps, split, trim } from './ops';
import { ArrangementStore } from './store';

const startDriver = contractDrivers();

/** A mono 16-bit WAV of a 440 Hz tone. */
function wav(file: string, seconds: number, rate = 48000): void {
  const n = Math.round(seconds * rate);
  const data = Buffer.alloc(n * 2);
  for (let i = 0; i < n; i++) data.writeInt16LE(Math.round(12000 * Math.sin((2 * Math.PI * 440 * i) / rate)), i * 2);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  writeFileSync(file, Buffer.concat([head, data]));
}

const NEEDS = ['new_document', 'add_audio_track', 'import_audio', 'get_arrangement', 'clip_ops'];

async function project(ctx: TestContext) {
  const { shell, transport } = await startDriver(ctx, NEEDS);
  const client = new DocumentClient(shell);
  await client.create(8, 16);
  await shell.command('add_audio_track', { name: 'Voice', linkedTrack: null });
  const file = path.join(transport.home, 'tone.wav');
  wav(file, 4);
  const arrangement = () => shell.command('get_arrangement');
  const track = (await arrangement()).audioTracks![0]!.id!;
  await client.command({ name: 'import_audio', args: { track, path: file, start: 0 } });
  return { client, arrangement, track, store: new ArrangementStore(new MemoryStorage()) };
}

const clipsOf = (a: ArrangementReply) => a.audioTracks![0]!.clips!.map((c) => ({ start: c.start, offset: c.offset, length: c.length }));

describe('clip batches through the real commands', () => {
  it('a split at two positions gives three clips cut there, selected', async (ctx) => {
    const { client, arrangement, track, store } = await project(ctx);
    const song = client.document!.song;
    const before = await arrangement();
    const clip = before.audioTracks![0]!.clips![0]!.id!;
    // At 120 BPM a space is 0.125 s: spaces 8 and 20 are 1 s and 2.5 s.
    const ops = split({ song, arrangement: before, order: laneOrder(song, before) }, [{ kind: 'audio', track, clip }], [8, 20]);
    expect(await applyClipOps(client, store, ops, (t) => expect.fail(t))).toBe(true);
    expect(clipsOf(await arrangement())).toEqual([
      { start: 0, offset: 0, length: 1 },
      { start: 1, offset: 1, length: 1.5 },
      { start: 2.5, offset: 2.5, length: 1.5 },
    ]);
    expect(store.get().selection.length).toBeGreaterThan(0);
  });

  it('trims keep the music in place and stop at the recording', async (ctx) => {
    const { client, arrangement, track, store } = await project(ctx);
    const song = client.document!.song;
    let now = await arrangement();
    const clip = now.audioTracks![0]!.clips![0]!.id!;
    const ref = [{ kind: 'audio' as const, track, clip }];
    await applyClipOps(client, store, trim({ song, arrangement: now, order: laneOrder(song, now) }, ref, 'start', 4), (t) => expect.fail(t));
    now = await arrangement();
    expect(clipsOf(now)).toEqual([{ start: 0.5, offset: 0.5, length: 3.5 }]);
    // Past the end of the recording the end stops there.
    await applyClipOps(client, store, trim({ song, arrangement: now, order: laneOrder(song, now) }, ref, 'end', 100), (t) => expect.fail(t));
    expect(clipsOf(await arrangement())).toEqual([{ start: 0.5, offset: 0.5, length: 3.5 }]);
    await applyClipOps(client, store, trim({ song, arrangement: now, order: laneOrder(song, now) }, ref, 'end', -8), (t) => expect.fail(t));
    expect(clipsOf(await arrangement())).toEqual([{ start: 0.5, offset: 0.5, length: 2.5 }]);
  });
});

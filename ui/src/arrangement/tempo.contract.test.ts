// @vitest-environment node
// The tempo lane's commands against the real command bodies, through tools/command-driver: a
// tempo change set at a beat, moved to another and removed, as `song_tempo_map` reads them back;
// a bar's signature set by length; and the refusal that names held notes, then the same change
// allowed to lose them.

import { describe, expect, it, type TestContext } from 'vitest';
import { DocumentClient, operation } from '../document/client';
import type { ArgsOf, CommandName } from '../generated/commands';
import { errorText } from '../shell/client';
import { contractDrivers } from '../testing/driverContract';
import { lengthSignature, nearestBeat, signatureAt, songBars, sortedTempoMap } from './tempo';

const startDriver = contractDrivers();
const NEEDS = ['new_document', 'current_document', 'edit', 'song_tempo_map', 'set_tempo_at', 'remove_tempo_at', 'move_tempo', 'set_bar_signature'];

async function studio(ctx: TestContext) {
  const { shell } = await startDriver(ctx, NEEDS);
  const client = new DocumentClient(shell);
  await client.create(4, 16);
  const map = async () => sortedTempoMap(await shell.command('song_tempo_map'));
  const run = <K extends CommandName>(name: K, ...args: ArgsOf<K>) => client.command(operation(name, ...args));
  return { shell, client, map, run, song: () => client.document!.song };
}

describe('the tempo lane through the real commands', () => {
  it('adds a tempo change at a beat, moves it and removes it', async (ctx) => {
    const t = await studio(ctx);
    const first = await t.map();
    expect(first.tempos.length).toBe(1);
    expect(first.tempos[0]!.space).toBe(0);
    const beat = nearestBeat(t.song(), 19.4);
    expect(beat).toEqual({ space: 20, bar: 2, beat: 2 });
    await t.run('set_tempo_at', { space: beat.space, bpm: 90 });
    let map = await t.map();
    expect(map.tempos.map((x) => [x.space, x.bar, x.beat, x.bpm])).toEqual([
      [0, 1, 1, first.tempos[0]!.bpm],
      [20, 2, 2, 90],
    ]);
    await t.run('move_tempo', { from: 20, to: 32 });
    map = await t.map();
    expect(map.tempos.map((x) => [x.space, x.bpm])).toEqual([
      [0, first.tempos[0]!.bpm],
      [32, 90],
    ]);
    await t.run('remove_tempo_at', { space: 32 });
    expect((await t.map()).tempos.length).toBe(1);
  });

  it('sets a bar to 3/4 by length, refuses to cut held notes unless allowed', async (ctx) => {
    const t = await studio(ctx);
    await t.run('set_bar_signature', { bar: 2, numerator: 3, denominator: 4, allowLoss: false });
    const bars = songBars(t.song());
    expect(bars[1]).toEqual({ start: 16, len: 12 });
    expect(lengthSignature(bars[1]!.len)).toEqual({ numerator: 3, denominator: 4 });
    const map = await t.map();
    expect(signatureAt(map, 2)).toMatchObject({ numerator: 3, denominator: 4 });
    // A 6/8 bar is 12 sixteenths too: the lane reads it back as 3/4.
    await t.run('set_bar_signature', { bar: 3, numerator: 6, denominator: 8, allowLoss: false });
    expect(signatureAt(await t.map(), 3)).toMatchObject({ numerator: 3, denominator: 4 });

    // A note in the last sixteenths of bar 1: cutting them is refused with "hold notes".
    await t.client.edit([{ op: 'setNote', track: 0, space: 14, string: 0, value: { fret: 3 } }]);
    const refusal = await t.run('set_bar_signature', { bar: 1, numerator: 2, denominator: 4, allowLoss: false }).then(
      () => '',
      (f: unknown) => errorText(f),
    );
    expect(refusal).toContain('hold notes');
    expect(songBars(t.song())[0]).toEqual({ start: 0, len: 16 });
    await t.run('set_bar_signature', { bar: 1, numerator: 2, denominator: 4, allowLoss: true });
    expect(songBars(t.song())[0]).toEqual({ start: 0, len: 8 });
    const bad = await t.run('set_bar_signature', { bar: 99, numerator: 4, denominator: 4, allowLoss: false }).then(
      () => '',
      (f: unknown) => errorText(f),
    );
    expect(bad).not.toBe('');
  });
});

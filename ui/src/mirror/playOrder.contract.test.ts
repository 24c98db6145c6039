// @vitest-environment node
// The play order against an outside account of real files: tools/songfile writes each file as
// MIDI with the repeats played out (read with midicsv) and as MusicXML; the table of
// testing/playedSongs.ts must agree with both, and, once the program can import the files, with
// the song view it gives. Each part skips naming what it waits for.

import { existsSync } from 'node:fs';
import path from 'node:path';
import { afterEach, describe, expect, it, type TestContext } from 'vitest';
import { viewOf } from '../document/client';
import { driverShell, findCommandDriver, isNotFound, type DriverTransport } from '../testing/commandDriver';
import { barTimesFromMidiCsv, barTimesOf, convert, findSongfile, fixturesFolder, hasMidicsv, songFromMusicXml } from './testing/playedOracle';
import { PLAYED_FIXTURES, playedSong } from './testing/playedSongs';
import type { Song } from '../document/types';

const FIXTURES = fixturesFolder();
const rows = PLAYED_FIXTURES.map((row) => [row.file, row] as const);

function needSongfile(ctx: TestContext, file: string, midi: boolean): string {
  if (!existsSync(path.join(FIXTURES, file))) ctx.skip(`waits for ${path.join(FIXTURES, file)}`);
  const songfile = findSongfile();
  if (!songfile) ctx.skip('waits for tools/songfile (build it, or set TUNVALE_SONGFILE)');
  if (midi && !hasMidicsv()) ctx.skip('waits for midicsv (Debian package midicsv)');
  return songfile!;
}

const within = (got: readonly number[], want: readonly number[]) => {
  expect(got.length).toBe(want.length);
  got.forEach((t, i) => expect(Math.abs(t - want[i]!)).toBeLessThan(1e-3));
};

describe('the table against songfile and midicsv', () => {
  it.for(rows)('%s: the bar times heard in its MIDI form', ([file, row], ctx) => {
    const songfile = needSongfile(ctx, file, true);
    const midi = convert(songfile, path.join(FIXTURES, file), '.mid');
    if (row.refused) {
      expect(midi).toEqual({ refusal: `${path.join(FIXTURES, file)}: ${row.refused}` });
      return;
    }
    if ('refusal' in midi) throw new Error(midi.refusal);
    const heard = barTimesFromMidiCsv(midi.text);
    within(heard.times, row.times!);
    expect(Math.abs(heard.end - row.end!)).toBeLessThan(1e-3);
  });

  it.for(rows.filter(([, row]) => !row.refused))('%s: the bars, repeats and tempi of its MusicXML form', ([file, row], ctx) => {
    const songfile = needSongfile(ctx, file, false);
    const xml = convert(songfile, path.join(FIXTURES, file), '.musicxml');
    if ('refusal' in xml) throw new Error(xml.refusal);
    expect(songFromMusicXml(xml.text)).toEqual(playedSong(row));
  });
});

describe('the play order of the song view the program gives', () => {
  const running: DriverTransport[] = [];
  afterEach(async () => {
    for (const transport of running.splice(0)) await transport.close();
  });

  it.for(rows.filter(([, row]) => !row.refused))('%s', async ([file, row], ctx) => {
    if (!existsSync(path.join(FIXTURES, file))) ctx.skip(`waits for ${path.join(FIXTURES, file)}`);
    const driver = findCommandDriver();
    if (!driver) ctx.skip('waits for tools/command-driver (set TUNVALE_COMMAND_DRIVER or build it)');
    const { shell, transport } = driverShell(driver!);
    running.push(transport);
    const probe = await transport.call('command', 'import_guitar_pro', 'probe').then(
      () => null,
      (r: unknown) => r,
    );
    if (isNotFound(probe, 'import_guitar_pro')) ctx.skip('waits for import_guitar_pro (not among the program\'s commands yet)');
    const song = viewOf(await shell.command('import_guitar_pro', { path: path.join(FIXTURES, file) }))!.song;
    const want = playedSong(row);
    // A score may restate the tempo in force (serenade.gp at space 906); the song view keeps such a
    // mark, the table lists changes only.
    const tempoMap = song.tempoMap;
    const changes = tempoMap.filter((pair, i) => i === 0 || pair[1] !== tempoMap[i - 1]![1]);
    const repeats = (bars: Song['bars']) => bars.map((b) => ({ space: b.space, openRepeat: b.openRepeat, closeRepeat: b.closeRepeat ?? null }));
    expect({ length: song.length, tempoMap: changes, bars: repeats(song.bars) }).toEqual({ length: want.length, tempoMap: want.tempoMap, bars: repeats(want.bars) });
    within(barTimesOf(song).times, row.times!);
  });
});

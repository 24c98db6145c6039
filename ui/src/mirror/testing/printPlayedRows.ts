// Writes the rows of playedSongs.ts from the files themselves, as the table is made: each file's
// bars, repeats and tempi from the MusicXML form tools/songfile writes, and the times its bars
// are heard from the MIDI form, read with midicsv. Prints the PLAYED_FIXTURES array on standard
// output; files named on the command line (below ../shared/fixtures/) replace the table's list.
//
//   cd ui && npx vite-node src/mirror/testing/printPlayedRows.ts [FILE...]

import path from 'node:path';
import { barTimesFromMidiCsv, convert, findSongfile, fixturesFolder, hasMidicsv, rounded, songFromMusicXml } from './playedOracle';
import { PLAYED_FIXTURES } from './playedSongs';

function row(songfile: string, file: string): string {
  const input = path.join(fixturesFolder(), file);
  const midi = convert(songfile, input, '.mid');
  if ('refusal' in midi) {
    const refused = midi.refusal.startsWith(`${input}: `) ? midi.refusal.slice(input.length + 2) : midi.refusal;
    return `  { file: ${JSON.stringify(file)}, refused: ${JSON.stringify(refused)} },`;
  }
  const xml = convert(songfile, input, '.musicxml');
  if ('refusal' in xml) throw new Error(`${file}: the MIDI form was written but not the MusicXML form: ${xml.refusal}`);
  const song = songFromMusicXml(xml.text);
  const heard = barTimesFromMidiCsv(midi.text);
  const list = (value: unknown) => JSON.stringify(value);
  return [
    '  {',
    `    file: ${JSON.stringify(file)},`,
    `    length: ${song.length},`,
    `    tempoMap: ${list(song.tempoMap)},`,
    `    bars: ${list(song.bars.map((bar) => bar.space))},`,
    `    openRepeats: ${list(song.bars.filter((bar) => bar.openRepeat).map((bar) => bar.space))},`,
    `    closeRepeats: ${list(song.bars.filter((bar) => bar.closeRepeat != null).map((bar) => [bar.space, bar.closeRepeat]))},`,
    `    times: ${list(rounded(heard.times))},`,
    `    end: ${rounded([heard.end])[0]},`,
    '  },',
  ].join('\n');
}

const songfile = findSongfile();
if (!songfile) throw new Error('tools/songfile is not built (build it, or set TUNVALE_SONGFILE)');
if (!hasMidicsv()) throw new Error('midicsv is missing (Debian package midicsv)');
const files = process.argv.slice(2);
const rows = (files.length > 0 ? files : PLAYED_FIXTURES.map((fixture) => fixture.file)).map((file) => row(songfile, file));
process.stdout.write(`export const PLAYED_FIXTURES: readonly PlayedFixture[] = [\n${rows.join('\n')}\n];\n`);

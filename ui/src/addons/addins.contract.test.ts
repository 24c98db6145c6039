// @vitest-environment node
// The Add-ins dialog's readers and run against the real command bodies through
// tools/command-driver: the built-in "Transpose frets" listed as the dialog reads it, run on a
// selected part through the document client as one undo step (the count it reports is the notes
// that changed in the document, a note past fret 24 staying put), undone with one undo; and the
// Credits dialog's readers on the real credits and notices replies.

import { describe, expect, it } from 'vitest';
import { DocumentClient } from '../document/client';
import type { Song } from '../document/types';
import { findAll, prepareLicenceText } from '../help/licenceSearch';
import { builtinCredits, bundledCredits } from '../help/credits';
import { contractDrivers } from '../testing/driverContract';
import { defaultOptions, runResult, selectionRange, toAddinRun, toAddins, whereText } from './addinReplies';
import { readReply, type EditOperation } from '../generated/commands';
import { jsonRecord } from '../shell/jsonValue';

const startDriver = contractDrivers();

const frets = (song: Song) => song.tracks[0]!.notes.map((n) => [n.s, n.g, n.fret ?? null]);

describe('the add-ins through the real commands', () => {
  it('runs Transpose frets on a selection as one undo step and counts what changed', async (ctx) => {
    const { shell } = await startDriver(ctx, ['new_document', 'edit', 'current_document', 'addins_list', 'addin_run', 'undo']);
    const client = new DocumentClient(shell);
    await client.create(4, 16);
    const note = (space: number, string: number, fret: number): EditOperation => ({ op: 'setNote', track: 0, space, string, value: { fret } });
    // Three notes in bar 2, one of them too high to move by 12; one note outside the selection.
    await client.edit([note(2, 0, 5), note(17, 0, 3), note(20, 1, 7), note(24, 2, 20)]);
    const before = frets(client.document!.song);

    const addin = toAddins(await shell.command('addins_list')).find((a) => a.id === 'transpose-frets')!;
    expect([addin.name, addin.builtIn, defaultOptions(addin)]).toEqual(['Transpose frets', true, { frets: 12, keepTechniques: true }]);
    const song = client.document!.song;
    const range = selectionRange(song, 0, { anchor: { track: 0, s: 16, g: 0 }, focus: { track: 0, s: 31, g: 0 } })!;
    expect(range).toEqual({ from: 16, to: 32 });
    const reply = await client.command({ name: 'addin_run', args: { id: addin.id, params: jsonRecord(defaultOptions(addin)), track: 0, ...range } });
    const run = toAddinRun(readReply('addin_run', reply));
    const after = frets(client.document!.song);
    const changed = after.filter((n, i) => JSON.stringify(n) !== JSON.stringify(before[i])).length;
    expect([run.edits, changed]).toEqual([2, 2]);
    expect(after).toEqual([
      [2, 0, 5],
      [17, 0, 15],
      [20, 1, 19],
      [24, 2, 20],
    ]);
    expect(runResult(addin.name, run, whereText(song, 0, range, false))).toMatch(/^Transpose frets changed 2 notes in .+, bar 2 to bar 2\. One undo step: Undo takes it all back\./);

    await client.undo();
    expect(frets(client.document!.song)).toEqual(before);
  });

  it('reads the credits and the notices the program answers', async (ctx) => {
    const { shell } = await startDriver(ctx, ['builtin_plugins', 'bundled_credits', 'third_party_notices']);
    const builtRaw = await shell.command('builtin_plugins');
    const shippedRaw = await shell.command('bundled_credits');
    const built = builtinCredits(builtRaw);
    const shipped = bundledCredits(shippedRaw);
    // Every credit the program reports reads: none is dropped.
    expect([built.plugins.length, built.problems.length]).toEqual([builtRaw.plugins.length, builtRaw.problems.length]);
    expect([shipped.plugins.length, shipped.problems.length]).toEqual([shippedRaw.plugins.length, shippedRaw.problems.length]);
    const notices = await shell.command('third_party_notices');
    const expected = notices.toLowerCase().split('zlib').length - 1;
    expect(findAll(prepareLicenceText(notices), 'ZLIB').length).toBe(expected);
  });
});

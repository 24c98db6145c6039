// @vitest-environment node
// The note editors' lists against the real command bodies, through tools/command-driver: a
// list the piano roll commits comes back from the arrangement exactly as sent, and a tab note
// moved in the tab clip's roll is one undo step.

import { describe, expect, it } from 'vitest';
import { DocumentClient } from '../document/client';
import { contractDrivers } from '../testing/driverContract';
import { noteId, setNotesOperation, type MidiNote } from './bars';
import { applyLength, applyMove, doubleClickNote, moveOffsets, withNote } from './roll';
import { moveTabNote, tabRollNotes } from './tabViews';

const startDriver = contractDrivers();

describe('the note editors through the real commands', () => {
  it('a committed roll list round-trips exactly through set_midi_notes', async (ctx) => {
    const { shell } = await startDriver(ctx, ['new_document', 'add_midi_track', 'add_midi_clip', 'get_arrangement', 'set_midi_notes']);
    const client = new DocumentClient(shell);
    await client.create(4, 16);
    await client.command({ name: 'add_midi_track', args: { name: 'Keys', program: 0, drums: false } });
    const midiTrack = async () => (await shell.command('get_arrangement')).midiTracks![0]!;
    const track = (await midiTrack()).id!;
    await client.command({ name: 'add_midi_clip', args: { track, start: 16, length: 14.5 } });
    const id = (await midiTrack()).clips![0]!.id!;

    // Two notes that share an identity, a note dragged on the 1/8-triplet grid, and a
    // double-click near the clip's end with snap 1/4.
    let notes: MidiNote[] = [
      { at: 0, length: 1, key: 60, velocity: 1 },
      { at: 0, length: 3, key: 60, velocity: 127 },
      { at: 2, length: 0.5, key: 0, velocity: 64 },
    ];
    const dragged = new Set([noteId(notes[2]!)]);
    const { dt, dk } = moveOffsets(notes, dragged, 14.5, 4 / 3, 24 * 1.4, -18 * 127);
    notes = applyMove(notes, dragged, dt, dk);
    notes = applyLength(notes, new Set([noteId(notes[2]!)]), 14.5, 2 / 3, 24 * 0.7);
    notes = withNote(notes, doubleClickNote(24 * 14.2, 18 * 40 + 2, 14.5, 4)!);
    expect(notes.map((n) => n.at)).toEqual([0, 0, 3.333333, 12]);

    await client.command(setNotesOperation(id, notes));
    const back = (await midiTrack()).clips![0]!.notes!;
    expect(back.map((n) => ({ at: n.at, length: n.length, key: n.key, velocity: n.velocity }))).toEqual(notes);
  });

  it('a tab note moved in the roll is one undo step', async (ctx) => {
    const { shell } = await startDriver(ctx, ['new_document', 'edit', 'undo']);
    const client = new DocumentClient(shell);
    await client.create(4, 16);
    await client.edit([{ op: 'setNote', track: 0, space: 2, string: 4, value: { fret: 5 } }]);
    await client.edit([{ op: 'setVelocity', track: 0, notes: [{ space: 2, string: 4 }], set: 70 }]);
    const before = client.document!.song.tracks[0]!.notes;
    const track = client.document!.song.tracks[0]!;
    const note = tabRollNotes(track)[0]!;
    const moved = moveTabNote(track, 0, note, 6, note.key + 2);
    expect('edits' in moved).toBe(true);
    if (!('edits' in moved)) return;
    await client.command({ name: 'edit', args: { edits: moved.edits, merge: false } });
    const after = client.document!.song.tracks[0]!;
    expect(after.notes.map((n) => [n.s, n.g, n.fret, n.vel])).toEqual([[6, 4, 7, 70]]);
    await client.undo();
    expect(client.document!.song.tracks[0]!.notes).toEqual(before);
  });
});

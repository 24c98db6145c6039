import { describe, expect, it } from 'vitest';
import type { SongTrack } from '../document/types';
import { noteId, type MidiNote } from './bars';
import { track } from '../tab/testing/songs';
import {
  FretTyping,
  INSTRUMENTS,
  NO_FREE_STRING,
  OUTSIDE_SONG,
  barLayout,
  clickCursor,
  commitFret,
  drummerRanges,
  kitName,
  litCells,
  moveTabNote,
  othersText,
  placeNotes,
  drummerStyles,
  toPlaces,
  rollKeys,
  stepCursor,
  tabRollNotes,
  toggleStep,
  unplacedText,
  visibleBars,
} from './tabViews';

const n = (at: number, key: number, length = 1, velocity = 100): MidiNote => ({ at, length, key, velocity });
const GUITAR = INSTRUMENTS.guitar.open;

describe('placing a MIDI clip on strings', () => {
  it.each([
    ['the proposal as it stands', [n(0, 64)], [{ string: 5, fret: 0 }], new Map(), [{ string: 5, fret: 0 }], 0],
    ['a remembered B-string note keeps its string over the proposal', [n(0, 64)], [{ string: 5, fret: 0 }], new Map([[noteId(n(0, 64)), 4]]), [{ string: 4, fret: 5 }], 0],
    ['a remembered string that cannot hold the key is skipped', [n(0, 45)], [{ string: 1, fret: 0 }], new Map([[noteId(n(0, 45)), 4]]), [{ string: 1, fret: 0 }], 0],
    ['a proposal clashing with a remembered note moves to the nearest free string', [n(0, 64), n(0, 59)], [{ string: 5, fret: 0 }, { string: 4, fret: 0 }], new Map([[noteId(n(0, 64)), 4]]), [{ string: 4, fret: 5 }, { string: 3, fret: 4 }], 0],
    ['without a proposal a note is not placed', [n(0, 64), n(2, 30)], [{ string: 5, fret: 0 }, null], new Map(), [{ string: 5, fret: 0 }, null], 1],
    ['a key below the neck finds no string', [n(0, 30)], [{ string: 0, fret: 0 }], new Map(), [null], 1],
  ])('%s', (_name, notes, proposals, memory, places, unplaced) => {
    expect(placeNotes(notes, proposals, GUITAR, memory)).toEqual({ places, unplaced });
  });

  it('reads a failed or short reply as no placement and counts the words right', () => {
    expect(toPlaces(null, 2)).toEqual([null, null]);
    expect(toPlaces([{ string: 1, fret: 2 }, null], 3)).toEqual([{ string: 1, fret: 2 }, null, null]);
    expect(unplacedText(1, 'guitar')).toBe("1 note can't be placed on the guitar.");
    expect(unplacedText(3, 'bass')).toBe("3 notes can't be placed on the bass.");
  });
});

describe('typing frets', () => {
  it('1 then 5 gives 15, 1 alone waits, 3 commits at once, 2 then 7 is past the neck', () => {
    const t = new FretTyping();
    expect(t.press(1)).toBeNull();
    expect(t.press(5)).toBe(15);
    expect(t.press(1)).toBeNull();
    expect(t.flush()).toBe(1);
    expect(t.press(3)).toBe(3);
    expect(t.press(2)).toBeNull();
    expect(commitFret([], [], { string: 0, at: 0 }, t.press(7)!, GUITAR, 8)).toBeNull();
  });

  it('changes the key under the cursor or adds an 8th within the clip, sorted', () => {
    const notes = [n(0, 64), n(4, 50)];
    const places = [{ string: 5, fret: 0 }, { string: 2, fret: 0 }];
    expect(commitFret(notes, places, { string: 5, at: 0 }, 3, GUITAR, 8)).toEqual({ notes: [n(0, 67), n(4, 50)], id: noteId(n(0, 67)) });
    expect(commitFret(notes, places, { string: 5, at: 0 }, 0, GUITAR, 8)).toBeNull();
    expect(commitFret(notes, places, { string: 0, at: 7 }, 2, GUITAR, 7.5)).toEqual({ notes: [n(0, 64), n(4, 50), n(7, 42, 0.5)], id: noteId(n(7, 42)) });
    expect(commitFret(notes, places, { string: 1, at: 2 }, 2, GUITAR, 8)!.notes[1]).toEqual(n(2, 47, 2));
  });

  it('sets the cursor from a click and steps to the nearer of the next space and note start', () => {
    const placed = [{ at: 2.5, string: 5 }];
    expect(clickCursor(30 + 14 * 2.35, 5, 6, 8, placed)).toEqual({ string: 5, at: 2.5 });
    expect(clickCursor(30 + 14 * 3.6, 5, 6, 8, placed)).toEqual({ string: 5, at: 2.5 });
    expect(clickCursor(30 + 14 * 3.8, 5, 6, 8, placed)).toEqual({ string: 5, at: 3 });
    expect(clickCursor(30 + 14 * 2.2, 5, 6, 8, placed)).toEqual({ string: 5, at: 2 });
    expect(clickCursor(30 + 14 * 4.6, 5 + 18 * 5, 6, 8, placed)).toEqual({ string: 0, at: 4 });
    expect(clickCursor(30 + 14 * 40, 5, 6, 8, placed)).toEqual({ string: 5, at: 7 });
    expect(stepCursor(2, 1, 8, [2.5])).toBe(2.5);
    expect(stepCursor(2.5, 1, 8, [2.5])).toBe(3);
    expect(stepCursor(3, -1, 8, [2.5])).toBe(2.5);
    expect(stepCursor(7, 1, 8, [])).toBe(7);
  });
});

function tabTrack(notes: Array<[number, number, number]>, fields: Partial<SongTrack> = {}): SongTrack {
  return track({
    id: 't', name: 'Guitar', spaceCount: 32,
    notes: notes.map(([s, g, fret]) => ({ s, g, fret, t: String(fret) })), openKeys: [40, 45, 50, 55, 59, 64], highestFret: 24, ...fields,
  });
}

describe('a tab track as a piano roll', () => {
  it('runs each note to the next on its string, at least one space and at most 16', () => {
    const notes = tabRollNotes(tabTrack([[0, 0, 3], [4, 0, 5], [1, 2, 2], [30, 5, 1]]));
    expect(notes.map((x) => [x.space, x.string, x.key, x.length])).toEqual([
      [0, 0, 43, 4], [1, 2, 52, 16], [4, 0, 45, 16], [30, 5, 65, 16],
    ]);
    expect(rollKeys(tabTrack([[0, 0, 3]]), tabRollNotes(tabTrack([[0, 0, 3]])))).toEqual([48, 47, 46, 45, 44, 43, 42, 41, 40]);
    expect(rollKeys(tabTrack([]), []).length).toBe(64 + 24 - 40 + 1);
  });

  it('moves a note onto its own string first, else the closest fret, copying technique and velocity in one list', () => {
    const track = tabTrack([[0, 4, 5], [2, 4, 1]]);
    track.notes[0]!.fx = 'h';
    track.notes[0]!.vel = 70;
    const [note] = tabRollNotes(track);
    expect(moveTabNote(track, 1, note!, 0, 66)).toEqual({ edits: [{ op: 'setNote', track: 1, space: 0, string: 4, value: { fret: 7 } }], to: { space: 0, string: 4 } });
    // Space 2's B string is taken: fret 9 on the G string is closer to fret 5 than the open high E.
    expect(moveTabNote(track, 1, note!, 2, 64)).toEqual({
      edits: [
        { op: 'setNote', track: 1, space: 0, string: 4, value: 'empty' },
        { op: 'setNote', track: 1, space: 2, string: 3, value: { fret: 9 } },
        { op: 'setTechnique', track: 1, space: 2, string: 3, technique: 'h' },
        { op: 'setVelocity', track: 1, notes: [{ space: 2, string: 3 }], set: 70 },
      ],
      to: { space: 2, string: 3 },
    });
  });

  it('refuses a move outside the song or one no string can hold, such as an octave too high', () => {
    const track = tabTrack([[0, 5, 20]], { highestFret: 24 });
    const [note] = tabRollNotes(track);
    expect(moveTabNote(track, 0, note!, 40, 84)).toEqual({ refusal: OUTSIDE_SONG });
    expect(moveTabNote(track, 0, note!, 0, note!.key + 12)).toEqual({ refusal: NO_FREE_STRING(96) });
    expect(NO_FREE_STRING(96)).toBe('C7 has no free string there.');
    // A loose effect takes its cell too.
    const loose = tabTrack([[0, 5, 0]], { looseEffects: [[1, 5, 'h'], [1, 4, 'h'], [1, 3, 'h'], [1, 2, 'h'], [1, 1, 'h'], [1, 0, 'h']] });
    expect(moveTabNote(loose, 0, tabRollNotes(loose)[0]!, 1, 64)).toEqual({ refusal: NO_FREE_STRING(64) });
  });
});

describe('drum steps', () => {
  it('lights a note on a known row within 0.01 of a step, once per cell, and counts the rest', () => {
    const notes = [n(0, 36), n(0.005, 36), n(1.02, 38), n(2, 60), n(15.99, 42), n(16, 42)];
    const { lit, others } = litCells(notes, 16);
    expect([...lit.entries()]).toEqual([['0|36', 0]]);
    // The second kick shares the first's cell, the snare is 0.02 off, key 60 has no row, the hats fall past the grid.
    expect(others).toBe(5);
    expect(litCells(notes, 17).lit.get('16|42')).toBe(4);
    expect(othersText(1)).toBe('1 other note (not on these rows or steps) kept as they are: see the piano roll.');
  });

  it('toggles a step, with Shift adding an accent or flipping it', () => {
    const notes = [n(0, 36, 1, 90)];
    expect(toggleStep(notes, 16, 0, 36, false)).toEqual([]);
    expect(toggleStep(notes, 16, 0, 36, true)).toEqual([n(0, 36, 1, 120)]);
    expect(toggleStep([n(0, 36, 1, 127)], 16, 0, 36, true)).toEqual([n(0, 36, 1, 90)]);
    expect(toggleStep(notes, 16, 4, 38, true)).toEqual([n(0, 36, 1, 90), n(4, 38, 1, 120)]);
    expect(toggleStep(notes, 16, 0, 42, false)).toEqual([n(0, 36, 1, 90), n(0, 42, 1, 90)]);
  });

  it('draws only the bars within 400 px of the view, 1,600 px assumed before it is measured', () => {
    const layout = barLayout(Array.from({ length: 256 }, () => ({ steps: 16 })));
    expect(layout[1]).toEqual({ left: 326, width: 326 });
    expect(visibleBars(layout, 0, null)).toEqual([0, 1, 2, 3, 4, 5, 6]);
    expect(visibleBars(layout, 326 * 100, 600)).toEqual([98, 99, 100, 101, 102, 103]);
    expect(visibleBars(layout, 326 * 255, 600)).toEqual([253, 254, 255]);
  });
});

describe('kits and the drummer', () => {
  it('names the kits and falls back for other programs and styles', () => {
    expect([0, 25, 56, 3].map(kitName)).toEqual(['Standard Kit', 'TR-808 Kit', 'SFX Kit', 'Kit 4']);
    expect(drummerStyles([])).toEqual([['rock', 'Rock']]);
    expect(drummerStyles([['funk', 'Funk']])).toEqual([['funk', 'Funk']]);
  });

  it('cuts the sections to the clip, or offers the whole clip', () => {
    const sections = [{ name: 'Intro', from: 0, to: 16 }, { name: 'Verse', from: 16, to: 48 }, { name: 'Outro', from: 64, to: 80 }];
    expect(drummerRanges(sections, 8, 24)).toEqual([{ name: 'Intro', from: 8, to: 16 }, { name: 'Verse', from: 16, to: 32 }]);
    expect(drummerRanges(sections, 48, 16)).toEqual([{ name: 'The whole clip', from: 48, to: 64 }]);
    expect(drummerRanges('x', 0, 8)).toEqual([{ name: 'The whole clip', from: 0, to: 8 }]);
  });
});

import { describe, expect, it } from 'vitest';
import {
  addBars,
  barLine,
  clearTrackEffects,
  moveNote,
  recreateBarLines,
  REFUSALS,
  regionFromSelection,
  removeBarsAfter,
  repeatClose,
  repeatOpen,
  SHIFTS,
  shift,
  staffBreak,
} from './builders';
import type { Cursor } from './cursor';
import { fret, song } from './testing/songs';

const at = (s: number, g = 0, trackIndex = 0): Cursor => ({ track: trackIndex, s, g });
/** A track whose spaces 4–6 are a triplet region in the time of two sixteenths. */
const tripletX = [0, 1, 2, 3, 4, 4.6666665, 5.333333, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16];
const TRIPLET = { spaces: 17, x: tripletX, regions: [{ from: 4, to: 7, spaces: 3, inTimeOf: 2 }] };

describe('bar lines, staff breaks and repeats', () => {
  const s = song({ length: 48, bars: [0, { space: 16, double: true }, { space: 32, openRepeat: true, closeRepeat: 2 }, 48], tracks: [{ spaces: 48 }, TRIPLET] });

  it.each<[string, () => unknown, unknown]>([
    ['Bar Line adds a line at the cursor column', () => barLine(s, at(20)), { edits: [{ op: 'addBarLine', space: 20 }] }],
    ['Bar Line on a bar start removes it', () => barLine(s, at(16)), { edits: [{ op: 'removeBarLine', space: 16 }] }],
    ['Bar Line at column 0 is refused', () => barLine(s, at(0)), { error: REFUSALS.barLineAtStart }],
    ['Bar Line partway through a region is refused', () => barLine(s, at(5, 0, 1)), { error: REFUSALS.barLineInRegion }],
    ['Bar Line at the start of a region is a sixteenth', () => barLine(s, at(4, 0, 1)), { edits: [{ op: 'addBarLine', space: 4 }] }],
    ['Staff Break flips the double line of the cursor bar', () => staffBreak(s, at(20)), { edits: [{ op: 'setBarLine', space: 16, double: false, openRepeat: false, closeRepeat: null }] }],
    ['Staff Break keeps the other fields', () => staffBreak(s, at(40)), { edits: [{ op: 'setBarLine', space: 32, double: true, openRepeat: true, closeRepeat: 2 }] }],
    ['Staff Break in bar 1 is refused', () => staffBreak(s, at(3)), { error: REFUSALS.staffBreakBar1 }],
    ['Repeat Open flips the open repeat of the cursor bar', () => repeatOpen(s, at(40)), { edits: [{ op: 'setBarLine', space: 32, double: false, openRepeat: false, closeRepeat: 2 }] }],
    ['Repeat Open in bar 1', () => repeatOpen(s, at(0)), { edits: [{ op: 'setBarLine', space: 0, double: false, openRepeat: true, closeRepeat: null }] }],
    ['Repeat Close clears a set repeat on the line after the bar', () => repeatClose(s, at(20)), { edits: [{ op: 'setBarLine', space: 32, double: false, openRepeat: true, closeRepeat: null }] }],
    ['Repeat Close without a repeat asks for the count', () => repeatClose(s, at(3)), { needsCount: true }],
    ['Repeat Close with the count sets it', () => repeatClose(s, at(3), 3), { edits: [{ op: 'setBarLine', space: 16, double: true, openRepeat: false, closeRepeat: 3 }] }],
    ['Repeat Close in the last bar sets it on the closing line', () => repeatClose(s, at(40), 0), { edits: [{ op: 'setBarLine', space: 48, double: false, openRepeat: false, closeRepeat: 0 }] }],
  ])('%s', (_name, build, expected) => {
    expect(build()).toEqual(expected);
  });
});

describe('shifting notes and bar lines', () => {
  const plain = (fields = {}) => ({ spaces: 16, ...fields });

  it.each<[string, ReturnType<typeof song>, Cursor, string, unknown]>([
    ['notes right on the cursor track', song({ tracks: [plain(), plain()] }), at(3, 0, 1), 'tab.shiftRight', { edits: [{ op: 'insertSpaces', tracks: [1], at: 3 }, { op: 'deleteSpaces', tracks: [1], at: 16 }] }],
    ['notes left on the cursor track', song({ tracks: [plain(), plain()] }), at(3), 'tab.shiftLeft', { edits: [{ op: 'deleteSpaces', tracks: [0], at: 3 }, { op: 'insertSpaces', tracks: [0], at: 15 }] }],
    [
      'notes right on all tracks',
      song({ tracks: [plain(), { spaces: 8, x: [0, 2, 4, 6, 8, 10, 12, 14, 16] }] }),
      at(4),
      'tab.shiftRightAll',
      { edits: [{ op: 'insertSpaces', tracks: [0], at: 4 }, { op: 'deleteSpaces', tracks: [0], at: 16 }, { op: 'insertSpaces', tracks: [1], at: 2 }, { op: 'deleteSpaces', tracks: [1], at: 8 }] },
    ],
    ['all tracks need a space at the cursor', song({ tracks: [plain(), { spaces: 8, x: [0, 2, 4, 6, 8, 10, 12, 14, 16] }] }), at(3), 'tab.shiftRightAll', { error: REFUSALS.shiftNotAligned(2) }],
    ['the cursor track alone needs no other', song({ tracks: [plain(), { spaces: 8, x: [0, 2, 4, 6, 8, 10, 12, 14, 16] }] }), at(3), 'tab.shiftRight', { edits: [{ op: 'insertSpaces', tracks: [0], at: 3 }, { op: 'deleteSpaces', tracks: [0], at: 16 }] }],
    ['notes right with a note on the last space', song({ tracks: [plain({ notes: [fret(15, 2, 3)] })] }), at(3), 'tab.shiftRight', { error: "The last space on track 1 isn't empty. Use Add Bars to make room first." }],
    ['notes right with text on the last space', song({ tracks: [plain(), plain({ bottomText: [[15, 'a']] })] }), at(3), 'tab.shiftRightAll', { error: REFUSALS.lastSpaceNotEmpty(2) }],
    ['notes right with an effect on the last space', song({ tracks: [plain({ effects: [{ s: 15, letter: 'V', kind: 'volume' }] })] }), at(3), 'tab.shiftRight', { error: REFUSALS.lastSpaceNotEmpty(1) }],
    ['notes right with automation on the last space', song({ tracks: [plain({ automation: [{ s: 15, effect: 'mix', param: 'volume', value: 1, ramp: false }] })] }), at(3), 'tab.shiftRight', { error: REFUSALS.lastSpaceNotEmpty(1) }],
    ['notes right with a loose technique on the last space', song({ tracks: [plain({ looseEffects: [[15, 0, 'h']] })] }), at(3), 'tab.shiftRight', { error: REFUSALS.lastSpaceNotEmpty(1) }],
    ['notes right with the last space in a region', song({ tracks: [plain({ regions: [{ from: 13, to: 16, spaces: 3, inTimeOf: 2 }] })] }), at(3), 'tab.shiftRight', { error: REFUSALS.lastSpaceInRegion(1) }],
    ['notes left keep a full last space', song({ tracks: [plain({ notes: [fret(15, 2, 3)] })] }), at(3), 'tab.shiftLeft', { edits: [{ op: 'deleteSpaces', tracks: [0], at: 3 }, { op: 'insertSpaces', tracks: [0], at: 15 }] }],
    ['off the sixteenth grid', song({ tracks: [TRIPLET] }), at(5), 'tab.shiftRight', { error: REFUSALS.shiftOffGrid }],
    ['left at the start of a region on the cursor track', song({ tracks: [TRIPLET] }), at(4), 'tab.shiftLeft', { error: REFUSALS.shiftLeftInRegion(1) }],
    ['right at the start of a region is allowed', song({ tracks: [TRIPLET] }), at(4), 'tab.shiftRight', { edits: [{ op: 'insertSpaces', tracks: [0], at: 4 }, { op: 'deleteSpaces', tracks: [0], at: 17 }] }],
    ['notes and bar lines right', song({ tracks: [plain(), plain()] }), at(5), 'tab.bothRight', { edits: [{ op: 'insertSpaces', tracks: [0], at: 5 }, { op: 'insertSpaces', tracks: [1], at: 5 }, { op: 'shiftBarLines', at: 5, count: 1 }] }],
    ['bar lines right move no notes', song({ tracks: [plain(), plain()] }), at(5), 'tab.barsRight', { edits: [{ op: 'shiftBarLines', at: 5, count: 1 }] }],
    ['bar lines right still need every track lined up', song({ tracks: [plain(), { spaces: 8, x: [0, 2, 4, 6, 8, 10, 12, 14, 16] }] }), at(5), 'tab.barsRight', { error: REFUSALS.shiftNotAligned(2) }],
    ['notes and bar lines right past 32,000 spaces', song({ tracks: [{ spaces: 32000 }] }), at(5), 'tab.bothRight', { error: REFUSALS.trackTooLong }],
    ['notes and bar lines left', song({ tracks: [plain(), plain()] }), at(5), 'tab.bothLeft', { edits: [{ op: 'deleteSpaces', tracks: [0], at: 5 }, { op: 'deleteSpaces', tracks: [1], at: 5 }, { op: 'shiftBarLines', at: 5, count: -1 }] }],
    ['bar lines left', song({ tracks: [plain(), plain()] }), at(5), 'tab.barsLeft', { edits: [{ op: 'shiftBarLines', at: 5, count: -1 }, { op: 'deleteSpaces', tracks: [0], at: 15 }, { op: 'deleteSpaces', tracks: [1], at: 15 }] }],
    ['bar lines left need every last space empty', song({ tracks: [plain(), plain({ notes: [fret(15, 0, 1)] })] }), at(5), 'tab.barsLeft', { error: REFUSALS.lastSpaceNotEmpty(2) }],
    ['bar lines left with one-space tracks', song({ length: 1, bars: [0, 1], tracks: [{ spaces: 1 }, { spaces: 1 }] }), at(0), 'tab.barsLeft', { error: "Only one space remains, so there's nothing to remove." }],
    ['notes and bar lines left with one space on one track', song({ length: 16, tracks: [plain(), { spaces: 1, x: [0, 16] }] }), at(0), 'tab.bothLeft', { error: REFUSALS.oneSpaceLeft }],
  ])('%s', (_name, s, cursor, entry, expected) => {
    expect(shift(s, cursor, SHIFTS[entry]!)).toEqual(expected);
  });
});

describe('moving a note to another string', () => {
  const s = song({ tracks: [{ spaces: 4, strings: 4, hasTopText: true }] });
  it.each<[string, Cursor, boolean, unknown]>([
    ['up', at(2, 1), true, { edits: [{ op: 'moveNoteString', track: 0, space: 2, string: 1, up: true }] }],
    ['down', at(2, 1), false, { edits: [{ op: 'moveNoteString', track: 0, space: 2, string: 1, up: false }] }],
    ['up from the highest string', at(2, 3), true, { error: REFUSALS.noString }],
    ['down from the lowest string', at(2, 0), false, { error: REFUSALS.noString }],
    ['on a text line', at(2, 4), false, { error: 'Text lines hold no notes to move.' }],
  ])('%s', (_name, cursor, up, expected) => {
    expect(moveNote(s, cursor, up)).toEqual(expected);
  });
});

describe('clearing track effects', () => {
  const s = song({
    tracks: [
      { spaces: 16, effects: [{ s: 2, letter: 'V', kind: 'volume' }, { s: 2, letter: 'P', kind: 'pan' }, { s: 6, letter: 'T', kind: 'tempo' }] },
      { spaces: 8, x: [0, 2, 4, 6, 8, 10, 12, 14, 16], effects: [{ s: 3, letter: 'D', kind: 'strokeDown' }, { s: 6, letter: 'U', kind: 'strokeUp' }] },
    ],
  });

  it('at the cursor space', () => {
    expect(clearTrackEffects(s, at(2), null)).toEqual({
      edits: [
        { op: 'removeTrackEffect', track: 0, space: 2, kind: 'volume' },
        { op: 'removeTrackEffect', track: 0, space: 2, kind: 'pan' },
      ],
    });
  });

  it('within the selection on the selected tracks', () => {
    expect(clearTrackEffects(s, at(2), { anchor: at(2, 0, 0), focus: at(5, 0, 1) })).toEqual({
      edits: [
        { op: 'removeTrackEffect', track: 0, space: 2, kind: 'volume' },
        { op: 'removeTrackEffect', track: 0, space: 2, kind: 'pan' },
        { op: 'removeTrackEffect', track: 0, space: 6, kind: 'tempo' },
        { op: 'removeTrackEffect', track: 1, space: 3, kind: 'strokeDown' },
      ],
    });
  });

  it('nothing there is an empty list', () => {
    expect(clearTrackEffects(s, at(9), null)).toEqual({ edits: [] });
  });
});

describe('removing the bars after the cursor', () => {
  const bars = [0, 16, 32, 48];
  it.each<[string, ReturnType<typeof song>, Cursor, unknown]>([
    ['removes after the cursor bar', song({ length: 48, bars, tracks: [{ spaces: 48, notes: [fret(31, 0, 1)] }] }), at(20), { edits: [{ op: 'removeBarsAfter', space: 32 }] }],
    ['nothing after the last bar', song({ length: 48, bars, tracks: [{ spaces: 48 }] }), at(40), { error: REFUSALS.noBarsAfter }],
    ['a note later is refused', song({ length: 48, bars, tracks: [{ spaces: 48 }, { spaces: 48, notes: [fret(40, 1, 3)] }] }), at(20), { error: REFUSALS.barsAfterNotEmpty }],
    ['text later is refused', song({ length: 48, bars, tracks: [{ spaces: 48, topText: [[32, 'x']] }] }), at(20), { error: REFUSALS.barsAfterNotEmpty }],
    ['an effect later is refused', song({ length: 48, bars, tracks: [{ spaces: 48, effects: [{ s: 47, letter: 'V', kind: 'volume' }] }] }), at(20), { error: REFUSALS.barsAfterNotEmpty }],
    ['a loose technique later is refused', song({ length: 48, bars, tracks: [{ spaces: 48, looseEffects: [[33, 0, 'h']] }] }), at(20), { error: REFUSALS.barsAfterNotEmpty }],
  ])('%s', (_name, s, cursor, expected) => {
    expect(removeBarsAfter(s, cursor)).toEqual(expected);
  });
});

describe('re-creating bar lines', () => {
  it('every 16 from a bar at 32 in a 100-space song keeps what comes before, wants 48, 64, 80, 96', () => {
    const s = song({ length: 100, bars: [0, 16, 32, 40, 64, 70, 100], tracks: [{ spaces: 100 }] });
    expect(recreateBarLines(s, at(33), 16)).toEqual({
      edits: [
        { op: 'removeBarLine', space: 40 },
        { op: 'removeBarLine', space: 70 },
        { op: 'addBarLine', space: 48 },
        { op: 'addBarLine', space: 80 },
        { op: 'addBarLine', space: 96 },
      ],
    });
  });

  it.each<[string, number, Cursor, unknown]>([
    ['from the first bar the back end does it all', 12, at(5), { edits: [{ op: 'recreateBarLines', every: 12 }] }],
    ['0 removes every later line', 0, at(20), { edits: [{ op: 'removeBarLine', space: 32 }] }],
    ['more than 64 is refused', 65, at(5), { error: REFUSALS.recreateRange }],
    ['below 0 is refused', -1, at(5), { error: REFUSALS.recreateRange }],
    ['a fraction is refused', 2.5, at(5), { error: REFUSALS.recreateRange }],
  ])('%s', (_name, every, cursor, expected) => {
    expect(recreateBarLines(song({ length: 48, bars: [0, 16, 32, 48], tracks: [{ spaces: 48 }] }), cursor, every)).toEqual(expected);
  });
});

describe('adding bars', () => {
  it.each<[string, number, number, number, unknown]>([
    ['a plain request', 4, 16, 1000, { edits: [{ op: 'addBars', count: 4, spaces: 16 }] }],
    ['1000 bars of 64 to 1000 spaces pass 32,000', 1000, 64, 1000, { error: 'That would pass the limit of 32,000 spaces per track.' }],
    ['exactly 32,000 is allowed', 1, 64, 31936, { edits: [{ op: 'addBars', count: 1, spaces: 64 }] }],
    ['0 bars', 0, 16, 16, { error: 'Add 1 to 10,000 bars.' }],
    ['10,001 bars', 10001, 1, 16, { error: REFUSALS.addBarsCount }],
    ['a fraction of a bar', 1.5, 16, 16, { error: REFUSALS.addBarsCount }],
    ['bars of 0 spaces', 1, 0, 16, { error: 'Bars can be 1/4 beat to 16 beats long.' }],
    ['bars of 65 spaces', 1, 65, 16, { error: REFUSALS.addBarsLength }],
  ])('%s', (_name, count, spaces, have, expected) => {
    expect(addBars(song({ tracks: [{ spaces: have }] }), count, spaces)).toEqual(expected);
  });
});

describe('alternate-time regions from the selection', () => {
  const s = song({ tracks: [TRIPLET, { spaces: 17 }] });
  it.each<[string, Parameters<typeof regionFromSelection>[1], unknown]>([
    ['a selection on one track', { anchor: at(10), focus: at(8) }, { region: { track: 0, from: 8, to: 11 } }],
    ['no selection', null, { error: 'Select the spaces for the region first: hold Shift and move, or drag.' }],
    ['two tracks', { anchor: at(8, 0, 0), focus: at(9, 0, 1) }, { error: REFUSALS.regionTracks }],
    ['ending partway through a region', { anchor: at(1), focus: at(4) }, { error: REFUSALS.regionOffGrid }],
    ['covering a region', { anchor: at(2), focus: at(7) }, { error: 'Part of the selection is already in an alternate-time region; remove it first.' }],
    ['right after a region', { anchor: at(7), focus: at(9) }, { region: { track: 0, from: 7, to: 10 } }],
  ])('%s', (_name, selection, expected) => {
    expect(regionFromSelection(s, selection)).toEqual(expected);
  });
});

import { describe, expect, it } from 'vitest';
import { barPieces, noteId, sortNotes, type MidiNote } from './bars';
import {
  applyLength,
  applyMove,
  boxed,
  clampMove,
  commonVelocity,
  doubleClickNote,
  exactNote,
  grabsLength,
  moveOffsets,
  openingLeft,
  openingScroll,
  rollKey,
  scrollToNote,
  velocityToSend,
} from './roll';

const n = (at: number, key: number, length = 1, velocity = 100): MidiNote => ({ at, length, key, velocity });
const ids = (...notes: MidiNote[]) => new Set(notes.map(noteId));
const none = { ctrl: false, alt: false, meta: false, shift: false };

describe('bar pieces', () => {
  it.each([
    // bars of 12, 16 and 7 spaces, then 16-space bars past the last start
    ['a clip from 0 over bars of 12, 16 and 7', 0, 40, [0, 12, 28, 35], [
      { bar: 1, first: 0, steps: 12, offset: 0 },
      { bar: 2, first: 12, steps: 16, offset: 0 },
      { bar: 3, first: 28, steps: 7, offset: 0 },
      { bar: 4, first: 35, steps: 5, offset: 0 },
    ]],
    ['a clip starting inside the 12-space bar', 10, 12, [0, 12, 28, 35], [
      { bar: 1, first: 0, steps: 2, offset: 10 },
      { bar: 2, first: 2, steps: 10, offset: 0 },
    ]],
    ['a clip inside the 7-space bar and past the last start', 30, 30, [0, 12, 28, 35], [
      { bar: 3, first: 0, steps: 5, offset: 2 },
      { bar: 4, first: 5, steps: 16, offset: 0 },
      { bar: 5, first: 21, steps: 9, offset: 0 },
    ]],
    ['a clip at a fractional start', 11.5, 3, [0, 12, 28], [
      { bar: 1, first: 0, steps: 1, offset: 11.5 },
      { bar: 2, first: 1, steps: 2, offset: 0.5 },
    ]],
  ])('%s', (_name, start, steps, starts, pieces) => {
    expect(barPieces(start, steps, starts)).toEqual(pieces);
  });

  it('covers every step exactly once', () => {
    const pieces = barPieces(3, 100, [0, 7, 19, 35]);
    expect(pieces.reduce((s, p) => s + p.steps, 0)).toBe(100);
    pieces.forEach((p, i) => i > 0 && expect(p.first).toBe(pieces[i - 1]!.first + pieces[i - 1]!.steps));
  });
});

describe('dragging notes', () => {
  it('with snap 1/8 triplet a moved note lands on multiples of 4/3', () => {
    const notes = [n(0, 60)];
    for (const dx of [20, 33, 70, 100]) {
      const { dt } = moveOffsets(notes, ids(notes[0]!), 32, 4 / 3, dx, 0);
      const moved = applyMove(notes, ids(notes[0]!), dt, 0)[0]!;
      expect(Math.abs(moved.at / (4 / 3) - Math.round(moved.at / (4 / 3)))).toBeLessThan(1e-5);
      expect(moved.at).toBeGreaterThan(0);
    }
  });

  it('keeps the time still under 4 px and clamps every chosen note inside the clip and the keys', () => {
    const notes = [n(1, 10), n(6, 120, 2), n(3, 64)];
    const chosen = ids(notes[0]!, notes[1]!);
    expect(moveOffsets(notes, chosen, 8, 1, 3, 0).dt).toBe(0);
    expect(moveOffsets(notes, chosen, 8, 1, -200, 0).dt).toBe(-1);
    expect(moveOffsets(notes, chosen, 8, 1, 200, 0).dt).toBe(0);
    expect(moveOffsets(notes, chosen, 8, 1, 0, -18 * 20).dk).toBe(7);
    expect(moveOffsets(notes, chosen, 8, 1, 0, 18 * 20).dk).toBe(-10);
  });

  it('shortens a 3-space note with snap 1/4 to no less than 3, and a 0.5-space note to 0.5', () => {
    const notes = [n(0, 60, 3), n(8, 62, 0.5)];
    const all = ids(...notes);
    const shorter = applyLength(notes, all, 16, 4, -24 * 8);
    expect(shorter.map((x) => x.length)).toEqual([3, 0.5]);
    const longer = applyLength(notes, all, 16, 4, 24 * 4);
    expect(longer.map((x) => x.length)).toEqual([7, 4.5]);
    // The clip end is the limit.
    expect(applyLength(notes, all, 10, 4, 24 * 40).map((x) => x.length)).toEqual([10, 2]);
  });

  it('grabs the length only near the right edge of notes wider than 12 px', () => {
    expect(grabsLength(n(0, 60, 2), 45)).toBe(true);
    expect(grabsLength(n(0, 60, 2), 30)).toBe(false);
    expect(grabsLength(n(0, 60, 0.5), 10)).toBe(false);
  });

  it('boxes notes that overlap in time and rows', () => {
    const notes = [n(0, 127), n(2, 126), n(10, 127)];
    expect(boxed(notes, 10, 2, 60, 20)).toEqual([noteId(notes[0]!), noteId(notes[1]!)]);
  });

  it('moves both notes that share an identity and keeps both', () => {
    const notes = [n(2, 60, 1, 80), n(2, 60, 3, 90), n(4, 62)];
    const moved = applyMove(notes, ids(notes[0]!), 1, 2);
    expect(moved).toEqual([n(3, 62, 1, 80), n(3, 62, 3, 90), n(4, 62)]);
  });
});

describe('double-click', () => {
  it.each([
    ['snap 1/16 in the middle', 24 * 3.7, 1, 16, { at: 3, length: 1 }],
    ['snap 1/4 near the clip end stops at the end', 24 * 14.5, 4, 14.5, { at: 12, length: 2.5 }],
    ['snap off: one space long', 24 * 2.25, 0, 16, { at: 2.25, length: 1 }],
    ['at the very end: never under 0.01', 24 * 16, 1, 16, { at: 15, length: 1 }],
    ['snap off at the very end', 24 * 16, 0, 16, { at: 15.99, length: 0.01 }],
  ])('%s', (_name, x, snap, length, want) => {
    expect(doubleClickNote(x, 18 * 67 + 3, length, snap)).toEqual({ ...want, key: 60, velocity: 100 });
  });
});

describe('keys', () => {
  it('moves by the snap or an octave, and refuses a move out of the clip or the keys as a whole', () => {
    const notes = [n(0, 60), n(4, 120)];
    const all = ids(...notes);
    expect(rollKey('ArrowRight', none, notes, all, 8, 2).notes).toEqual([n(2, 60), n(6, 120)]);
    expect(rollKey('ArrowRight', none, notes, all, 8, 0).notes).toEqual([n(0.125, 60), n(4.125, 120)]);
    const refused = rollKey('ArrowUp', { ...none, shift: true }, notes, all, 8, 1);
    expect(refused).toEqual({ handled: true });
    expect(rollKey('ArrowLeft', none, notes, all, 8, 1)).toEqual({ handled: true });
    const up = rollKey('ArrowUp', { ...none, shift: true }, notes, ids(notes[0]!), 8, 1);
    expect(up.notes).toEqual([n(0, 72), n(4, 120)]);
    expect([...up.chosen!]).toEqual([noteId(n(0, 72))]);
  });

  it('chooses all with Ctrl+A or Meta+A, none with Escape, deletes the chosen, and leaves other modified keys', () => {
    const notes = [n(0, 60), n(4, 62)];
    expect(rollKey('a', { ...none, meta: true }, notes, new Set(), 8, 1).chosen!.size).toBe(2);
    expect(rollKey('A', { ...none, ctrl: true }, notes, new Set(), 8, 1).chosen!.size).toBe(2);
    expect(rollKey('Escape', none, notes, ids(notes[0]!), 8, 1).chosen!.size).toBe(0);
    expect(rollKey('Backspace', none, notes, ids(notes[0]!), 8, 1).notes).toEqual([n(4, 62)]);
    expect(rollKey('ArrowUp', { ...none, alt: true }, notes, ids(notes[0]!), 8, 1).handled).toBe(false);
  });

  it('scrolls by the 36 px and 120 px rules and centres on opening', () => {
    const view = { left: 0, top: 0, width: 600, height: 240 };
    expect(scrollToNote(n(1, 127), { ...view, left: 0 })?.left).toBe(0);
    expect(scrollToNote(n(5, 127), view)).toBeNull();
    // 24 px from the bottom: within the 36 px margin.
    expect(scrollToNote(n(5, 127 - 12), view)?.top).toBeGreaterThan(0);
    expect(scrollToNote(n(22, 127), view)?.left).toBe(22 * 24 - 300);
    expect(openingScroll([], 240)).toBe(67 * 18 + 9 - 120);
    expect(openingScroll([n(0, 40), n(1, 50), n(2, 90)], 240)).toBe(77 * 18 + 9 - 120);
  });

  it.each<[string, number[], number, number]>([
    ['no notes', [], 24, 0],
    ['a first note within the first beat', [3, 40], 24, 0],
    ['a first note in bar 3', [70, 32.5, 90], 24, (32.5 - 4) * 24],
    ['the tab roll\'s 14-px spaces', [20], 14, 16 * 14],
  ])('opens a beat before the first note: %s', (_, starts, unit, left) => expect(openingLeft(starts, unit)).toBe(left));
});

describe('toolbar and form', () => {
  it('shows the common velocity and sends a whole changed 1…127 only', () => {
    const notes = [n(0, 60, 1, 90), n(1, 61, 1, 90), n(2, 62, 1, 70)];
    expect(commonVelocity(notes, ids(notes[0]!, notes[1]!))).toBe(90);
    expect(commonVelocity(notes, ids(...notes))).toBeNull();
    expect(['90', '0', '128', '64.5', '', 'x', ' 64 '].map((t) => velocityToSend(t, 90))).toEqual([null, null, null, null, null, null, 64]);
  });

  it.each([
    [{ start: '0', key: '60', length: '1', velocity: '100' }, 8, true],
    [{ start: '7', key: '60', length: '1', velocity: '100' }, 8, true],
    [{ start: '7.5', key: '60', length: '1', velocity: '100' }, 8, false],
    [{ start: '-1', key: '60', length: '1', velocity: '100' }, 8, false],
    [{ start: '0', key: '60', length: '0', velocity: '100' }, 8, false],
    [{ start: '0', key: '60.5', length: '1', velocity: '100' }, 8, false],
    [{ start: '0', key: '128', length: '1', velocity: '100' }, 8, false],
    [{ start: '0', key: '60', length: '1', velocity: '0' }, 8, false],
    [{ start: '', key: '60', length: '1', velocity: '100' }, 8, false],
    [{ start: 'Infinity', key: '60', length: '1', velocity: '100' }, 8, false],
  ])('the note by its numbers %j in a clip of %d: %s', (fields, length, ok) => {
    expect(exactNote(fields, length) !== null).toBe(ok);
  });

  it('sorts by start, then key, keeping equal notes', () => {
    expect(sortNotes([n(2, 60), n(0, 64), n(0, 62), n(2, 60, 3)])).toEqual([n(0, 62), n(0, 64), n(2, 60), n(2, 60, 3)]);
    expect(clampMove([], new Set(), 8, 3, 3)).toEqual({ dt: 0, dk: 0 });
  });
});

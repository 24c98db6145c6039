import { describe, expect, it } from 'vitest';
import type { Cursor } from './cursor';
import { cellContent, highestFret, previewNotes, typeKey, typeOnTextLine, TypingState, type Typed } from './typing';
import { fret, mark, song, track } from './testing/songs';

const at = (s: number, g = 0, trackIndex = 0): Cursor => ({ track: trackIndex, s, g });
const note = (value: unknown, space = 0, string = 0, trackIndex = 0) => ({ op: 'setNote', track: trackIndex, space, string, value });

/** Types keys one after another on one song (the back end's replies have not come yet). */
function typeAll(s: ReturnType<typeof song>, cursor: Cursor, keys: string[], typing = new TypingState()) {
  return keys.map((k) => typeKey(s, cursor, null, k, typing));
}

describe('typing frets', () => {
  const empty = song({ tracks: [{ spaces: 8, highestFret: 24 }] });

  it('1 then 2 gives 12 in one undo step, and then 5 gives 5', () => {
    expect(typeAll(empty, at(0), ['1', '2', '5'])).toEqual([
      { edits: [note({ fret: 1 })], join: false, fret: true },
      { edits: [note({ fret: 12 })], join: true, fret: true },
      { edits: [note({ fret: 5 })], join: true, fret: true },
    ]);
  });

  it.each<[string, number, string[], Array<number | string | null>]>([
    ['a second digit above the highest fret starts again', 24, ['2', '5'], [2, 5]],
    ['two digits up to the highest fret', 24, ['2', '4'], [2, 24]],
    ['a zero after a zero stays 0', 24, ['0', '0'], [0, 0]],
    ['0 then 7 gives 7', 24, ['0', '7'], [0, 7]],
    ['a digit above the highest fret is refused', 2, ['3'], ['Highest fret on this track is 2.']],
    ['a refused digit leaves the cell as it was', 5, ['4', '9', '2'], [4, 'Highest fret on this track is 5.', 2]],
    ['no highest fret set means 24', 0, ['2', '4', '2', '5'], [2, 24, 2, 5]],
    ['the highest fret is capped at 99', 120, ['9', '9', '9'], [9, 99, 9]],
  ])('%s', (_name, highest, keys, expected) => {
    const s = song({ tracks: [{ spaces: 4, highestFret: highest }] });
    const got = typeAll(s, at(1), keys).map((r) => (r && 'error' in r ? r.error : r ? ((r.edits[0] as { value: { fret: number } }).value.fret ?? null) : null));
    expect(got).toEqual(expected);
  });

  it.each([
    [0, 24],
    [12, 12],
    [99, 99],
    [150, 99],
    [NaN, 24],
  ])('a track with highest fret %s allows %s', (own, allowed) => {
    expect(highestFret(track({ highestFret: own }))).toBe(allowed);
  });

  it('builds on the fret the song shows when nothing was typed yet', () => {
    const s = song({ tracks: [{ spaces: 4, notes: [fret(0, 0, 1), fret(1, 0, 3)] }] });
    expect((typeKey(s, at(0), null, '7', new TypingState()) as Typed).edits).toEqual([note({ fret: 17 })]);
    expect((typeKey(s, at(1), null, '7', new TypingState()) as Typed).edits).toEqual([note({ fret: 7 }, 1)]);
  });

  it('swallows repeated digits', () => {
    expect(typeKey(empty, at(0), null, '4', new TypingState(), true)).toBeNull();
  });

  it('after moving away the cell is read from the song again, but an edit on the same cell still joins', () => {
    const typing = new TypingState();
    typeKey(empty, at(0), null, '1', typing);
    typing.moved();
    // The song still shows an empty cell: the reply has not come.
    expect(typeKey(empty, at(0), null, '2', typing)).toEqual({ edits: [note({ fret: 2 })], join: true, fret: true });
  });

  it('an edit on another cell does not join; a forgotten state joins nothing', () => {
    const typing = new TypingState();
    typeKey(empty, at(0), null, '1', typing);
    expect((typeKey(empty, at(1), null, '2', typing) as Typed).join).toBe(false);
    typing.forget();
    expect(typeKey(empty, at(1), null, '3', typing)).toEqual({ edits: [note({ fret: 3 }, 1)], join: false, fret: true });
  });

  it('types nothing on a text line', () => {
    const s = song({ tracks: [{ spaces: 4, hasTopText: true }] });
    expect(typeKey(s, at(0, 6), null, '5', new TypingState())).toBeNull();
  });
});

describe('typing marks and techniques', () => {
  const s = song({ tracks: [{ spaces: 4, notes: [fret(0, 0, 7, 'h')], looseEffects: [[2, 1, 'b']] }] });

  it.each([
    ['x', 0, note('muted')],
    ['X', 0, note('muted')],
    ['*', 0, note('stop')],
    ['h', 1, { op: 'setTechnique', track: 0, space: 1, string: 0, technique: 'h' }],
    ['B', 1, { op: 'setTechnique', track: 0, space: 1, string: 0, technique: 'b' }],
    ['~', 1, { op: 'setTechnique', track: 0, space: 1, string: 0, technique: '~' }],
    ['{', 1, { op: 'setTechnique', track: 0, space: 1, string: 0, technique: '{' }],
  ])('%s', (key, space, edit) => {
    expect((typeKey(s, at(space), null, key, new TypingState()) as Typed).edits).toEqual([edit]);
  });

  it('ignores a key that types nothing', () => {
    expect(typeKey(s, at(1), null, 'q', new TypingState())).toBeNull();
  });

  it('a digit after a technique keeps the technique in what it remembers', () => {
    const typing = new TypingState();
    typeKey(s, at(1), null, 'p', typing);
    typeKey(s, at(1), null, '3', typing);
    expect(typing.written).toEqual({ cell: '0:1:0', state: { fret: 3, mark: null, technique: 'p' } });
  });

  it('reads cells of notes that come in any order', () => {
    const m = song({ tracks: [{ spaces: 8, notes: [fret(6, 2, 9), fret(1, 0, 4), fret(1, 3, 2)] }] });
    expect([cellContent(m, at(1, 3)).fret, cellContent(m, at(6, 2)).fret, cellContent(m, at(6, 0)).fret]).toEqual([2, 9, null]);
  });

  it('reads a cell: its note, else a loose technique, else nothing', () => {
    const m = song({ tracks: [{ spaces: 4, notes: [mark(1, 0, '*', 'r')], looseEffects: [[2, 1, 'b']] }] });
    expect([cellContent(m, at(1)), cellContent(m, at(2, 1)), cellContent(m, at(3))]).toEqual([
      { fret: null, mark: '*', technique: 'r' },
      { fret: null, mark: null, technique: 'b' },
      { fret: null, mark: null, technique: null },
    ]);
  });
});

describe('clearing', () => {
  const s = song({ tracks: [{ spaces: 8, notes: [fret(0, 0, 7, 'h'), mark(1, 0, 'x')] }, { spaces: 8 }] });

  it('clears the technique first, then the fret, then nothing', () => {
    const typing = new TypingState();
    expect(typeAll(s, at(0), ['clear', 'clear', 'clear'], typing)).toEqual([
      { edits: [{ op: 'setTechnique', track: 0, space: 0, string: 0, technique: null }], join: false, fret: false },
      { edits: [note('empty')], join: false, fret: false },
      null,
    ]);
  });

  it('clears a mark', () => {
    expect((typeKey(s, at(1), null, 'clear', new TypingState()) as Typed).edits).toEqual([note('empty', 1)]);
  });

  it('with a selection clears its spaces and forgets the typing state', () => {
    const typing = new TypingState();
    typeKey(s, at(3), null, '4', typing);
    const got = typeKey(s, at(3), { anchor: at(2, 0, 0), focus: at(4, 0, 1) }, 'clear', typing);
    expect(got).toEqual({ edits: [{ op: 'clearPlain', tracks: [0, 1], from: 2, to: 5, effects: false }], join: false, fret: false });
    expect([typing.written, typing.lastEdit]).toEqual([null, null]);
  });

  it('a digit after a clear does not join it', () => {
    const typing = new TypingState();
    typeKey(s, at(5), null, '4', typing);
    typeKey(s, at(5), null, 'clear', typing);
    expect(typeKey(s, at(5), null, '6', typing)).toEqual({ edits: [note({ fret: 6 }, 5)], join: false, fret: true });
  });
});

describe('typing on text lines', () => {
  const s = song({ tracks: [{ spaces: 8, hasTopText: true, hasBottomText: true }] });
  const press = (key: string, mods: Partial<{ ctrlKey: boolean; altKey: boolean; metaKey: boolean }> = {}) => ({ key, ctrlKey: false, altKey: false, metaKey: false, ...mods });

  it.each([
    ['a letter on the top line', at(3, 6), press('a'), { op: 'setText', track: 0, space: 3, line: 'top', ch: 'a' }, at(4, 6)],
    ['a space clears', at(3, -1), press(' '), { op: 'setText', track: 0, space: 3, line: 'bottom', ch: null }, at(4, -1)],
    ['at the last space the cursor stays', at(7, 6), press('Z'), { op: 'setText', track: 0, space: 7, line: 'top', ch: 'Z' }, at(7, 6)],
    ['Backspace clears the space before and moves there', at(3, 6), press('Backspace'), { op: 'setText', track: 0, space: 2, line: 'top', ch: null }, at(2, 6)],
    ['Backspace at the start clears the first space', at(0, -1), press('Backspace'), { op: 'setText', track: 0, space: 0, line: 'bottom', ch: null }, at(0, -1)],
    ['characters beyond the basic plane count as one', at(1, 6), press('𝄞'), { op: 'setText', track: 0, space: 1, line: 'top', ch: '𝄞' }, at(2, 6)],
  ])('%s', (_name, cursor, p, edit, after) => {
    expect(typeOnTextLine(s, cursor, null, p)).toEqual({ edit, cursor: after });
  });

  it.each([
    ['on a string', at(3, 2), null, press('a')],
    ['with a selection', at(3, 6), { anchor: at(1, 6), focus: at(3, 6) }, press('a')],
    ['with Ctrl', at(3, 6), null, press('a', { ctrlKey: true })],
    ['with Alt', at(3, 6), null, press('a', { altKey: true })],
    ['a named key', at(3, 6), null, press('ArrowLeft')],
  ])('types nothing %s', (_name, cursor, selection, p) => {
    expect(typeOnTextLine(s, cursor, selection, p)).toBeNull();
  });
});

describe('the note preview', () => {
  const s = song({
    tracks: [
      { spaces: 8, notes: [fret(2, 0, 3), fret(2, 3, 5), mark(2, 1, 'x'), fret(4, 0, 9)] },
      { spaces: 4, x: [0, 2, 4, 6, 8], notes: [fret(1, 2, 12)] },
      { spaces: 8, x: [0, 1, 1.6666666, 2.3333333, 3, 4, 5, 6, 7], notes: [fret(2, 0, 1)] },
    ],
  });

  it.each([
    ['off plays nothing', 'off', false, []],
    ['nothing plays during playback', 'all', true, []],
    ['the current track', 'current', false, [{ track: 0, string: 0, fret: 3 }, { track: 0, string: 3, fret: 5 }]],
    ['every track with a space at that position', 'all', false, [{ track: 0, string: 0, fret: 3 }, { track: 0, string: 3, fret: 5 }, { track: 1, string: 2, fret: 12 }]],
  ] as const)('%s', (_name, mode, playing, expected) => {
    expect(previewNotes(s, at(2), mode, playing)).toEqual(expected);
  });
});

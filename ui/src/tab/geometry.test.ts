import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { clampCursor, clampRow, cursorReducer, INITIAL_CURSOR, readSelection, selectAllTracks, selectionSpan, type Cursor, type CursorState } from './cursor';
import {
  barAt,
  fitRows,
  headerGeometry,
  layoutRows,
  polymeterPassages,
  rowAt,
  spaceAt,
  spaceExactlyAt,
  trackAnnotations,
  trackBarStarts,
} from './geometry';
import { moveCursor } from './movement';
import { hitTest, loopBetween, RulerDrag, type View } from './pointer';
import { Follower, scrollForCursor, scrollForRow, wheelAction } from './scroll';
import { bar, song, track } from './testing/songs';

describe('header geometry', () => {
  it.each([
    ['left', 800, { contentLeft: 196, contentRight: 800, headerLeft: 0, headerRight: 196, x0: 196, span: 604, divider: 196, labelX: 182, labelAlign: 'right' }],
    ['right', 800, { contentLeft: 0, contentRight: 590, headerLeft: 590, headerRight: 786, x0: 0, span: 590, divider: 589, labelX: 604, labelAlign: 'left', nameX: 618, accentX: 783 }],
    ['right', 100, { contentLeft: 0, contentRight: 0, headerLeft: 0, span: 0, divider: -1 }],
  ] as const)('%s side, %s px', (side, width, expected) => {
    expect(headerGeometry(width, side)).toMatchObject(expected);
  });

  it('takes the visible span from the client width on the left side', () => {
    expect(headerGeometry(800, 'left', 785).span).toBe(589);
  });
});

describe('row layout', () => {
  it.each([
    ['a plain track', {}, [{ top: 40, staff: 76, bottom: 151, height: 151, base: 151 }], 191],
    ['with a top text line', { tracks: [{ hasTopText: true }] }, [{ top: 40, staff: 94, bottom: 169, height: 169 }], 209],
    ['with a bottom text line', { tracks: [{ hasBottomText: true }] }, [{ staff: 76, bottom: 151, height: 169 }], 209],
    ['two tracks, the second of four strings', { tracks: [{}, { strings: 4 }] }, [{ top: 40, height: 151 }, { top: 191, staff: 227, bottom: 272, height: 121 }], 312],
  ] as const)('%s', (_name, fields, rows, total) => {
    const layout = layoutRows(song(fields as never));
    layout.rows.forEach((row, i) => expect(row).toMatchObject(rows[i]!));
    expect(layout.total).toBe(total);
  });

  it('takes fold state, extra heights, header heights, lanes between rows and automation', () => {
    const s = song({ tracks: [{}, {}, {}] });
    const layout = layoutRows(s, {
      folded: [false, true, false],
      extra: [10, 99, 0],
      headerHeights: [0, 0, 300],
      extraBelow: [5, 7, 0, 11],
      automation: [64, 64, 0],
      chords: [[{ space: 1, text: 'Am' }], undefined, []],
      lyrics: [undefined, undefined, [{ space: 0, text: 'la' }]],
    });
    expect(layout.rows.map((r) => [r.top, r.staff, r.bottom, r.height, r.base, r.folded])).toEqual([
      [45, 99, 174, 243, 179, false],
      [295, 310, 310, 30, 30, true],
      [325, 361, 436, 300, 300, false],
    ]);
    expect(layout.total).toBe(325 + 300 + 11);
  });

  it('the Clip view copy lays out one track and nothing around it', () => {
    const s = song({ tracks: [{}, { strings: 4 }] });
    const layout = layoutRows(s, { folded: [false, true], extraBelow: [50] }, 15, 1);
    expect(layout.rows.map((r) => [r.track, r.top, r.folded])).toEqual([[1, 40, false]]);
  });

  it.each([
    ['no room to spare keeps 15 px', 210, 15],
    ['room spreads the strings', 240, 15 + Math.floor((240 - 24 - 191) / 5)],
    ['at most 26 px', 2000, 26],
  ])('spread to fit: %s', (_name, height, line) => {
    const layout = fitRows(song(), {}, height);
    expect(layout.line).toBe(line);
    expect(layout.rows[0]!.bottom - layout.rows[0]!.staff).toBe(5 * line);
  });

  it('spreading leaves folded tracks out of the count', () => {
    const s = song({ tracks: [{}, {}] });
    expect(fitRows(s, { folded: [true, false] }, 260).line).toBe(15 + Math.floor((260 - 24 - (40 + 30 + 151)) / 5));
  });

  it('finds the row under a y', () => {
    const { rows } = layoutRows(song({ tracks: [{}, {}] }));
    expect([39, 40, 190, 191, 341, 342].map((y) => rowAt(rows, y))).toEqual([-1, 0, 0, 1, 1, -1]);
  });

  it('takes chords and lyrics inside the track, sorted, only with one project track per song track', () => {
    const s = song({ tracks: [{ spaces: 8 }, {}] });
    const project = {
      tracks: [{ chords: [{ space: 5, text: 'G' }, { space: 1, text: 'C' }, { space: 8, text: 'late' }, { space: 2, text: '' }, 'junk'] }, { chords: 'none' }],
    };
    expect(trackAnnotations(s, project, 'chords')).toEqual([
      [
        { space: 1, text: 'C' },
        { space: 5, text: 'G' },
      ],
      [],
    ]);
    expect(trackAnnotations(s, { tracks: [{}] }, 'chords')).toEqual([]);
  });

  it('never fails on what the project sends as chords', () => {
    fc.assert(
      fc.property(fc.anything(), (project) => {
        const got = trackAnnotations(song({ tracks: [{}, {}] }), project, 'lyrics');
        for (const list of got) for (const e of list ?? []) expect(typeof e.text === 'string' && e.space >= 0 && e.space < 16).toBe(true);
      }),
    );
  });
});

describe('spaces and bars at positions', () => {
  const triplet = track({ spaces: 6, x: [0, 1, 1.6666666, 2.3333333, 3, 4, 5] });
  it.each([
    [0, 0],
    [1.5, 1],
    [1.6666666, 2],
    [2.9999, 3],
    [3, 4],
    [99, 5],
    [-4, 0],
    [NaN, 0],
  ])('at %s the space is %s', (p, s) => {
    expect(spaceAt(triplet, p)).toBe(s);
  });

  it('finds a space exactly at a position only within 0.001', () => {
    expect([spaceExactlyAt(triplet, 1.6672), spaceExactlyAt(triplet, 1.67), spaceExactlyAt(triplet, 6)]).toEqual([2, -1, -1]);
  });

  it.each([
    [0, 0],
    [15.9, 0],
    [16, 1],
    [40, 2],
    [48, 2],
    [-1, 0],
  ])('at %s the bar is %s', (p, b) => {
    expect(barAt([bar(0), bar(16), bar(32), bar(48)], p)).toBe(b);
  });
});

describe('polymeter passages', () => {
  const s = song({ length: 80, bars: [0, 16, 32, 48, 64, 80], tracks: [{ id: 'a' }, { id: 'b' }, { id: '' }] });
  const arrangement = {
    polymeters: [
      { start: 16, end: 64, meters: [{ track: 'a', beats: 4, unit: 4 }, { track: 'b', beats: 3, unit: 4 }, { track: 'track-2', beats: 5, unit: 3 }] },
      { start: 50, end: 50, meters: [{ track: 'a', beats: 4, unit: 4 }] },
      { start: 0, end: 8, meters: [{ track: 'a', beats: 0, unit: 4 }] },
      {},
    ],
  };

  it('keeps passages with a valid first meter and a length, and only valid meters', () => {
    const passages = polymeterPassages(arrangement);
    expect(passages.map((p) => [p.start, p.end, p.reference, [...p.meters]])).toEqual([
      [16, 64, 16, [['a', { spaces: 16, label: '4/4' }], ['b', { spaces: 12, label: '3/4' }]]],
    ]);
  });

  it('gives a track of another meter its own bar starts, others none', () => {
    const passages = polymeterPassages(arrangement);
    expect(trackBarStarts(s, passages, 1)).toEqual([0, 16, 28, 40, 52, 64, 80]);
    expect(trackBarStarts(s, passages, 0)).toBeNull();
    expect(trackBarStarts(s, passages, 2)).toBeNull();
  });
});

describe('the cursor and the selection', () => {
  const s = song({ tracks: [{ spaces: 8, hasTopText: true, hasBottomText: true }, { spaces: 4, strings: 4 }] });

  it.each([
    [{ track: 0, s: 3, g: 6 }, { track: 0, s: 3, g: 6 }],
    [{ track: 0, s: 3, g: 9 }, { track: 0, s: 3, g: 6 }],
    [{ track: 0, s: 3, g: -5 }, { track: 0, s: 3, g: -1 }],
    [{ track: 1, s: 7, g: 5 }, { track: 1, s: 3, g: 3 }],
    [{ track: 1, s: 0, g: -1 }, { track: 1, s: 0, g: 0 }],
    [{ track: 5, s: -2, g: 0 }, { track: 1, s: 0, g: 0 }],
    [{ track: NaN, s: 1.7, g: NaN }, { track: 0, s: 1, g: 0 }],
  ])('%j is kept to %j', (c, kept) => {
    expect(clampCursor(s, c)).toEqual(kept);
  });

  it('a selection spans the tracks between its ends and the spaces from the first to after the last', () => {
    expect(selectionSpan(s, { anchor: { track: 1, s: 3, g: 0 }, focus: { track: 0, s: 1, g: 2 } })).toEqual({ tracks: [0, 1], from: 1, to: 4 });
  });

  it.each<[string, CursorState, Parameters<typeof cursorReducer>[1], CursorState]>([
    ['load goes home and drops the selection', { cursor: { track: 1, s: 2, g: 1 }, selection: { anchor: { track: 0, s: 0, g: 0 }, focus: { track: 0, s: 1, g: 0 } } }, { type: 'load', song: s }, INITIAL_CURSOR],
    [
      'update clamps and keeps the selection when asked',
      { cursor: { track: 1, s: 9, g: 1 }, selection: { anchor: { track: 0, s: 0, g: 0 }, focus: { track: 1, s: 9, g: 0 } } },
      { type: 'update', song: s, keepSelection: true },
      { cursor: { track: 1, s: 3, g: 1 }, selection: { anchor: { track: 0, s: 0, g: 0 }, focus: { track: 1, s: 3, g: 0 } } },
    ],
    ['update drops the selection otherwise', { cursor: { track: 0, s: 1, g: 1 }, selection: { anchor: { track: 0, s: 0, g: 0 }, focus: { track: 0, s: 1, g: 0 } } }, { type: 'update', song: s, keepSelection: false }, { cursor: { track: 0, s: 1, g: 1 }, selection: null }],
    ['a move with Shift starts a selection at the old cursor', { cursor: { track: 0, s: 1, g: 0 }, selection: null }, { type: 'move', cursor: { track: 0, s: 2, g: 0 }, extend: true }, { cursor: { track: 0, s: 2, g: 0 }, selection: { anchor: { track: 0, s: 1, g: 0 }, focus: { track: 0, s: 2, g: 0 } } }],
    [
      'a move with Shift keeps the anchor',
      { cursor: { track: 0, s: 2, g: 0 }, selection: { anchor: { track: 0, s: 1, g: 0 }, focus: { track: 0, s: 2, g: 0 } } },
      { type: 'move', cursor: { track: 1, s: 3, g: 0 }, extend: true },
      { cursor: { track: 1, s: 3, g: 0 }, selection: { anchor: { track: 0, s: 1, g: 0 }, focus: { track: 1, s: 3, g: 0 } } },
    ],
    ['a move without Shift clears it', { cursor: { track: 0, s: 2, g: 0 }, selection: { anchor: { track: 0, s: 1, g: 0 }, focus: { track: 0, s: 2, g: 0 } } }, { type: 'move', cursor: { track: 0, s: 3, g: 0 }, extend: false }, { cursor: { track: 0, s: 3, g: 0 }, selection: null }],
    ['a remote cursor is clamped to this song', INITIAL_CURSOR, { type: 'remote', song: s, cursor: { track: 3, s: 40, g: 8 }, selection: null }, { cursor: { track: 1, s: 3, g: 3 }, selection: null }],
  ])('%s', (_name, state, action, expected) => {
    expect(cursorReducer(state, action)).toEqual(expected);
  });

  // The same state object, so that nothing showing the cursor draws again for it.
  it.each<[string, CursorState, Parameters<typeof cursorReducer>[1]]>([
    ['an update that leaves the cursor in the song', { cursor: { track: 1, s: 2, g: 1 }, selection: null }, { type: 'update', song: s, keepSelection: false }],
    ['an update that keeps a selection within the song', { cursor: { track: 0, s: 1, g: 1 }, selection: { anchor: { track: 0, s: 0, g: 0 }, focus: { track: 1, s: 2, g: 0 } } }, { type: 'update', song: s, keepSelection: true }],
    ['a move to where the cursor is', { cursor: { track: 0, s: 2, g: 0 }, selection: null }, { type: 'move', cursor: { track: 0, s: 2, g: 0 }, extend: false }],
  ])('%s changes nothing', (_name, state, action) => {
    expect(cursorReducer(state, action)).toBe(state);
  });

  it('reads a selection from another window only when both ends are places', () => {
    expect(readSelection({ anchor: { track: 0, s: 1, g: 2 }, focus: { track: 1, s: 0, g: 0 } })).toEqual({ anchor: { track: 0, s: 1, g: 2 }, focus: { track: 1, s: 0, g: 0 } });
    expect(readSelection({ anchor: { track: 0, s: 1 }, focus: { track: 1, s: 0, g: 0 } })).toBeNull();
  });

  it.each<[string, CursorState, unknown]>([
    ['without a selection: every track over the cursor space', { cursor: { track: 1, s: 2, g: 1 }, selection: null }, { anchor: { track: 0, s: 2, g: 1 }, focus: { track: 1, s: 2, g: 1 } }],
    ['over the selection span', { cursor: { track: 0, s: 3, g: 0 }, selection: { anchor: { track: 0, s: 1, g: 0 }, focus: { track: 0, s: 3, g: 0 } } }, { anchor: { track: 0, s: 1, g: 0 }, focus: { track: 1, s: 3, g: 0 } }],
    [
      'a selection of every track shrinks to the cursor track',
      { cursor: { track: 1, s: 3, g: 2 }, selection: { anchor: { track: 0, s: 1, g: 0 }, focus: { track: 1, s: 3, g: 0 } } },
      { anchor: { track: 1, s: 1, g: 2 }, focus: { track: 1, s: 3, g: 2 } },
    ],
  ])('select all tracks %s', (_name, state, expected) => {
    expect(selectAllTracks(s, state)).toEqual(expected);
  });
});

describe('the ten movements', () => {
  const s = song({
    length: 48,
    bars: [0, 16, 32, 48],
    tracks: [
      { spaces: 48, hasBottomText: true, notes: [{ s: 20, g: 0, t: '3', fret: 3 }, { s: 7, g: 1, t: '5', fret: 5 }] },
      { spaces: 24, x: [...Array.from({ length: 24 }, (_, i) => i * 2), 48], strings: 4 },
    ],
  });
  const at = (track: number, sp: number, g = 0): Cursor => ({ track, s: sp, g });

  it.each<[string, Cursor, Parameters<typeof moveCursor>[2], Cursor]>([
    ['next track keeps the plain position', at(0, 9, 5), 'nextTrack', at(1, 4, 3)],
    ['previous track keeps the plain position', at(1, 5, 2), 'previousTrack', at(0, 10, 2)],
    ['previous track from the first stays', at(0, 3), 'previousTrack', at(0, 3)],
    ['next track from the last stays', at(1, 3), 'nextTrack', at(1, 3)],
    ['higher string', at(0, 3, 2), 'higherString', at(0, 3, 3)],
    ['higher from the highest string stays', at(0, 3, 5), 'higherString', at(0, 3, 5)],
    ['lower from row 0 reaches the bottom text line', at(0, 3, 0), 'lowerString', at(0, 3, -1)],
    ['lower again stays on it', at(0, 3, -1), 'lowerString', at(0, 3, -1)],
    ['lower from row 0 without a text line stays', at(1, 3, 0), 'lowerString', at(1, 3, 0)],
    ['first space', at(0, 30, 1), 'firstSpace', at(0, 0, 1)],
    ['last note', at(0, 0), 'lastNote', at(0, 20)],
    ['last note without notes goes to 0', at(1, 9), 'lastNote', at(1, 0)],
    ['previous space', at(0, 5), 'previousSpace', at(0, 4)],
    ['previous space from 0 stays', at(0, 0), 'previousSpace', at(0, 0)],
    ['next space', at(0, 5), 'nextSpace', at(0, 6)],
    ['next space from the last stays', at(0, 47), 'nextSpace', at(0, 47)],
    ['next bar', at(0, 5), 'nextBar', at(0, 16)],
    ['next bar from a bar line', at(0, 16), 'nextBar', at(0, 32)],
    ['next bar from the last bar goes to its last space', at(0, 40), 'nextBar', at(0, 47)],
    ['previous bar inside a bar goes to its start', at(0, 20), 'previousBar', at(0, 16)],
    ['previous bar on a bar line goes to the bar before', at(0, 16), 'previousBar', at(0, 0)],
    ['previous bar in the first bar goes to 0', at(0, 5), 'previousBar', at(0, 0)],
    ['bars on a track of wide spaces', at(1, 9), 'nextBar', at(1, 16)],
  ])('%s', (_name, from, movement, to) => {
    expect(moveCursor(s, from, movement)).toEqual(to);
  });

  it('a bar line inside an alternate-time region goes to the first space after it', () => {
    const x = [...Array.from({ length: 16 }, (_, i) => i), 15.6666667, 16.3333333, ...Array.from({ length: 16 }, (_, i) => 17 + i)];
    const r = song({ length: 32, bars: [0, 16, 32], tracks: [{ spaces: x.length - 1, x }] });
    expect(moveCursor(r, at(0, 3), 'nextBar')).toEqual(at(0, 17));
    expect(moveCursor(r, at(0, 20), 'previousBar')).toEqual(at(0, 17));
  });

  it('moves by a track own bars inside a polymeter passage', () => {
    const p = song({ length: 80, bars: [0, 16, 32, 48, 64, 80], tracks: [{ id: 'a', spaces: 80 }, { id: 'b', spaces: 80 }] });
    const passages = polymeterPassages({ polymeters: [{ start: 16, end: 64, meters: [{ track: 'a', beats: 4, unit: 4 }, { track: 'b', beats: 3, unit: 4 }] }] });
    const walk = (c: Cursor, movement: 'nextBar' | 'previousBar', times: number) => {
      const out: number[] = [];
      for (let i = 0; i < times; i++) out.push((c = moveCursor(p, c, movement, passages)).s);
      return out;
    };
    expect(walk(at(1, 0), 'nextBar', 8)).toEqual([16, 28, 40, 52, 64, 79, 79, 79]);
    expect(walk(at(1, 79), 'previousBar', 7)).toEqual([64, 52, 40, 28, 16, 0, 0]);
    expect(walk(at(0, 0), 'nextBar', 3)).toEqual([16, 32, 48]);
  });
});

describe('hit testing', () => {
  const s = song({ tracks: [{ spaces: 32, hasTopText: true, hasBottomText: true }, { spaces: 32 }, { spaces: 16, x: [...Array.from({ length: 16 }, (_, i) => i * 2), 32] }], length: 32 });
  const { rows } = layoutRows(s);
  // Rows: track 0 top 40 staff 94 bottom 169 height 187; track 1 top 227 staff 263 bottom 338; track 2 top 378 …
  const left: View = { geometry: headerGeometry(800, 'left'), rows, scrollLeft: 0, scrollTop: 0, zoom: 1 };
  const right: View = { ...left, geometry: headerGeometry(800, 'right') };
  const cursor: Cursor = { track: 0, s: 10, g: 3 };

  it.each<[string, View, number, number, unknown]>([
    ['left: a string', left, 196 + 3 + 26 * 4 + 10, 169 - 2 * 15 + 4, { kind: 'cell', cursor: { track: 0, s: 4, g: 2 } }],
    ['left: the lowest string from below', left, 196 + 3 + 26 * 4, 176, { kind: 'cell', cursor: { track: 0, s: 4, g: 0 } }],
    ['left: the top text line', left, 300, 94 - 8, { kind: 'cell', cursor: { track: 0, s: 3, g: 6 } }],
    ['left: just below the top text line is the highest string', left, 300, 94 - 7, { kind: 'cell', cursor: { track: 0, s: 3, g: 5 } }],
    ['left: the bottom text line', left, 300, 169 + 8, { kind: 'cell', cursor: { track: 0, s: 3, g: -1 } }],
    ['left: below the bottom text line', left, 300, 169 + 29, { kind: 'cell', cursor: { track: 0, s: 3, g: 0 } }],
    ['left: the header of the third track keeps the plain position', left, 100, 400, { kind: 'header', cursor: { track: 2, s: 5, g: 3 } }],
    ['left: between 158 and 196 is the grid', left, 170, 300, { kind: 'cell', cursor: { track: 1, s: 0, g: 3 } }],
    ['left: scrolled', { ...left, scrollLeft: 260, scrollTop: 150 }, 196 + 3 + 13, 100, { kind: 'cell', cursor: { track: 1, s: 10, g: 5 } }],
    ['left: zoomed out', { ...left, zoom: 0.6 }, 196 + 3 + 15.6 * 7, 300, { kind: 'cell', cursor: { track: 1, s: 7, g: 3 } }],
    ['left: wide spaces', left, 196 + 3 + 26 * 5, 420, { kind: 'cell', cursor: { track: 2, s: 2, g: 5 } }],
    ['left: the ruler', left, 196 + 3 + 26 * 12.5, 20, { kind: 'ruler', p: 12.5 }],
    ['left: the ruler beyond the song', { ...left, scrollLeft: 500 }, 799, 20, { kind: 'ruler', p: 31.999 }],
    ['left: the ruler over the header', left, 50, 20, null],
    ['left: below the last row', left, 300, 900, null],
    ['right: a string', right, 3 + 26 * 4, 338 - 15, { kind: 'cell', cursor: { track: 1, s: 4, g: 1 } }],
    ['right: the header', right, 600, 300, { kind: 'header', cursor: { track: 1, s: 10, g: 3 } }],
    ['right: the header gap after it is the header too', right, 790, 300, { kind: 'header', cursor: { track: 1, s: 10, g: 3 } }],
    ['right: just before the header is the grid', right, 589, 300, { kind: 'cell', cursor: { track: 1, s: 22, g: 3 } }],
    ['right: the ruler', right, 3 + 26 * 2, 10, { kind: 'ruler', p: 2 }],
    ['right: the ruler over the header', right, 700, 10, null],
  ])('%s', (_name, view, x, y, expected) => {
    const hit = hitTest(s, view, cursor, x, y);
    if (expected && (expected as { kind: string }).kind === 'ruler') {
      expect(hit?.kind).toBe('ruler');
      expect((hit as { p: number }).p).toBeCloseTo((expected as { p: number }).p, 6);
    } else {
      expect(hit).toEqual(expected);
    }
  });

  it('with spread spacing the strings are found at the wider lines', () => {
    const plain = song({ tracks: [{ spaces: 32 }] });
    const spread = fitRows(plain, {}, 600);
    expect(spread.line).toBe(26);
    const view = { ...left, rows: spread.rows };
    const row = spread.rows[0]!;
    expect([0, 1, 2, 5].map((g) => (hitTest(plain, view, cursor, 300, row.bottom - g * 26 + 12) as { cursor: Cursor }).cursor.g)).toEqual([0, 1, 2, 5]);
  });
});

describe('ruler drags', () => {
  const s = song({ length: 64, bars: [0, 16, 32, 48, 64] });
  it('a 3 px drag sets no loop and goes to the bar under the pointer', () => {
    const drag = new RulerDrag(300, 20, 20);
    expect(drag.move(s, 303, 20, 20.1)).toBeNull();
    expect(drag.release(s, 20.1)).toEqual({ bar: 16 });
  });

  it('beyond 4 px it previews and sets the loop from bar start to bar end either way', () => {
    const drag = new RulerDrag(300, 20, 20);
    expect(drag.move(s, 304, 20, 21)).toEqual({ start: 16, end: 32 });
    expect(drag.move(s, 250, 20, 3)).toEqual({ start: 0, end: 32 });
    expect(drag.release(s, 50)).toEqual({ loop: { start: 16, end: 64 } });
  });

  it('the last bar ends at the song length', () => {
    expect(loopBetween(song({ length: 70, bars: [0, 16, 32, 48, 64] }), 65, 66)).toEqual({ start: 48, end: 64 });
    expect(loopBetween(song({ length: 70, bars: [0, 16, 32, 48] }), 50, 60)).toEqual({ start: 32, end: 48 });
  });
});

describe('scrolling', () => {
  it.each([
    ['in view', 10, 0, 0, true, null],
    ['left of the view, by bar', 20, 16, 1000, true, 16 * 26 + 14 - 24],
    ['left of the view, near the start', 3, 0, 500, true, 0],
    ['left of the view, by space', 20, 16, 1000, false, 20 * 26 + 14 - 24],
    ['right of the view, by bar', 40, 32, 0, true, 32 * 26 + 14 - 24],
    ['right of the view, by space', 40, 32, 0, false, 40 * 26 + 14 - 600 + 48],
  ] as const)('a cursor %s', (_name, p, bar, scrollLeft, byBar, expected) => {
    expect(scrollForCursor({ scrollLeft, span: 600, zoom: 1, scrollByBar: byBar }, p, bar)).toBe(expected);
  });

  it.each([
    ['shown whole', 100, 200, 0, null],
    ['above the view (under the ruler)', 100, 200, 80, 60],
    ['below the view', 600, 200, 0, 600 + 200 - 500],
    ['taller than the view: its top', 100, 900, 0, 60],
  ])('a row %s', (_name, top, height, scrollTop, expected) => {
    expect(scrollForRow({ top, height }, scrollTop, 500)).toBe(expected);
  });

  it('follow jumps when the playhead leaves the view, pauses when the user scrolls, resumes after it came back and left', () => {
    const f = new Follower();
    const view = (scrollLeft: number) => ({ scrollLeft, span: 600, zoom: 1, scrollByBar: true });
    expect(f.update(view(0), 10, 0)).toBeNull();
    expect(f.update(view(0), 25, 16)).toBe(16 * 26 - 30);
    f.scrolled(16 * 26 - 30, 0, true);
    expect(f.paused).toBe(false);
    f.scrolled(200, 16 * 26 - 30, true);
    expect(f.paused).toBe(true);
    expect(f.update(view(2000), 30, 16)).toBeNull();
    expect(f.update(view(0), 10, 0)).toBeNull();
    expect(f.paused).toBe(true);
    expect(f.update(view(0), 30, 16)).toBe(16 * 26 - 30);
    expect(f.paused).toBe(false);
  });

  it('half a pixel of scrolling during playback does not pause following; any scroll while stopped does not', () => {
    const f = new Follower();
    f.scrolled(100.4, 100, true);
    f.scrolled(500, 100, false);
    expect(f.paused).toBe(false);
  });

  it.each([
    ['Ctrl+wheel up zooms in', { ctrlKey: true, shiftKey: false, deltaX: 0, deltaY: -100 }, 1, true, { zoom: 1.1 }],
    ['Ctrl+wheel down zooms out', { ctrlKey: true, shiftKey: false, deltaX: 0, deltaY: 100 }, 1.1, true, { zoom: 1 }],
    ['zooming stops at 2', { ctrlKey: true, shiftKey: false, deltaX: 0, deltaY: -1 }, 1.95, true, { zoom: 2 }],
    ['zooming stops at 0.6', { ctrlKey: true, shiftKey: false, deltaX: 0, deltaY: 1 }, 0.62, true, { zoom: 0.6 }],
    ['plain wheel scrolls normally', { ctrlKey: false, shiftKey: false, deltaX: 0, deltaY: 50 }, 1, true, null],
    ['Shift+wheel scrolls sideways', { ctrlKey: false, shiftKey: true, deltaX: 0, deltaY: 50 }, 1, true, { dx: 50, dy: 0 }],
    ['with the wheel sideways the plain wheel scrolls sideways', { ctrlKey: false, shiftKey: false, deltaX: 0, deltaY: 50 }, 1, false, { dx: 50, dy: 0 }],
    ['and Shift+wheel vertically', { ctrlKey: false, shiftKey: true, deltaX: 0, deltaY: 50 }, 1, false, { dx: 0, dy: 50 }],
  ])('%s', (_name, event, zoom, vertical, expected) => {
    const got = wheelAction(event, zoom, vertical);
    if (expected && 'zoom' in expected) expect((got as { zoom: number }).zoom).toBeCloseTo(expected.zoom, 9);
    else expect(got).toEqual(expected);
  });
});

describe('rows of any track', () => {
  it('clampRow stays within what the track allows', () => {
    fc.assert(
      fc.property(fc.integer({ min: 1, max: 8 }), fc.boolean(), fc.boolean(), fc.double(), (strings, top, bottom, g) => {
        const t = track({ strings, hasTopText: top, hasBottomText: bottom });
        const row = clampRow(t, g);
        expect(row).toBeGreaterThanOrEqual(bottom ? -1 : 0);
        expect(row).toBeLessThanOrEqual(top ? strings : strings - 1);
      }),
    );
  });
});

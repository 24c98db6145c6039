import { describe, expect, it } from 'vitest';
import { itemStarts, joinedSpan, skippedRoom, spanIn, spanToDraw, takenSizes, type Span } from './windowing';

// Ten items of 30px with 10px gaps: item i spans [40i, 40i + 30).
const starts = itemStarts(Array(10).fill(30), 10);

describe('the part of a list drawn', () => {
  it('lays items out by their sizes and gaps, the last entry where the list ends', () => {
    expect(itemStarts([30, 10, 20], 5)).toEqual([0, 35, 50, 70]);
    expect(itemStarts([], 5)).toEqual([0]);
  });

  it.each([
    // from, to, margin, span
    [0, 100, 0, [0, 3]],
    [30, 40, 0, [1, 1]], // only a gap in view
    [30, 41, 0, [1, 2]],
    [39, 41, 0, [1, 2]], // the gap's end and item 1's start
    [120, 160, 0, [3, 4]], // item 3 ends at 150, item 4 starts at 160
    [120, 161, 0, [3, 5]],
    [200, 240, 50, [4, 8]], // [150, 290): item 3 ends at 150
    [-500, -100, 0, [0, 0]],
    [1000, 2000, 0, [10, 10]],
    [350, 2000, 0, [9, 10]],
  ] as Array<[number, number, number, Span]>)('the view [%i, %i) with a margin of %ipx draws %j', (from, to, margin, span) => {
    expect(spanIn(starts, 10, from, to, margin)).toEqual(span);
  });

  it.each([
    // first, past, room: the skipped items and the gaps between them, not the one beside the spacer
    [0, 0, 0],
    [0, 1, 30],
    [0, 3, 110],
    [7, 10, 110],
    [2, 5, 110],
  ])('items %i to %i take %ipx', (first, past, room) => {
    expect(skippedRoom(starts, 10, first, past)).toBe(room);
  });

  it.each([
    // drawn, from, to, kept or new
    [[2, 7], 120, 200, [2, 7]], // a small scroll keeps what is drawn
    [[2, 7], 200, 280, [4, 8]], // the view nears its end: a new part, with the margin
    [[0, 10], 120, 160, [2, 5]], // drawn far past the view (before its size was known): a new part
    [[0, 0], 0, 100, [0, 4]],
    [[2, 12], 120, 200, [2, 6]], // more than the list holds (it shrank): a new part
  ] as Array<[Span, number, number, Span]>)('drawn %j with the view at [%i, %i) draws %j', (drawn, from, to, span) => {
    expect(spanToDraw(drawn, starts, 10, from, to, 40)).toEqual(span);
  });

  it.each([
    // drawn, needed, drawn with the items in view added
    [[2, 7], [5, 9], [2, 9]], // the view runs past the drawn end: the items past it added
    [[2, 7], [0, 3], [0, 7]], // and before the drawn start
    [[2, 7], [7, 8], [2, 8]], // just past the end: the two meet
    [[2, 7], [3, 5], [2, 7]], // all drawn already
    [[2, 7], [20, 24], [20, 24]], // a jump: the items in view alone, not those between
    [[2, 7], [4, 4], [2, 7]], // an empty view adds nothing
    [[0, 0], [3, 6], [3, 6]],
  ] as Array<[Span, Span, Span]>)('drawn %j with %j needed at once draws %j', (drawn, needed, span) => {
    expect(joinedSpan(drawn, needed)).toEqual(span);
  });

  it('takes an item not measured as big as the measured ones are on average, or the estimate before any is', () => {
    const keys = ['a', 'b', 'c', 'd'];
    expect(takenSizes(4, (i) => keys[i]!, new Map([['a', 20], ['c', 40]]), 99)).toEqual([20, 30, 40, 30]);
    expect(takenSizes(2, (i) => keys[i]!, new Map(), 99)).toEqual([99, 99]);
  });
});

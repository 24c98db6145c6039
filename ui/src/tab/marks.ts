// Where the fret numbers of a track row and the marks around them go: every number's box, and
// a place for each technique letter (and each loose technique) where it covers no number.
//
// A letter stands just left of its number when the gap to the numbers before it holds it.
// Where it does not (dense runs, wide frets, a large note font on a narrow column), the letter
// goes above its string in the marks' font, over the middle of the slur from the note before
// it on that string, as tab writes h and p over the slur; when a number on the string above
// is in the way it climbs further, at worst above the staff, which no number reaches.
//
// The layout is a pure function of the notes and the sizes, so the tests can run it over dense
// runs at every zoom and line spacing with a stand-in for the canvas's text widths; the drawing
// runs the same function with the canvas's own widths.

import type { SongNote, SongTrack } from '../document/types';
import { firstAtLeast } from './geometry';

/** A rectangle: left, top, width and height in canvas pixels. */
export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A text width in a canvas font (the canvas's measureText, or a stand-in in tests). */
export type Measure = (text: string, font: string) => number;

/** A fret number (or a muted or stop mark) with the box filled under it. */
export interface PlacedNumber {
  note: SongNote;
  /** The centre of the text. */
  x: number;
  y: number;
  /** The text's width (0.72 of the note size for a stop mark). */
  w: number;
  box: Box;
}

/** A technique letter, centred on (x, y) in its font (drawn centred, middle baseline). */
export interface PlacedMark {
  text: string;
  x: number;
  y: number;
  font: string;
  box: Box;
  /** Inline beside its number, or moved above its string for want of room. */
  place: 'inline' | 'above';
}

export interface MarkLayoutInput {
  track: Pick<SongTrack, 'x'>;
  /** The track's notes ordered by position. */
  notes: readonly SongNote[];
  /** The loose techniques ordered by position. */
  loose: ReadonlyArray<{ p: number; g: number; letter: string }>;
  /** The plain range to lay out (the visible one). */
  from: number;
  to: number;
  /** The song's bar starts, ascending: marks are placed bar by bar (see groupStart). */
  bars: readonly number[];
  /** The x of a plain position and the y of a string row. */
  xOf: (p: number) => number;
  yOf: (g: number) => number;
  /** The y of the highest string line. */
  staff: number;
  /** The width of one plain space. */
  column: number;
  /** The note font and its size. */
  noteFont: string;
  size: number;
  /** The font and size of letters moved above their string. */
  markFont: string;
  markSize: number;
  measure: Measure;
  /** Boxes of marks drawn before the letters (bracket labels, meter labels) that letters keep clear of. */
  reserved?: readonly Box[];
}

export interface MarkLayout {
  numbers: PlacedNumber[];
  marks: PlacedMark[];
}

/** The gap a letter keeps from the number boxes beside it and from other marks. */
export const MARK_CLEARANCE = 1;
/** How many steps above the staff a letter may climb to keep clear of other marks. */
const STEPS_ABOVE_STAFF = 4;

export function overlaps(a: Box, b: Box, gap = 0): boolean {
  return a.x < b.x + b.w + gap && b.x < a.x + a.w + gap && a.y < b.y + b.h + gap && b.y < a.y + a.h + gap;
}

/** Half the height of a number box at a note size: the box reaches this far above and below its line. */
export function numberBoxHalf(size: number): number {
  return size / 2 + 0.5;
}

/** The width of a note's text at the note size. */
function noteWidth(note: SongNote, input: MarkLayoutInput): number {
  return note.t === '*' ? 0.72 * input.size : input.measure(note.t, input.noteFont);
}

function numberOf(note: SongNote, input: MarkLayoutInput): PlacedNumber {
  const x = input.xOf(input.track.x[note.s] ?? note.s);
  const y = input.yOf(note.g);
  const w = noteWidth(note, input);
  return { note, x, y, w, box: { x: x - w / 2 - 2, y: y - input.size / 2 - 0.5, w: w + 4, h: input.size + 1 } };
}

function centred(x: number, y: number, w: number, h: number): Box {
  return { x: x - w / 2, y: y - h / 2, w, h };
}

/** Boxes sorted by left edge, with the widest, for finding those near a box. */
class Boxes {
  private readonly boxes: Box[] = [];
  private widest = 0;

  constructor(boxes: readonly Box[] = []) {
    this.boxes = [...boxes].sort((a, b) => a.x - b.x);
    this.widest = this.boxes.reduce((m, b) => Math.max(m, b.w), 0);
  }

  add(box: Box): void {
    this.boxes.splice(firstAtLeast(this.boxes, box.x, (b) => b.x), 0, box);
    this.widest = Math.max(this.widest, box.w);
  }

  hits(box: Box, gap: number): boolean {
    const start = firstAtLeast(this.boxes, box.x - this.widest - gap, (b) => b.x);
    for (let i = start; i < this.boxes.length; i++) {
      const b = this.boxes[i]!;
      if (b.x > box.x + box.w + gap) break;
      if (overlaps(box, b, gap)) return true;
    }
    return false;
  }
}

/** The longest stretch of plain spaces whose marks are placed together. */
const GROUP_SPACES = 64;

/**
 * The start of the stretch whose marks are placed together with those at a position: its bar,
 * or within a bar longer than 64 spaces its 64-space part, so that a letter's place does not
 * depend on where the view begins, and the work stays bounded in a long bar.
 */
function groupStart(bars: readonly number[], p: number): number {
  const i = firstAtLeast(bars, p + 1e-9, (b) => b) - 1;
  const bar = i >= 0 ? bars[i]! : Math.min(0, bars[0] ?? 0);
  return bar + Math.floor((p - bar) / GROUP_SPACES) * GROUP_SPACES;
}

/** Lays out a row's numbers and technique letters in a plain range. */
export function layoutMarks(input: MarkLayoutInput): MarkLayout {
  const { track, notes, bars } = input;
  const position = (n: SongNote) => track.x[n.s] ?? n.s;
  // Marks are placed from the start of the bar (or long bar's part) holding the range's start;
  // numbers a little beyond the range on either side are obstacles too.
  const start = Math.min(groupStart(bars, input.from), input.from);
  const margin = 4;
  const first = firstAtLeast(notes, start - margin, position);
  const all: PlacedNumber[] = [];
  for (let i = first; i < notes.length; i++) {
    const p = position(notes[i]!);
    if (p > input.to + margin) break;
    all.push(numberOf(notes[i]!, input));
  }
  const obstacles = new Boxes(all.map((n) => n.box));
  const reserved = new Boxes(input.reserved ?? []);
  const boxHalf = numberBoxHalf(input.size);
  const aboveStaff = input.staff - boxHalf - MARK_CLEARANCE - input.markSize / 2;

  let placed = new Boxes();
  let bar = Number.NaN;
  const free = (box: Box) => !obstacles.hits(box, MARK_CLEARANCE) && !placed.hits(box, MARK_CLEARANCE) && !reserved.hits(box, MARK_CLEARANCE);
  const enterBar = (p: number) => {
    const b = groupStart(bars, p);
    if (b !== bar) {
      bar = b;
      placed = new Boxes();
    }
  };

  // A letter above its string, at the first of the xs that is free: from just above the
  // string's numbers, climbing half a mark at a time up to above the staff, then a few steps
  // more to keep clear of other marks; the last of those steps when every one is taken (no
  // number reaches up there).
  const above = (text: string, xs: readonly number[], y: number): PlacedMark => {
    const w = input.measure(text, input.markFont);
    const h = input.markSize;
    const step = Math.max(2, h / 2);
    const heights: number[] = [];
    for (let cy = y - boxHalf - MARK_CLEARANCE - h / 2; cy > aboveStaff; cy -= step) heights.push(cy);
    for (let k = 0; k <= STEPS_ABOVE_STAFF; k++) heights.push(aboveStaff - k * step);
    let mark: PlacedMark | null = null;
    for (const cy of heights) {
      for (const x of xs) {
        mark = { text, x, y: cy, font: input.markFont, box: centred(x, cy, w, h), place: 'above' };
        if (free(mark.box)) return mark;
      }
    }
    return mark!;
  };

  const marks: PlacedMark[] = [];
  const keep = (mark: PlacedMark) => {
    marks.push(mark);
    placed.add(mark.box);
  };
  // The x of the last number on each string, for the slur a letter stands over.
  const previous = new Map<number, number>();
  let li = firstAtLeast(input.loose, start, (e) => e.p);
  const placeLoose = (upTo: number) => {
    for (; li < input.loose.length && input.loose[li]!.p <= upTo; li++) {
      const e = input.loose[li]!;
      if (e.p > input.to) continue;
      enterBar(e.p);
      const x = input.xOf(e.p);
      const y = input.yOf(e.g);
      const w = input.measure(e.letter, input.noteFont);
      const box = centred(x, y, w, input.size);
      keep(free(box) ? { text: e.letter, x, y, font: input.noteFont, box, place: 'inline' } : above(e.letter, [x], y));
    }
  };
  const shown: PlacedNumber[] = [];
  for (const n of all) {
    const p = position(n.note);
    if (p >= input.from && p <= input.to) shown.push(n);
    placeLoose(p - 1e-9);
    const fx = n.note.fx;
    const before = previous.get(n.note.g);
    previous.set(n.note.g, n.x);
    if (!fx || p < start || p > input.to) continue;
    enterBar(p);
    const w = input.measure(fx, input.noteFont);
    const right = n.box.x - 2;
    const inline = centred(right - w / 2, n.y, w, input.size);
    if (free(inline)) {
      keep({ text: fx, x: right - w / 2, y: n.y, font: input.noteFont, box: inline, place: 'inline' });
      continue;
    }
    // Over the slur from the note before on this string when it is near, else over the number.
    const near = before !== undefined && n.x - before <= 2 * input.column + 1e-9;
    keep(above(fx, near ? [(before + n.x) / 2, n.x] : [n.x], n.y));
  }
  placeLoose(input.to);
  return { numbers: shown, marks };
}

/**
 * The y at which a label over the staff (a meter label, a repeat count) is centred: the y it is
 * wanted at, or higher when the top string's number boxes would reach it.
 */
export function overStaffY(staff: number, size: number, wanted: number, labelSize: number): number {
  return Math.min(wanted, staff - numberBoxHalf(size) - MARK_CLEARANCE - labelSize / 2);
}

/** The height of an alternate-time bracket's label box, centred 4 px above the bracket's line. */
export const BRACKET_LABEL_HEIGHT = 11;

/**
 * The y of an alternate-time bracket's ends (its line runs 4 px higher): 5 px above the staff,
 * or higher when the top string's number boxes would meet its label's box.
 */
export function bracketY(staff: number, size: number): number {
  return Math.min(staff - 5, Math.floor(staff - numberBoxHalf(size) + 4 - BRACKET_LABEL_HEIGHT / 2 - MARK_CLEARANCE));
}

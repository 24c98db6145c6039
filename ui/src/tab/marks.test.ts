import { describe, expect, it } from 'vitest';
import type { SongNote } from '../document/types';
import { fontString, noteSize } from './draw';
import { columnWidth, LINE_SPACING, MAX_LINE_SPACING, ZOOM_MAX, ZOOM_MIN } from './geometry';
import { layoutMarks, overlaps, type Box, type MarkLayout, type Measure } from './marks';
import { zoomIn, zoomOut } from './scroll';
import { fontSize } from './testing/recordingContext';

/** Monospace widths: a share of the font size per character (the tab font's digits are 0.62 em, DejaVu Sans Mono's 0.602). */
const monospace =
  (em: number): Measure =>
  (text, font) =>
    [...text].length * fontSize(font) * em;

/** Every zoom the editor's steps reach from the default zoom and from either end, and a sweep between the ends. */
function zooms(): number[] {
  const seen = new Map<string, number>();
  const walk = (from: number) => {
    for (const step of [zoomIn, zoomOut]) {
      let z = from;
      for (let i = 0; i < 40; i++) {
        seen.set(z.toFixed(9), z);
        const next = step(z);
        if (next === z) break;
        z = next;
      }
    }
  };
  for (const start of [1, ZOOM_MIN, ZOOM_MAX]) walk(start);
  for (let i = 0; ZOOM_MIN + i * 0.05 < ZOOM_MAX; i++) seen.set((ZOOM_MIN + i * 0.05).toFixed(9), ZOOM_MIN + i * 0.05);
  return [...seen.values()].sort((a, b) => a - b);
}

const SPACINGS = Array.from({ length: MAX_LINE_SPACING - LINE_SPACING + 1 }, (_, i) => LINE_SPACING + i);

/** A run written as tab: numbers (or x, *) each with an optional technique character before it, "-" for an empty space, "h" alone for a loose letter. */
interface Run {
  name: string;
  tab: string;
  /** The strings it is played on, all at once (0 the lowest). */
  strings: number[];
  /** Plain spaces between its steps: 1 for sixteenths, 0.5 for thirty-seconds. */
  step: number;
}

const TOKEN = /([hp/\\^brv~ts(<{w]?)(\d+|x|\*|-)?/g;

interface Built {
  notes: SongNote[];
  loose: Array<{ p: number; g: number; letter: string }>;
  x: number[];
}

function build(run: Run): Built {
  const cells: Array<{ fx: string; t: string | undefined }> = [];
  for (const m of run.tab.replace(/\s+/g, '').matchAll(TOKEN)) {
    if (m[0] === '') continue;
    cells.push({ fx: m[1] ?? '', t: m[2] });
  }
  const x = Array.from({ length: cells.length + 2 }, (_, i) => i * run.step);
  const notes: SongNote[] = [];
  const loose: Built['loose'] = [];
  cells.forEach((cell, s) => {
    for (const g of run.strings) {
      if (cell.t === undefined) {
        if (cell.fx) loose.push({ p: x[s]!, g, letter: cell.fx });
      } else if (cell.t !== '-') {
        notes.push({ s, g, t: cell.t, ...(/^\d+$/.test(cell.t) ? { fret: Number(cell.t) } : {}), ...(cell.fx ? { fx: cell.fx } : {}) });
      }
    }
  });
  notes.sort((a, b) => a.s - b.s || a.g - b.g);
  return { notes, loose, x };
}

interface View {
  zoom: number;
  line: number;
  normal: number;
  small: number;
  measure: Measure;
}

const STAFF = 100;
const STRINGS = 6;

function lay(built: Built, view: View, reserved: Box[] = []): MarkLayout {
  const c = columnWidth(view.zoom);
  const size = noteSize(view.normal, view.zoom, view.line);
  const markSize = Math.min(view.small, size);
  return layoutMarks({
    track: { x: built.x },
    notes: built.notes,
    loose: built.loose,
    from: 0,
    to: built.x[built.x.length - 1]!,
    bars: [0, 16, 32],
    xOf: (p) => 300 + p * c,
    yOf: (g) => STAFF + (STRINGS - 1 - g) * view.line,
    staff: STAFF,
    column: c,
    noteFont: fontString('Consolas', size),
    size,
    markFont: fontString('Consolas', markSize),
    markSize,
    measure: view.measure,
    reserved,
  });
}

/** Each mark that covers a number's box, as "mark over number". */
function covered(layout: MarkLayout): string[] {
  const out: string[] = [];
  for (const m of layout.marks) {
    for (const n of layout.numbers) if (overlaps(m.box, n.box)) out.push(`${m.text}@${m.x.toFixed(1)},${m.y.toFixed(1)} over ${n.note.t}@${n.note.s}/${n.note.g}`);
  }
  return out;
}

function markClashes(layout: MarkLayout): string[] {
  const out: string[] = [];
  layout.marks.forEach((a, i) => {
    for (const b of layout.marks.slice(i + 1)) if (overlaps(a.box, b.box)) out.push(`${a.text} and ${b.text}`);
  });
  return out;
}

const ALL = [0, 1, 2, 3, 4, 5];

const RUNS: Run[] = [
  ...[0, 2, 5].flatMap((g) => [
    { name: `5h12p14 in sixteenths on string ${g}`, tab: '5 h12 p14 - 5 h12 p14', strings: [g], step: 1 },
    { name: `5h12p14 in thirty-seconds on string ${g}`, tab: '5 h12 p14 5 h12 p14 5 h12', strings: [g], step: 0.5 },
  ]),
  { name: 'a two-digit trill in sixteenths', tab: '12 h14 p12 h14 p12 h14 p12 h14 p12', strings: [3], step: 1 },
  { name: 'a two-digit trill in thirty-seconds', tab: '12 h14 p12 h14 p12 h14 p12 h14 p12', strings: [3], step: 0.5 },
  { name: 'three-digit frets in sixteenths', tab: '100 h127 p100 h127 p100', strings: [1], step: 1 },
  { name: 'three-digit frets in thirty-seconds', tab: '100 h127 p100 h127 p100', strings: [4], step: 0.5 },
  { name: 'slides', tab: '7 /9 \\7 /12 \\9 /15 \\12', strings: [2], step: 1 },
  { name: 'slides in thirty-seconds', tab: '7 /19 \\7 /12 \\9 /15 \\12', strings: [2], step: 0.5 },
  { name: 'bends and releases', tab: '^7 r9 b12 r14 ^15 r17 b19', strings: [4], step: 1 },
  { name: 'bends and releases in thirty-seconds', tab: '^7 r9 b12 r14 ^15 r17 b19', strings: [5], step: 0.5 },
  { name: 'vibrato', tab: '~12 v12 ~5 v17 ~22 v3', strings: [3], step: 0.5 },
  { name: 'harmonics, taps, slaps, soft, tremolo and whammy', tab: '<12 <7 <5 t19 s5 (5 {7 w0 <24', strings: [1], step: 0.5 },
  { name: 'muted strings and stops with letters', tab: '5 hx p* h12 px *', strings: [0], step: 0.5 },
  { name: 'loose letters between numbers', tab: '12 h 14 p 12 / 17 \\ 15', strings: [2], step: 0.5 },
  { name: 'hammer-ons across a chord', tab: '5 h7 p5 h7 p5', strings: ALL, step: 1 },
  { name: 'hammer-ons across a chord in thirty-seconds', tab: '5 h7 p5 h7 p5', strings: ALL, step: 0.5 },
  { name: 'a double stop of two-digit frets', tab: '12 h14 p12 /15 \\12', strings: [2, 3], step: 0.5 },
  { name: 'a chord of three-digit frets', tab: '100 h127 p100', strings: [3, 4, 5], step: 0.5 },
  { name: 'a run over two top strings', tab: '15 p12 h15 p12 h15 /17', strings: [4, 5], step: 0.5 },
];

const FONTS: Array<{ normal: number; small: number }> = [
  { normal: 13, small: 10 },
  { normal: 8, small: 8 },
  { normal: 20, small: 20 },
  { normal: 20, small: 8 },
];

describe('technique letters and fret numbers', () => {
  const ZOOMS = zooms();

  it('the zooms tried include the default, both ends and the steps between', () => {
    expect(ZOOMS[0]).toBe(ZOOM_MIN);
    expect(ZOOMS.at(-1)).toBe(ZOOM_MAX);
    for (const z of [1, 1.1, 1 / 1.1, 1.21]) expect(ZOOMS.some((v) => Math.abs(v - z) < 1e-9)).toBe(true);
  });

  it.each(RUNS)('no letter covers a number: $name', (run) => {
    const built = build(run);
    const letters = built.notes.filter((n) => n.fx).length + built.loose.length;
    const faults: string[] = [];
    for (const { normal, small } of FONTS) {
      for (const em of [0.602, 0.62]) {
        for (const zoom of ZOOMS) {
          for (const line of SPACINGS) {
            const layout = lay(built, { zoom, line, normal, small, measure: monospace(em) });
            const where = `font ${normal}/${small}, ${em} em, zoom ${zoom.toFixed(3)}, spacing ${line}`;
            if (layout.marks.length !== letters) faults.push(`${where}: ${layout.marks.length} letters of ${letters}`);
            for (const c of covered(layout)) faults.push(`${where}: ${c}`);
            // Letters of a run on one string keep clear of each other too.
            if (run.strings.length === 1) for (const c of markClashes(layout)) faults.push(`${where}: ${c}`);
          }
        }
      }
    }
    expect(faults.slice(0, 10)).toEqual([]);
  });

  it('a letter with room keeps its place 2 px left of its number, in the note font', () => {
    const built = build({ name: '', tab: '5 - - h7', strings: [2], step: 1 });
    const layout = lay(built, { zoom: 1, line: 15, normal: 13, small: 10, measure: monospace(0.6) });
    const seven = layout.numbers.find((n) => n.note.t === '7')!;
    const h = layout.marks[0]!;
    expect(h).toMatchObject({ text: 'h', place: 'inline', y: seven.y, font: fontString('Consolas', 13) });
    expect(h.box.x + h.box.w).toBeCloseTo(seven.box.x - 2, 9);
  });

  it('at 100 % the h of 5h12p14 goes above the string, over the slur from the 5 to the 12', () => {
    const built = build({ name: '', tab: '5 h12 p14', strings: [2], step: 1 });
    const layout = lay(built, { zoom: 1, line: 26, normal: 13, small: 10, measure: monospace(0.62) });
    const [five, twelve, fourteen] = layout.numbers;
    const [h, p] = layout.marks;
    expect(h).toMatchObject({ text: 'h', place: 'above', x: (five!.x + twelve!.x) / 2 });
    expect(p).toMatchObject({ text: 'p', place: 'above', x: (twelve!.x + fourteen!.x) / 2 });
    // Just above the string's numbers, below the next string's line.
    expect(h!.box.y + h!.box.h).toBeLessThanOrEqual(twelve!.box.y);
    expect(h!.box.y).toBeGreaterThan(twelve!.y - 26);
  });

  it('a letter climbs past a number on the string above, and above the top string it goes over the staff', () => {
    const view = { zoom: 1, line: 15, normal: 13, small: 10, measure: monospace(0.62) };
    const chord = lay(build({ name: '', tab: '5 h12', strings: [4, 5], step: 0.5 }), view);
    const top = chord.marks.find((m) => m.y < 100)!;
    expect(top.box.y + top.box.h).toBeLessThanOrEqual(100 - (13 / 2 + 0.5));
    expect(chord.marks.length).toBe(2);
  });

  it('letters keep clear of the labels over the staff', () => {
    const view = { zoom: 1, line: 15, normal: 13, small: 10, measure: monospace(0.62) };
    const built = build({ name: '', tab: '5 h12 p14 h15', strings: [5], step: 0.5 });
    const free = lay(built, view);
    const label: Box = { x: free.marks[0]!.box.x - 20, y: free.marks[0]!.box.y - 4, w: 120, h: free.marks[0]!.box.h + 8 };
    const kept = lay(built, view, [label]);
    expect(kept.marks.filter((m) => overlaps(m.box, label))).toEqual([]);
    expect(covered(kept)).toEqual([]);
  });

  it('a letter keeps its place whatever part of the bar is in view', () => {
    const built = build({ name: '', tab: '5 h12 p14 h15 p12 h14 p12 h15 p14 h12', strings: [5], step: 0.5 });
    const view = { zoom: 0.8, line: 20, normal: 13, small: 10, measure: monospace(0.62) };
    const whole = lay(built, view);
    const c = columnWidth(0.8);
    const size = noteSize(13, 0.8, 20);
    const part = layoutMarks({
      track: { x: built.x },
      notes: built.notes,
      loose: built.loose,
      from: 3,
      to: 4,
      bars: [0, 16, 32],
      xOf: (p) => 300 + p * c,
      yOf: (g) => 100 + (5 - g) * 20,
      staff: 100,
      column: c,
      noteFont: fontString('Consolas', size),
      size,
      markFont: fontString('Consolas', 10),
      markSize: 10,
      measure: monospace(0.62),
    });
    const key = (m: { text: string; x: number; y: number }) => `${m.text}@${m.x.toFixed(3)},${m.y.toFixed(3)}`;
    const seen = new Set(whole.marks.map(key));
    expect(part.marks.length).toBeGreaterThan(0);
    expect(part.marks.map(key).filter((k) => !seen.has(k))).toEqual([]);
  });
});

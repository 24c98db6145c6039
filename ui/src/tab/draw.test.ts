import { describe, expect, it } from 'vitest';
import { drawTab, fontString, highlightedSpace, noteSize, readPalette, shownName, visibleRange, type DrawInput } from './draw';
import { headerGeometry, layoutRows, polymeterPassages } from './geometry';
import { drawInput, fontSize, RecordingContext, type DrawCall } from './testing/recordingContext';
import { fret, mark, song } from './testing/songs';

function draw(input: DrawInput): RecordingContext {
  const ctx = new RecordingContext();
  drawTab(ctx as unknown as CanvasRenderingContext2D, input);
  return ctx;
}

/** The box filled just before a text was drawn. */
function boxBefore(ctx: RecordingContext, call: DrawCall): DrawCall | undefined {
  const i = ctx.calls.indexOf(call);
  return ctx.calls.slice(0, i).reverse().find((c) => c.op === 'fillRect');
}

const X0 = 196 + 14;

describe('drawing numbers', () => {
  const s = song({ tracks: [{ spaces: 16, notes: [fret(3, 0, 10), mark(5, 1, '*'), fret(7, 2, 5, 'h')] }] });

  it('a fret of 10 sits on a box as wide as "10"', () => {
    const ctx = draw(drawInput(s, { cursor: { track: 0, s: 9, g: 0 } }));
    const text = ctx.texts('10')[0]!;
    const w = 2 * 13 * 0.6;
    expect(text.args).toEqual([X0 + 3 * 26, 151]);
    expect(boxBefore(ctx, text)!.args).toEqual([X0 + 78 - w / 2 - 2, 151 - 6.5 - 0.5, w + 4, 14]);
    expect(boxBefore(ctx, text)!.fillStyle).toBe('selected-track');
  });

  it('a stop mark sits on a box 0.72 of the note size wide and is three strokes', () => {
    const ctx = draw(drawInput(s, { cursor: { track: 0, s: 9, g: 0 } }));
    const x = X0 + 5 * 26;
    const y = 151 - 15;
    const box = ctx.of('fillRect').find((c) => Math.abs(c.args[0]! - (x - (0.72 * 13) / 2 - 2)) < 1e-9)!;
    expect(box.args).toEqual([x - (0.72 * 13) / 2 - 2, y - 7, 0.72 * 13 + 4, 14]);
    const strokes = ctx.of('line').filter((c) => Math.abs((c.args[0]! + c.args[2]!) / 2 - x) < 1e-9 && Math.abs((c.args[1]! + c.args[3]!) / 2 - y) < 1e-9);
    expect(strokes.length).toBe(3);
    for (const stroke of strokes) expect(Math.hypot(stroke.args[2]! - stroke.args[0]!, stroke.args[3]! - stroke.args[1]!)).toBeCloseTo(2 * 0.36 * 13, 9);
    expect(strokes[0]!.lineWidth).toBe(Math.max(1.4, 0.12 * 13));
  });

  it('a technique letter stands 2 px left of the number box, in the accent colour', () => {
    const ctx = draw(drawInput(s));
    const letter = ctx.texts('h')[0]!;
    expect(letter).toMatchObject({ fillStyle: 'accent', textAlign: 'center', textBaseline: 'middle' });
    // Centred on the letter, so its right edge is half its width (7.8 px) to the right.
    expect(letter.args[0] + 7.8 / 2).toBeCloseTo(X0 + 7 * 26 - 7.8 / 2 - 4, 9);
  });

  it('with transparent numbers only the highlighted space gets a box', () => {
    const opts = { ...drawInput(s).options, transparentNumbers: true };
    const still = draw(drawInput(s, { options: opts, cursor: { track: 0, s: 9, g: 0 } }));
    expect(still.of('fillRect').filter((c) => c.args[3] === 14)).toEqual([]);
    const playing = draw(drawInput(s, { options: opts, playhead: 4, cursor: { track: 0, s: 9, g: 0 } }));
    const lit = playing.texts('10')[0]!;
    expect(boxBefore(playing, lit)).toMatchObject({ fillStyle: 'playhead' });
    expect(lit.fillStyle).toBe('editor');
    expect(playing.texts('5')[0]!.fillStyle).toBe('ink');
  });

  it('the highlighted space is the last note at or before the playhead', () => {
    const t = s.tracks[0]!;
    expect([highlightedSpace(t, 2.9), highlightedSpace(t, 2.9991), highlightedSpace(t, 6.5), highlightedSpace(t, 99)]).toEqual([-1, 3, 5, 7]);
  });

  it.each([
    [13, 1, 15, 13],
    [13, 2, 15, 15],
    [13, 0.6, 15, 11],
    [13, 1, 26, 13 * (1 + 11 / 30)],
    [13, 2, 26, 15 * (1 + 11 / 30)],
    [13, 2, 30, 15 * 1.4],
  ])('normal size %s at zoom %s and spacing %s gives notes of %s px', (normal, zoom, line, expected) => {
    expect(noteSize(normal, zoom, line)).toBeCloseTo(Math.round(expected * 10) / 10, 9);
  });
});

describe('effects, automation and texts', () => {
  const s = song({
    tracks: [
      {
        spaces: 16,
        hasTopText: true,
        topText: [[2, 'V']],
        effects: [
          { s: 4, letter: 'V', kind: 'volume' },
          { s: 4, letter: 'P', kind: 'pan' },
          { s: 8, letter: 'T', kind: 'tempo' },
        ],
        automation: [
          { s: 4, effect: 'mix', param: 'volume', value: 1, ramp: false },
          { s: 4, effect: 'mix', param: 'pan', value: 1, ramp: false },
          { s: 10, effect: 'mix', param: 'pan', value: 0, ramp: false },
        ],
      },
    ],
  });

  it('two effects on one space show "+", and its automation mark is shifted right', () => {
    const ctx = draw(drawInput(s));
    const y = layoutRows(s).rows[0]!.bottom + 20;
    expect(ctx.texts('+').map((c) => c.args)).toEqual([[X0 + 4 * 26 - 4, y]]);
    expect(ctx.texts('T').map((c) => c.args)).toEqual([[X0 + 8 * 26 - 4, y]]);
    expect(ctx.texts('◆').map((c) => c.args)).toEqual([
      [X0 + 4 * 26 - 4 + Math.round(0.7 * 10), y],
      [X0 + 10 * 26 - 4, y],
    ]);
  });

  it('text lines are drawn 4 px left of their space', () => {
    const ctx = draw(drawInput(s));
    const row = layoutRows(s).rows[0]!;
    expect(ctx.texts('V').find((c) => c.fillStyle === 'ink')!.args).toEqual([X0 + 2 * 26 - 4, row.staff - 20]);
  });
});

describe('the ruler', () => {
  const s = song({ length: 64, bars: [0, 16, 32, 48, 64], tracks: [{ spaces: 64 }] });

  it('draws beat numbers at zoom 1 but not at zoom 0.7', () => {
    const at1 = draw(drawInput(s, { zoom: 1 }));
    expect(at1.texts('2').filter((c) => c.fillStyle === 'muted').length).toBeGreaterThan(0);
    expect(at1.texts('01')[0]!.args).toEqual([X0 - 9, 17]);
    const beat = at1.texts('3').find((c) => c.fillStyle === 'muted')!;
    expect(beat.args).toEqual([X0 + 8 * 26 - 9, 22]);
    const at07 = draw(drawInput(s, { zoom: 0.7 }));
    expect(at07.calls.filter((c) => c.op === 'fillText' && c.fillStyle === 'muted' && /^[234]$/.test(c.text!))).toEqual([]);
    expect(at07.texts('02').length).toBe(1);
  });

  it('ticks are 11 px on every fourth space of a bar and 5 px between', () => {
    const ctx = draw(drawInput(s));
    const ticks = ctx.of('line').filter((c) => c.strokeStyle === 'bar' && c.args[3] === 40 && c.args[1]! >= 29);
    const lengthAt = (k: number) => {
      const x = Math.round(X0 + k * 26 - 11) + 0.5;
      const t = ticks.find((c) => c.args[0] === x)!;
      return t.args[3]! - t.args[1]!;
    };
    expect([0, 1, 4, 5, 16, 18].map(lengthAt)).toEqual([11, 5, 11, 5, 11, 5]);
  });

  it('a loop is shaded lighter while it is dragged', () => {
    const fills = (preview: boolean) =>
      draw(drawInput(s, { loop: { start: 16, end: 32 }, loopPreview: preview }))
        .of('fillRect')
        .filter((c) => c.fillStyle === 'accent' && c.args[0] === X0 + 16 * 26 - 11)
        .map((c) => [c.args[3], c.globalAlpha]);
    expect(fills(true)).toEqual([
      [40, 0.24],
      [4, 0.6],
    ]);
    expect(fills(false)).toEqual([
      [40, 0.14],
      [4, 0.9],
    ]);
  });

  it('the playhead shows a triangle and a line; over the header it does not', () => {
    const on = draw(drawInput(s, { playhead: 2 }));
    const x = X0 + 52;
    expect(on.of('line').filter((c) => c.strokeStyle === 'playhead').map((c) => [c.args, c.lineWidth])).toEqual([[[x, 8, x, 600], 1.5]]);
    const off = draw(drawInput(s, { playhead: 2, scrollLeft: 400 }));
    expect(off.of('line').filter((c) => c.strokeStyle === 'playhead')).toEqual([]);
  });
});

describe('rows', () => {
  it('draws bar lines, a double line for repeats and the final line, dots and the repeat count', () => {
    const s = song({ length: 48, bars: [0, { space: 16, openRepeat: true }, { space: 32, closeRepeat: 3 }, 48], tracks: [{ spaces: 48 }] });
    const ctx = draw(drawInput(s, { width: 2000 }));
    const row = layoutRows(s).rows[0]!;
    const bars = ctx.of('line').filter((c) => c.strokeStyle === 'bar' && c.args[1] === row.staff && c.args[3] === row.bottom);
    const xs = bars.map((c) => [c.args[0], c.lineWidth]);
    const at = (p: number) => Math.round(X0 + p * 26 - 11);
    expect(xs).toEqual([
      [at(0) + 0.5, 1],
      [at(16) + 0.5, 1],
      [at(32) + 0.5, 1],
      [at(48) + 0.5, 1],
      [at(16) - 4, 2],
      [at(32) - 4, 2],
      [at(48) - 4, 2],
    ]);
    expect(ctx.of('arc').map((c) => c.args)).toEqual([
      [X0 + 16 * 26 - 11 + 5, (row.staff + row.bottom) / 2 - 5, 2],
      [X0 + 16 * 26 - 11 + 5, (row.staff + row.bottom) / 2 + 5, 2],
      [X0 + 32 * 26 - 11 - 10, (row.staff + row.bottom) / 2 - 5, 2],
      [X0 + 32 * 26 - 11 - 10, (row.staff + row.bottom) / 2 + 5, 2],
    ]);
    // Its 11 px text stands with its foot on staff − 10, centred half its size above.
    expect(ctx.texts('×3')[0]).toMatchObject({ args: [X0 + 32 * 26 - 11 - 20, row.staff - 10 - 5.5], textBaseline: 'middle', fillStyle: 'accent', font: fontString('Consolas', 11) });
  });

  it('a track of another meter draws its own bar lines and numbers inside the passage, not the song bars', () => {
    const s = song({ length: 64, bars: [0, 16, 32, 48, 64], tracks: [{ id: 'a', spaces: 64 }, { id: 'b', spaces: 64 }] });
    const passages = polymeterPassages({ polymeters: [{ start: 0, end: 48, meters: [{ track: 'a', beats: 4, unit: 4 }, { track: 'b', beats: 3, unit: 4 }] }] });
    const ctx = draw(drawInput(s, { passages, width: 2000 }));
    const rows = layoutRows(s).rows;
    const barXs = (row: number) =>
      ctx
        .of('line')
        .filter((c) => c.strokeStyle === 'bar' && c.args[1] === rows[row]!.staff && c.args[3] === rows[row]!.bottom && c.lineWidth === 1)
        .map((c) => (c.args[0]! - 0.5 - Math.round(X0 - 11)) / 26);
    expect(barXs(0)).toEqual([0, 16, 32, 48, 64]);
    expect(barXs(1)).toEqual([12, 24, 36, 0, 48, 64]);
    expect(ctx.texts('4/4').length).toBe(1);
    expect(ctx.texts('3/4  1').length).toBe(1);
    expect(['2', '3', '4'].map((n) => ctx.texts(n).filter((c) => c.fillStyle === 'accent').length)).toEqual([1, 1, 1]);
  });

  it('draws only the notes in the visible plain range', () => {
    const notes = Array.from({ length: 400 }, (_, i) => fret(i * 4, 0, i % 10));
    const s = song({ length: 1600, tracks: [{ spaces: 1600, notes }] });
    const ctx = draw(drawInput(s, { scrollLeft: 26 * 800 }));
    const [from, to] = visibleRange(26 * 800, 604, 1);
    const drawn = ctx.of('fillText').filter((c) => c.font === fontString('Consolas', 13) && c.fillStyle === 'ink' && c.textBaseline === 'middle');
    expect(drawn.length).toBe(notes.filter((n) => n.s >= from && n.s <= to).length);
    expect(drawn.length).toBeLessThan(10);
  });

  it.each([0, 0.5, 1])('of a song of 300 tracks draws the rows in view only, scrolled %f of the way', (part) => {
    // Each track has one fret, its number the track's last digit: the numbers drawn are the rows drawn.
    const s = song({ tracks: Array.from({ length: 300 }, (_, t) => ({ spaces: 16, notes: [fret(2, 0, t % 10)] })) });
    const rows = layoutRows(s).rows;
    const end = rows.at(-1)!.top + rows.at(-1)!.height - 600;
    const top = Math.round(end * part);
    const ctx = draw(drawInput(s, { scrollTop: top, cursor: { track: 299, s: 9, g: 0 } }));
    const inView = rows.filter((r) => r.top + r.height - top > 40 && r.top - top < 600);
    const drawn = ctx.of('fillText').filter((c) => c.font === fontString('Consolas', 13) && c.fillStyle === 'ink' && c.textBaseline === 'middle');
    expect(drawn.map((c) => c.text)).toEqual(inView.map((r) => String(r.track % 10)));
    expect(inView.length).toBeLessThan(12);
  });

  it('draws notes that come in any order', () => {
    const s = song({ tracks: [{ spaces: 16, notes: [fret(9, 0, 3), fret(2, 1, 8), fret(5, 0, 11)] }] });
    const ctx = draw(drawInput(s, { cursor: { track: 0, s: 2, g: 1 } }));
    expect(['3', '8', '11'].map((t) => ctx.texts(t).filter((c) => c.fillStyle !== 'muted').length)).toEqual([1, 2, 1]);
  });

  it('hides the cursor while playing, unless asked to keep it', () => {
    const s = song({ tracks: [{ spaces: 16 }] });
    const cursorBoxes = (input: DrawInput) => draw(input).of('fillRect').filter((c) => c.fillStyle === 'accent' && c.args[2] === 26);
    expect(cursorBoxes(drawInput(s)).length).toBe(1);
    expect(cursorBoxes(drawInput(s, { playhead: 3 })).length).toBe(0);
    expect(cursorBoxes(drawInput(s, { playhead: 3, options: { ...drawInput(s).options, hideCursorWhilePlaying: false } })).length).toBe(1);
  });

  it('fills the selection over its span on the selected tracks', () => {
    const s = song({ tracks: [{ spaces: 16 }, { spaces: 16 }, { spaces: 16 }] });
    const rows = layoutRows(s).rows;
    const ctx = draw(drawInput(s, { selection: { anchor: { track: 0, s: 2, g: 0 }, focus: { track: 1, s: 4, g: 0 } } }));
    expect(ctx.of('fillRect').filter((c) => c.fillStyle === 'selection').map((c) => c.args)).toEqual([
      [X0 + 52 - 8, rows[0]!.staff - 9, 3 * 26, rows[0]!.bottom - rows[0]!.staff + 18],
      [X0 + 52 - 8, rows[1]!.staff - 9, 3 * 26, rows[1]!.bottom - rows[1]!.staff + 18],
    ]);
  });

  it('spaces chords so that none overlaps the one before', () => {
    const s = song({ tracks: [{ spaces: 16 }] });
    const ctx = draw(drawInput(s, { chords: [[{ space: 1, text: 'Cmaj7' }, { space: 2, text: 'G' }]] }));
    const first = ctx.texts('Cmaj7')[0]!;
    const second = ctx.texts('G').find((c) => c.font.startsWith('bold'))!;
    expect(first.args[0]).toBe(X0 + 26 - 4);
    expect(second.args[0]).toBeCloseTo(first.args[0]! + 5 * 13 * 0.6 + 6, 9);
  });
});

describe('the header column', () => {
  it('drops "Track n - " from names and counts strings or drum lines', () => {
    const s = song({ tracks: [{ name: 'Track 1 - Lead', spaces: 16 }, { name: 'Kit', strings: 5, percussion: true, spaces: 16 }] });
    const ctx = draw(drawInput(s));
    expect(ctx.texts('Lead').length).toBe(1);
    expect(ctx.texts('6 strings').length).toBe(1);
    expect(ctx.texts('5 drum lines').length).toBe(1);
    expect(ctx.texts('1')[0]!.fillStyle).toBe('ink');
    expect(ctx.texts('2')[0]!.fillStyle).toBe('muted');
  });

  it.each([
    ['Track 3 - Bass', 'Bass'],
    ['  track 12 -  Rhythm  ', 'Rhythm  '],
    ['Track Two', 'Track Two'],
    ['Lead - Track 1', 'Lead - Track 1'],
  ])('%j is shown as %j', (name, shown) => {
    expect(shownName(name)).toBe(shown);
  });

  it('string names are right-aligned at 182 on the left side and left-aligned at R + 14 on the right', () => {
    const s = song({ tracks: [{ spaces: 16 }] });
    const left = draw(drawInput(s)).texts('A')[0]!;
    expect([left.args[0], left.textAlign]).toEqual([182, 'right']);
    const right = draw(drawInput(s, { geometry: headerGeometry(800, 'right') })).texts('A')[0]!;
    expect([right.args[0], right.textAlign]).toEqual([590 + 14, 'left']);
  });

  it('a folded row shows the number and the first 18 characters of the name', () => {
    const s = song({ tracks: [{ name: 'A very long track name indeed', spaces: 16 }] });
    const ctx = draw(drawInput(s, { rows: layoutRows(s, { folded: [true] }).rows }));
    expect(ctx.texts('A very long track ').length).toBe(1);
    expect(ctx.texts('E').length).toBe(0);
  });

  it('shows the drop hint only in the main editor with room below the last row', () => {
    const hint = 'Drop an instrument or a sound from the browser here for a new track';
    const s = song({ tracks: [{ spaces: 16 }] });
    expect(draw(drawInput(s)).texts(hint)[0]).toMatchObject({ args: [196 + 16, 191 + 30], globalAlpha: 0.55 });
    expect(draw(drawInput(s, { main: false })).texts(hint)).toEqual([]);
    expect(draw(drawInput(s, { height: 230 })).texts(hint)).toEqual([]);
  });
});

describe('colours and fonts', () => {
  it('reads every colour from its CSS variable', () => {
    const style = { getPropertyValue: (name: string) => (name === '--tab-font' ? ' Fira Mono ' : name === '--bar' ? '' : ` v${name}`) };
    const { palette, tabFont } = readPalette(style);
    expect(palette.selectedTrack).toBe('v--selected-track');
    expect(palette.bar).toBe('#000');
    expect(tabFont).toBe('Fira Mono');
  });

  it.each([
    ['Consolas', 13, false, '13px "Consolas", "DejaVu Sans Mono", monospace'],
    ['Segoe UI', 10, true, 'bold 10px "Segoe UI", "Noto Sans", "DejaVu Sans", sans-serif'],
    ['Arial', 11, false, '11px "Arial", "Liberation Sans", sans-serif'],
  ] as const)('%s %s px (bold %s) is %s', (family, size, bold, expected) => {
    expect(fontString(family, size, bold)).toBe(expected);
  });

  it('a loaded tab font is used for notes', () => {
    const s = song({ tracks: [{ spaces: 16, notes: [fret(1, 0, 7)] }] });
    expect(draw(drawInput(s, { tabFont: 'Fira Mono' })).texts('7')[0]!.font).toBe('13px "Fira Mono", monospace');
  });
});

describe('marks over the staff and between the numbers', () => {
  interface Rect {
    what: string;
    x: number;
    y: number;
    w: number;
    h: number;
  }
  const inside = (a: Rect, b: Rect) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

  /** The boxes under the numbers, and the boxes of every accent text and label box drawn on the rows. */
  function drawn(ctx: RecordingContext, size: number): { numbers: Rect[]; marks: Rect[] } {
    const numbers: Rect[] = [];
    const marks: Rect[] = [];
    ctx.calls.forEach((c, i) => {
      if (c.op === 'fillRect' && (c.fillStyle === 'editor' || c.fillStyle === 'selected-track') && c.args[1]! > 40) {
        const [x, y, w, h] = c.args as [number, number, number, number];
        const next = ctx.calls[i + 1];
        if (h === size + 1) numbers.push({ what: `number ${next?.text ?? ''}`, x, y, w, h });
        else if (h === 11) marks.push({ what: `label box ${next?.text ?? ''}`, x, y, w, h });
      }
      if (c.op === 'fillText' && c.fillStyle === 'accent' && c.args[1]! > 40) {
        expect(c.textBaseline).toBe('middle');
        const f = fontSize(c.font);
        const w = [...c.text!].length * f * 0.6;
        const left = c.textAlign === 'center' ? c.args[0]! - w / 2 : c.textAlign === 'right' ? c.args[0]! - w : c.args[0]!;
        marks.push({ what: c.text!, x: left, y: c.args[1]! - f / 2, w, h: f });
      }
    });
    return { numbers, marks };
  }

  // The top string in thirty-seconds under a 2:1 bracket, a meter label at the start and a
  // closing repeat, with hammer-ons, pull-offs and slides on two- and three-digit frets.
  const x = [...Array.from({ length: 17 }, (_, i) => i / 2), ...Array.from({ length: 8 }, (_, i) => 9 + i)];
  const notes = ['12', 'h14', 'p12', 'h14', '5', 'h12', 'p14', '/17', '\\15', '100', 'h127', 'p100', 'b7', 'r9', '~9', '<12', '5', 'h12', 'p14', '10', 'h12', 'p10', '/12', '3'].flatMap((cell, s) => {
    const fx = /^\d/.test(cell) ? undefined : cell[0]!;
    const t = fx ? cell.slice(1) : cell;
    return [5, 4].map((g) => fret(s, g, Number(t), fx));
  });
  const s = song({
    length: 16,
    bars: [0, { space: 16, closeRepeat: 2 }],
    tracks: [{ id: 'a', x, spaces: x.length - 1, notes, regions: [{ from: 0, to: 16, spaces: 2, inTimeOf: 1 }] }],
  });
  const passages = polymeterPassages({ polymeters: [{ start: 0, end: 16, meters: [{ track: 'a', beats: 4, unit: 4 }] }] });

  it.each([0.6, 1 / 1.1, 1, 1.1, 1.5, 2].flatMap((zoom) => [15, 20, 26].map((line) => [zoom, line] as const)))(
    'at zoom %s and spacing %s no mark drawn covers a number',
    (zoom, line) => {
      const ctx = draw(drawInput(s, { zoom, rows: layoutRows(s, {}, line).rows, width: 2400, passages, cursor: { track: 0, s: 30, g: 0 } }));
      const { numbers, marks } = drawn(ctx, noteSize(13, zoom, line));
      expect(numbers.length).toBe(notes.length);
      expect(marks.map((m) => m.what)).toEqual(expect.arrayContaining(['4/4', '2:1', '×2', 'h', 'p', '/', '\\', 'b', 'r', '~', '<']));
      const faults = marks.flatMap((m) => numbers.filter((n) => inside(m, n)).map((n) => `${m.what} over ${n.what}`));
      expect(faults).toEqual([]);
    },
  );
});

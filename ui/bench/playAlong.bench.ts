// The play-along highway per animation frame: one frame of a 2,000-note chart and of a 50-note
// chart, drawn into a 2D context that only counts what it is asked to do (the drawing work of the
// canvas itself is the browser's). The notes in view are found by binary search, so the long
// chart should cost about what the short one does. Goals: under a quarter of a 60 Hz frame
// (4.2 ms) and within 1.5 times the 50-note chart.
// Run by hand: npx vitest bench --run bench/playAlong.bench.ts.

import { bench, describe } from 'vitest';
import { drawHighway, type Chart, type Draw2D } from '../src/practice/playAlong';

function chart(count: number): Chart {
  // Eight notes a second over six lanes, with a chord every eighth note.
  return {
    lanes: ['E2', 'A2', 'D3', 'G3', 'B3', 'E4'],
    drums: false,
    fullNotes: count,
    difficulty: 'expert',
    notes: Array.from({ length: count }, (_, i) => ({ id: i, t: i / 8, string: i % 6, fret: i % 13, muted: i % 17 === 0, chord: i % 8 === 0 ? i : null })),
  };
}

let ops = 0;
const counting: Draw2D = {
  fillStyle: '',
  strokeStyle: '',
  lineWidth: 1,
  font: '',
  textAlign: 'left',
  textBaseline: 'middle',
  fillRect: () => void ops++,
  beginPath: () => void ops++,
  moveTo: () => void ops++,
  lineTo: () => void ops++,
  stroke: () => void ops++,
  fillText: () => void ops++,
} as unknown as Draw2D;

const long = chart(2000);
const short = chart(50);
let frame = 0;
// Warmed up first, so that the first case does not carry the compiler's start.
const WARM = { warmupTime: 500, time: 1500 };

// 600 px show 4 s ahead and 1 s behind: from 1.5 s to 2 s in, both charts fill the view alike.
describe('one highway frame, 600 px wide, the view full of notes', () => {
  bench('2,000-note chart', () => {
    frame = (frame + 1) % 60;
    drawHighway(counting, long, 1.5 + frame / 120, 600, null);
  }, WARM);
  bench('50-note chart', () => {
    frame = (frame + 1) % 60;
    drawHighway(counting, short, 1.5 + frame / 120, 600, null);
  }, WARM);
});

export { ops };

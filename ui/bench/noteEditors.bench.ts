// @vitest-environment jsdom
// The clip's note editors per frame: one pointer move while 200 of a 5,000-note clip's notes are
// dragged in the piano roll (the handler, the clamped and snapped offsets written to the grid),
// and the drum steps of a 256-bar clip scrolled 60 px a frame and by a whole screen (the bars
// within 400 px of the view drawn; bars still in view are kept, a bar coming in takes over the
// buttons of one that left, and a scroll that changes no bar draws nothing). Goals: under 8 ms
// (half a 60 Hz frame) and under 4 ms. Under jsdom a screen's jump is mostly the rewriting of
// the five new bars' 880 step labels.
// Run by hand: npx vitest bench --run bench/noteEditors.bench.ts.

import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { bench, describe } from 'vitest';
import type { MidiClip, MidiNote } from '../src/clips/bars';
import { DrumSteps } from '../src/clips/DrumSteps';
import { PianoRoll } from '../src/clips/PianoRoll';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const runner = { run: async () => true };
const shell = { invoke: () => new Promise<never>(() => {}) } as never;

// 5,000 notes over 1,250 bars, four a bar-quarter; the first 200 are chosen with Ctrl+A on a
// clip that holds only them, then the rest are added, so the choice stays at 200.
const LENGTH = 1250 * 16;
const notes: MidiNote[] = Array.from({ length: 5000 }, (_, i) => ({ at: i * 4, length: 2, key: 40 + (i % 40), velocity: 60 + (i % 60) }));
const clip: MidiClip = { id: 'k1', start: 0, length: LENGTH, notes };

const rollBox = document.createElement('div');
document.body.append(rollBox);
const roll = createRoot(rollBox);
act(() => roll.render(createElement(PianoRoll, { clip, barStarts: [0], drums: false, arrangement: null, disabled: false, run: runner.run, shell })));
const grid = rollBox.querySelector<HTMLElement>('.roll-grid')!;
// Choose 200 notes with a box over the first 800 spaces.
const fire = (target: Element, type: string, x: number, y: number, mods: MouseEventInit = {}) =>
  act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0, ...mods })));
fire(grid, 'pointerdown', 0, 0);
fire(grid, 'pointermove', 24 * 800 - 1, 128 * 18 - 1);
fire(grid, 'pointerup', 24 * 800 - 1, 128 * 18 - 1);
const first = rollBox.querySelector<HTMLElement>('.roll-note[data-i="0"]')!;
const y0 = (127 - 40) * 18 + 4;
fire(first, 'pointerdown', 5, y0);
let dx = 0;

const stepsBox = document.createElement('div');
document.body.append(stepsBox);
const steps = createRoot(stepsBox);
const drumNotes: MidiNote[] = Array.from({ length: 256 * 8 }, (_, i) => ({ at: i * 2, length: 1, key: i % 2 ? 42 : 36, velocity: 90 }));
act(() =>
  steps.render(
    createElement(DrumSteps, {
      clip: { id: 'd1', start: 0, length: 256 * 16, notes: drumNotes },
      track: { id: 'm1', program: 0, source: { type: 'builtIn' } },
      disabled: false,
      run: runner.run,
      shell,
      sections: [],
      tabTracks: [],
      barStarts: [0],
    }),
  ),
);
const scroller = stepsBox.querySelector<HTMLElement>('.step-scroll')!;
let screen = 0;
let jump = 0;
function scrollTo(left: number) {
  act(() => {
    Object.defineProperty(scroller, 'scrollLeft', { value: left, configurable: true });
    scroller.dispatchEvent(new Event('scroll'));
  });
}

describe('note editors per frame', () => {
  bench('piano roll: one drag move of 200 of 5,000 notes', () => {
    dx = (dx + 31) % 2000;
    fire(grid, 'pointermove', 5 + dx, y0 - (dx % 90));
  });

  bench('drum steps: 256 bars, one scroll frame of 60 px', () => {
    screen = (screen + 1) % 1300;
    scrollTo(screen * 60);
  });

  bench('drum steps: 256 bars, a jump of one screen (1,600 px)', () => {
    jump = (jump + 1) % 48;
    scrollTo(jump * 1600);
  });
});

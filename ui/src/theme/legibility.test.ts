// The tab canvas in the front end's own colour schemes: every pair the drawing lays one on the
// other (fret numbers, technique letters, the cursor, strings, bar lines, the ruler and the
// headers) reads at 4.5:1 for text and 3:1 for lines and marks, with the skinned schemes' paper
// as the style sheet puts it on the canvas.

import { describe, expect, it } from 'vitest';
import { FRONT_END_IDS, frontEndScheme } from './schemes';
import { canvasPalette, contrast, over, pairContrasts, sheetSource, shortfalls } from './testing/legibility';

const sheet = sheetSource();

describe('the tab canvas in the front-end schemes', () => {
  it.each(FRONT_END_IDS)('%s draws every pair legibly', (id) => {
    const scheme = frontEndScheme(id)!;
    expect(shortfalls(id, canvasPalette(id, scheme.colors, sheet))).toEqual([]);
  });

  it('reads the skinned paper from the sheet and a flat theme from its own colours', () => {
    const synthwave = canvasPalette('synthwave', frontEndScheme('synthwave')!.colors, sheet);
    expect(synthwave.editor).toBe('#4b4196');
    const flat = canvasPalette('studio-dark', { editor: '#1c1c1e', string: '#45494b' }, sheet);
    expect(flat).toEqual({ editor: '#1c1c1e', string: '#45494b' });
  });
});

describe('the contrast reckoning', () => {
  it.each([
    ['#000000', '#ffffff', 21],
    ['#767676', '#ffffff', 4.54],
    ['#ffffff', '#ffffff', 1],
  ] as const)('%s on %s is %d:1', (a, b, ratio) => {
    expect(contrast(over(a, [0, 0, 0]), over(b, [0, 0, 0]))).toBeCloseTo(ratio, 2);
  });

  it('lays a see-through colour on its ground', () => {
    expect(over('rgb(181 101 29 / 28%)', [255, 255, 255])).toEqual([234, 212, 192]);
    const palette = canvasPalette('flat', { editor: '#ffffff', panel: '#ffffff', ink: '#000000', muted: '#000000', accent: '#000000', 'selected-track': '#ffffff', selection: '#00000000', string: '#000000', bar: '#000000', border: '#000000', playhead: '#000000' }, sheet);
    const selection = pairContrasts(palette).find((p) => p.bg === 'selection')!;
    expect(selection.ratio).toBeCloseTo(21, 5);
  });
});

// @vitest-environment node
// The tab canvas in the built-in themes as theme_get answers them (through tools/command-driver):
// every pair the drawing lays one on the other reads at 4.5:1 for text and 3:1 for lines and
// marks, with the skinned themes' paper as the style sheet puts it on the canvas.

import { describe, expect, it } from 'vitest';
import { contractDrivers } from '../testing/driverContract';
import { canvasPalette, sheetSource, shortfalls } from './testing/legibility';

const start = contractDrivers();

describe('the tab canvas in the built-in themes', () => {
  it('draws every pair legibly in each', async (ctx) => {
    const { shell } = await start(ctx, ['themes_list', 'theme_get']);
    const sheet = sheetSource();
    const list = await shell.command('themes_list');
    expect(list.length).toBeGreaterThan(0);
    const failures: string[] = [];
    for (const entry of list) {
      const theme = await shell.command('theme_get', { id: entry.id });
      failures.push(...shortfalls(entry.id, canvasPalette(entry.id, theme.colors, sheet)));
    }
    expect(failures).toEqual([]);
  });
});

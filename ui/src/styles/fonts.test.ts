import { describe, expect, it } from 'vitest';
import { canvasFont, fontStack, MONO_FONT, parseFamilies, UI_FONT } from './fonts';

describe('font stacks', () => {
  it.each<[string, string]>([
    ['"Segoe UI", sans-serif', '"Segoe UI", "Noto Sans", "DejaVu Sans", sans-serif'],
    ['Consolas, monospace', '"Consolas", "DejaVu Sans Mono", monospace'],
    ['Cascadia Mono', '"Cascadia Mono", "DejaVu Sans Mono"'],
    ['Lucida Console', '"Lucida Console", "DejaVu Sans Mono"'],
    ['"Courier New", monospace', '"Courier New", "Liberation Mono", monospace'],
    ['Arial', '"Arial", "Liberation Sans"'],
    ['"Times New Roman", serif', '"Times New Roman", "Liberation Serif", serif'],
    ['Tahoma', '"Tahoma", "DejaVu Sans"'],
    ['Georgia, serif', '"Georgia", "DejaVu Serif", serif'],
    ['serif, Georgia', '"Georgia", "DejaVu Serif", serif'],
    ['Tunvale Tab', '"Tunvale Tab"'],
  ])('%s', (given, stack) => {
    expect(fontStack(parseFamilies(given)!)).toBe(stack);
  });

  it('gives the canvases the style sheet stacks', () => {
    expect(UI_FONT).toBe('"Segoe UI Variable Text", "Segoe UI", "Noto Sans", "DejaVu Sans", system-ui, sans-serif');
    expect(canvasFont(11, MONO_FONT, 600)).toBe('600 11px "Consolas", "DejaVu Sans Mono", monospace');
  });
});

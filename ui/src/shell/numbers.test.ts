import { describe, expect, it } from 'vitest';
import { fixedText } from './numbers';

describe('fixedText', () => {
  it.each([
    [-32.94, 1, '−32.9'],
    [-0.04, 1, '0.0'],
    [-0.0, 1, '0.0'],
    [0.04, 1, '0.0'],
    [4, 1, '4.0'],
    [-1.005, 2, '−1.00'],
    [-7, 0, '−7'],
  ])('writes %s with %s decimals as %s', (value, digits, text) => {
    expect(fixedText(value, digits)).toBe(text);
    expect(fixedText(value, digits)).not.toContain('-');
  });
});

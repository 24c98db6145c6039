import { describe, expect, it } from 'vitest';
import { fitBar, moreTitle, type FitModel } from './overflow';

/** A bar of fixed-width items in a window of a given width; compact saves a few pixels. */
function bar(width: number, items: Array<[id: string, priority: number, px: number]>, fixed = 400) {
  let compact = false;
  let moved: string[] = [];
  let shown = true;
  const model: FitModel = {
    shown: () => shown,
    items: () => items.map(([id, priority]) => ({ id, priority })),
    moved: () => moved,
    compact: () => compact,
    overflows: () => fixed - (compact ? 20 : 0) + items.filter(([id]) => !moved.includes(id)).reduce((sum, [, , px]) => sum + px, 0) > width,
    setCompact: (on) => (compact = on),
    setMoreShown: () => {},
    restoreAll: () => (moved = []),
    moveToPanel: (id) => moved.push(id),
    updateGroups: () => {},
  };
  return {
    model,
    resize(w: number) {
      width = w;
      fitBar(model);
      return { moved: [...moved], compact };
    },
    hide(on: boolean) {
      shown = !on;
      // A hidden bar measures nothing: zero wide, every item would seem to fit.
      if (on) width = 0;
    },
  };
}

// The items and priorities of the control bar that have a fixed width here.
const ITEMS: Array<[string, number, number]> = [
  ['cpu', 1, 80],
  ['link', 2, 90],
  ['tap', 3, 50],
  ['quantise', 4, 110],
  ['click', 15, 150],
];

describe('the control bar in a narrowing window', () => {
  it('moves CPU, then Link, then TAP into More and brings them back in reverse', () => {
    const b = bar(2000, ITEMS);
    expect(b.resize(2000)).toEqual({ moved: [], compact: false });
    expect(b.resize(865)).toEqual({ moved: [], compact: true });
    expect(b.resize(800)).toEqual({ moved: ['cpu'], compact: true });
    expect(b.resize(720)).toEqual({ moved: ['cpu', 'link'], compact: true });
    expect(b.resize(650)).toEqual({ moved: ['cpu', 'link', 'tap'], compact: true });
    expect(b.resize(720)).toEqual({ moved: ['cpu', 'link'], compact: true });
    expect(b.resize(800)).toEqual({ moved: ['cpu'], compact: true });
    expect(b.resize(2000)).toEqual({ moved: [], compact: false });
  });

  it('does nothing while the full bar fits', () => {
    const b = bar(2000, ITEMS);
    let touched = false;
    b.model.restoreAll = () => (touched = true);
    fitBar(b.model);
    expect(touched).toBe(false);
  });

  it('keeps its fit while hidden and fits again when shown', () => {
    const b = bar(2000, ITEMS);
    expect(b.resize(720)).toEqual({ moved: ['cpu', 'link'], compact: true });
    let touched = false;
    const restore = b.model.restoreAll;
    b.model.restoreAll = () => ((touched = true), restore());
    b.hide(true);
    expect(b.resize(0)).toEqual({ moved: ['cpu', 'link'], compact: true });
    expect(touched).toBe(false);
    b.hide(false);
    expect(b.resize(2000)).toEqual({ moved: [], compact: false });
    expect(touched).toBe(true);
  });

  it('counts the moved controls in the tooltip', () => {
    expect(moreTitle(1)).toBe("More: one control that doesn't fit in a window this narrow. Widen the window to bring them back.");
    expect(moreTitle(3)).toBe("More: 3 controls that don't fit in a window this narrow. Widen the window to bring them back.");
  });
});

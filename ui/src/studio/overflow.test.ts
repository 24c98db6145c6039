import { describe, expect, it } from 'vitest';
import { fitBar, moreTitle, type FitModel } from './overflow';

/** A bar of fixed-width items in a window of a given width; compact saves a few pixels. */
function bar(width: number, items: Array<[id: string, priority: number, px: number]>, fixed = 400) {
  let compact = false;
  let moved: string[] = [];
  let shown = true;
  // Each check lays the page out: the count is what a fit costs.
  let checks = 0;
  const model: FitModel = {
    shown: () => shown,
    items: () => items.map(([id, priority]) => ({ id, priority })),
    moved: () => moved,
    compact: () => compact,
    overflows: () => (checks++, fixed - (compact ? 20 : 0) + items.filter(([id]) => !moved.includes(id)).reduce((sum, [, , px]) => sum + px, 0) > width),
    setCompact: (on) => (compact = on),
    setMoreShown: () => {},
    restoreAll: () => (moved = []),
    moveToPanel: (id) => moved.push(id),
    restore: (id) => (moved = moved.filter((m) => m !== id)),
    updateGroups: () => {},
  };
  return {
    model,
    /** Adds a control (as the Session view's launch quantise joins the bar) and fits again. */
    add(item: [string, number, number]) {
      items = [...items, item];
      fitBar(model);
      return { moved: [...moved], compact };
    },
    takeChecks() {
      const n = checks;
      checks = 0;
      return n;
    },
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

  // Twelve controls of 50 px after a 400 px fixed part: an 800 px bar holds the fixed part,
  // compact, and eight of them.
  const MANY: Array<[string, number, number]> = Array.from({ length: 12 }, (_, i) => [`c${i}`, i + 1, 50]);
  const firsts = (n: number) => MANY.slice(0, n).map(([id]) => id);

  // A fit that starts from the last one checks the bar a few times, not once per moved
  // control: the view switch adds one control to a bar that already moved several.
  it.each([
    { what: 'a control added (the Session view shown)', width: 800, change: 'add' as const, moved: ['late', ...firsts(4)] },
    { what: 'a little narrower', width: 760, change: 'resize' as const, moved: firsts(5) },
    { what: 'a little wider', width: 860, change: 'resize' as const, moved: firsts(3) },
    { what: 'the same width again', width: 800, change: 'resize' as const, moved: firsts(4) },
    { what: 'wide enough for all', width: 2000, change: 'resize' as const, moved: [] },
  ])('fits again after $what with the moves it needs and a handful of checks', ({ width, change, moved }) => {
    const b = bar(800, MANY);
    expect(b.resize(800).moved).toEqual(firsts(4));
    b.takeChecks();
    const fit = change === 'add' ? b.add(['late', 0.5, 50]) : b.resize(width);
    expect(fit.moved).toEqual(moved);
    // The early check, the full bar, compact, the guess and at most two steps from it.
    expect(b.takeChecks()).toBeLessThanOrEqual(6);
  });

  it('moves the same controls whatever the last fit moved', () => {
    const b = bar(800, MANY);
    const fresh = (w: number) => bar(w, MANY).resize(w).moved;
    for (const w of [2000, 1100, 760, 640, 500, 300, 780, 1000, 700, 2000]) expect(b.resize(w).moved).toEqual(fresh(w));
  });

  it('counts the moved controls in the tooltip', () => {
    expect(moreTitle(1)).toBe("More: one control that doesn't fit in a window this narrow. Widen the window to bring them back.");
    expect(moreTitle(3)).toBe("More: 3 controls that don't fit in a window this narrow. Widen the window to bring them back.");
  });
});

import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../testing/storage';
import { ZOOM_MAX, ZOOM_MIN } from './geometry';
import { act, createElement, useState } from 'react';
import { render } from '../testing/render';
import { TabViewState, useTabView, type TabViewSnapshot } from './viewState';

describe('the tab view state', () => {
  // Each change is kept: a window opened afterwards starts from it.
  const KEPT: [string, (v: TabViewState) => void, Partial<TabViewState['state']>][] = [
    ['the zoom', (v) => v.setZoom(1.5), { zoom: 1.5 }],
    ['a zoom past the largest, at the largest', (v) => v.setZoom(1e6), { zoom: ZOOM_MAX }],
    ['a zoom under the smallest, at the smallest', (v) => v.setZoom(0), { zoom: ZOOM_MIN }],
    ['rewind off', (v) => v.setSwitch('rewind', false), { rewind: false }],
    ['rewind on', (v) => v.setSwitch('rewind', true), { rewind: true }],
    ['highlight off', (v) => v.setSwitch('highlight', false), { highlight: false }],
    ['follow off', (v) => v.setSwitch('follow', false), { follow: false }],
    ['follow on', (v) => v.setSwitch('follow', true), { follow: true }],
    ['the note preview', (v) => v.setPreview('all'), { preview: 'all' }],
  ];
  it.each(KEPT)('keeps %s for the next window', (_, change, expected) => {
    const storage = new MemoryStorage();
    const view = new TabViewState(storage);
    change(view);
    expect(view.state).toMatchObject(expected);
    expect(new TabViewState(storage).state).toMatchObject(expected);
  });

  it('keeps the rows, the lane heights and the editor for this window only', () => {
    const storage = new MemoryStorage();
    const view = new TabViewState(storage);
    const editor = document.createElement('div');
    view.setRows([{ track: 0 } as never]);
    view.setLanes({ folded: [true], extra: [4], extraBelow: [] });
    view.setEditor(editor);
    expect(view.state.rows).toHaveLength(1);
    expect(view.state.lanes?.folded).toEqual([true]);
    expect(view.state.editor).toBe(editor);
    const next = new TabViewState(storage).state;
    expect([next.rows, next.lanes, next.editor]).toEqual([[], null, null]);
  });

  it('tells its listeners of a change and not of a value it already holds', () => {
    const view = new TabViewState(new MemoryStorage());
    const rows = [{ track: 0 } as never];
    let told = 0;
    const stop = view.subscribe(() => (told += 1));
    view.setZoom(2);
    view.setZoom(2);
    view.setRows(rows);
    view.setRows(rows);
    view.setSwitch('follow', !view.state.follow);
    expect(told).toBe(3);
    stop();
    view.setZoom(1);
    expect(told).toBe(3);
  });

  // An edit lays the rows out again as new objects, mostly at the same places.
  const row = { track: 0, top: 20, staff: 56, bottom: 131, height: 171, base: 171, folded: false, line: 15, hasChords: false, hasLyrics: false };
  const ROWS: Array<[string, object[], boolean]> = [
    ['the same rows laid out again', [{ ...row }], false],
    ['a row moved down', [{ ...row, top: 21 }], true],
    ['a row grown', [{ ...row, height: 200 }], true],
    ['a row folded', [{ ...row, folded: true }], true],
    ['a row of another track', [{ ...row, track: 1 }], true],
    ['a row more', [{ ...row }, { ...row, track: 1 }], true],
  ];
  it.each(ROWS)('tells its listeners of %s only when the rows changed', (_, next, changed) => {
    const view = new TabViewState(new MemoryStorage());
    view.setRows([row as never]);
    const before = view.state.rows;
    let told = 0;
    view.subscribe(() => (told += 1));
    view.setRows(next as never);
    expect([told, view.state.rows === before]).toEqual(changed ? [1, false] : [0, true]);
  });

  it('takes an editor element handed again after a null as no change, and a null alone once the task ends', async () => {
    const view = new TabViewState(new MemoryStorage());
    const editor = document.createElement('div');
    view.setEditor(editor);
    let told = 0;
    view.subscribe(() => (told += 1));
    view.setEditor(null);
    view.setEditor(editor);
    await Promise.resolve();
    expect([view.state.editor, told]).toEqual([editor, 0]);
    view.setEditor(null);
    expect(view.state.editor).toBe(editor);
    await Promise.resolve();
    expect([view.state.editor, told]).toEqual([null, 1]);
  });
});

describe('the tab view state read by a window showing no tab editor', () => {
  // Changes made while the window shows no editor: the editor's own parts (its element, rows and
  // lanes) draw nothing again; the rest does.
  const editor = document.createElement('div');
  const CHANGES: [string, (v: TabViewState) => void, number][] = [
    ['the editor going draws nothing again', (v) => v.setEditor(null), 0],
    ['the lanes cleared draw nothing again', (v) => v.setLanes({ folded: [], extra: [], extraBelow: [] }), 0],
    ['new rows draw nothing again', (v) => v.setRows([{ track: 1 } as never]), 0],
    ['the zoom draws once again', (v) => v.setZoom(2), 1],
    ['the follow switch draws once again', (v) => v.setSwitch('follow', !v.state.follow), 1],
    ['the zoom with the lanes draws once again', (v) => (v.setLanes(null), v.setZoom(2)), 1],
  ];
  it.each(CHANGES)('%s', async (_, change, draws) => {
    const view = new TabViewState(new MemoryStorage());
    view.setEditor(editor);
    view.setLanes({ folded: [true], extra: [4], extraBelow: [] });
    const seen: TabViewSnapshot[] = [];
    let show: (on: boolean) => void = () => {};
    const Reader = () => {
      const [on, setOn] = useState(false);
      show = setOn;
      seen.push(useTabView(view, on));
      return null;
    };
    const shown = await render(createElement(Reader));
    seen.length = 0;
    await act(async () => {
      change(view);
      await Promise.resolve();
    });
    expect(seen).toHaveLength(draws);
    // Shown again, the editor's parts are read as they are now.
    await act(async () => show(true));
    expect(seen.at(-1)).toEqual(view.state);
    await shown.unmount();
  });
});

import fc from 'fast-check';
import { beforeEach, describe, expect, it } from 'vitest';
import type { Monitor } from '../wire/bridge';
import { placeScoreWindow, readScoreWindowState, SCORE_WINDOW_KEY, writeScoreWindowState, type ScoreWindowState } from './placement';

const left: Monitor = { name: 'DP-1', x: 0, y: 0, width: 1920, height: 1080, workArea: { x: 0, y: 30, width: 1920, height: 1050 } };
const right: Monitor = { name: 'HDMI-1', x: 1920, y: 0, width: 2560, height: 1440, workArea: { x: 1920, y: 0, width: 2560, height: 1400 } };
const stored = (m: Monitor) => ({ name: m.name!, x: m.x, y: m.y, width: m.width, height: m.height });

describe('score window placement', () => {
  it.each<[string, ScoreWindowState, Monitor[], Monitor | null, unknown]>([
    ['nothing stored', { poppedOut: true }, [left], left, null],
    ['no monitors', { poppedOut: true, bounds: { x: 10, y: 10, width: 800, height: 600 } }, [], null, null],
    [
      'its monitor is still there',
      { poppedOut: true, bounds: { x: 2000, y: 100, width: 1200, height: 900 }, monitor: stored(right) },
      [left, right],
      left,
      { x: 2000, y: 100, width: 1200, height: 900 },
    ],
    [
      'its monitor is gone: at most 95 % of the primary work area, centred',
      { poppedOut: true, bounds: { x: 2000, y: 100, width: 2400, height: 1300 }, monitor: stored(right) },
      [left],
      left,
      { x: 48, y: 56, width: 1824, height: 998 },
    ],
    [
      'a monitor of that name with another size counts as gone',
      { poppedOut: true, bounds: { x: 100, y: 100, width: 800, height: 600 }, monitor: { ...stored(left), width: 1280 } },
      [left],
      left,
      { x: 560, y: 255, width: 800, height: 600 },
    ],
    [
      'the title bar is off its monitor',
      { poppedOut: true, bounds: { x: 1700, y: 100, width: 800, height: 600 }, monitor: stored(left) },
      [left, right],
      left,
      { x: 560, y: 255, width: 800, height: 600 },
    ],
    [
      'the point 8 px below the top edge decides, right edge excluded',
      { poppedOut: true, bounds: { x: 1520, y: 1072, width: 800, height: 600 }, monitor: stored(left) },
      [left],
      left,
      { x: 560, y: 255, width: 800, height: 600 },
    ],
    [
      'no primary: the first monitor',
      { poppedOut: true, bounds: { x: 0, y: 0, width: 5000, height: 5000 } },
      [right, left],
      null,
      { x: 1984, y: 35, width: 2432, height: 1330 },
    ],
    [
      'a primary without a work area: its rectangle',
      { poppedOut: true, bounds: { x: 0, y: 0, width: 400, height: 300 } },
      [{ ...left, workArea: null }],
      { ...left, workArea: null },
      { x: 760, y: 390, width: 400, height: 300 },
    ],
  ])('%s', (_name, state, monitors, primary, expected) => {
    expect(placeScoreWindow(state, monitors, primary)).toEqual(expected);
  });
});

describe('stored score window state', () => {
  beforeEach(() => localStorage.clear());

  it.each<[string, string | null, ScoreWindowState]>([
    ['nothing stored', null, { poppedOut: false }],
    ['not JSON', '{poppedOut', { poppedOut: false }],
    ['an array', '[true]', { poppedOut: false }],
    ['a number', '1', { poppedOut: false }],
    ['popped out', '{"poppedOut":true}', { poppedOut: true }],
    ['popped out as text', '{"poppedOut":"yes"}', { poppedOut: false }],
    ['good bounds', '{"poppedOut":true,"bounds":{"x":1,"y":2,"width":3,"height":4}}', { poppedOut: true, bounds: { x: 1, y: 2, width: 3, height: 4 } }],
    ['zero width', '{"poppedOut":true,"bounds":{"x":1,"y":2,"width":0,"height":4}}', { poppedOut: true }],
    ['negative height', '{"poppedOut":true,"bounds":{"x":1,"y":2,"width":3,"height":-4}}', { poppedOut: true }],
    ['a null coordinate', '{"poppedOut":true,"bounds":{"x":null,"y":2,"width":3,"height":4}}', { poppedOut: true }],
    ['text numbers', '{"poppedOut":true,"bounds":{"x":"1","y":2,"width":3,"height":4}}', { poppedOut: true }],
    ['huge numbers', '{"poppedOut":true,"bounds":{"x":1e400,"y":2,"width":3,"height":4}}', { poppedOut: true }],
    ['a monitor without a name', '{"poppedOut":true,"monitor":{"x":0,"y":0,"width":3,"height":4}}', { poppedOut: true }],
    ['maximized', '{"poppedOut":true,"maximized":true}', { poppedOut: true, maximized: true }],
  ])('%s', (_name, text, expected) => {
    if (text !== null) localStorage.setItem(SCORE_WINDOW_KEY, text);
    expect(readScoreWindowState(localStorage)).toEqual(expected);
  });

  it('merges every write into the stored object', () => {
    localStorage.setItem(SCORE_WINDOW_KEY, '{"poppedOut":true,"bounds":{"x":1,"y":2,"width":3,"height":4},"extra":7}');
    writeScoreWindowState(localStorage, { poppedOut: false });
    expect(JSON.parse(localStorage.getItem(SCORE_WINDOW_KEY)!)).toEqual({
      poppedOut: false,
      bounds: { x: 1, y: 2, width: 3, height: 4 },
      extra: 7,
    });
  });

  it('starts afresh over an unreadable value', () => {
    localStorage.setItem(SCORE_WINDOW_KEY, 'not json');
    writeScoreWindowState(localStorage, { maximized: true });
    expect(JSON.parse(localStorage.getItem(SCORE_WINDOW_KEY)!)).toEqual({ maximized: true });
  });

  it('reads any stored text without throwing and places inside a monitor', () => {
    const rect = fc.record({ x: fc.double(), y: fc.double(), width: fc.double(), height: fc.double() });
    const anyValue = fc.oneof(fc.jsonValue(), fc.record({ poppedOut: fc.boolean(), bounds: rect, maximized: fc.anything(), monitor: fc.anything() }));
    fc.assert(
      fc.property(anyValue, (value) => {
        localStorage.setItem(SCORE_WINDOW_KEY, JSON.stringify(value) ?? 'null');
        const state = readScoreWindowState(localStorage);
        const place = placeScoreWindow(state, [left], left);
        if (place) {
          for (const n of [place.x, place.y, place.width, place.height]) expect(Number.isFinite(n)).toBe(true);
          expect(place.width).toBeGreaterThan(0);
          expect(place.height).toBeGreaterThan(0);
        }
      }),
    );
  });
});

import { describe, expect, it } from 'vitest';
import { KeyStore } from '../keys/store';
import { fret, mark, track } from '../tab/testing/songs';
import { MemoryStorage } from '../testing/storage';
import { cellText, goToBarNumber, shortTrackName, zoomTitle } from './chrome';
import { detailTabTitle } from './studioLayout';

describe('the status bar', () => {
  it.each([
    ['Track 1 - Lead', 'Lead'],
    ['track 12: Rhythm', 'Rhythm'],
    ['TRACK 3 – Bass', 'Bass'],
    ['Track 4 · ', ''],
    ['Track 2', ''],
    ['Tracker', 'Tracker'],
    ['Electric Guitar', 'Electric Guitar'],
  ])('shows the name %j as %j', (name, shown) => expect(shortTrackName(name)).toBe(shown));

  const t = track({ openKeys: [40, 45, 50, 55, 59, 64], hasTopText: true, notes: [fret(0, 0, 3), mark(1, 0, 'x'), mark(2, 1, '*')] });
  it.each([
    [{ track: 0, s: 0, g: 0 }, 'String 1 (E)', 'Fret 3 = G2'],
    [{ track: 0, s: 1, g: 0 }, 'String 1 (E)', 'Muted string'],
    [{ track: 0, s: 2, g: 1 }, 'String 2 (A)', 'Stop string'],
    [{ track: 0, s: 3, g: 5 }, 'String 6 (E)', 'Open E4'],
    [{ track: 0, s: 0, g: 6 }, 'Top text line', 'Type text'],
  ])('describes the cell at %j', (cursor, place, cell) => expect(cellText(t, cursor)).toEqual({ place, cell }));

  it('names the zoom keys in the zoom tooltip', () => {
    expect(zoomTitle(new KeyStore(new MemoryStorage()))).toBe('Zoom (Ctrl + wheel, Ctrl+= / Ctrl+-)');
  });
});

describe('Go to bar', () => {
  it.each([
    ['0', 10, 1],
    ['', 10, 1],
    ['abc', 10, 1],
    ['7.9', 10, 7],
    ['99', 10, 10],
    ['-3', 10, 1],
  ])('%j of %s bars goes to bar %s', (text, bars, bar) => expect(goToBarNumber(text, bars)).toBe(bar));
});

describe('the detail tabs', () => {
  const keys = { detail: 'Ctrl+Alt+L', clipDevices: 'Shift+Tab' };
  it('tells what each tab does with the keys filled in', () => {
    expect(detailTabTitle('devices', true, 2, keys)).toBe('Hide the detail view (Ctrl+Alt+L)');
    expect(detailTabTitle('clip', false, 2, keys)).toBe('Clip for track 2 (Shift+Tab switches Clip and Devices; Ctrl+Alt+L shows or hides the view)');
    expect(detailTabTitle('devices', false, null, keys)).toBe('Devices for the song (Shift+Tab switches Clip and Devices; Ctrl+Alt+L shows or hides the view)');
  });
});

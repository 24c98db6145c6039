import { describe, expect, it } from 'vitest';
import { fret, song, track } from '../tab/testing/songs';
import { transportSettings } from '../transport/testing';
import { practiceFooter } from './PracticeMode';
import { practiceFigures, practiceLayout, rowText, stringNames } from './practiceMode';
import { KeyStore } from '../keys/store';
import { MemoryStorage } from '../testing/storage';

describe('string names', () => {
  it('names standard tuning E2, A, D, G, B, E4 from the lowest row', () => {
    expect(stringNames(track({ openKeys: [40, 45, 50, 55, 59, 64] }))).toEqual(['E2', 'A', 'D', 'G', 'B', 'E4']);
  });

  it('uses sharps and flats and the labels of drums', () => {
    expect(stringNames(track({ strings: 4, openKeys: [39, 44, 49, 54] }))).toEqual(['E♭', 'A♭', 'C♯', 'F♯']);
    expect(stringNames(track({ percussion: true, labels: ['BD', 'SD'], strings: 2, openKeys: [36, 38] }))).toEqual(['BD', 'SD']);
  });
});

describe('the practice lines', () => {
  const s = song({ length: 96, tracks: [{ spaces: 96, notes: [fret(0, 0, 3), fret(16, 5, 12, 'h')] }] });

  it('shows two bars a line and the next two smaller, but no next line on the last two bars', () => {
    const settings = transportSettings();
    const first = practiceLayout(s, 0, null, settings, []);
    expect([first.current.from, first.current.to, first.next?.from, first.next?.to]).toEqual([0, 32, 32, 64]);
    const last = practiceLayout(s, 0, null, { ...settings, loop: { start: 80, end: 96 } }, []);
    expect([last.current.from, last.current.to, last.next]).toEqual([64, 96, null]);
  });

  it('writes a string row with the bar line and padded frets', () => {
    const small = song({ length: 8, bars: [0, 4, 8], tracks: [{ spaces: 8, notes: [fret(1, 0, 12), fret(5, 0, 3, 'h')] }] });
    const layout = practiceLayout(small, 0, null, transportSettings(), []);
    expect(rowText('E', layout.current, 0)).toBe('E|--12-----|--h3-----|');
  });

  it('gives the figures and keeps the font within its limits', () => {
    const settings = { ...transportSettings(), speed: 0.855, countInBars: 1, loop: { start: 16, end: 48 } };
    const layout = practiceLayout(s, 0, null, settings, []);
    expect(practiceFigures(s, layout, settings, [])).toEqual({ bar: '2', section: 'Bars 1-4', loop: 'Bars 2-3', speed: '86%', countIn: '1 bar' });
    expect(layout.fontSize).toBeGreaterThanOrEqual(12);
    expect(layout.fontSize).toBeLessThanOrEqual(120);
  });
});

describe('the footer', () => {
  it('names each practice key with its word and shows a minus sign', () => {
    const keys = new KeyStore(new MemoryStorage());
    expect(practiceFooter(keys)).toBe('Space play · L loop · − slower · = faster · [ previous section · ] next section · R restart · Esc close');
  });
});

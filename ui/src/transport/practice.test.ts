import { describe, expect, it } from 'vitest';
import { song } from '../tab/testing/songs';
import { MemoryStorage } from '../testing/storage';
import {
  TapTempo,
  barLengthText,
  loopBars,
  loopFieldValues,
  loopFromFields,
  loopStatus,
  parseSpeedText,
  positionTexts,
  readQuantise,
  speedForTempo,
  speedStep,
  tempoDisplay,
  tempoTitle,
  writtenTempo,
} from './practice';

describe('speed steps and typed speeds', () => {
  it.each([
    [1.97, 5, 2],
    [2, 5, 2],
    [0.27, -5, 0.25],
    [1, -5, 0.95],
    [0.333, 5, 0.38],
  ])('%s %s → %s', (from, step, to) => expect(speedStep(from, step)).toBe(to));

  it.each([
    ['250', null],
    ['', null],
    ['abc', null],
    ['24.9', null],
    ['25', 0.25],
    ['87.5', 0.875],
    ['200', 2],
  ])('typed %j reads %s', (text, speed) => expect(parseSpeedText(text)).toBe(speed));
});

describe('the loop range', () => {
  const tenBars = song({ length: 160 });
  const oneBar = song({ length: 16 });

  it('covers the bars from the start through end − 1', () => {
    expect(loopBars(tenBars, { start: 32, end: 80 })).toEqual([3, 5]);
    expect(loopBars(tenBars, { start: 40, end: 41 })).toEqual([3, 3]);
  });

  it('gives the status texts', () => {
    expect(loopStatus({ start: 0, end: 16 }, 1, 1, 10)).toBe('Looping bars 1–1 · repeats ignored');
    expect(loopStatus(null, 2, 5, 10)).toBe('Loop bars 2–5');
    expect(loopStatus(null, 5, 2, 10)).toBe('Enter a valid bar range');
    expect(loopStatus(null, 1, 11, 10)).toBe('Enter a valid bar range');
  });

  it('limits a one-bar song to bar 1', () => {
    expect(loopFieldValues(oneBar, null)).toEqual({ start: 1, length: 1 });
    expect(loopFromFields(oneBar, 3, 4)).toEqual({ start: 0, end: 16 });
  });

  it('sets the loop from the fields, clamped to the song', () => {
    expect(loopFromFields(tenBars, 9, 4)).toEqual({ start: 128, end: 160 });
    expect(loopFromFields(tenBars, 2.4, 1.4)).toEqual({ start: 16, end: 32 });
    expect(loopFromFields(tenBars, 0, 2)).toBeNull();
    expect(loopFromFields(tenBars, Number.NaN, 2)).toBeNull();
    expect(loopFieldValues(tenBars, { start: 16, end: 64 })).toEqual({ start: 2, length: 3 });
  });
});

describe('tap tempo', () => {
  it('gives 120 BPM for five taps 500 ms apart and keeps at most five', () => {
    const tap = new TapTempo();
    let tempo: number | null = null;
    for (let i = 0; i < 7; i++) tempo = tap.press(1000 + i * 500);
    expect(tempo).toBe(120);
    expect(tap.presses).toHaveLength(5);
  });

  it('starts a new count after a gap of more than two seconds', () => {
    const tap = new TapTempo();
    tap.press(0);
    tap.press(500);
    expect(tap.press(3000)).toBeNull();
    expect(tap.presses).toEqual([3000]);
  });

  it('turns a tapped tempo into a speed against the written one', () => {
    expect(speedForTempo(90, 120)).toBe(0.75);
    expect(speedForTempo(1000, 120)).toBe(2);
    expect(speedForTempo(90, 0)).toBeNull();
  });
});

describe('record quantise', () => {
  it.each([
    [null, 0],
    ['3', 0],
    ['16', 16],
    ['2', 2],
    ['x', 0],
  ])('stored %j reads %s', (stored, grid) => {
    const storage = new MemoryStorage();
    if (stored !== null) storage.setItem('tunvale.recordQuantise', stored);
    expect(readQuantise(storage)).toBe(grid);
  });
});

describe('the control bar texts', () => {
  it('writes a bar of 6 spaces as beats and one of 12 as quarters', () => {
    const s = song({ length: 34, bars: [0, 16, 22, 34] });
    expect(barLengthText(s, 17)).toBe('1.5 beats');
    expect(barLengthText(s, 25)).toBe('3/4');
    expect(barLengthText(s, 0)).toBe('4/4');
    expect(barLengthText(null, 0)).toBe('4/4');
  });

  it('pads the bar number and counts beats of four spaces', () => {
    expect(positionTexts(song({ length: 160 }), 100)).toEqual({ bar: 'BAR 007', beat: 'BEAT 2' });
  });

  it('takes the written tempo from the map at the position', () => {
    const s = song({ tempo: 100, tempoMap: [[32, 140]] });
    expect(writtenTempo(s, 10)).toBe(100);
    expect(writtenTempo(s, 32)).toBe(140);
    expect(writtenTempo(null, 0)).toBe(120);
  });

  it('shows Link’s tempo when stopped with Link on, and the ratio in the tooltip', () => {
    const t = { hasSong: true, written: 100, playing: false, reportedBpm: null, linkOn: true, linkTempo: 125, speed: 1 };
    expect(tempoDisplay(t)).toBe('125 BPM · LINK');
    expect(tempoTitle(t)).toBe('Playback tempo: written 100 BPM × 125% speed · Link');
    const plain = { ...t, linkOn: false, speed: 0.75 };
    expect(tempoDisplay(plain)).toBe('75 BPM');
    expect(tempoTitle(plain)).toBe('Playback tempo: written 100 BPM × 75% speed');
    expect(tempoDisplay({ ...plain, playing: true, reportedBpm: 88.26 })).toBe('88.3 BPM');
  });
});

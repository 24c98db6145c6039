// Long songs for the tab editor's benchmarks: bars of 16 spaces on six tracks, a note on most
// spaces, some techniques, track effects, text and a repeat every 32 bars.

import type { Song, SongNote, SongTrack } from '../src/document/types';
import { bar, trackSettings } from '../src/tab/testing/songs';

export function benchSong(bars: number, trackCount = 6): Song {
  const length = bars * 16;
  const tracks: SongTrack[] = [];
  for (let t = 0; t < trackCount; t++) {
    const notes: SongNote[] = [];
    for (let s = 0; s < length; s++) {
      if (s % 8 === 7) continue;
      const g = (s + t) % 6;
      const fret = (s * 7 + t * 3) % 24;
      notes.push({ s, g, fret, t: String(fret), ...(s % 5 === 0 ? { fx: 'h' } : {}) });
      if (s % 4 === 0) notes.push({ s, g: (g + 2) % 6, fret: fret % 12, t: String(fret % 12) });
    }
    notes.sort((a, b) => a.s - b.s || a.g - b.g);
    tracks.push({
      id: `t-${t}`,
      name: `Track ${t + 1} - Guitar ${t + 1}`,
      strings: 6,
      spaceCount: length,
      x: Array.from({ length: length + 1 }, (_, i) => i),
      notes,
      looseEffects: [],
      effects: Array.from({ length: Math.floor(bars / 4) }, (_, i) => ({ s: i * 64, letter: 'V', detail: 'Volume', kind: 'volume', value: 90 })),
      automation: [],
      regions: [],
      topText: Array.from({ length: Math.floor(bars / 2) }, (_, i) => [i * 32, 'A'] as [number, string]),
      bottomText: [],
      hasTopText: t === 0,
      hasBottomText: false,
      highestFret: 24,
      labels: ['E', 'A', 'D', 'G', 'B', 'E'],
      openKeys: [],
      percussion: false,
      settings: trackSettings(),
      instruments: [],
    });
  }
  const lines = Array.from({ length: bars + 1 }, (_, i) => bar({ space: i * 16, openRepeat: i % 32 === 0 && i < bars, closeRepeat: i % 32 === 8 ? 1 : null }));
  return { path: '', title: 'Bench', artist: '', album: '', transcribedBy: '', comment: '', version: 0, length, tempo: 120, tempoMap: [[0, 120]], bars: lines, warnings: [], tracks };
}

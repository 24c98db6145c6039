// @vitest-environment node
// Reading an edit's reply on songs of 30, 300 and 2,000 bars (six tracks, a fret typed into one
// track each time, never a state read in the two replies before): the reply with the hints beside it, as the shell sends it, and the same reply
// without them, as the reader scanned it before. Run by hand: npx vitest bench --run bench/viewReader.bench.ts

import { bench, describe } from 'vitest';
import { ViewReader } from '../src/document/viewReader';
import type { DocumentView, Song } from '../src/document/types';
import { benchSong } from './songs';

const status = (stamp: string) => ({ path: null, kind: 'kve', dirty: true, canUndo: true, canRedo: false, revision: 1, clipboardTracks: 0, projectOnly: false, docId: 1, stamp });

const keys = new Map<string, number>();
const key = (text: string) => {
  if (!keys.has(text)) keys.set(text, keys.size + 1);
  return keys.get(text)!;
};

/** The reply to an edit as the shell sends it, with hints or without. */
function reply(view: DocumentView, hinted: boolean): string {
  const text = JSON.stringify(view);
  if (!hinted) return `{"ok":${text}}`;
  const list = text.indexOf(',"tracks":[');
  const head = text.slice('{"song":'.length, list);
  let place = list + ',"tracks":['.length;
  const tracks = view.song.tracks.map((t) => {
    const own = JSON.stringify(t);
    const placed = [key(own), place, own.length];
    place += own.length + 1;
    return placed;
  });
  const hints = { stamp: view.status.stamp, head: [key(head), '{"song":'.length, head.length], tracks, parts: { project: 1, arrangement: 1, session: 1 } };
  return `{"hints":${JSON.stringify(hints)},"ok":${text}}`;
}

/** States of the song that differ by one fret on track 3, each read after the one before as a fresh edit. */
function replies(bars: number, hinted: boolean): string[] {
  const song = benchSong(bars);
  return Array.from({ length: 24 }, (_, fret) => {
    const edited: Song = {
      ...song,
      tracks: song.tracks.map((t, i) => (i === 3 ? { ...t, notes: t.notes.map((n, k) => (k === 100 ? { ...n, fret, t: String(fret) } : n)) } : t)),
    };
    return reply({ song: edited, status: status(`s${fret}`) }, hinted);
  });
}

for (const bars of [30, 300, 2000]) {
  describe(`an edit's reply at ${bars} bars`, () => {
    for (const hinted of [true, false]) {
      const texts = replies(bars, hinted);
      const reader = new ViewReader();
      let n = 0;
      reader.read(texts[23]!);
      bench(hinted ? 'with hints' : 'without hints', () => {
        reader.read(texts[n++ % texts.length]!);
      }, { time: 2000, warmupIterations: 20 });
    }
  });
}

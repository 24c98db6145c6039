// @vitest-environment node
// The tab editor on a 2,000-bar, 6-track song: laying the rows out, finding what is in view,
// and one draw of the visible page into a recording context, beside the same draw of a 20-bar
// song. Run by hand: npx vitest bench --run (not in CI).

import { bench, describe } from 'vitest';
import { drawTab, highlightedSpace, visibleRange } from '../src/tab/draw';
import { firstAtLeast, fitRows, layoutRows, spaceAt } from '../src/tab/geometry';
import { drawInput, RecordingContext } from '../src/tab/testing/recordingContext';
import { benchSong } from './songs';

const long = benchSong(2000);
const short = benchSong(20);
const ctx = new RecordingContext();
ctx.record = false;
// Both songs are drawn warm, as the editor draws them after the first frame.
const timing = { time: 3000, warmupIterations: 200 };

// A scroll position in the middle of the long song.
const middle = 26 * 16 * 1000;

describe('layout', () => {
  bench(
    'rows of 6 tracks',
    () => {
      layoutRows(long, { chords: [], lyrics: [] });
    },
    timing,
  );
  bench(
    'rows spread to fit',
    () => {
      fitRows(long, {}, 900);
    },
    timing,
  );
});

describe('visible-range search', () => {
  const track = long.tracks[3]!;
  bench(
    'first note, bar and space in view, and the highlighted space',
    () => {
      const [from] = visibleRange(middle, 1400, 1);
      firstAtLeast(track.notes, from, (n) => track.x[n.s]!);
      firstAtLeast(long.bars, from, (b) => b.space);
      spaceAt(track, from);
      highlightedSpace(track, from + 20);
    },
    timing,
  );
});

describe('one draw of the visible page', () => {
  const longInput = drawInput(long, { width: 1600, height: 1000, rows: layoutRows(long).rows, scrollLeft: middle, cursor: { track: 2, s: 16000, g: 3 }, playhead: 16010 });
  const shortInput = drawInput(short, { width: 1600, height: 1000, rows: layoutRows(short).rows, scrollLeft: 0, cursor: { track: 2, s: 100, g: 3 }, playhead: 110 });
  bench(
    '20 bars, 6 tracks',
    () => {
      drawTab(ctx as unknown as CanvasRenderingContext2D, shortInput);
    },
    timing,
  );
  bench(
    '2,000 bars, 6 tracks',
    () => {
      drawTab(ctx as unknown as CanvasRenderingContext2D, longInput);
    },
    timing,
  );
});

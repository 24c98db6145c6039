import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { render, type Rendered } from '../testing/render';
import { MemoryStorage } from '../testing/storage';
import { clipBlocks } from './blocks';
import { ClipLane } from './ClipLane';
import { clipsInSpan, drawnSpan } from './clipWindow';
import { ScrollPlace } from './scrollPlace';
import { ArrangementStore } from './store';
import { RecordingClient, testArrangement, testOrder, testSong } from './testing/arrangements';
import type { MidiClip } from '../generated/commands';
import { bar } from '../tab/testing/songs';

// A 64-bar song (1,024 spaces, 26 px a space at zoom 1: 26,624 px of lane) with a clip of 24
// spaces every 32 (clip i from x 14 + 832 i, 624 px wide), and one long clip over the first 200
// spaces (to x 5,214) on a lane of its own.
const SPACES = 1024;
const song = testSong({ length: SPACES, bars: Array.from({ length: 65 }, (_, i) => bar(i * 16)) });
const spaced: MidiClip[] = Array.from({ length: 32 }, (_, i) => ({ id: `c${i}`, start: i * 32, length: 24, notes: [] }));
const long: MidiClip[] = [{ id: 'long', start: 0, length: 200, notes: [] }, ...spaced.slice(20)];

let shown: Rendered | null = null;
afterEach(async () => {
  await shown?.unmount();
  shown = null;
});

/** A lane of `clips` on track m1 that the test scrolls; the ids of the clips it draws. */
async function lane(clips: MidiClip[]) {
  const arrangement = testArrangement();
  const track = { ...arrangement.midiTracks!.find((t) => t.id === 'm1')!, clips };
  arrangement.midiTracks = [track, ...arrangement.midiTracks!.filter((t) => t.id !== 'm1')];
  const store = new ArrangementStore(new MemoryStorage());
  const place = new ScrollPlace();
  const Lane = () => {
    return (
      <ClipLane
        song={song}
        kind="midi"
        track="m1"
        name="Keys"
        client={new RecordingClient()}
        onError={() => {}}
        zoom={1}
        place={place}
        folded={false}
        blocks={clipBlocks(song, track, 'midi')}
        arrangement={arrangement}
        order={testOrder(song, arrangement)}
        store={store}
        state={store.get()}
      />
    );
  };
  shown = await render(<Lane />);
  const drawn = () => [...shown!.container.querySelectorAll('[data-clip]')].map((c) => c.getAttribute('data-clip'));
  const scroll = (left: number) =>
    act(() => {
      place.set(left, 0);
    });
  return { drawn, scroll };
}

const ids = (from: number, past: number) => Array.from({ length: past - from }, (_, i) => `c${from + i}`);

describe('the clips a lane draws along time', () => {
  it.each([
    // The view [scroll, scroll + view] lies inside the stretch, with the margin on both sides.
    { scroll: 0, view: 1024, span: [-1000, 3024] },
    { scroll: 999, view: 1024, span: [-1000, 3024] },
    { scroll: 1000, view: 1024, span: [0, 4024] },
    { scroll: 5000, view: 1600, span: [4000, 8600] },
    { scroll: -40, view: 0, span: [-1000, 2000] },
  ])('scrolled to $scroll with $view px in view, the stretch drawn is $span', ({ scroll, view, span }) => {
    expect(drawnSpan(scroll, view)).toEqual(span);
  });

  it.each([
    { name: 'the first four at the start', span: [-1000, 3024] as const, clips: ids(0, 4) },
    { name: 'one ending on the stretch\'s left edge is left out', span: [638, 2000] as const, clips: ['c1', 'c2'] },
    { name: 'one starting on its right edge is left out', span: [0, 846] as const, clips: ['c0'] },
    { name: 'one reaching 1 px into it on either side is drawn', span: [637, 847] as const, clips: ['c0', 'c1'] },
    { name: 'the last ones at the end', span: [25000, 27000] as const, clips: ids(30, 32) },
  ])('$name', ({ span, clips }) => {
    const blocks = clipBlocks(song, { clips: spaced }, 'midi');
    expect(clipsInSpan(blocks, 26, span).map((b) => b.id)).toEqual(clips);
  });

  it('a scroll along the lane draws the clips coming into view and lets go of those left behind', async () => {
    const t = await lane(spaced);
    // The window is 1,024 px wide in the test's page.
    expect(t.drawn()).toEqual(ids(0, 4));
    t.scroll(900);
    expect(t.drawn()).toEqual(ids(0, 4));
    t.scroll(5000);
    expect(t.drawn()).toEqual(ids(5, 10));
    t.scroll(26624 - 1024);
    expect(t.drawn()).toEqual(ids(29, 32));
    t.scroll(0);
    expect(t.drawn()).toEqual(ids(0, 4));
  });

  it('a clip starting far before the view and ending in it is drawn', async () => {
    const t = await lane(long);
    t.scroll(5000);
    expect(t.drawn()).toEqual(['long']);
    t.scroll(16000);
    expect(t.drawn()).toEqual(ids(20, 23));
  });
});

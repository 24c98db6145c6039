// @vitest-environment jsdom
// The arrangement per pointer move and per scroll block: one pointer move while 200 chosen clips
// are dragged over 16 MIDI lanes (the pointer handler, the snapped preview and what it changes on
// the page: the shift of every lane's ghost layer, or nothing when the snapped place is the same;
// a change of lane shift or copy draws the lanes again), and the grid lines of a 4,000-px window
// at zoom 0.1 over 2,000 bars. Goals, as shares of a 60 Hz frame: under 4 ms and under 1 ms.
// Run by hand: npx vitest bench --run bench/arrangement.bench.ts.

import { act, createElement, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { bench, describe } from 'vitest';
import { clipBlocks } from '../src/arrangement/blocks';
import { ClipLane } from '../src/arrangement/ClipLane';
import { ScrollPlace } from '../src/arrangement/scrollPlace';
import { barStarts, gridLines, gridStep, laneUnit } from '../src/arrangement/grid';
import { ArrangementStore, type ClipRef } from '../src/arrangement/store';
import { RecordingClient } from '../src/arrangement/testing/arrangements';
import type { Song } from '../src/document/types';
import { song as makeSong } from '../src/tab/testing/songs';
import { laneOrder } from '../src/mirror/lanes';
import type { ArrangementReply } from '../src/generated/commands';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const BARS = 2000;
const song: Song = makeSong({
  title: 'Long',
  length: BARS * 16,
  bars: Array.from({ length: BARS + 1 }, (_, i) => i * 16),
  tracks: [{ id: 't1', name: 'Guitar', spaceCount: BARS * 16, x: [] }],
});

// 16 MIDI lanes of 13 clips each, 200 of them chosen.
const midiTracks = Array.from({ length: 16 }, (_, l) => ({
  id: `m${l}`,
  name: `Keys ${l}`,
  clips: Array.from({ length: 13 }, (_, c) => ({ id: `k${l}-${c}`, start: c * 32, length: 16, notes: [] })),
}));
const arrangement: ArrangementReply = { audioTracks: [], midiTracks, lanes: [], buses: [] };
const order = laneOrder(song, arrangement);
const selection: ClipRef[] = midiTracks.flatMap((t) => t.clips.map((c) => ({ kind: 'midi' as const, track: t.id, clip: c.id }))).slice(0, 200);

const store = new ArrangementStore(null);
store.update({ selection });
const client = new RecordingClient();
const place = new ScrollPlace();

function Lanes() {
  const [, setTick] = useState(0);
  useEffect(() => store.subscribe(() => setTick((n) => n + 1)), []);
  const state = store.get();
  return createElement(
    'div',
    null,
    midiTracks.map((t) =>
      createElement(ClipLane, {
        key: t.id,
        song,
        kind: 'midi',
        track: t.id,
        name: t.name,
        client,
        onError: () => {},
        zoom: 1,
        place,
        folded: false,
        blocks: clipBlocks(song, t, 'midi'),
        arrangement,
        order,
        store,
        state,
      }),
    ),
  );
}

const container = document.createElement('div');
document.body.appendChild(container);
const root = createRoot(container);
act(() => root.render(createElement(Lanes)));
const first = container.querySelector('[data-clip="k0-0"]')!;
const fire = (type: string, clientX: number) =>
  act(() => {
    first.dispatchEvent(new MouseEvent(type, { bubbles: true, cancelable: true, clientX, clientY: 10, button: 0 }));
  });
fire('pointerdown', 200);
fire('pointermove', 260);

let step = 0;

describe('arrangement', () => {
  bench(
    'a pointer move dragging 200 clips over 16 lanes',
    () => {
      step = (step + 1) % 40;
      fire('pointermove', 260 + step * 13);
    },
    { time: 3000, warmupIterations: 20 },
  );

  const starts = barStarts(song);
  const unit = laneUnit(0.1);
  const s = gridStep(unit, 0);
  const from = (BARS * 16) / 2;
  bench(
    'grid lines of a 4,000-px window at zoom 0.1 over 2,000 bars',
    () => {
      gridLines(starts, s, from, from + 4000 / unit);
    },
    { time: 2000, warmupIterations: 200 },
  );
});

// The automation recorder: simplifying a captured curve of 12,000 samples (a long pass of a
// fader moved all the time), and one transport report while 40 targets are captured, with the
// engine holds worked out and compared with the ones sent (the work of each 33 ms tick).
// Goals: under 2 ms, and under 1 ms (3 % of the tick).
// Run by hand: npx vitest bench --run bench/automation.bench.ts.

import { bench, describe } from 'vitest';
import { AutomationRecorder } from '../src/automation/recorder';
import { simplify, type Sample } from '../src/automation/simplify';
import { rowTargets } from '../src/automation/targets';
import type { Song } from '../src/document/types';
import { song as makeSong } from '../src/tab/testing/songs';
import type { AutomationMode } from '../src/mirror/automationView';
import { EMPTY_MIRROR, type MirrorState } from '../src/mirror/mirror';
import type { ArrangementReply } from '../src/generated/commands';
import { transportReport } from '../src/transport/testing';

// A wandering curve: slow sweeps with some jitter, as a hand on a fader gives.
let seed = 7;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const curve: Sample[] = [];
let v = 64;
for (let i = 0; i < 12_000; i++) {
  v = Math.min(127, Math.max(0, v + Math.sin(i / 300) * 0.8 + (random() - 0.5) * 0.6));
  curve.push([i * 0.033, v]);
}

// 20 tab tracks in Write mode: each captures its volume and pan (40 captures) plus a send.
const TRACKS = 20;
const song: Song = makeSong({
  title: 'Bench',
  length: 4096,
  bars: Array.from({ length: 257 }, (_, i) => i * 16),
  tracks: Array.from({ length: TRACKS }, (_, i) => ({ id: `t${i}`, name: `T${i}`, spaceCount: 4096, x: Array.from({ length: 4097 }, (_, s) => s) })),
});
const arrangement: ArrangementReply = { audioTracks: [], midiTracks: [], buses: [], lanes: [] };
const state: MirrorState = { ...EMPTY_MIRROR, arrangement };
const modes = new Map<string, AutomationMode>(song.tracks.map((t) => [String(t.id), 'write']));
const shell = { command: (() => Promise.resolve(null)) as never, on: (() => Promise.resolve(() => {})) as never };
let ms = 0;
const recorder = new AutomationRecorder({
  shell,
  mirror: { snapshot: () => state },
  view: { mode: (row) => modes.get(row) ?? 'read', activeModes: () => modes, setRow: () => {} },
  storage: null,
  now: () => ms,
});
recorder.attach({ song, path: '/bench.tnv', docId: 1 }, { command: (() => Promise.resolve(null)) as never }, () => {});
const moved = rowTargets(song, state, 't0')[0]!;
let seconds = 0;
recorder.onTransport(transportReport({ playing: true, seconds }));

describe('automation recorder', () => {
  bench('simplify 12,000 samples', () => {
    simplify(curve, 0.004 * 127);
  });

  bench('one transport report with 40 captures and the holds diff', () => {
    ms += 33;
    seconds += 0.033;
    // A moved fader changes one hold per tick; the other 39 compare equal.
    recorder.move(moved, (seconds * 10) % 127);
    recorder.onTransport(transportReport({ playing: true, seconds }));
    // Keep the pass short enough that the sample lists stay as in a pass of a few minutes.
    if (seconds > 180) {
      seconds = 0;
      recorder.onTransport(transportReport({ playing: true, seconds }));
    }
  });
});

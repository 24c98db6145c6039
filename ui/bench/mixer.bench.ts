// @vitest-environment jsdom
// The mixer and the session per frame: one `transport` payload taken by the store while the
// mixer shows 64 track strips (goal: under 4 ms, a quarter of a 60 Hz frame), and the session
// grid of 64 tracks × 32 scenes drawn again for a snapshot that moves every track's playing row
// (goal: within one 16.7 ms frame), plus its first full render. jsdom lays nothing out, so the
// grid draws every slot; the cases "in a 1600 × 800 view" give the grid that size, and it draws
// only the slots in view, as in the program.
// Run by hand, with React as it ships: NODE_ENV=production npx vitest bench --run bench/mixer.bench.ts
// (without NODE_ENV React's development build runs, several times slower).

import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { bench, describe } from 'vitest';
import { DocumentClient } from '../src/document/client';
import type { DocumentView, Song } from '../src/document/types';
import { song as makeSong } from '../src/tab/testing/songs';
import { ArrangementMirror, type MirrorState } from '../src/mirror/mirror';
import { mixerFace, sessionPlace, type StudioStores } from '../src/studio/faces';
import { SelectedLaneStore } from '../src/practice/actions';
import { ClipTargetStore } from '../src/clips/target';
import { ArrangementStore } from '../src/arrangement/store';
import { TransportStore } from '../src/transport/store';
import { transportReport } from '../src/transport/testing';


const TRACKS = 64;
const SCENES = 32;
const song: Song = makeSong({
  title: 'Mix',
  length: 64,
  bars: [0, 64],
  tracks: Array.from({ length: TRACKS }, (_, i) => ({ id: `t-${i + 1}`, name: `Track ${i + 1}`, spaceCount: 64, x: [] })),
});
const project = { tracks: song.tracks.map(() => ({ mix: { volume: 100, pan: 64, mute: false, solo: false }, effects: [] })) };
const arrangement = { audioTracks: [], midiTracks: [], buses: [], groups: [], lanes: [], master: { effects: [] } };
const session = {
  launchQuantise: '1 bar',
  tracks: song.tracks.map((t) => ({
    id: t.id,
    kind: 'tab',
    name: t.name,
    color: null,
    slots: Array.from({ length: SCENES }, (_, row) => ({ id: null, kind: 'section', name: `Part ${row + 1}`, color: null, length: 64, looping: true, launchMode: 'trigger', quantise: null, practice: { loopCount: 4, afterLoops: 'stop', speed: null, countIn: 0 } })),
  })),
  scenes: Array.from({ length: SCENES }, (_, row) => ({ row, name: `Part ${row + 1}`, section: [row * 64, row * 64 + 64], tempo: null })),
};

const replies: Record<string, unknown> = { project_settings: project, get_arrangement: arrangement, armed_tracks: [], midi_input_state: null, get_session: session, effect_catalog: [] };
const shell = {
  invoke: (name: string) => Promise.resolve(replies[name] ?? null),
  listen: () => Promise.resolve(() => {}),
};
const transport = new TransportStore(shell as never, () => {});
const client = new DocumentClient(shell as never);
const view: DocumentView = { song, status: { path: null, dirty: false, canUndo: false, canRedo: false, revision: 0, clipboardTracks: 0, projectOnly: false, docId: 1, stamp: 's' } } as DocumentView;
(client as unknown as { doc: unknown }).doc = view;
const mirror = new ArrangementMirror(shell as never, null);
const state: MirrorState = { project, arrangement, armed: [], midi: null, generation: 1 };
const lane = new SelectedLaneStore(null);
const stores: StudioStores = { song, shell: shell as never, client, mirror, mirrorState: state, transport, recorder: null, selectedLane: lane, onError: () => {}, selectTrack: () => {}, currentTrack: 0 };
const layout = { change: () => {} };

const mixerRoot = createRoot(document.body.appendChild(document.createElement('div')));
flushSync(() => mixerRoot.render(mixerFace(stores, { run: async () => true, busy: false })));

/** Lets the replies the views asked for arrive and render. */
async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
}

let tick = 0;
const level = (i: number) => ((i * 7 + tick * 13) % 100) / 100;
function payload(withSession: boolean, moveRows = true) {
  tick++;
  return transportReport({
    playing: true,
    seconds: tick * 0.033,
    space: tick * 0.26,
    levels: { tracks: Array.from({ length: TRACKS }, (_, i): [number, number] => [level(i), level(i + 1)]), audio: [], buses: [], master: [0.5, 0.5], inputs: [] },
    session: withSession ? { active: true, tracks: song.tracks.map((t, i) => ({ track: String(t.id), playing: moveRows ? (i + tick) % SCENES : i % SCENES, queued: null, recording: null, recordQueued: false, pass: moveRows ? 1 + (tick % 4) : 1, progress: (tick % 30) / 30, offArrangement: true })) } : null,
  });
}

const sessionHost = document.body.appendChild(document.createElement('div'));
sessionHost.style.height = '800px';
let sessionRoot: ReturnType<typeof createRoot> | null = null;
const place = () => sessionPlace(stores, { target: new ClipTargetStore(lane, layout), store: new ArrangementStore(null), options: { io: false, sends: false, mixer: false }, masterMode: () => 'read' });

describe('mixer and session', () => {
  bench('a transport event updating 64 strips’ meters', () => {
    flushSync(() => transport.take(payload(false)));
  });

  bench(
    'the 64 × 32 session grid drawn again for a snapshot',
    () => {
      flushSync(() => transport.take(payload(true)));
    },
    {
      setup: async () => {
        // Set up once: tinybench calls this before each of its rounds.
        if (sessionRoot) return;
        mixerRoot.unmount();
        sessionRoot = createRoot(sessionHost);
        flushSync(() => sessionRoot!.render(createElement('div', null, place())));
        await settle();
      },
    },
  );

  bench('a snapshot that moves only the 64 playing slots’ progress', () => {
    flushSync(() => transport.take(payload(true, false)));
  });

  bench('the 64 × 32 session grid rendered from scratch', fromScratch);

  bench('in a 1600 × 800 view: a snapshot moving every playing row', () => {
    flushSync(() => transport.take(payload(true)));
  }, { setup: sized, teardown: unsized });

  bench('in a 1600 × 800 view: the 64 × 32 session grid rendered from scratch', fromScratch, { setup: sized, teardown: unsized });
});

async function fromScratch() {
  const host = document.body.appendChild(document.createElement('div'));
  const r = createRoot(host);
  flushSync(() => r.render(place()));
  // The grid draws once get_session answers.
  while (!host.querySelector('.session-grid')) await new Promise((res) => setTimeout(res, 0));
  r.unmount();
  host.remove();
}

// The session view and its grid 1600 × 800 px (over jsdom's 0, kept on Element's prototype); a
// scroll event makes the grid on screen take the size.
const isSized = (el: Element) => el.classList.contains('session-grid') || el.classList.contains('session-view');
async function sized() {
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get(this: HTMLElement) { return isSized(this) ? 1600 : 0; } });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get(this: HTMLElement) { return isSized(this) ? 800 : 0; } });
  sessionHost.querySelector('.session-grid')?.dispatchEvent(new Event('scroll'));
  await settle();
}
function unsized() {
  delete (HTMLElement.prototype as { clientWidth?: number }).clientWidth;
  delete (HTMLElement.prototype as { clientHeight?: number }).clientHeight;
}

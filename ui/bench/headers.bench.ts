// @vitest-environment jsdom
// The header meters per transport event: one `transport` payload taken by the store while 64
// header meters (tab tracks, MIDI tracks and audio tracks) are on the page, each re-rendering
// only when its own pair changed. Goal: under 2 ms (6 % of the 33 ms interval).
// Run by hand: npx vitest bench --run bench/headers.bench.ts.

import { act, createElement, Fragment } from 'react';
import { createRoot } from 'react-dom/client';
import { bench, describe } from 'vitest';
import { HeaderMeter, type HeaderContext } from '../src/arrangement/headers/controls';
import { DeviceCaches, type DeviceAsk } from '../src/arrangement/headers/devices';
import type { Song } from '../src/document/types';
import { song as makeSong } from '../src/tab/testing/songs';
import { EMPTY_MIRROR, type MirrorState } from '../src/mirror/mirror';
import type { Strip } from '../src/mirror/strips';
import { TransportStore } from '../src/transport/store';
import { transportReport } from '../src/transport/testing';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const TAB = 24;
const MIDI = 20;
const AUDIO = 20;
const song: Song = makeSong({
  title: 'Meters',
  length: 64,
  bars: [0, 64],
  tracks: Array.from({ length: TAB }, (_, i) => ({ id: `t${i}`, name: `T${i}`, spaceCount: 64, x: [] })),
});
const strip = (kind: Strip['kind'], index: number): Strip => ({ id: `${kind}${index}`, kind, index, name: `${kind} ${index}`, color: '#888', mute: false, solo: false, level: 100, pan: 64, armed: false });
const strips = [...Array.from({ length: TAB }, (_, i) => strip('tab', i)), ...Array.from({ length: MIDI }, (_, i) => strip('midi', i)), ...Array.from({ length: AUDIO }, (_, i) => strip('audio', i))];

const shell = { invoke: () => Promise.resolve(null), listen: () => Promise.resolve(() => {}) };
const transport = new TransportStore(shell as never, () => {});
const state: MirrorState = { ...EMPTY_MIRROR };
const ctx: HeaderContext = {
  song,
  mirrorState: state,
  mix: { shell: shell as never, client: { command: (() => Promise.resolve(null)) as never }, mirror: { take: () => {}, snapshot: () => state } },
  devices: new DeviceCaches((() => Promise.resolve(null)) as unknown as DeviceAsk, null),
  onError: () => {},
  transport,
};

const root = createRoot(document.body.appendChild(document.createElement('div')));
act(() => root.render(createElement(Fragment, null, ...strips.map((s) => createElement(HeaderMeter, { key: s.id, strip: s, ctx })))));

let tick = 0;
/** Levels that all move every event, as a busy mix gives. */
function payload() {
  tick++;
  const level = (i: number) => ((i * 7 + tick * 13) % 100) / 100;
  return transportReport({
    playing: true,
    seconds: tick * 0.033,
    space: tick * 0.26,
    levels: {
      tracks: Array.from({ length: TAB + MIDI }, (_, i): [number, number] => [level(i), level(i + 1)]),
      audio: Array.from({ length: AUDIO }, (_, i): [number, number] => [level(i + 50), level(i + 51)]),
      inputs: [],
      master: [0.5, 0.5],
      buses: [],
    },
  });
}

describe('header meters', () => {
  bench('a transport event updating 64 header meters', () => {
    act(() => transport.take(payload()));
  });
});

// Whole `transport_settings` and `link_status` replies and `transport` reports of their declared
// types, with the fields a test cares about given, for fake shells whose replies the typed client
// reads and whose events the typed listen reads. For tests only.

import type { LinkStatus, TransportReply, TransportSnapshot as TransportReport } from '../generated/commands';

export function settingsReply(over: Partial<TransportReply> = {}): TransportReply {
  return {
    speed: 1,
    loop: null,
    metronome: false,
    metronomeVolume: 100,
    metronomeAccent: true,
    metronomeSound: 'beep',
    countInBars: 0,
    ignoreRepeats: false,
    stretch: 'balanced',
    ...over,
  };
}

export function linkReply(over: Partial<LinkStatus> = {}): LinkStatus {
  return { enabled: false, startStopSync: false, peers: 0, tempo: 120, playing: false, followable: true, ...over };
}

/** A `transport` report of a stopped transport at the start, silent, with the fields given. */
export function transportReport(over: Partial<TransportReport> = {}): TransportReport {
  return {
    playing: false,
    countingIn: false,
    space: 0,
    bar: 0,
    seconds: 0,
    bpm: 120,
    pass: 1,
    levels: { tracks: [], inputs: [], master: [0, 0], audio: [], buses: [] },
    readouts: [],
    recording: false,
    loudness: {},
    masterReadouts: [],
    audioReadouts: [],
    cpu: 0,
    ...over,
  };
}

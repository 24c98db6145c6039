// Whole `transport_settings` and `link_status` replies of their declared types, with the fields a
// test cares about given, for fake shells whose replies the typed client reads. For tests only.

import type { LinkStatus, TransportReply } from '../generated/commands';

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

// A whole `audio_status` reply of its declared type, with the fields a test cares about given,
// for fake shells whose replies the typed client reads. For tests only.

import type { AudioStatus } from '../generated/commands';

export function audioStatus(over: Partial<AudioStatus> = {}): AudioStatus {
  return {
    ready: true,
    reconnecting: false,
    takeMemoryMb: 0,
    playbackWarnings: [],
    driver: 'jack',
    inputChannels: 2,
    inputNames: ['', ''],
    asioAvailable: false,
    jackAvailable: true,
    inputDropouts: 0,
    outputDropouts: 0,
    pdcMs: 0,
    midiClockBeats: false,
    outputChannels: 2,
    ...over,
  };
}

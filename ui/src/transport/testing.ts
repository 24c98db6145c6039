// Whole `transport_settings` and `link_status` replies and `transport` reports of their declared
// types (and the settings the store makes of such a reply), with the fields a test cares about given, for fake shells whose replies the typed client
// reads and whose events the typed listen reads. For tests only.

import type { LinkStatus, SessionQueued, SessionTrackState, TransportLevels, TransportReply, TransportSnapshot as TransportReport } from '../generated/commands';
import { toSettings, type TransportSettings } from './store';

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

/** The settings the store holds after such a reply. */
export function transportSettings(over: Partial<TransportSettings> = {}): TransportSettings {
  return toSettings(settingsReply(over));
}

export function linkReply(over: Partial<LinkStatus> = {}): LinkStatus {
  return { enabled: false, startStopSync: false, peers: 0, tempo: 120, playing: false, followable: true, ...over };
}

/** The members of a `transport` report a test gives: any of them, levels and launcher tracks in part. */
export type ReportOf = Partial<Omit<TransportReport, 'levels' | 'session'>> & {
  levels?: Partial<TransportLevels>;
  session?: { active: boolean; tracks: Array<Partial<Omit<SessionTrackState, 'queued'>> & { track: string; queued?: Partial<SessionQueued> | null }> } | null;
};

/**
 * A `transport` report of a stopped transport at the start, silent, with the members given: levels
 * left out are silent, a launcher track's members left out are an idle track's.
 */
export function transportReport(over: ReportOf = {}): TransportReport {
  const { levels, session, ...rest } = over;
  return {
    playing: false,
    countingIn: false,
    space: 0,
    bar: 0,
    seconds: 0,
    bpm: 120,
    pass: 1,
    readouts: [],
    recording: false,
    loudness: {},
    masterReadouts: [],
    audioReadouts: [],
    cpu: 0,
    ...rest,
    levels: { tracks: [], inputs: [], master: [0, 0], audio: [], buses: [], ...levels },
    ...(session === undefined
      ? {}
      : {
          session: session && {
            active: session.active,
            tracks: session.tracks.map(({ queued, ...t }) => ({
              playing: null,
              progress: 0,
              offArrangement: false,
              recording: null,
              recordQueued: false,
              pass: 1,
              ...t,
              queued: queued && { beats: 0, seconds: 0, ...queued },
            })),
          },
        }),
  };
}

// Songs for the tab editor's tests, shaped like the back end's song view.

import type { Song, SongNote, SongTrack } from '../../document/types';

export type Bar = Song['bars'][number];

export interface TrackFields extends Partial<SongTrack> {
  /** The number of spaces (default 16); `x` defaults to 0, 1, 2, … up to it. */
  spaces?: number;
}

/** A track of six strings with plain spaces; any field may be given. */
export function track(fields: TrackFields = {}): SongTrack {
  const { spaces, ...rest } = fields;
  const count = rest.spaceCount ?? spaces ?? (rest.x ? rest.x.length - 1 : 16);
  return {
    id: '',
    name: 'Track',
    strings: 6,
    spaceCount: count,
    x: rest.x ?? Array.from({ length: count + 1 }, (_, i) => i),
    notes: [],
    looseEffects: [],
    effects: [],
    automation: [],
    regions: [],
    topText: [],
    bottomText: [],
    hasTopText: false,
    hasBottomText: false,
    highestFret: 0,
    labels: ['E', 'A', 'D', 'G', 'B', 'E'].slice(0, rest.strings ?? 6),
    percussion: false,
    settings: { volume: 100, pan: 64 },
    ...rest,
  };
}

export interface SongFields extends Partial<Omit<Song, 'bars' | 'tracks'>> {
  tracks?: TrackFields[];
  /** Bar lines as positions or records; the default is a bar every 16 spaces and the closing line. */
  bars?: Array<number | Bar>;
}

/** A song of the given tracks (one plain track by default) and bars. */
export function song(fields: SongFields = {}): Song {
  const { tracks = [{}], bars, ...rest } = fields;
  const built = tracks.map((t) => track(t));
  const length = rest.length ?? Math.max(16, ...built.map((t) => t.x[t.spaceCount] ?? t.spaceCount));
  let lines: Bar[];
  if (bars) {
    lines = bars.map((b) => (typeof b === 'number' ? { space: b } : b));
  } else {
    lines = [];
    for (let s = 0; s < length; s += 16) lines.push({ space: s });
    lines.push({ space: length });
  }
  return { path: null, title: 'Song', artist: '', tempo: 120, tempoMap: [], warnings: [], ...rest, length, bars: lines, tracks: built };
}

/** A fretted note. */
export function fret(s: number, g: number, value: number, fx?: string): SongNote {
  return { s, g, fret: value, t: String(value), ...(fx ? { fx } : {}) };
}

/** A muted string ("x") or a stop mark ("*"). */
export function mark(s: number, g: number, t: 'x' | '*', fx?: string): SongNote {
  return { s, g, t, ...(fx ? { fx } : {}) };
}

// Songs for the tab editor's tests, shaped like the back end's song view.

import type { Song, SongNote, SongTrack } from '../../document/types';
import type { AutomationView, BarLineView, EffectChangeView, KindJson, TrackSettingsView } from '../../generated/commands';

/** A bar line: its space, the marks when given. */
export type Bar = Pick<BarLineView, 'space'> & Partial<BarLineView>;

/** A plain bar line (no double line, no repeat) unless marks are given. */
export function bar(fields: Bar | number): BarLineView {
  return typeof fields === 'number' ? { space: fields, double: false, openRepeat: false, closeRepeat: null } : { double: false, openRepeat: false, closeRepeat: null, ...fields };
}

/** A track effect change: its space, letter and kind, the rest when given. */
export type EffectFields = Pick<EffectChangeView, 's' | 'letter' | 'kind'> & Partial<EffectChangeView>;

/** An automation point: its space, effect, parameter, value and ramp, the rest when given. */
export type AutomationFields = Pick<AutomationView, 's' | 'effect' | 'param' | 'value' | 'ramp'> & Partial<AutomationView>;

export interface TrackFields extends Partial<Omit<SongTrack, 'settings' | 'effects' | 'automation'>> {
  /** The number of spaces (default 16); `x` defaults to 0, 1, 2, … up to it. */
  spaces?: number;
  /** The settings given; the rest as a new track of its kind has them. */
  settings?: Partial<TrackSettingsView>;
  effects?: EffectFields[];
  automation?: AutomationFields[];
}

/** An effect change with no detail and no value unless given. */
export function effectChange(fields: EffectFields): EffectChangeView {
  return { detail: '', value: 0, ...fields };
}

/** An automation point with no names, unit or detail unless given. */
export function automationPoint(fields: AutomationFields): AutomationView {
  return { effectName: '', paramLabel: '', unit: '', detail: '', ...fields };
}

/** Track settings of the given kind at full volume and centred, with any field given. */
export function trackSettings(fields: Partial<TrackSettingsView> = {}, kind: KindJson = { type: 'guitar', strings: 6 }): TrackSettingsView {
  return {
    kind,
    program: 27,
    letsRing: true,
    bank: 0,
    volume: 100,
    pan: 64,
    reverb: 0,
    chorus: 0,
    modulation: 0,
    pitchBend: 0,
    transpose: 0,
    midiChannel: -1,
    displayMidiNumbers: false,
    ...fields,
  };
}

/** A track of six strings with plain spaces; any field may be given. */
export function track(fields: TrackFields = {}): SongTrack {
  const { spaces, settings, effects = [], automation = [], ...rest } = fields;
  const kind: KindJson = rest.percussion ? { type: 'drums' } : { type: 'guitar', strings: rest.strings ?? 6 };
  const count = rest.spaceCount ?? spaces ?? (rest.x ? rest.x.length - 1 : 16);
  return {
    id: '',
    name: 'Track',
    strings: 6,
    spaceCount: count,
    x: rest.x ?? Array.from({ length: count + 1 }, (_, i) => i),
    notes: [],
    looseEffects: [],
    regions: [],
    topText: [],
    bottomText: [],
    hasTopText: false,
    hasBottomText: false,
    highestFret: 0,
    labels: ['E', 'A', 'D', 'G', 'B', 'E'].slice(0, rest.strings ?? 6),
    openKeys: [],
    percussion: false,
    instruments: [],
    ...rest,
    settings: trackSettings(settings, kind),
    effects: effects.map(effectChange),
    automation: automation.map(automationPoint),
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
  let lines: BarLineView[];
  if (bars) {
    lines = bars.map(bar);
  } else {
    lines = [];
    for (let s = 0; s < length; s += 16) lines.push(bar(s));
    lines.push(bar(length));
  }
  return { path: '', title: 'Song', artist: '', album: '', transcribedBy: '', comment: '', tempo: 120, version: 0, tempoMap: [], warnings: [], ...rest, length, bars: lines, tracks: built };
}

/** A fretted note. */
export function fret(s: number, g: number, value: number, fx?: string): SongNote {
  return { s, g, fret: value, t: String(value), ...(fx ? { fx } : {}) };
}

/** A muted string ("x") or a stop mark ("*"). */
export function mark(s: number, g: number, t: 'x' | '*', fx?: string): SongNote {
  return { s, g, t, ...(fx ? { fx } : {}) };
}

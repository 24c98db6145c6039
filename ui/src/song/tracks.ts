// The rules of the track dialogs: the instrument kinds and what each sets by default, the
// built-in tuning presets and the user's own (kept in local storage), the form's values for a
// track or a new one, the checks and the patch of Track Properties and Add Track with the loss
// question, and the moves that put the tracks in a new order.

import type { Song, SongTrack } from '../document/types';
import type { EditOperation, KindJson, TrackPropsJson } from '../generated/commands';
import { isRecord, readJson, writeText } from '../settings/store';
import { isError, wholeNumber } from './checks';

export const MAX_TRACKS = 15;

/** An instrument kind as the `edit` command takes it: guitars and basses name their strings. */
export type Kind = KindJson;
export type KindType = Kind['type'];

/** The "Strings & Instrument" choices, in order. */
export const KINDS: ReadonlyArray<{ label: string; kind: Kind }> = [
  { label: '4-string bass', kind: { type: 'bass', strings: 4 } },
  { label: '5-string bass', kind: { type: 'bass', strings: 5 } },
  { label: '6-string bass', kind: { type: 'bass', strings: 6 } },
  { label: '5-string banjo', kind: { type: 'banjo' } },
  { label: '6-string guitar', kind: { type: 'guitar', strings: 6 } },
  { label: 'Drums (6 lines)', kind: { type: 'drums' } },
  { label: '7-string guitar', kind: { type: 'guitar', strings: 7 } },
  { label: '8-string guitar', kind: { type: 'guitar', strings: 8 } },
];

export const GUITAR: Kind = { type: 'guitar', strings: 6 };

/** The number of strings (lines) a kind has. */
export function stringCount(kind: Kind): number {
  return kind.type === 'banjo' ? 5 : kind.type === 'drums' ? 6 : (kind.strings ?? 6);
}

export const sameKind = (a: Kind, b: Kind) => a.type === b.type && stringCount(a) === stringCount(b);

/** The index of a kind among the choices, or -1 for a kind they do not offer. */
export function kindIndex(kind: Kind): number {
  return KINDS.findIndex((k) => sameKind(k.kind, kind));
}

export interface KindDefaults {
  program: number;
  letsRing: boolean;
  midiChannel: number;
  highestFret: number;
  displayMidiNumbers: boolean;
}

export function kindDefaults(kind: Kind): KindDefaults {
  const drums = kind.type === 'drums';
  return {
    program: kind.type === 'bass' ? 33 : kind.type === 'banjo' ? 105 : drums ? 0 : 27,
    letsRing: kind.type !== 'bass',
    midiChannel: drums ? 9 : -1,
    highestFret: drums ? 99 : 24,
    displayMidiNumbers: drums,
  };
}

// Tuning presets ---------------------------------------------------------------------------------

export interface TuningPreset {
  name: string;
  keys: number[];
}

const p = (name: string, ...keys: number[]): TuningPreset => ({ name, keys });

const BUILT_IN: Readonly<Record<string, readonly TuningPreset[]>> = {
  'guitar:6': [
    p('Standard (E)', 40, 45, 50, 55, 59, 64),
    p('Half step down (Eb)', 39, 44, 49, 54, 58, 63),
    p('Whole step down (D)', 38, 43, 48, 53, 57, 62),
    p('C# standard', 37, 42, 47, 52, 56, 61),
    p('Drop D', 38, 45, 50, 55, 59, 64),
    p('Drop C', 36, 43, 48, 53, 57, 62),
    p('DADGAD', 38, 45, 50, 55, 57, 62),
    p('Open G', 38, 43, 50, 55, 59, 62),
    p('Open D', 38, 45, 50, 54, 57, 62),
    p('Open E', 40, 47, 52, 56, 59, 64),
    p('Open A', 40, 45, 52, 57, 61, 64),
    p('Open C', 36, 43, 48, 55, 60, 64),
  ],
  'guitar:7': [p('Standard (B)', 35, 40, 45, 50, 55, 59, 64), p('Drop A', 33, 40, 45, 50, 55, 59, 64), p('Half step down (Bb)', 34, 39, 44, 49, 54, 58, 63), p('Standard A', 33, 38, 43, 48, 53, 57, 62)],
  'guitar:8': [
    p('Standard (F#)', 30, 35, 40, 45, 50, 55, 59, 64),
    p('Drop E', 28, 35, 40, 45, 50, 55, 59, 64),
    p('Half step down (F)', 29, 34, 39, 44, 49, 54, 58, 63),
    p('Standard E', 28, 33, 38, 43, 48, 53, 57, 62),
  ],
  'bass:4': [p('Standard (E)', 28, 33, 38, 43), p('Drop D', 26, 33, 38, 43), p('Whole step down (D)', 26, 31, 36, 41), p('Half step down (Eb)', 27, 32, 37, 42)],
  'bass:5': [p('Standard (B)', 23, 28, 33, 38, 43), p('High C (E to C)', 28, 33, 38, 43, 48), p('Drop A', 21, 28, 33, 38, 43)],
  'bass:6': [p('Standard (B to C)', 23, 28, 33, 38, 43, 48)],
  'banjo:0': [p('Open G', 50, 55, 59, 62, 67), p('Double C', 48, 55, 60, 62, 67), p('Open D', 50, 54, 57, 62, 66)],
  'drums:0': [p('Kit (kick, snare, hats, crash, ride)', 36, 40, 42, 46, 49, 51), p('All 35', 35, 35, 35, 35, 35, 35), p('All 0', 0, 0, 0, 0, 0, 0)],
};

/** The storage name of a kind: "<type>:<strings>", strings 0 for banjo and drums. */
export function kindKey(kind: Kind): string {
  return `${kind.type}:${kind.type === 'banjo' || kind.type === 'drums' ? 0 : stringCount(kind)}`;
}

export function builtInPresets(kind: Kind): readonly TuningPreset[] {
  return BUILT_IN[kindKey(kind)] ?? [];
}

/** The kind's standard tuning: its first built-in preset, else E standard cut or padded by fourths. */
export function standardTuning(kind: Kind): number[] {
  const first = builtInPresets(kind)[0];
  if (first) return [...first.keys];
  const n = stringCount(kind);
  const base = kind.type === 'bass' ? 28 : 40;
  return Array.from({ length: n }, (_, i) => Math.min(127, base + i * 5));
}

const isKey = (k: unknown): k is number => typeof k === 'number' && Number.isInteger(k) && k >= 0 && k <= 127;

export const PRESETS_KEY = 'tunvale.tuningPresets.';
export const DEFAULT_KEY = 'tunvale.tuningDefault.';

/** The user's presets and default tunings, per kind, in local storage. */
export class TuningPresets {
  constructor(private readonly storage: Storage | null) {}

  /** The user's own presets of the kind: entries with a text name and as many keys as strings. */
  userPresets(kind: Kind): TuningPreset[] {
    const stored = readJson(this.storage, PRESETS_KEY + kindKey(kind));
    if (!Array.isArray(stored)) return [];
    const n = stringCount(kind);
    return stored.flatMap((e) => (isRecord(e) && typeof e.name === 'string' && Array.isArray(e.keys) && e.keys.length === n && e.keys.every(isKey) ? [{ name: e.name, keys: [...(e.keys as number[])] }] : []));
  }

  /** The built-ins followed by the user's. */
  presets(kind: Kind): TuningPreset[] {
    return [...builtInPresets(kind).map((x) => ({ name: x.name, keys: [...x.keys] })), ...this.userPresets(kind)];
  }

  defaultTuning(kind: Kind): number[] {
    const stored = readJson(this.storage, DEFAULT_KEY + kindKey(kind));
    if (Array.isArray(stored) && stored.length === stringCount(kind) && stored.every(isKey)) return [...(stored as number[])];
    return standardTuning(kind);
  }

  isUserPreset(kind: Kind, name: string): boolean {
    return this.userPresets(kind).some((x) => x.name === name);
  }

  /** Stores a preset under the trimmed name, replacing the user's preset of that name. */
  savePreset(kind: Kind, name: string, keys: readonly number[]): void {
    const trimmed = name.trim();
    if (trimmed === '') return;
    const list = this.userPresets(kind).filter((x) => x.name !== trimmed);
    list.push({ name: trimmed, keys: [...keys] });
    this.writeList(kind, list);
  }

  /** Removes the user's preset of that name; the stored list goes when it becomes empty. */
  deletePreset(kind: Kind, name: string): void {
    this.writeList(
      kind,
      this.userPresets(kind).filter((x) => x.name !== name),
    );
  }

  setDefault(kind: Kind, keys: readonly number[]): void {
    writeText(this.storage, DEFAULT_KEY + kindKey(kind), JSON.stringify([...keys]));
  }

  /** Forgets the kind's user presets and its default. */
  reset(kind: Kind): void {
    this.remove(PRESETS_KEY + kindKey(kind));
    this.remove(DEFAULT_KEY + kindKey(kind));
  }

  private writeList(kind: Kind, list: TuningPreset[]): void {
    if (list.length === 0) this.remove(PRESETS_KEY + kindKey(kind));
    else writeText(this.storage, PRESETS_KEY + kindKey(kind), JSON.stringify(list));
  }

  private remove(key: string): void {
    try {
      this.storage?.removeItem(key);
    } catch {
      // Nothing stored can be taken away; the lists read as they are.
    }
  }
}

/** The preset whose keys equal the tuning, or null for "(Custom)". */
export function shownPreset(presets: readonly TuningPreset[], tuning: readonly number[]): TuningPreset | null {
  return presets.find((x) => x.keys.length === tuning.length && x.keys.every((k, i) => k === tuning[i])) ?? null;
}

const NOTE_NAMES = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];

/** A tuning row's note name: "E2", "Bb-1". */
export function noteName(key: number): string {
  return `${NOTE_NAMES[((key % 12) + 12) % 12]}${Math.floor(key / 12) - 1}`;
}

/** A string's key moved one step, kept within 0–127. */
export function stepKey(key: number, step: number): number {
  return Math.min(127, Math.max(0, key + step));
}

/** The difference from the standard tuning: "+2", "-1", "" for none. */
export function offsetText(key: number, standard: number | undefined): string {
  if (standard === undefined || key === standard) return '';
  return key > standard ? `+${key - standard}` : `${key - standard}`;
}

// The form ---------------------------------------------------------------------------------------

export interface TrackForm {
  kind: Kind;
  tuning: number[];
  program: number;
  letsRing: boolean;
  bank: number;
  volume: string;
  pan: string;
  reverb: string;
  chorus: string;
  modulation: string;
  pitchBend: string;
  transpose: string;
  midiChannel: number;
  highestFret: string;
  displayMidiNumbers: boolean;
  topText: boolean;
  bottomText: boolean;
}

/** A track's kind as the song view gives it (its settings' kind), else from its strings. */
export function trackKind(track: SongTrack): Kind {
  const declared = track.settings?.kind;
  if (declared) return declared;
  if (track.percussion) return { type: 'drums' };
  return { type: 'guitar', strings: track.strings };
}

/** The values a new track starts with: a 6-string guitar with its default tuning. */
export function newTrackForm(presets: TuningPresets): TrackForm {
  const d = kindDefaults(GUITAR);
  return {
    kind: GUITAR,
    tuning: presets.defaultTuning(GUITAR),
    program: d.program,
    letsRing: d.letsRing,
    bank: 0,
    volume: '96',
    pan: '64',
    reverb: '0',
    chorus: '0',
    modulation: '0',
    pitchBend: '0',
    transpose: '0',
    midiChannel: d.midiChannel,
    highestFret: String(d.highestFret),
    displayMidiNumbers: d.displayMidiNumbers,
    topText: false,
    bottomText: false,
  };
}

/** A track's own values. */
export function trackForm(track: SongTrack): TrackForm {
  const s = track.settings;
  const kind = trackKind(track);
  return {
    kind,
    tuning: track.openKeys && track.openKeys.length === stringCount(kind) ? [...track.openKeys] : standardTuning(kind),
    program: s?.program ?? kindDefaults(kind).program,
    letsRing: s?.letsRing !== false,
    bank: s?.bank ?? 0,
    volume: String(s?.volume ?? 96),
    pan: String(s?.pan ?? 64),
    reverb: String(s?.reverb ?? 0),
    chorus: String(s?.chorus ?? 0),
    modulation: String(s?.modulation ?? 0),
    pitchBend: String(s?.pitchBend ?? 0),
    transpose: String(s?.transpose ?? 0),
    midiChannel: s?.midiChannel ?? -1,
    highestFret: String(track.highestFret ?? 24),
    displayMidiNumbers: s?.displayMidiNumbers === true,
    topText: track.hasTopText === true,
    bottomText: track.hasBottomText === true,
  };
}

/** The form after choosing another kind: its default tuning and, as the dialog is, its defaults. */
export function withKind(form: TrackForm, kind: Kind, presets: TuningPresets, add: boolean): TrackForm {
  const d = kindDefaults(kind);
  const next: TrackForm = { ...form, kind, tuning: presets.defaultTuning(kind) };
  if (add) Object.assign(next, { program: d.program, midiChannel: d.midiChannel, highestFret: String(d.highestFret), displayMidiNumbers: d.displayMidiNumbers });
  if (kind.type === 'bass') next.letsRing = false;
  if (kind.type === 'drums' && !add) Object.assign(next, { highestFret: '99', displayMidiNumbers: true });
  return next;
}

/** A typed bank number: clamped to 0–127 at once, 0 for what is not a number. */
export function bankValue(text: string): number {
  const n = Math.trunc(Number(text));
  return Number.isFinite(n) ? Math.min(127, Math.max(0, n)) : 0;
}

const NUMBERS: ReadonlyArray<['volume' | 'pan' | 'reverb' | 'chorus' | 'modulation' | 'pitchBend' | 'transpose', string, number, number]> = [
  ['volume', 'Volume', 0, 127],
  ['pan', 'Pan', 0, 127],
  ['reverb', 'Reverb', 0, 127],
  ['chorus', 'Chorus', 0, 127],
  ['modulation', 'Modulation', 0, 127],
  ['pitchBend', 'Pitch Bend', -2400, 2400],
  ['transpose', 'Transpose', -24, 24],
];

export type TrackPatch = TrackPropsJson;

/** The form's fields a patch takes as they are. */
const CARRIED = ['program', 'letsRing', 'bank', 'midiChannel', 'displayMidiNumbers', 'topText', 'bottomText'] as const;

export type TrackCheck =
  | { error: string; tab?: 'main' }
  | { ask: string }
  | { patch: TrackPatch };

export const lossQuestion = (losses: string) => `This deletes ${losses}. Press OK again to go ahead; Undo brings them back.`;
export const channelClash = (n: number, c: number) => `Track ${n} already uses MIDI channel ${c}. Choose another channel or Automatically assign.`;

/** What is lost by applying the form to the track: "" when nothing is. */
export function lossText(track: SongTrack, form: TrackForm): string {
  const losses: string[] = [];
  const strings = stringCount(form.kind);
  if (strings < track.strings && (track.notes.some((n) => n.g >= strings) || (track.looseEffects ?? []).some((e) => e[1] >= strings))) losses.push('notes on the removed strings');
  if (track.hasTopText && !form.topText && (track.topText ?? []).some((e) => e[1].trim() !== '')) losses.push('the top text line');
  if (track.hasBottomText && !form.bottomText && (track.bottomText ?? []).some((e) => e[1].trim() !== '')) losses.push('the bottom text line');
  return losses.join(' and ');
}

/**
 * OK of the track dialog: the checks in order and the patch of what changed (everything for a
 * new track, `track` null). `asked` is the loss text already shown once: the same losses again go
 * ahead.
 */
export function checkTrackForm(song: Song, index: number | null, form: TrackForm, asked: string | null): TrackCheck {
  const track = index === null ? null : (song.tracks[index] ?? null);
  const before = track ? trackForm(track) : null;
  const patch: TrackPatch = {};
  for (const [field, label, min, max] of NUMBERS) {
    const value = wholeNumber(form[field], min, max, label);
    if (isError(value)) return value;
    if (!before || wholeNumber(before[field], min, max, label) !== value) patch[field] = value;
  }
  if (!before || form.highestFret.trim() !== before.highestFret) {
    const fret = wholeNumber(form.highestFret, 24, 99, 'Highest number');
    if (isError(fret)) return { error: fret.error, tab: 'main' };
    patch.highestFret = fret;
  }
  if (form.midiChannel >= 0 && form.midiChannel <= 15 && (!before || form.midiChannel !== before.midiChannel)) {
    const other = song.tracks.findIndex((t, i) => i !== index && (t.settings?.midiChannel ?? -1) === form.midiChannel);
    if (other >= 0) return { error: channelClash(other + 1, form.midiChannel + 1) };
  }
  const changed = <K extends keyof TrackForm>(k: K, same: (a: TrackForm[K], b: TrackForm[K]) => boolean = Object.is) => !before || !same(form[k], before[k]);
  if (changed('kind', sameKind)) patch.kind = form.kind;
  if (changed('tuning', (a, b) => a.length === b.length && a.every((k, i) => k === b[i]))) patch.tuning = [...form.tuning];
  // The fields the form holds as the patch takes them, copied when changed (in this order).
  const carried: Pick<TrackForm, (typeof CARRIED)[number]> = form;
  const carry = <K extends (typeof CARRIED)[number]>(k: K) => {
    if (changed(k)) patch[k] = carried[k];
  };
  for (const k of CARRIED) carry(k);
  if (track) {
    const losses = lossText(track, form);
    if (losses !== '' && losses !== asked) return { ask: losses };
  }
  return { patch };
}

/** The edits of Add Track: the new track and its values, as one step; or the refusal at 15. */
export function addTrackEdits(song: Song, patch: TrackPatch): { edits: EditOperation[] } | { error: string } {
  if (song.tracks.length >= MAX_TRACKS) return { error: 'A song holds at most 15 tracks.' };
  const { kind, ...rest } = patch;
  return {
    edits: [
      { op: 'addTrack', kind: kind ?? GUITAR, after: null },
      { op: 'setTrackProps', track: song.tracks.length, props: rest },
    ],
  };
}

/** The moves that turn the order 0…n−1 into `order` (the new order of old indexes). */
export function moveEdits(order: readonly number[]): Array<Extract<EditOperation, { op: 'moveTrack' }>> {
  const working = order.map((_, i) => i);
  const edits: Array<Extract<EditOperation, { op: 'moveTrack' }>> = [];
  order.forEach((track, target) => {
    const from = working.indexOf(track);
    if (from === target) return;
    working.splice(from, 1);
    working.splice(target, 0, track);
    edits.push({ op: 'moveTrack', from, to: target });
  });
  return edits;
}

/** The order with the track at `at` swapped with its neighbour. */
export function swapped(order: readonly number[], at: number, step: -1 | 1): number[] {
  const next = [...order];
  const to = at + step;
  if (to < 0 || to >= next.length) return next;
  [next[at], next[to]] = [next[to]!, next[at]!];
  return next;
}

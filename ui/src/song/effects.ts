// What the Track Effects, Effect Automation and note velocity forms decide without drawing: the
// kinds of a track effect, the starting form at the cursor, the instrument value's packing, the
// edits OK sends, the effect choices of the automation dialog with the parameter filter and the
// value checks, and the velocity of the cursor note.

import type { Song, SongNote, SongTrack } from '../document/types';
import type { EditOperation, EffectInfo, EffectKindJson, ParamSpec as CatalogParam, PluginParam, Project } from '../generated/commands';
import { wholeNumber, isError } from './checks';

/** The kinds of a track effect: those the `edit` command's effect operations take. */
export type EffectKind = EffectKindJson;

export const GENERAL_KINDS: readonly EffectKind[] = ['tempo', 'instrument', 'volume', 'strokeDown', 'strokeUp'];

/** The MIDI controller kinds with their labels and ranges. */
export const CONTROLLERS: ReadonlyArray<{ kind: EffectKind; label: string; min: number; max: number }> = [
  { kind: 'pitchBend', label: 'Pitch Bend (cents)', min: -2400, max: 2400 },
  { kind: 'modulation', label: 'Modulation', min: 0, max: 127 },
  { kind: 'pan', label: 'Pan', min: 0, max: 127 },
  { kind: 'reverb', label: 'Reverb', min: 0, max: 127 },
  { kind: 'chorus', label: 'Chorus', min: 0, max: 127 },
];

export const ALL_KINDS: readonly EffectKind[] = [...GENERAL_KINDS, ...CONTROLLERS.map((c) => c.kind)];

export const isControllerKind = (kind: string | null | undefined): boolean => CONTROLLERS.some((c) => c.kind === kind);

const isKind = (kind: unknown): kind is EffectKind => typeof kind === 'string' && (ALL_KINDS as readonly string[]).includes(kind);

// Instrument values ------------------------------------------------------------------------------

export interface Instrument {
  program: number;
  letsRing: boolean;
  /** The bank, or null without a bank selection. */
  bank: number | null;
}

/** Bits 0–6 the program, bit 7 set when notes do not ring, bits 8–15 = 128 + bank when one is selected. */
export function packInstrument(i: Instrument): number {
  return (i.program & 0x7f) | (i.letsRing ? 0 : 0x80) | (i.bank === null ? 0 : ((128 + (i.bank & 0x7f)) << 8));
}

export function unpackInstrument(value: number): Instrument {
  const v = Math.max(0, Math.trunc(value));
  const high = (v >> 8) & 0xff;
  return { program: v & 0x7f, letsRing: (v & 0x80) === 0, bank: high >= 128 ? high - 128 : null };
}

// The form ---------------------------------------------------------------------------------------

export interface EffectsForm {
  ticked: Record<EffectKind, boolean>;
  /** The values as typed, per kind (the instrument's program as a number text). */
  values: Record<EffectKind, string>;
  letsRing: boolean;
  selectBank: boolean;
  bank: string;
}

export type EffectsTab = 'general' | 'controllers';

/** The track effects present at a column, by kind. */
export function presentEffects(track: SongTrack | undefined, s: number): Map<EffectKind, number> {
  const present = new Map<EffectKind, number>();
  for (const e of track?.effects ?? []) if (e.s === s && isKind(e.kind)) present.set(e.kind, typeof e.value === 'number' ? e.value : 0);
  return present;
}

/** The tempo in force at a space: the tempo map's last entry at or before it, else the song's tempo. */
export function tempoAt(song: Pick<Song, 'tempo' | 'tempoMap'>, space: number): number {
  let bpm = song.tempo;
  for (const [at, value] of song.tempoMap ?? []) if (at <= space) bpm = value;
  return bpm;
}

/** The starting form and tab of the dialog at the cursor. */
export function openEffects(song: Song, cursor: { track: number; s: number }, check: EffectKind | null, tab: EffectsTab | null): { form: EffectsForm; tab: EffectsTab; present: Map<EffectKind, number> } {
  const track = song.tracks[cursor.track];
  const present = presentEffects(track, cursor.s);
  const settings = track?.settings;
  const position = track?.x[cursor.s] ?? cursor.s;
  const ticked = Object.fromEntries(ALL_KINDS.map((k) => [k, present.has(k) || k === check])) as Record<EffectKind, boolean>;
  const values = {} as Record<EffectKind, string>;
  const own = (kind: EffectKind, fallback: number) => String(Math.round(present.get(kind) ?? fallback));
  values.tempo = own('tempo', tempoAt(song, position));
  values.volume = own('volume', settings?.volume ?? 96);
  values.pitchBend = own('pitchBend', settings?.pitchBend ?? 0);
  values.modulation = own('modulation', settings?.modulation ?? 0);
  values.pan = own('pan', settings?.pan ?? 64);
  values.reverb = own('reverb', settings?.reverb ?? 0);
  values.chorus = own('chorus', settings?.chorus ?? 0);
  values.strokeDown = '0';
  values.strokeUp = '0';
  let instrument: Instrument = { program: settings?.program ?? 0, letsRing: settings?.letsRing !== false, bank: null };
  const presentInstrument = present.get('instrument');
  if (presentInstrument !== undefined) instrument = unpackInstrument(presentInstrument);
  else {
    // The track's last instrument change at or before the cursor gives the program.
    let last: number | null = null;
    for (const e of track?.effects ?? []) if (e.kind === 'instrument' && e.s <= cursor.s && typeof e.value === 'number') last = e.value;
    if (last !== null) instrument = { ...instrument, program: unpackInstrument(last).program };
  }
  values.instrument = String(instrument.program);
  const form: EffectsForm = { ticked, values, letsRing: instrument.letsRing, selectBank: instrument.bank !== null, bank: String(instrument.bank ?? 0) };
  return { form, tab: tab ?? (isControllerKind(check) ? 'controllers' : 'general'), present };
}

/** Ticking a kind: a stroke unticks the other. */
export function tick(form: EffectsForm, kind: EffectKind, on: boolean): EffectsForm {
  const ticked = { ...form.ticked, [kind]: on };
  if (on && kind === 'strokeDown') ticked.strokeUp = false;
  if (on && kind === 'strokeUp') ticked.strokeDown = false;
  return { ...form, ticked };
}

/** The value a ticked kind sets, or the first failing check's sentence. */
function valueOf(form: EffectsForm, kind: EffectKind): number | { error: string } {
  switch (kind) {
    case 'tempo':
      return wholeNumber(form.values.tempo, 30, 500, 'Tempo');
    case 'instrument': {
      const bank = form.selectBank ? wholeNumber(form.bank, 0, 127, 'Bank') : null;
      if (isError(bank)) return bank;
      return packInstrument({ program: Math.max(0, Math.min(127, Math.trunc(Number(form.values.instrument)) || 0)), letsRing: form.letsRing, bank });
    }
    case 'volume':
      return wholeNumber(form.values.volume, 0, 127, 'Volume');
    case 'strokeDown':
    case 'strokeUp':
      return 0;
    default: {
      const c = CONTROLLERS.find((x) => x.kind === kind)!;
      return wholeNumber(form.values[kind], c.min, c.max, c.label);
    }
  }
}

/** OK: the removals of unticked present kinds first, then the new or changed values; the kinds set. */
export function effectEdits(track: number, space: number, form: EffectsForm, present: ReadonlyMap<EffectKind, number>): { edits: EditOperation[]; used: EffectKind[] } | { error: string } {
  const edits: EditOperation[] = [];
  for (const kind of present.keys()) if (!form.ticked[kind]) edits.push({ op: 'removeTrackEffect', track, space, kind });
  const sets: EditOperation[] = [];
  const used: EffectKind[] = [];
  for (const kind of ALL_KINDS) {
    if (!form.ticked[kind]) continue;
    const value = valueOf(form, kind);
    if (isError(value)) return value;
    if (present.get(kind) === value) continue;
    sets.push({ op: 'setTrackEffect', track, space, kind, value });
    used.push(kind);
  }
  return { edits: [...edits, ...sets], used };
}

// Effect Automation ------------------------------------------------------------------------------

/** A parameter the dialog offers: a catalogue parameter, or a plug-in's on a 0 to 1 range (neither draws a control face here). */
export type ParamSpec = Omit<CatalogParam, 'control'>;

export interface EffectChoice {
  id: string;
  name: string;
  /** Null for a plug-in whose parameters have not been read yet. */
  params: ParamSpec[] | null;
  plugin: string | null;
}

/** The track's effects the catalogue knows and its plug-in effects, from the project settings. */
export function effectChoices(project: Pick<Project, 'tracks'>, track: number, catalog: readonly EffectInfo[]): EffectChoice[] {
  const effects = project.tracks?.[track]?.effects ?? [];
  const choices: EffectChoice[] = [];
  effects.forEach((e, slot) => {
    const id = e.id ?? '';
    if (id === '') return;
    if (e.kind === 'plugin') {
      const plugin = e.plugin?.state ?? '';
      if (plugin === '') return;
      const name = e.plugin?.name || e.name || 'Plug-in';
      choices.push({ id, name: `${slot + 1}. ${name} (plugin)`, params: null, plugin });
      return;
    }
    const known = catalog.find((c) => c.kind === e.kind);
    if (!known) return;
    choices.push({ id, name: `${slot + 1}. ${known.name}`, params: known.params, plugin: null });
  });
  return choices;
}

/** The parameters `plugin_params` gives, as the dialog offers them (0 to 1, their current value). */
export function pluginParams(params: readonly PluginParam[]): ParamSpec[] {
  const out: ParamSpec[] = [];
  for (const p of params) {
    const id = typeof p.id === 'string' ? p.id : typeof p.id === 'number' ? String(p.id) : '';
    if (id === '') continue;
    out.push({ id, label: p.title || `Parameter ${id}`, min: 0, max: 1, default: p.value ?? p.default ?? 0, unit: p.steps === 1 ? 'toggle' : '' });
  }
  return out;
}

export const OFFER_LIMIT = 300;

/** The parameters offered for a filter: at most 300 matches, the chosen one always among them. */
export function offeredParams(params: readonly ParamSpec[], filter: string, chosen: string | null): { offered: ParamSpec[]; note: string } {
  const f = filter.trim().toLowerCase();
  const matches = f === '' ? [...params] : params.filter((p) => p.label.toLowerCase().includes(f));
  const offered = matches.slice(0, OFFER_LIMIT);
  const picked = params.find((p) => p.id === chosen);
  if (picked && !offered.includes(picked)) offered.unshift(picked);
  const note = matches.length > OFFER_LIMIT ? `Showing ${OFFER_LIMIT} of ${matches.length}: type to find the rest.` : '';
  return { offered, note };
}

/** The value a point sends, or the check's sentence. */
export function pointValue(param: ParamSpec, typed: string): number | { error: string } {
  const t = typed.trim();
  const value = Number(t);
  if (t === '' || !Number.isFinite(value)) return { error: `${param.label} needs a number.` };
  if (value < param.min || value > param.max) {
    const unit = param.unit !== '' && param.unit !== 'choice' && param.unit !== 'toggle' ? ` ${param.unit}` : '';
    return { error: `${param.label} goes from ${param.min} to ${param.max}${unit}.` };
  }
  return value;
}

// File names -----------------------------------------------------------------------------------

/** The song's title (or "Untitled") with every run of characters file names cannot hold made one "_". */
export function exportTitle(song: Pick<Song, 'title'>): string {
  return (song.title.trim() || 'Untitled').replace(/[\\/:*?"<>|]+/g, '_');
}

// Note velocity ----------------------------------------------------------------------------------

/** The note under the cursor. */
export function cursorNote(track: SongTrack | undefined, s: number, g: number): SongNote | null {
  return track?.notes.find((n) => n.s === s && n.g === g) ?? null;
}

export interface NoteVelocity {
  available: boolean;
  plays: number | null;
  vel: number | null;
  status: string;
}

export function noteVelocity(note: SongNote | null): NoteVelocity {
  const plays = typeof note?.plays === 'number' ? note.plays : null;
  const vel = typeof note?.vel === 'number' ? note.vel : null;
  const available = note !== null && note.t !== '*' && plays !== null;
  const status = !available ? 'Velocity unavailable for this note' : vel !== null ? 'Note override · save as .tnv' : 'Following track volume';
  return { available, plays, vel, status };
}

/** The velocity button's text: "Vel <vel, else plays, else –>". */
export const velocityButton = (v: NoteVelocity) => `Vel ${v.vel ?? v.plays ?? '–'}`;

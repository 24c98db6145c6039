// The add-ins as the Add-ins dialog reads them: the readers of `addins_list`, `addin_install`
// and `addin_run` (each takes whatever JSON came and never throws), the options' defaults, the
// part of the song a run covers with its bar labels, and the dialog's sentences.

import type { Song } from '../document/types';
import { selectionSpan, type Selection } from '../tab/cursor';
import { barAt } from '../tab/geometry';

export type AddinParamType = 'number' | 'bool' | 'choice';

export interface AddinParam {
  id: string;
  label: string;
  type: AddinParamType;
  default: unknown;
  min: number | null;
  max: number | null;
  step: number | null;
  options: string[];
}

export interface Addin {
  id: string;
  name: string;
  version: string;
  author: string;
  description: string;
  kind: string;
  permissions: string[];
  params: AddinParam[];
  builtIn: boolean;
}

export interface AddinRun {
  /** How many notes the run changed. */
  edits: number;
  /** What the add-in said, or empty. */
  message: string;
}

/** Space indices on one track, `to` excluded. */
export interface SpaceRange {
  from: number;
  to: number;
}

type Fields = Record<string, unknown>;

function record(value: unknown): Fields | null {
  return value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Fields) : null;
}
const text = (v: unknown) => (typeof v === 'string' ? v : '');
const finite = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

function readParam(value: unknown): AddinParam | null {
  const f = record(value);
  if (!f || typeof f.id !== 'string' || f.id === '') return null;
  const type: AddinParamType = f.type === 'bool' || f.type === 'choice' ? f.type : 'number';
  const options = Array.isArray(f.options) ? f.options.filter((o): o is string => typeof o === 'string') : [];
  return { id: f.id, label: text(f.label) || f.id, type, default: f.default ?? null, min: finite(f.min), max: finite(f.max), step: finite(f.step), options };
}

/** One add-in (an item of `addins_list`, or what `addin_install` answers); null without an id. */
export function readAddin(value: unknown): Addin | null {
  const f = record(value);
  if (!f || typeof f.id !== 'string' || f.id === '') return null;
  return {
    id: f.id,
    name: text(f.name) || f.id,
    version: text(f.version),
    author: text(f.author),
    description: text(f.description),
    kind: text(f.kind),
    permissions: Array.isArray(f.permissions) ? f.permissions.filter((p): p is string => typeof p === 'string') : [],
    params: Array.isArray(f.params) ? f.params.flatMap((p) => {
      const read = readParam(p);
      return read ? [read] : [];
    }) : [],
    builtIn: f.builtIn === true,
  };
}

/** The reply of `addins_list`: every add-in that reads, in order, an id listed twice once. */
export function readAddins(reply: unknown): Addin[] {
  if (!Array.isArray(reply)) return [];
  const seen = new Set<string>();
  return reply.flatMap((item) => {
    const a = readAddin(item);
    if (!a || seen.has(a.id)) return [];
    seen.add(a.id);
    return [a];
  });
}

/** The reply of `addin_run`: a count that is not a whole number of at least 0 counts none. */
export function readAddinRun(reply: unknown): AddinRun {
  const f = record(reply);
  const edits = f && typeof f.edits === 'number' && Number.isInteger(f.edits) && f.edits > 0 ? f.edits : 0;
  return { edits, message: text(f?.message) };
}

/** Each option at its default: a number option's default that is not a number gives 0, a switch's false, a choice's first option. */
export function defaultValue(param: AddinParam): unknown {
  const d = param.default;
  if (param.type === 'bool') return d === true;
  if (param.type === 'choice') return typeof d === 'string' ? d : (param.options[0] ?? '');
  return typeof d === 'number' && Number.isFinite(d) ? d : 0;
}

export function defaultOptions(addin: Addin): Record<string, unknown> {
  return Object.fromEntries(addin.params.map((p) => [p.id, defaultValue(p)]));
}

/** A number field's label: the option's label, with " (min to max)" when both are given. */
export function numberLabel(param: AddinParam): string {
  return param.min !== null && param.max !== null ? `${param.label} (${param.min} to ${param.max})` : param.label;
}

/** What the add-in may do, in the dialog's words. */
export function accessLines(addin: Addin): string[] {
  return [
    addin.kind === 'generate' ? 'Writes new notes into the part you run it on.' : 'Changes the notes in the part you run it on.',
    ...(addin.permissions.includes('editNotes') ? ['May change notes and techniques, only on that track and only inside that part.'] : []),
    'Sees those notes, the track\'s tuning, and the song\'s title and tempo. Nothing else.',
    "Can't open your files, use the internet or read the clock.",
  ];
}

/** "bar <n>": the 1-based bar that holds the track's time position of a space. */
export function barLabel(song: Song, track: number, space: number): string {
  const t = song.tracks[track];
  const at = t?.x[Math.max(0, Math.min(space, t.x.length - 1))] ?? space;
  return `bar ${barAt(song.bars, at) + 1}`;
}

/** The selection's spaces on a track (those starting inside its span), or null when it has none there. */
export function selectionRange(song: Song, track: number, selection: Selection | null): SpaceRange | null {
  if (!selection) return null;
  const t = song.tracks[track];
  const span = selectionSpan(song, selection);
  if (!t || !span.tracks.includes(track)) return null;
  let from = -1;
  let to = -1;
  const n = Math.min(t.spaceCount, t.x.length);
  for (let s = 0; s < n; s++) {
    const x = t.x[s]!;
    if (x >= span.from - 1e-9 && x < span.to - 1e-9) {
      if (from < 0) from = s;
      to = s + 1;
    }
  }
  return from < 0 ? null : { from, to };
}

/** The part a run covers: the whole track when asked or without a selection, else the selection; null without a track. */
export function runRange(song: Song | null, track: number, selection: SpaceRange | null, wholeTrack: boolean): SpaceRange | null {
  const t = song?.tracks[track];
  if (!t) return null;
  return wholeTrack || !selection ? { from: 0, to: t.spaceCount } : selection;
}

export function trackName(song: Song, track: number): string {
  return song.tracks[track]?.name || `Track ${track + 1}`;
}

/** Where a run went, for its result line. */
export function whereText(song: Song, track: number, range: SpaceRange, wholeTrack: boolean): string {
  const name = trackName(song, track);
  if (wholeTrack) return `the whole of ${name}`;
  return `${name}, ${barLabel(song, track, range.from)} to ${barLabel(song, track, range.to - 1)}`;
}

/** The result line of a run. */
export function runResult(name: string, run: AddinRun, where: string): string {
  const said = run.edits > 0 ? `${name} changed ${run.edits} ${run.edits === 1 ? 'note' : 'notes'} in ${where}. One undo step: Undo takes it all back.` : `${name} made no changes.`;
  return run.message !== '' ? `${said} The add-in says: "${run.message}"` : said;
}

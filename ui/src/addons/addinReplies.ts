// The add-ins as the Add-ins dialog shows them, from the declared replies of `addins_list`,
// `addin_install` and `addin_run`; the options' defaults, the part of the song a run covers with
// its bar labels, and the dialog's sentences.

import type { Song } from '../document/types';
import type { AddinInfo, AddinRunResult, JsonValue, Manifest, Param } from '../generated/commands';
import { selectionSpan, type Selection } from '../tab/cursor';
import { barAt } from '../tab/geometry';

export type AddinParamType = 'number' | 'bool' | 'choice';

export interface AddinParam {
  id: string;
  label: string;
  type: AddinParamType;
  default: JsonValue;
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

/** An option's type as the dialog draws it: a switch, a choice, else a number field. */
function paramType(type: string): AddinParamType {
  return type === 'bool' || type === 'choice' ? type : 'number';
}

function toParam(p: Param): AddinParam {
  return { id: p.id, label: p.label || p.id, type: paramType(p.type), default: p.default, min: p.min ?? null, max: p.max ?? null, step: p.step ?? null, options: p.options ?? [] };
}

/** One add-in as the dialog shows it (an item of `addins_list`, or what `addin_install` answers): the name its id when empty, options without an id left out. */
export function toAddin(info: Manifest | AddinInfo): Addin {
  return {
    id: info.id,
    name: info.name || info.id,
    version: info.version,
    author: info.author ?? '',
    description: info.description ?? '',
    kind: info.kind,
    permissions: info.permissions ?? [],
    params: (info.params ?? []).filter((p) => p.id !== '').map(toParam),
    builtIn: 'builtIn' in info && info.builtIn,
  };
}

/** The reply of `addins_list`: every add-in with an id, in order, an id listed twice once. */
export function toAddins(list: readonly AddinInfo[]): Addin[] {
  const seen = new Set<string>();
  return list.flatMap((info) => {
    if (info.id === '' || seen.has(info.id)) return [];
    seen.add(info.id);
    return [toAddin(info)];
  });
}

/** The reply of `addin_run`: a count that is not a whole number of at least 0 counts none. */
export function toAddinRun(reply: Pick<AddinRunResult, 'edits' | 'message'>): AddinRun {
  const edits = Number.isInteger(reply.edits) && reply.edits > 0 ? reply.edits : 0;
  return { edits, message: reply.message };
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

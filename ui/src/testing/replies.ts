// Whole replies for the fake shell from the few members a test cares about: the fake's replies are
// read against their declared types like the back end's, so each entry is filled out here with
// what the back end would write for the members left out.

import type { AnalyzedNote, DocumentView, EffectInfo, PackageMeta, ParamSpec, PluginParam, TakeAnalysis, TrackMeta } from '../generated/commands';

export type ParamOf = Partial<ParamSpec> & { id: string };
export type EffectOf = Partial<Omit<EffectInfo, 'params'>> & { kind: string; params?: ParamOf[] };

/** The control the back end gives a unit: a toggle, a selector for a choice or a pair, else a knob. */
function controlOf(unit: string): string {
  if (unit === 'toggle') return 'toggle';
  return unit === 'choice' || unit === 'pair' ? 'selector' : 'knob';
}

/** A catalogue parameter: the label its id, the range 0 to 1, the default its minimum, the unit's control. */
export function paramSpec(p: ParamOf): ParamSpec {
  const min = p.min ?? 0;
  const unit = p.unit ?? '';
  return { label: p.id, max: 1, control: controlOf(unit), ...p, unit, min, default: p.default ?? min };
}

/** A catalogue entry: the name its kind, no group or description, each parameter filled out. */
export function effectInfo(e: EffectOf): EffectInfo {
  return { name: e.kind, group: '', description: '', ...e, params: (e.params ?? []).map(paramSpec) };
}

/** A whole catalogue. */
export function catalogOf(entries: readonly EffectOf[]): EffectInfo[] {
  return entries.map(effectInfo);
}

export type PluginParamOf = Partial<PluginParam> & Pick<PluginParam, 'id'>;

/** A plug-in parameter as the host lists it: an untitled continuous input without a default or value. */
export function pluginParam(p: PluginParamOf): PluginParam {
  return { title: '', units: '', steps: 0, default: null, value: null, display: '', output: false, ...p };
}

export type PackageMetaOf = Partial<Omit<PackageMeta, 'tracks'>> & { tracks?: Array<Partial<TrackMeta>> };

/** A package's description: the members a package of nothing would hold, each track a bare guitar. */
export function packageMeta(m: PackageMetaOf = {}): PackageMeta {
  const tracks = (m.tracks ?? []).map((t) => ({ name: '', instrument: 'guitar', strings: 6, tuning: [], ...t }));
  return { format: 'ortle-package/1', title: '', artist: '', description: '', tags: [], original: false, tempo: 120, containsAi: false, aiTracks: [], audio: [], lessons: [], app: 'Tunvale 0.1.0', created: '2026-03-07T09:05:00Z', ...m, tracks };
}

export type AnalysisOf = Partial<Omit<TakeAnalysis, 'notes'>> & { notes?: Array<Partial<AnalyzedNote>> };

/** An analysed take: 48 kHz, each note with no pitch found unless given, on the first layer. */
export function takeAnalysis(a: AnalysisOf = {}): TakeAnalysis {
  const notes = (a.notes ?? []).map((n) => ({ startSeconds: 0, endSeconds: 0, peakDb: 0, layer: 0, ...n }));
  return { sampleRate: 48000, seconds: 0, ...a, notes };
}

/** A declared document view of an empty song with no tracks, for a reply that carries one. */
export function emptyView(): DocumentView {
  const song = { path: '', title: '', artist: '', album: '', transcribedBy: '', comment: '', tempo: 120, version: 114, length: 16, bars: [], tempoMap: [], tracks: [], warnings: [] };
  const status = { path: null, kind: 'kve', dirty: false, canUndo: false, canRedo: false, revision: 0, upgradedFrom: null, clipboardTracks: 0, projectOnly: false, docId: 1, stamp: 's-1' };
  return { song, status };
}

// The automation lanes of a row: which lanes it can show (mix, catalogue and plug-in
// parameters, sends), which it shows, their points on the arrangement's grid, the drawing's
// geometry and value texts, and the back-end command of each point edit.

import type { Operation } from '../document/client';
import type { Song } from '../document/types';
import type { ArrangementReply, EffectInfo, EffectSpec, LaneRef, PluginParam } from '../generated/commands';
import type { MirrorState } from '../mirror/mirror';
import { playOrder, positionAt, secondsAt } from '../mirror/songTime';
import { projectTracks } from '../mirror/strips';
import { spaceAt } from '../tab/geometry';
import { MASTER_ROW, isPlainLane, lanePoints, rawSends } from './targets';

export type RowKind = 'tab' | 'audio' | 'midi' | 'bus' | 'master';

export interface AutoRow {
  /** The track id, "bus:<id>" or "bus:master". */
  id: string;
  kind: RowKind;
  /** "track <n>" for a tab track, else the track or bus name. */
  name: string;
  /** A tab track's index. */
  index: number;
}

export interface PluginParams {
  params: Array<{ id: string; title: string }>;
  failure: string;
}

export interface LaneDef {
  key: string;
  label: string;
  min: number;
  max: number;
  unit: string;
  /** The lane target the recorder and the back end name. */
  lane: LaneRef;
}

export interface DrawnPoint {
  /** Plain position in grid spaces. */
  plain: number;
  /** As stored: a space for tab and MIDI lanes, seconds for the rest. */
  at: number;
  value: number;
  ramp: boolean;
}

/** A plug-in's parameters as the lane menus name them: the id as a text, and the title. */
export function pluginParamChoices(params: readonly PluginParam[]): Array<{ id: string; title: string }> {
  return params.map((p) => ({ id: String(p.id ?? ''), title: p.title }));
}

/** The row's effect chain. */
export function rowChain(song: Pick<Song, 'tracks'>, mirror: Pick<MirrorState, 'arrangement' | 'project'>, row: AutoRow): EffectSpec[] {
  const arrangement = mirror.arrangement;
  switch (row.kind) {
    case 'tab':
      return projectTracks(song, mirror.project)?.[row.index]?.effects ?? [];
    case 'audio':
      return arrangement?.audioTracks?.find((t) => t.id === row.id)?.effects ?? [];
    case 'midi':
      return arrangement?.midiTracks?.find((t) => t.id === row.id)?.effects ?? [];
    case 'bus':
      return arrangement?.buses?.find((b) => `bus:${b.id ?? ''}` === row.id)?.effects ?? [];
    case 'master':
      return arrangement?.master?.effects ?? [];
  }
}

/** The plug-in effects of a chain that have an id and a slot key. */
export function pluginEffects(chain: readonly EffectSpec[]): Array<{ id: string; name: string; slot: string }> {
  return chain.flatMap((e) => {
    const plugin = e.plugin ?? null;
    const id = e.id ?? '';
    const slot = plugin?.state ?? '';
    if (e.kind !== 'plugin' || !plugin || id === '' || slot === '') return [];
    return [{ id, name: plugin.name || e.name || 'Plug-in', slot }];
  });
}

/** The lane target of an effect parameter (or a mix parameter, effect "mix") of a row. */
export function laneTarget(row: AutoRow, effect: string, param: string): LaneRef {
  switch (row.kind) {
    case 'tab':
      return { kind: 'track', track: row.index, effect, param };
    case 'midi':
      return { kind: 'midi', track: row.id, effect, param };
    case 'audio':
      return effect === 'mix' ? { kind: 'audio', track: row.id, param } : { kind: 'audio', track: row.id, effect, param };
    case 'bus':
      return { kind: 'bus', bus: row.id.slice(4), effect, param };
    case 'master':
      return { kind: 'master', effect, param };
  }
}

function mixDefs(row: AutoRow): LaneDef[] {
  const def = (param: string, label: string, min: number, max: number, unit: string): LaneDef => ({ key: `mix|${param}`, label, min, max, unit, lane: laneTarget(row, 'mix', param) });
  switch (row.kind) {
    case 'master':
      return [def('gain', 'Gain', -60, 12, 'dB')];
    case 'bus':
    case 'audio':
      return [def('gain', 'Gain', -60, 12, 'dB'), def('pan', 'Pan', -1, 1, '')];
    default:
      return [def('volume', 'Volume', 0, 127, ''), def('pan', 'Pan', 0, 127, '')];
  }
}

export interface DefInputs {
  song: Pick<Song, 'tracks'>;
  mirror: Pick<MirrorState, 'arrangement' | 'project'>;
  catalog: readonly EffectInfo[];
  plugins: ReadonlyMap<string, PluginParams>;
}

/**
 * A row's lane definitions in order: mix, each built-in effect's catalogue parameters, the
 * plug-in parameters named by `pluginKeys` (tab, MIDI and audio rows), the sends to mix buses.
 */
export function laneDefs(inputs: DefInputs, row: AutoRow, pluginKeys: readonly string[] = []): LaneDef[] {
  const out = mixDefs(row);
  const chain = rowChain(inputs.song, inputs.mirror, row);
  for (const effect of chain) {
    const id = effect.id ?? '';
    const entry = inputs.catalog.find((c) => c.kind === effect.kind);
    if (!entry || id === '' || effect.kind === 'plugin') continue;
    for (const p of entry.params) out.push({ key: `${id}|${p.id}`, label: `${entry.name} · ${p.label}`, min: p.min, max: p.max, unit: p.unit, lane: laneTarget(row, id, p.id) });
  }
  if (row.kind === 'tab' || row.kind === 'midi' || row.kind === 'audio') {
    const plugins = pluginEffects(chain);
    for (const key of pluginKeys) {
      const bar = key.indexOf('|');
      if (bar <= 0) continue;
      const plugin = plugins.find((p) => p.id === key.slice(0, bar));
      if (!plugin || out.some((d) => d.key === key)) continue;
      const param = key.slice(bar + 1);
      const title = inputs.plugins.get(plugin.slot)?.params.find((p) => p.id === param)?.title;
      out.push({ key, label: `${plugin.name} · ${title || `Parameter ${param}`}`, min: 0, max: 1, unit: '', lane: laneTarget(row, plugin.id, param) });
    }
  }
  if (row.kind !== 'bus' && row.kind !== 'master') {
    const buses = (inputs.mirror.arrangement?.buses ?? []).filter((b) => b.kind !== 'cue');
    for (const send of rawSends(inputs.mirror.arrangement, row.id)) {
      const bus = buses.find((b) => b.id === send.bus);
      if (!bus) continue;
      const busId = bus.id ?? '';
      out.push({ key: `send:${busId}|level`, label: `Send → ${bus.name || busId}`, min: -60, max: 12, unit: 'dB', lane: { kind: 'send', track: row.id, bus: busId } });
    }
  }
  return out;
}

/** The lane keys that have points in the row's own lists. */
export function keysWithPoints(song: Pick<Song, 'tracks'>, arrangement: ArrangementReply | null, row: AutoRow): string[] {
  type Point = { effect?: unknown; param?: unknown };
  const keys: string[] = [];
  const add = (list: readonly Point[] | undefined, effect: (p: Point) => unknown = (p) => p.effect) => {
    for (const p of list ?? []) keys.push(`${String(effect(p) ?? 'mix')}|${String(p.param)}`);
  };
  switch (row.kind) {
    case 'tab':
      add(song.tracks[row.index]?.automation);
      break;
    case 'midi':
      add(arrangement?.midiTracks?.find((t) => t.id === row.id)?.automation);
      break;
    case 'audio': {
      const track = arrangement?.audioTracks?.find((t) => t.id === row.id);
      add(track?.automation, () => 'mix');
      add(track?.fxAutomation);
      break;
    }
    case 'bus':
      add(arrangement?.buses?.find((b) => `bus:${b.id ?? ''}` === row.id)?.automation);
      break;
    case 'master':
      add(arrangement?.master?.automation);
      break;
  }
  if (row.kind !== 'bus' && row.kind !== 'master') for (const send of rawSends(arrangement, row.id)) if ((send.automation ?? []).length > 0) keys.push(`send:${send.bus ?? ''}|level`);
  return keys;
}

/** The shown lanes: the stored keys and every key with points, once each, that have a definition. */
export function shownLanes(inputs: DefInputs, row: AutoRow, stored: readonly string[]): LaneDef[] {
  const candidates = [...new Set([...stored, ...keysWithPoints(inputs.song, inputs.mirror.arrangement, row)])];
  const defs = laneDefs(inputs, row, candidates);
  return candidates.flatMap((key) => defs.filter((d) => d.key === key));
}

/** A lane's points with their plain positions, in plain order. */
export function drawnPoints(song: Song, arrangement: ArrangementReply | null, lane: LaneRef): DrawnPoint[] {
  const order = isPlainLane(lane) ? null : playOrder(song);
  return lanePoints(song, arrangement, lane)
    .map((p) => ({ plain: order ? positionAt(order, p.at) : p.pos, at: p.at, value: p.value, ramp: p.ramp }))
    .sort((a, b) => a.plain - b.plain);
}

// Geometry --------------------------------------------------------------------------------------

export const LABEL_PX = 196;
export const POINT_RADIUS = 4;

export function laneX(plain: number, zoom: number, scroll: number): number {
  return plain * 26 * zoom + 14 - scroll;
}

export function laneY(v: number, min: number, max: number): number {
  return 4 + (1 - (max > min ? (v - min) / (max - min) : 0)) * 32;
}

export function laneValue(y: number, min: number, max: number): number {
  return min + (1 - Math.min(1, Math.max(0, (y - 4) / 32))) * (max - min);
}

/** The whole space nearest a pointer position, within the song. */
export function snappedSpace(x: number, zoom: number, scroll: number, length: number): number {
  const s = Math.round((x - 14 + scroll) / (26 * zoom));
  return Math.min(Math.max(0, length - 1), Math.max(0, s));
}

function trimmed(v: number, digits: number): string {
  return String(Number(v.toFixed(digits)));
}

export function valueText(v: number, def: Pick<LaneDef, 'min' | 'max' | 'unit'>): string {
  if (def.unit === 'dB') return `${v.toFixed(1)} dB`;
  if (def.max <= 1 && def.min < 0) return v.toFixed(2);
  if (def.unit === '%') return `${Math.round(v * 100)} %`;
  const text = trimmed(v, 2);
  return def.unit !== '' && def.unit !== 'choice' && def.unit !== 'toggle' ? `${text} ${def.unit}` : text;
}

/** The drawing's path: a move to the first point, then ramps as lines and steps as a level then a rise. */
export function lanePath(points: ReadonlyArray<{ x: number; y: number; ramp: boolean }>): string {
  if (points.length === 0) return '';
  const parts = [`M${points[0]!.x} ${points[0]!.y}`];
  for (let i = 1; i < points.length; i++) {
    const p = points[i]!;
    if (p.ramp) parts.push(`L${p.x} ${p.y}`);
    else parts.push(`H${p.x}`, `V${p.y}`);
  }
  return parts.join(' ');
}

// Commands --------------------------------------------------------------------------------------

/** The stored time of a point at a plain position: unchanged when it did not move, else converted (the hint picks the pass). */
export function writtenTime(song: Song, lane: LaneRef, plain: number, old: DrawnPoint | null, hint: number | null): number {
  if (old && old.plain === plain) return old.at;
  if (lane.kind === 'track') {
    const track = song.tracks[lane.track];
    return track ? spaceAt(track, plain) : Math.round(plain);
  }
  if (lane.kind === 'midi') return Math.round(plain);
  return secondsAt(playOrder(song), plain, old ? old.at : hint);
}

/** The commands that write and remove one automation point. */
export type PointCommand =
  | Operation<'set_automation_point' | 'set_midi_automation_point' | 'set_audio_automation_point' | 'set_bus_automation_point' | 'set_master_automation_point' | 'set_send_automation_point'>
  | Operation<'remove_automation_point' | 'remove_midi_automation_point' | 'remove_audio_automation_point' | 'remove_bus_automation_point' | 'remove_master_automation_point' | 'remove_send_automation_point'>;

/** An audio lane's effect as its commands take it: a mix parameter names none. */
const audioEffect = (lane: Extract<LaneRef, { kind: 'audio' }>) => (lane.effect != null && lane.effect !== 'mix' ? { effect: lane.effect } : {});

export function setPointCommand(lane: LaneRef, at: number, value: number, ramp: boolean, from?: number): PointCommand {
  const moved = from === undefined ? {} : { from };
  switch (lane.kind) {
    case 'track':
      return { name: 'set_automation_point', args: { track: lane.track, space: at, effect: lane.effect, param: lane.param, value, ramp, ...moved } };
    case 'midi':
      return { name: 'set_midi_automation_point', args: { track: lane.track, space: Math.round(at), effect: lane.effect, param: lane.param, value, ramp, ...moved } };
    case 'audio':
      return { name: 'set_audio_automation_point', args: { track: lane.track, at, param: lane.param, value, ramp, ...moved, ...audioEffect(lane) } };
    case 'bus':
      return { name: 'set_bus_automation_point', args: { bus: lane.bus, at, effect: lane.effect, param: lane.param, value, ramp, ...moved } };
    case 'master':
      return { name: 'set_master_automation_point', args: { at, effect: lane.effect, param: lane.param, value, ramp, ...moved } };
    case 'send':
      return { name: 'set_send_automation_point', args: { track: lane.track, bus: lane.bus, at, value, ramp, ...moved } };
  }
}

export function removePointCommand(lane: LaneRef, at: number): PointCommand {
  switch (lane.kind) {
    case 'track':
      return { name: 'remove_automation_point', args: { track: lane.track, space: at, effect: lane.effect, param: lane.param } };
    case 'midi':
      return { name: 'remove_midi_automation_point', args: { track: lane.track, space: Math.round(at), effect: lane.effect, param: lane.param } };
    case 'audio':
      return { name: 'remove_audio_automation_point', args: { track: lane.track, at, param: lane.param, ...audioEffect(lane) } };
    case 'bus':
      return { name: 'remove_bus_automation_point', args: { bus: lane.bus, at, effect: lane.effect, param: lane.param } };
    case 'master':
      return { name: 'remove_master_automation_point', args: { at, effect: lane.effect, param: lane.param } };
    case 'send':
      return { name: 'remove_send_automation_point', args: { track: lane.track, bus: lane.bus, at } };
  }
}

/** The row of the master, a bus or a strip. */
export function isBusRow(id: string): boolean {
  return id === MASTER_ROW || id.startsWith('bus:');
}

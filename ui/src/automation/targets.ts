// What automation can be written to: each row's targets (the lane sent to the back end, the
// hold sent to the engine, the range and the current value) and the points a lane already has,
// read from the song and the arrangement mirror.

import type { Song } from '../document/types';
import type { ArrangementReply, BusSend, HoldRef, LaneRef, ProjectBus } from '../generated/commands';
import type { MirrorState } from '../mirror/mirror';
import { strips } from '../mirror/strips';
import { positionOf } from '../tab/geometry';

export const MASTER_ROW = 'bus:master';

export interface Target {
  /** The row id: a strip id, "bus:<id>" or "bus:master". */
  row: string;
  /** The lane as JSON: unique per target. */
  key: string;
  lane: LaneRef;
  /** The engine hold; null for effect parameters. */
  hold: HoldRef | null;
  min: number;
  max: number;
  /** The value the control shows when no lane plays. */
  current: number;
}

/** An existing point: `at` as stored (a space for tab and MIDI lanes, else seconds) and its position on the lane's own axis. */
export interface LanePoint {
  at: number;
  /** Plain position for tab lanes, the space for MIDI lanes, seconds for the rest. */
  pos: number;
  value: number;
  ramp: boolean;
}

export function target(row: string, lane: LaneRef, hold: HoldRef | null, min: number, max: number, current: number): Target {
  return { row, key: JSON.stringify(lane), lane, hold, min, max, current };
}

/** Tab and MIDI lanes count in spaces; the others in seconds. */
export function isPlainLane(lane: LaneRef): boolean {
  return lane.kind === 'track' || lane.kind === 'midi';
}

/** The buses that are not cue buses. */
function mixBuses(arrangement: ArrangementReply | null): ProjectBus[] {
  return (arrangement?.buses ?? []).filter((b) => b.kind !== 'cue');
}

/** A track's send records (with their automation), from the tab routing table or the track itself. */
export function rawSends(arrangement: ArrangementReply | null, trackId: string): BusSend[] {
  const tabRouting = arrangement?.tabRouting;
  if (tabRouting && Object.prototype.hasOwnProperty.call(tabRouting, trackId)) return tabRouting[trackId]!.sends ?? [];
  const found = [...(arrangement?.audioTracks ?? []), ...(arrangement?.midiTracks ?? [])].find((t) => t.id === trackId);
  return found?.routing?.sends ?? [];
}

/** Every row that can carry automation: the strips in lane order, the mix buses, the master. */
export function automationRows(song: Pick<Song, 'tracks'>, mirror: MirrorState): string[] {
  return [...strips(song, mirror).map((s) => s.id), ...mixBuses(mirror.arrangement).map((b) => `bus:${b.id ?? ''}`), MASTER_ROW];
}

/** A row's mix and send targets with their current values. */
export function rowTargets(song: Pick<Song, 'tracks'>, mirror: MirrorState, row: string): Target[] {
  const arrangement = mirror.arrangement;
  if (row === MASTER_ROW) return [target(row, { kind: 'master', effect: 'mix', param: 'gain' }, { kind: 'master' }, -60, 12, 0)];
  if (row.startsWith('bus:')) {
    const id = row.slice(4);
    const bus = mixBuses(arrangement).find((b) => (b.id ?? '') === id);
    if (!bus) return [];
    const mix = bus.mix ?? {};
    return [
      target(row, { kind: 'bus', bus: id, effect: 'mix', param: 'gain' }, { kind: 'bus', bus: id, param: 'gain' }, -60, 12, finite(mix.gainDb, 0)),
      target(row, { kind: 'bus', bus: id, effect: 'mix', param: 'pan' }, { kind: 'bus', bus: id, param: 'pan' }, -1, 1, finite(mix.pan, 0)),
    ];
  }
  const strip = strips(song, mirror).find((s) => s.id === row);
  if (!strip) return [];
  const out: Target[] = [];
  if (strip.kind === 'tab') {
    const track = strip.index;
    out.push(target(row, { kind: 'track', track, effect: 'mix', param: 'volume' }, { kind: 'track', track, param: 'volume' }, 0, 127, strip.level));
    out.push(target(row, { kind: 'track', track, effect: 'mix', param: 'pan' }, { kind: 'track', track, param: 'pan' }, 0, 127, strip.pan));
  } else if (strip.kind === 'midi') {
    const track = strip.id;
    out.push(target(row, { kind: 'midi', track, effect: 'mix', param: 'volume' }, { kind: 'midi', track, param: 'volume' }, 0, 127, strip.level));
    out.push(target(row, { kind: 'midi', track, effect: 'mix', param: 'pan' }, { kind: 'midi', track, param: 'pan' }, 0, 127, strip.pan));
  } else {
    out.push(target(row, { kind: 'audio', track: strip.id, param: 'gain' }, { kind: 'audio', track: strip.id, param: 'gain' }, -60, 12, strip.level));
    out.push(target(row, { kind: 'audio', track: strip.id, param: 'pan' }, { kind: 'audio', track: strip.id, param: 'pan' }, -1, 1, strip.pan));
  }
  const busIds = new Set(mixBuses(arrangement).map((b) => b.id ?? ''));
  for (const send of rawSends(arrangement, strip.id)) {
    const bus = send.bus ?? '';
    if (!busIds.has(bus)) continue;
    const level = Math.max(-60, finite(send.levelDb, -60));
    out.push(target(row, { kind: 'send', track: strip.id, bus }, { kind: 'send', track: strip.id, bus }, -60, 12, level));
  }
  return out;
}

/** A finite number, or the fallback (a number the back end could not write finite arrives as null). */
const finite = (value: number | null | undefined, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

/** The points of a lane as stored, each member as the declarations give it. */
type StoredPoint = { effect?: unknown; param?: unknown; value?: number | null; ramp?: unknown };

function readPoints<P extends StoredPoint>(list: readonly P[], at: (p: P) => number | null | undefined, pos: (at: number) => number, match: (p: StoredPoint) => boolean): LanePoint[] {
  const out: LanePoint[] = [];
  for (const p of list) {
    if (!match(p)) continue;
    const t = at(p);
    const value = p.value;
    if (typeof t !== 'number' || !Number.isFinite(t) || typeof value !== 'number' || !Number.isFinite(value)) continue;
    out.push({ at: t, pos: pos(t), value, ramp: p.ramp === true });
  }
  return out.sort((a, b) => a.pos - b.pos);
}

/** The points a lane already has, sorted by their position. */
export function lanePoints(song: Pick<Song, 'tracks'>, arrangement: ArrangementReply | null, lane: LaneRef): LanePoint[] {
  const same = (p: StoredPoint) => 'effect' in lane && 'param' in lane && p.effect === lane.effect && p.param === lane.param;
  const id = (x: number) => x;
  switch (lane.kind) {
    case 'track': {
      const track = song.tracks[lane.track];
      if (!track) return [];
      return readPoints(track.automation ?? [], (p) => p.s, (s) => positionOf(track, s), same);
    }
    case 'midi': {
      const track = arrangement?.midiTracks?.find((t) => t.id === lane.track);
      return readPoints(track?.automation ?? [], (p) => p.space, id, same);
    }
    case 'audio': {
      const track = arrangement?.audioTracks?.find((t) => t.id === lane.track);
      if (lane.effect == null || lane.effect === 'mix') return readPoints(track?.automation ?? [], (p) => p.at, id, (p) => p.param === lane.param && (p.effect === undefined || p.effect === 'mix'));
      return readPoints(track?.fxAutomation ?? [], (p) => p.at, id, same);
    }
    case 'bus': {
      const bus = arrangement?.buses?.find((b) => b.id === lane.bus);
      return readPoints(bus?.automation ?? [], (p) => p.at, id, same);
    }
    case 'master': {
      return readPoints(arrangement?.master?.automation ?? [], (p) => p.at, id, same);
    }
    case 'send': {
      const send = rawSends(arrangement, lane.track).find((s) => s.bus === lane.bus);
      return readPoints(send?.automation ?? [], (p) => p.at, id, () => true);
    }
  }
}

/**
 * The lane's value at a position: the last point at or before it, moving linearly towards the
 * next point when that one ramps; null before the first point.
 */
export function valueAt(points: readonly LanePoint[], pos: number): number | null {
  let lo = 0;
  let hi = points.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (points[mid]!.pos <= pos) lo = mid + 1;
    else hi = mid;
  }
  const before = points[lo - 1];
  if (!before) return null;
  const next = points[lo];
  if (!next || !next.ramp || next.pos === before.pos) return before.value;
  return before.value + ((next.value - before.value) * (pos - before.pos)) / (next.pos - before.pos);
}

export function clamp(v: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, v));
}

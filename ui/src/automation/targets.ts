// What automation can be written to: each row's targets (the lane sent to the back end, the
// hold sent to the engine, the range and the current value) and the points a lane already has,
// read from the song and the arrangement mirror.

import type { Song } from '../document/types';
import { listOf, numberOf, textOf, type Json, type MirrorState } from '../mirror/mirror';
import { strips } from '../mirror/strips';
import { isRecord } from '../settings/store';
import { positionOf } from '../tab/geometry';

export const MASTER_ROW = 'bus:master';

export interface Target {
  /** The row id: a strip id, "bus:<id>" or "bus:master". */
  row: string;
  /** The lane as JSON: unique per target. */
  key: string;
  lane: Json;
  /** The engine hold; null for effect parameters. */
  hold: Json | null;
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

export function target(row: string, lane: Json, hold: Json | null, min: number, max: number, current: number): Target {
  return { row, key: JSON.stringify(lane), lane, hold, min, max, current };
}

/** Tab and MIDI lanes count in spaces; the others in seconds. */
export function isPlainLane(lane: Json): boolean {
  return lane.kind === 'track' || lane.kind === 'midi';
}

function mixOf(record: Json | undefined): Json {
  return isRecord(record?.mix) ? (record!.mix as Json) : {};
}

/** The buses that are not cue buses. */
function mixBuses(arrangement: Json | null): Json[] {
  return listOf(arrangement, 'buses').filter((b) => b.kind !== 'cue');
}

/** A track's raw send records (with their automation), from the tab routing table or the track itself. */
export function rawSends(arrangement: Json | null, trackId: string): Json[] {
  const tabRouting = isRecord(arrangement) && isRecord(arrangement.tabRouting) ? arrangement.tabRouting : null;
  if (tabRouting && Object.prototype.hasOwnProperty.call(tabRouting, trackId)) return listOf(tabRouting[trackId], 'sends');
  for (const kind of ['audioTracks', 'midiTracks']) {
    const found = listOf(arrangement, kind).find((t) => t.id === trackId);
    if (found) return listOf(found.routing, 'sends');
  }
  return [];
}

/** Every row that can carry automation: the strips in lane order, the mix buses, the master. */
export function automationRows(song: Pick<Song, 'tracks'>, mirror: MirrorState): string[] {
  return [...strips(song, mirror).map((s) => s.id), ...mixBuses(mirror.arrangement).map((b) => `bus:${textOf(b, 'id')}`), MASTER_ROW];
}

/** A row's mix and send targets with their current values. */
export function rowTargets(song: Pick<Song, 'tracks'>, mirror: MirrorState, row: string): Target[] {
  const arrangement = mirror.arrangement;
  if (row === MASTER_ROW) return [target(row, { kind: 'master', effect: 'mix', param: 'gain' }, { kind: 'master' }, -60, 12, 0)];
  if (row.startsWith('bus:')) {
    const id = row.slice(4);
    const bus = mixBuses(arrangement).find((b) => textOf(b, 'id') === id);
    if (!bus) return [];
    const mix = mixOf(bus);
    return [
      target(row, { kind: 'bus', bus: id, effect: 'mix', param: 'gain' }, { kind: 'bus', bus: id, param: 'gain' }, -60, 12, numberOf(mix, 'gainDb', 0)),
      target(row, { kind: 'bus', bus: id, effect: 'mix', param: 'pan' }, { kind: 'bus', bus: id, param: 'pan' }, -1, 1, numberOf(mix, 'pan', 0)),
    ];
  }
  const strip = strips(song, mirror).find((s) => s.id === row);
  if (!strip) return [];
  const out: Target[] = [];
  if (strip.kind === 'tab' || strip.kind === 'midi') {
    const kind = strip.kind === 'tab' ? 'track' : 'midi';
    const track = strip.kind === 'tab' ? strip.index : strip.id;
    out.push(target(row, { kind, track, effect: 'mix', param: 'volume' }, { kind, track, param: 'volume' }, 0, 127, strip.level));
    out.push(target(row, { kind, track, effect: 'mix', param: 'pan' }, { kind, track, param: 'pan' }, 0, 127, strip.pan));
  } else {
    out.push(target(row, { kind: 'audio', track: strip.id, param: 'gain' }, { kind: 'audio', track: strip.id, param: 'gain' }, -60, 12, strip.level));
    out.push(target(row, { kind: 'audio', track: strip.id, param: 'pan' }, { kind: 'audio', track: strip.id, param: 'pan' }, -1, 1, strip.pan));
  }
  const busIds = new Set(mixBuses(arrangement).map((b) => textOf(b, 'id')));
  for (const send of rawSends(arrangement, strip.id)) {
    const bus = textOf(send, 'bus');
    if (!busIds.has(bus)) continue;
    const level = typeof send.levelDb === 'number' && Number.isFinite(send.levelDb) ? Math.max(-60, send.levelDb) : -60;
    const lane = { kind: 'send', track: strip.id, bus };
    out.push(target(row, lane, lane, -60, 12, level));
  }
  return out;
}

function readPoints(list: Json[], at: string, pos: (at: number) => number, match: (p: Json) => boolean): LanePoint[] {
  const out: LanePoint[] = [];
  for (const p of list) {
    if (!match(p)) continue;
    const t = p[at];
    const value = p.value;
    if (typeof t !== 'number' || !Number.isFinite(t) || typeof value !== 'number' || !Number.isFinite(value)) continue;
    out.push({ at: t, pos: pos(t), value, ramp: p.ramp === true });
  }
  return out.sort((a, b) => a.pos - b.pos);
}

/** The points a lane already has, sorted by their position. */
export function lanePoints(song: Pick<Song, 'tracks'>, arrangement: Json | null, lane: Json): LanePoint[] {
  const same = (p: Json) => p.effect === lane.effect && p.param === lane.param;
  const id = (x: number) => x;
  switch (lane.kind) {
    case 'track': {
      const track = typeof lane.track === 'number' ? song.tracks[lane.track] : undefined;
      if (!track) return [];
      return readPoints((track.automation ?? []) as unknown as Json[], 's', (s) => positionOf(track, s), same);
    }
    case 'midi': {
      const track = listOf(arrangement, 'midiTracks').find((t) => t.id === lane.track);
      return readPoints(listOf(track, 'automation'), 'space', id, same);
    }
    case 'audio': {
      const track = listOf(arrangement, 'audioTracks').find((t) => t.id === lane.track);
      if (lane.effect === undefined || lane.effect === 'mix') return readPoints(listOf(track, 'automation'), 'at', id, (p) => p.param === lane.param && (p.effect === undefined || p.effect === 'mix'));
      return readPoints(listOf(track, 'fxAutomation'), 'at', id, same);
    }
    case 'bus': {
      const bus = listOf(arrangement, 'buses').find((b) => b.id === lane.bus);
      return readPoints(listOf(bus, 'automation'), 'at', id, same);
    }
    case 'master': {
      const master = isRecord(arrangement) && isRecord(arrangement.master) ? arrangement.master : null;
      return readPoints(listOf(master, 'automation'), 'at', id, same);
    }
    case 'send': {
      const send = rawSends(arrangement, String(lane.track)).find((s) => s.bus === lane.bus);
      return readPoints(listOf(send, 'automation'), 'at', id, () => true);
    }
    default:
      return [];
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

// The order of the arrangement's lanes, the buses in their lane order and each track's routing.

import type { Operation } from '../document/client';
import type { Song } from '../document/types';
import type { ArrangementReply, ProjectBus, Reply, Routing as DeclaredRouting } from '../generated/commands';
import type { MirrorState } from './mirror';

export type LaneType = 'tab' | 'audio' | 'midi' | 'bus';

export interface Lane {
  type: LaneType;
  id: string;
}

/** A tab track's lane id: its own id, or "track-" and its index when it has none. */
export function tabLaneId(track: { id?: unknown }, index: number): string {
  return typeof track.id === 'string' && track.id !== '' ? track.id : `track-${index}`;
}

export function tabLaneIds(song: Pick<Song, 'tracks'>): string[] {
  return song.tracks.map((t, i) => tabLaneId(t, i));
}

/** The stored lanes of an arrangement. */
export function storedLanes(arrangement: Pick<ArrangementReply, 'lanes'> | null): Lane[] {
  return (arrangement?.lanes ?? []).map((l) => ({ type: l.type, id: l.id }));
}

const key = (lane: Lane) => `${lane.type}\u0000${lane.id}`;

/**
 * The lanes in the order the arrangement shows them: the stored order of the lanes that still
 * exist, then every tab track with the audio tracks linked to it right after it, then the other
 * audio tracks, then the MIDI tracks. Tab lanes always keep the song's track order.
 */
export function laneOrder(song: Pick<Song, 'tracks'>, arrangement: ArrangementReply | null): Lane[] {
  const tabIds = tabLaneIds(song);
  if (!arrangement) return tabIds.map((id) => ({ type: 'tab', id }));
  // A track the back end wrote without an id has no lane.
  const audio = (arrangement.audioTracks ?? []).flatMap((t) => (t.id !== undefined ? [{ id: t.id, linkedTrack: t.linkedTrack }] : []));
  const midi = (arrangement.midiTracks ?? []).flatMap((t) => (t.id !== undefined ? [t.id] : []));
  const exists: Record<LaneType, Set<string>> = {
    tab: new Set(tabIds),
    audio: new Set(audio.map((t) => t.id)),
    midi: new Set(midi),
    bus: new Set(),
  };
  const out: Lane[] = [];
  const seen = new Set<string>();
  const add = (lane: Lane, at = out.length) => {
    if (seen.has(key(lane))) return false;
    seen.add(key(lane));
    out.splice(at, 0, lane);
    return true;
  };
  for (const lane of storedLanes(arrangement)) if (exists[lane.type].has(lane.id)) add(lane);
  for (const id of tabIds) {
    add({ type: 'tab', id });
    // A linked audio track not placed yet goes right after its tab track (and after the
    // linked ones placed before it here).
    let at = out.findIndex((l) => l.type === 'tab' && l.id === id) + 1;
    for (const t of audio) {
      if (t.linkedTrack === id && add({ type: 'audio', id: t.id }, at)) at++;
    }
  }
  for (const t of audio) add({ type: 'audio', id: t.id });
  for (const id of midi) add({ type: 'midi', id });
  let k = 0;
  return out.map((lane) => (lane.type === 'tab' ? { type: 'tab', id: tabIds[k++]! } : lane));
}

/** Lanes before the first tab lane lead; the others go with the tab lane before them (the last takes any overflow). */
export function splitLanes(order: readonly Lane[], tabCount: number): { lead: Lane[]; after: Lane[][] } {
  const lead: Lane[] = [];
  const after: Lane[][] = Array.from({ length: Math.max(0, tabCount) }, () => []);
  let tab = -1;
  for (const lane of order) {
    if (lane.type === 'tab') {
      tab++;
      continue;
    }
    if (tab < 0 || after.length === 0) lead.push(lane);
    else after[Math.min(tab, after.length - 1)]!.push(lane);
  }
  return { lead, after };
}

/** The list with the entry at `from` moved to `to`. */
export function moveLane<T>(list: readonly T[], from: number, to: number): T[] {
  const out = [...list];
  if (from < 0 || from >= out.length) return out;
  const [item] = out.splice(from, 1);
  out.splice(Math.max(0, Math.min(to, out.length)), 0, item!);
  return out;
}

/** The `set_lanes` arguments: the order followed by the stored bus lanes. */
export function lanesToSave(order: readonly Lane[], arrangement: Pick<ArrangementReply, 'lanes'> | null): { lanes: Lane[] } {
  return { lanes: [...order.map((l) => ({ type: l.type, id: l.id })), ...storedLanes(arrangement).filter((l) => l.type === 'bus')] };
}

/** Stores the lane order through the document client. */
export function saveLanes(
  client: { command(op: Operation<'set_lanes'>): Promise<Reply['set_lanes']> },
  order: readonly Lane[],
  arrangement: Pick<ArrangementReply, 'lanes'> | null,
): Promise<unknown> {
  return client.command({ name: 'set_lanes', args: lanesToSave(order, arrangement) });
}

/** The group and return buses (not the cue buses), in the order of their lanes; those without a lane last. */
export function buses(mirror: Pick<MirrorState, 'arrangement'>): ProjectBus[] {
  const all = (mirror.arrangement?.buses ?? []).filter((b) => b.kind !== 'cue');
  const place = new Map<string, number>();
  storedLanes(mirror.arrangement)
    .filter((l) => l.type === 'bus')
    .forEach((l, i) => {
      if (!place.has(l.id)) place.set(l.id, i);
    });
  return all
    .map((bus, i) => ({ bus, i, at: place.get(bus.id ?? '') ?? Infinity }))
    .sort((a, b) => a.at - b.at || a.i - b.i)
    .map((e) => e.bus);
}

export interface Send {
  bus: string;
  levelDb: number;
  preFader: boolean;
  mute: boolean;
}

export interface Routing {
  /** null: the master. */
  output: string | null;
  sends: Send[];
}

/** A declared routing with every member given: a send level the back end wrote as null (not finite) is NaN. */
function readRouting(value: DeclaredRouting | undefined): Routing {
  const sends = (value?.sends ?? []).map((s) => ({ bus: s.bus ?? '', levelDb: s.levelDb ?? NaN, preFader: s.preFader === true, mute: s.mute === true }));
  return { output: value?.output ?? null, sends };
}

/** The routing of a track or bus by id: a tab track's from the arrangement's table, others their own. */
export function routing(mirror: Pick<MirrorState, 'arrangement'>, trackId: string): Routing {
  const arrangement = mirror.arrangement;
  const tabRouting = arrangement?.tabRouting;
  if (tabRouting && Object.prototype.hasOwnProperty.call(tabRouting, trackId)) return readRouting(tabRouting[trackId]);
  const found = [...(arrangement?.audioTracks ?? []), ...(arrangement?.midiTracks ?? []), ...(arrangement?.buses ?? [])].find((t) => t.id === trackId);
  return found ? readRouting(found.routing) : { output: null, sends: [] };
}

/** Routing as it is sent: send levels that are not finite numbers go as −96 dB. */
export function routingToSend(r: Routing): Routing {
  return { output: r.output, sends: r.sends.map((s) => ({ ...s, levelDb: Number.isFinite(s.levelDb) ? s.levelDb : -96 })) };
}

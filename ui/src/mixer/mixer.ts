// The mixer's rules apart from drawing: strip names, the bus output choices and "From" lists,
// the group form's candidates and refusals, the group fader's committed value, and the routing
// view's texts and the cue mixes' output-pair choice.

import type { Song } from '../document/types';
import { buses as busList, routing as routingOf } from '../mirror/lanes';
import type { MirrorState } from '../mirror/mirror';
import type { Strip } from '../mirror/strips';
import type { ArrangementReply, AudioMix, CueMixView, CueSourceRow, ProjectBus, RoutingCell, RoutingGrid as GridReply, RoutingNode, TrackGroup } from '../generated/commands';

export const PICK_TWO = 'Pick two or more tracks for a group.';
export const NO_GROUPS = "No groups. A group links its tracks' faders, mutes and solos, and adds one fader for all of them.";
export const NO_BUSES = 'A bus mixes several tracks together, e.g. one reverb for the whole band.';
/** The bus's toggle of its chain view: "Effects…", or "Effects (<count>)…" when it has effects. */
export const effectsToggleText = (count: number) => (count > 0 ? `Effects (${count})…` : 'Effects…');

export const NOTHING_HERE = 'Nothing goes here yet: pick it as a track\'s Output, or add a send to it.';
export const NO_SONG_WINDOW = 'Open a song in the main window to mix it here.';

/** A tab strip's name button: "<n> · <name>" without a leading "Track <n> -". */
export function tabStripName(index: number, name: string): string {
  return `${index + 1} · ${name.replace(/^Track\s*\d+\s*-\s*/i, '')}`;
}

/** "Outputs <2n+1>–<2n+2>" for hardware pair n. */
export function pairLabel(n: number): string {
  return `Outputs ${2 * n + 1}\u2013${2 * n + 2}`;
}

/** The pair of a "hw:<n>" output, or null. */
export function hardwarePair(output: unknown): number | null {
  if (typeof output !== 'string') return null;
  const m = /^hw:(\d+)$/.exec(output);
  return m ? Number(m[1]) : null;
}

/** A bus's "Output" choices: the master, the other listed buses, and its hardware pair when it plays there. */
export function busOutputChoices(mirror: Pick<MirrorState, 'arrangement'>, busId: string): Array<{ value: string; label: string }> {
  const out = [{ value: '', label: 'Master' }];
  for (const b of busList(mirror)) if ((b.id ?? '') !== busId) out.push({ value: b.id ?? '', label: b.name ?? '' });
  // A bus's output is its routing's, as for every track (a cue bus too, which busList leaves out).
  const own = mirror.arrangement?.buses?.find((b) => (b.id ?? '') === busId);
  const pair = hardwarePair(own?.routing?.output);
  if (pair !== null) out.push({ value: `hw:${pair}`, label: pairLabel(pair) });
  return out;
}

/** What feeds a bus: tracks routed or sending to it, then buses routed to it. */
export function busSources(song: Pick<Song, 'tracks'>, mirror: Pick<MirrorState, 'arrangement'>, strips: readonly Strip[], busId: string): string[] {
  const names: string[] = [];
  for (const s of strips) {
    if (s.kind === 'tab' && !(song.tracks[s.index] as { id?: unknown } | undefined)?.id) continue;
    const r = routingOf(mirror, s.id);
    if (r.output === busId || r.sends.some((x) => x.bus === busId)) names.push(s.kind === 'tab' ? `${s.index + 1} · ${s.name}` : s.name);
  }
  for (const b of busList(mirror)) if (b.routing?.output === busId) names.push(b.name ?? '');
  return names;
}

export interface Candidate {
  id: string;
  label: string;
}

/** The tracks a group may hold: tab tracks with an id, then audio, then MIDI tracks. */
export function groupCandidates(song: Pick<Song, 'tracks'>, arrangement: ArrangementReply | null): Candidate[] {
  const out: Candidate[] = [];
  song.tracks.forEach((t, i) => {
    const id = (t as { id?: unknown }).id;
    if (typeof id === 'string' && id !== '') out.push({ id, label: `${i + 1} · ${t.name}` });
  });
  for (const t of arrangement?.audioTracks ?? []) out.push({ id: t.id ?? '', label: `Audio · ${t.name ?? ''}` });
  for (const t of arrangement?.midiTracks ?? []) out.push({ id: t.id ?? '', label: `MIDI · ${t.name ?? ''}` });
  return out;
}

/** The track groups of an arrangement reply (its `groups`). */
export function trackGroups(arrangement: ArrangementReply | null): TrackGroup[] {
  return arrangement?.groups ?? [];
}

/** The group a track is in now, or null. */
export function groupOf(arrangement: ArrangementReply | null, trackId: string): TrackGroup | null {
  return trackGroups(arrangement).find((g) => g.members?.includes(trackId) === true) ?? null;
}

/** The new group to add, or the refusal. */
export function newGroup(name: string, ticked: readonly string[], existing: number): { name: string; members: string[] } | { refusal: string } {
  if (ticked.length < 2) return { refusal: PICK_TWO };
  return { name: name.trim() || `Group ${existing + 1}`, members: [...ticked] };
}

/** Taking a member out: the smaller member list, or null when the group goes with it. */
export function membersWithout(members: readonly string[], id: string): string[] | null {
  const rest = members.filter((m) => m !== id);
  return rest.length < 2 ? null : rest;
}

/** The group fader's value to commit: rounded to 0.1 dB and held to −60…+12; null when unchanged. */
export function groupGainToSend(value: number, current: number): number | null {
  if (!Number.isFinite(value)) return null;
  const v = Math.min(12, Math.max(-60, Math.round(value * 10) / 10));
  return Math.abs(v - current) < 1e-9 ? null : v;
}

/** A name field's committed value: trimmed, non-empty and changed; else null. */
export function nameToCommit(text: string, current: string): string | null {
  const t = text.trim();
  return t === '' || t === current ? null : t;
}

/** A bus's mix with one field changed. */
export function busMix(bus: Pick<ProjectBus, 'mix'>, patch: Partial<AudioMix>): AudioMix {
  const mix = bus.mix ?? {};
  const finite = (v: number | null | undefined, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
  return { gainDb: finite(mix.gainDb, 0), pan: finite(mix.pan, 0), mute: mix.mute === true, solo: mix.solo === true, ...patch };
}

// Routing ---------------------------------------------------------------------------------------

export const GRID_HINT = 'Where each track\'s sound goes. Out = the one place a track plays through (normally Master). Send = an extra copy to a bus, e.g. a reverb return, at its own level.';
export const CUES_HINT = 'A cue mix is what someone hears in their headphones while recording: their own balance of the band, on another pair of outputs of your audio interface.';
export const NO_PAIRS = 'A cue mix needs a second pair of outputs (e.g. outputs 3–4): choose an interface with more outputs in Tools > Preferences → Audio.';
export const NO_CUES = 'No cue mixes yet. Make one for the drummer or singer, plug their headphones into that pair of outputs, and set their own levels here; your main mix doesn\'t change.';
export const LOADING_ROUTING = 'Loading the routing…';
export const MORE_ME_AMOUNTS = [6, 10, 15, 20] as const;

export type GridSource = RoutingNode;

/** A cell as the grid draws it: a send with each of its members given (its bus the cell's destination when unset). */
export type GridCell = Omit<RoutingCell, 'send'> & { send: { bus: string; levelDb: number | null; preFader: boolean; mute: boolean } | null };

export type RoutingGrid = Omit<GridReply, 'cells'> & { cells: GridCell[] };

export type CueSource = CueSourceRow;

/** A cue mix as the mixer shows it (toCues): no output pair as null. */
export type Cue = Required<CueMixView>;

/** The grid of a `get_routing_grid` reply without the cue mixes' buses (the cue mixes show them); a send's unset bus is the cell's destination. */
export function readGrid(v: GridReply, cueIds: ReadonlySet<string> = new Set()): RoutingGrid {
  const node = (x: RoutingNode): GridSource => ({ id: x.id, name: x.name, kind: x.kind });
  return {
    sources: v.sources.map(node).filter((s) => !cueIds.has(s.id)),
    destinations: v.destinations.map(node).filter((d) => !cueIds.has(d.id)),
    cells: v.cells.map((c) => ({
      source: c.source,
      dest: c.dest,
      output: c.output,
      send: c.send ? { bus: c.send.bus ?? c.dest, levelDb: c.send.levelDb ?? null, preFader: c.send.preFader === true, mute: c.send.mute === true } : null,
    })),
  };
}

/** The cue mixes of a `get_cues` reply, a mix without an output pair as null. */
export function toCues(reply: readonly CueMixView[]): Cue[] {
  return reply.map((c) => ({ ...c, pair: c.pair ?? null }));
}

/** The hardware pairs of the grid's destinations. */
export function gridPairs(grid: RoutingGrid | null): number[] {
  return (grid?.destinations ?? []).map((d) => hardwarePair(d.id)).filter((n): n is number => n !== null);
}

/** A column head's eyebrow. */
export function destEyebrow(dest: GridSource, busKind: string | undefined, interfaceName: string): string {
  if (dest.kind === 'master') return 'MAIN MIX';
  if (dest.kind === 'hardware') return interfaceName ? interfaceName.toUpperCase() : 'INTERFACE';
  return busKind === 'return' ? 'RETURN' : 'BUS';
}

/** A row head's eyebrow. */
export function sourceEyebrow(source: GridSource, busKind: string | undefined): string {
  if (source.kind === 'bus') return busKind === 'return' ? 'RETURN' : 'BUS';
  return source.kind.toUpperCase();
}

/** The grid footer, with the undo key (else "Edit > Undo"). */
export function routingFooter(pairs: readonly number[], interfaceName: string, undoKey: string): string {
  const device = interfaceName || 'your audio interface';
  const first = pairs.length > 0
    ? `${pairs.map(pairLabel).join(', ')}: extra outputs of ${device}; sound sent there skips the master and isn't in exports.`
    : 'Your audio interface has only outputs 1–2 open, so everything plays through the master.';
  return `${first} Add buses in the Mixer; choose recording inputs on each audio track's input button. ${undoKey || 'Edit > Undo'} undoes any change.`;
}

/** The new cue's pair: the last chosen while it exists, else the first free one, else the first. */
export function chosenPair(pairs: readonly number[], cues: readonly Cue[], last: number | null): number | null {
  if (pairs.length === 0) return null;
  if (last !== null && pairs.includes(last)) return last;
  const used = new Set(cues.map((c) => c.pair));
  return pairs.find((p) => !used.has(p)) ?? pairs[0]!;
}

/** A pair's option text: " (used by <cue>)" when a cue plays there. */
export function pairOption(pair: number, cues: readonly Cue[]): string {
  const user = cues.find((c) => c.pair === pair);
  return `${pairLabel(pair)}${user ? ` (used by ${user.name})` : ''}`;
}

/** A level read-out: "off" when not a number, else one decimal with "+" above 0. */
export function levelReadout(level: number | null): string {
  if (level === null || !Number.isFinite(level)) return 'off';
  const r = Math.round(level * 10) / 10;
  return `${r > 0 ? '+' : ''}${(r === 0 ? 0 : r).toFixed(1)} dB`;
}

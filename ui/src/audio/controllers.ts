// The controller map as the foot controller dialog and the assignments section read it: controls,
// targets, their names, the foot switch's rows and the list of targets the assignments offer.

import type { ArrangementReply, Binding, Control, ControllerMap as ControllerMapReply, Project, Reply, Target } from '../generated/commands';
import { isRecord } from '../settings/store';

export type { Binding, Control, Target };

/** The map the views hold: a port name, "*" for any MIDI input, or null for none, and its bindings. */
export type ControllerMap = Required<ControllerMapReply>;

const int = (v: number, lo: number, hi: number): number | null => (Number.isInteger(v) && v >= lo && v <= hi ? v : null);

/** A control a MIDI message can carry: a channel of 0 to 15 and a controller number or key of 0 to 127; else null. */
export function readControl(value: Control): Control | null {
  const channel = int(value.channel, 0, 15);
  if (channel === null) return null;
  if (value.type === 'cc') {
    const number = int(value.number, 0, 127);
    return number === null ? null : { type: 'cc', channel, number };
  }
  const key = int(value.key, 0, 127);
  return key === null ? null : { type: 'note', channel, key };
}

/** A binding of a map or a learned one, when a MIDI message can carry its control. */
export function readBinding(value: Binding): Binding | null {
  const control = readControl(value.control);
  return control ? { control, target: value.target } : null;
}

/**
 * The map of a `controller_map`, `controller_set_port` or `controller_bind` reply: no port as
 * null, and only the bindings whose channel, number or key a MIDI message can carry.
 */
export function toControllerMap(reply: Reply['controller_map']): ControllerMap {
  const bindings = (reply.bindings ?? []).map(readBinding).filter((b): b is Binding => b !== null);
  return { port: reply.port ? reply.port : null, bindings };
}

/** The JSON form with its keys in order, so that two equal targets give the same text. */
function canonical(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (isRecord(value)) {
    return `{${Object.keys(value)
      .sort()
      .map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`)
      .join(',')}}`;
  }
  return JSON.stringify(value) ?? 'null';
}

export const sameTarget = (a: Target, b: Target) => canonical(a) === canonical(b);
export const sameControl = (a: Control, b: Control) => canonical(a) === canonical(b);

/** The bindings after a learned one: none left for the same target or the same control. */
export function withLearned(bindings: readonly Binding[], learned: Binding): Binding[] {
  return [...bindings.filter((b) => !sameTarget(b.target, learned.target) && !sameControl(b.control, learned.control)), learned];
}

export function bindingOf(map: ControllerMap | null, target: Target): Binding | null {
  return map?.bindings.find((b) => sameTarget(b.target, target)) ?? null;
}

/** The control's name: the foot table's ("CC 64 (ch 1)") or the assignments' ("Channel 1 · CC 64"). */
export function controlName(control: Control, style: 'foot' | 'assignments'): string {
  const what = control.type === 'cc' ? `CC ${control.number}` : `Note ${control.key}`;
  return style === 'foot' ? `${what} (ch ${control.channel + 1})` : `Channel ${control.channel + 1} · ${what}`;
}

const FOOT_NAMES: Readonly<Record<string, string>> = {
  loop: 'Loop on/off',
  speedDown: 'Speed down',
  speedUp: 'Speed up',
  prevSection: 'Previous section',
  nextSection: 'Next section',
  restartSection: 'Restart section',
};

/** A target's name; track names come from the map of track id to name. */
export function targetLabel(target: Target, names: ReadonlyMap<string, string> = new Map()): string {
  const track = 'track' in target ? (names.get(target.track) ?? target.track) : '';
  switch (target.type) {
    case 'playStop':
      return 'Play / stop';
    case 'toStart':
      return 'Return to start';
    case 'effectParam':
      return `${track} · ${target.effect} · ${target.param}`;
    case 'volume':
    case 'pan':
    case 'mute':
    case 'solo':
      return `${track} · ${target.type}`;
    case 'rigBlock':
      return `Rig block ${target.block} on/off (foot controller)`;
    case 'deviceKnob':
      return `Device knob ${target.knob} (the device shown in Devices)`;
  }
  const foot = FOOT_NAMES[target.type];
  if (foot) return `${foot} (foot controller)`;
  return target.type.charAt(0).toUpperCase() + target.type.slice(1);
}

export const FOOT_ROWS: ReadonlyArray<{ label: string; target: Target }> = [
  { label: 'Play / stop', target: { type: 'playStop' } },
  { label: 'Loop on/off', target: { type: 'loop' } },
  { label: 'Speed down 5%', target: { type: 'speedDown' } },
  { label: 'Speed up 5%', target: { type: 'speedUp' } },
  { label: 'Previous section', target: { type: 'prevSection' } },
  { label: 'Next section', target: { type: 'nextSection' } },
  { label: 'Restart section', target: { type: 'restartSection' } },
  { label: 'Record', target: { type: 'record' } },
  ...[1, 2, 3, 4, 5, 6].map((block): { label: string; target: Target } => ({ label: `Rig block ${block} on/off`, target: { type: 'rigBlock', block } })),
];

export interface TrackName {
  id: string;
  name: string;
}

export interface AssignableTracks {
  tab: TrackName[];
  audio: TrackName[];
  midi: TrackName[];
}

const nameOf = (r: { name?: string | null }) => r.name?.trim() ?? '';

/** The tracks of a `project_settings` and a `get_arrangement` reply (either may be missing). */
export function assignableTracks(project: Project | null, arrangement: ArrangementReply | null): AssignableTracks {
  const tab = (project?.tracks ?? []).map((t, i) => ({ id: t.id || `track-${i}`, name: nameOf(t) || `Track ${i + 1}` }));
  const withId = (tracks: ReadonlyArray<{ id?: string; name?: string }> | undefined) =>
    (tracks ?? []).flatMap((t) => (t.id ? [{ id: t.id, name: nameOf(t) || t.id }] : []));
  return { tab, audio: withId(arrangement?.audioTracks), midi: withId(arrangement?.midiTracks) };
}

export function trackNames(tracks: AssignableTracks): Map<string, string> {
  return new Map([...tracks.tab, ...tracks.audio, ...tracks.midi].map((t) => [t.id, t.name]));
}

/** Every target the assignments offer, in order: transport, the device knobs, then each track's mix. */
export function assignableTargets(tracks: AssignableTracks): Target[] {
  const out: Target[] = (['playStop', 'play', 'stop', 'toStart', 'record', 'metronome'] as const).map((type) => ({ type }));
  for (let knob = 1; knob <= 8; knob++) out.push({ type: 'deviceKnob', knob });
  const mix = (list: TrackName[], types: ReadonlyArray<'volume' | 'pan' | 'mute' | 'solo'>) => {
    for (const t of list) for (const type of types) out.push({ type, track: t.id });
  };
  mix(tracks.tab, ['volume', 'mute', 'solo']);
  mix(tracks.audio, ['volume', 'pan', 'mute', 'solo']);
  mix(tracks.midi, ['volume', 'mute', 'solo']);
  return out;
}

/** The MIDI ports of a `midi_inputs` or `midi_outputs` reply that have a name. */
export function namedPorts(names: readonly string[]): string[] {
  return names.filter((n) => n !== '');
}

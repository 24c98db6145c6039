// The mixer strips of the song and the project, their colours, and the mix actions (mute, solo,
// level, pan, arming, the MIDI keyboard and routing). Every mix action ends by refreshing the
// mirror and announcing it, whatever the outcome; a failure reaches the caller after that.

import type { OperationClient } from '../document/client';
import type { Song } from '../document/types';
import type { Project, TrackSetup } from '../generated/commands';
import type { Shell } from '../shell/client';
import { readMidiPort, SETTING_KEYS } from '../settings/registry';
import { writeText } from '../settings/store';
import type { StripKind } from './format';
import { laneOrder, routingToSend, tabLaneId, type Routing } from './lanes';
import { numberOf, type ArrangementMirror, type MirrorState } from './mirror';

export interface Strip {
  id: string;
  kind: StripKind;
  /** Index within its kind. */
  index: number;
  name: string;
  color: string;
  mute: boolean;
  solo: boolean;
  /** Tab and MIDI: MIDI volume 0–127; audio: gain in dB. */
  level: number;
  /** Tab and MIDI: 0–127 (64 the centre); audio: −1…1. */
  pan: number;
  armed: boolean;
}

export const STRIP_PALETTE = ['#c9824a', '#8f7bd0', '#5f9fd6', '#c96a8a', '#7fae5a', '#d0a640', '#6f8fa8', '#b0705a', '#9a86b8', '#5aa88c'] as const;
const PALETTE_OFFSET: Record<StripKind, number> = { tab: 0, audio: 3, midi: 6 };

/** A strip's colour: its own, else from the palette by the number ending its id (else its index + 1) and its kind. */
export function stripColor(kind: StripKind, id: string, index: number, own?: unknown): string {
  if (typeof own === 'string' && own.trim() !== '') return own;
  const digits = /(\d+)$/.exec(id);
  const n = digits ? Number(digits[1]) : index + 1;
  const at = (((n - 1 + PALETTE_OFFSET[kind]) % 10) + 10) % 10;
  return STRIP_PALETTE[Number.isFinite(at) ? at : 0]!;
}

/** The project's tab tracks, only when there is one per song track. */
export function projectTracks(song: Pick<Song, 'tracks'>, project: Pick<Project, 'tracks'> | null): TrackSetup[] | null {
  const tracks = project?.tracks;
  return tracks !== undefined && tracks.length === song.tracks.length ? tracks : null;
}

/** A finite number, or the fallback (a number the back end could not write finite arrives as null). */
const finite = (value: number | null | undefined, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

/** Every strip in lane order. */
export function strips(song: Pick<Song, 'tracks'>, mirror: MirrorState): Strip[] {
  const project = projectTracks(song, mirror.project);
  const audio = mirror.arrangement?.audioTracks ?? [];
  const midi = mirror.arrangement?.midiTracks ?? [];
  const out: Strip[] = [];
  for (const lane of laneOrder(song, mirror.arrangement)) {
    if (lane.type === 'tab') {
      const index = song.tracks.findIndex((t, i) => tabLaneId(t, i) === lane.id);
      if (index < 0) continue;
      const track = song.tracks[index]!;
      const own = project?.[index];
      const mix = own?.mix ?? {};
      out.push({
        id: lane.id,
        kind: 'tab',
        index,
        name: own?.name || track.name,
        color: stripColor('tab', lane.id, index, own?.color),
        mute: mix.mute === true,
        solo: mix.solo === true,
        level: finite(mix.volume, numberOf(track.settings, 'volume', 100)),
        pan: finite(mix.pan, numberOf(track.settings, 'pan', 64)),
        armed: false,
      });
    } else if (lane.type === 'audio') {
      const index = audio.findIndex((t) => t.id === lane.id);
      const t = audio[index]!;
      const mix = t.mix ?? {};
      out.push({
        id: lane.id,
        kind: 'audio',
        index,
        name: t.name ?? '',
        color: stripColor('audio', lane.id, index, t.color),
        mute: mix.mute === true,
        solo: mix.solo === true,
        level: finite(mix.gainDb, 0),
        pan: finite(mix.pan, 0),
        armed: mirror.armed.includes(lane.id),
      });
    } else if (lane.type === 'midi') {
      const index = midi.findIndex((t) => t.id === lane.id);
      const t = midi[index]!;
      const mix = t.mix ?? {};
      out.push({
        id: lane.id,
        kind: 'midi',
        index,
        name: t.name ?? '',
        color: stripColor('midi', lane.id, index, t.color),
        mute: mix.mute === true,
        solo: mix.solo === true,
        level: finite(mix.volume, 100),
        pan: finite(mix.pan, 64),
        armed: mirror.midi !== null && mirror.midi.port !== null && mirror.midi.track === song.tracks.length + index,
      });
    }
  }
  return out;
}

/** The strips of the studio's own tracks (audio and MIDI). */
export function studioStrips(song: Pick<Song, 'tracks'>, mirror: MirrorState): Strip[] {
  return strips(song, mirror).filter((s) => s.kind !== 'tab');
}

// Mix actions -------------------------------------------------------------------------------

export interface MixContext {
  /** The typed client, for the commands whose replies are not documents. */
  shell: Pick<Shell, 'command'>;
  /** The document client: the commands whose replies are documents are queued with its other operations. */
  client: OperationClient;
  mirror: Pick<ArrangementMirror, 'take' | 'snapshot'>;
  storage?: Storage | null;
}

export const NO_KEYBOARD = "Choose a MIDI keyboard first (the track's input button).";

/** Flips mute or solo; an exclusive solo first takes solo off every other soloed strip. */
export async function toggleMuteSolo(ctx: MixContext, strip: Strip, field: 'mute' | 'solo', all: readonly Strip[], exclusive = false): Promise<void> {
  const change = (s: Strip, value: boolean) => ctx.client.command({ name: 'set_track_mix', args: { track: s.id, change: { [field]: value } } });
  if (exclusive && field === 'solo') {
    for (const other of all) if (other.id !== strip.id && other.solo) await change(other, false);
    await change(strip, true);
  } else {
    await change(strip, !strip[field]);
  }
}

function sendMix(ctx: MixContext, strip: Strip, level: number, pan: number, panChanged: boolean): Promise<unknown> {
  switch (strip.kind) {
    case 'tab':
      return ctx.shell.command('transport_track_mix', {
        mix: { track: strip.index, mute: strip.mute, solo: strip.solo, volume: Math.round(level), ...(panChanged ? { pan: Math.round(pan) } : {}) },
      });
    case 'audio':
      return ctx.client.command({ name: 'update_audio_track', args: { id: strip.id, patch: { mix: { gainDb: level, pan, mute: strip.mute, solo: strip.solo } } } });
    case 'midi':
      return ctx.client.command({
        name: 'update_midi_track',
        args: { id: strip.id, patch: { mix: { volume: Math.round(level), pan: Math.round(pan), mute: strip.mute, solo: strip.solo } } },
      });
  }
}

export async function setLevel(ctx: MixContext, strip: Strip, value: number): Promise<void> {
  await sendMix(ctx, strip, value, strip.pan, false);
}

export async function setPan(ctx: MixContext, strip: Strip, value: number): Promise<void> {
  await sendMix(ctx, strip, strip.level, value, true);
}

/** Arms or disarms an audio track; exclusive arming first disarms every other armed track. */
export async function arm(ctx: MixContext, trackId: string, on: boolean, exclusive = false): Promise<void> {
  if (exclusive) {
    for (const id of ctx.mirror.snapshot().armed) if (id !== trackId) ctx.mirror.take('armed', await ctx.shell.command('arm_track', { id, armed: false }));
  }
  ctx.mirror.take('armed', await ctx.shell.command('arm_track', { id: trackId, armed: on }));
}

/**
 * Connects the MIDI keyboard to a MIDI track (through the given port, the current one or the
 * one remembered), or disconnects it.
 */
export async function connectKeyboard(ctx: MixContext, song: Pick<Song, 'tracks'>, midiIndex: number, on: boolean, port?: string | null): Promise<void> {
  if (!on) {
    ctx.mirror.take('midi', await ctx.shell.command('midi_input_set', { port: null, track: null }));
    return;
  }
  const chosen = port || ctx.mirror.snapshot().midi?.port || readMidiPort(ctx.storage ?? null);
  if (!chosen) throw NO_KEYBOARD;
  ctx.mirror.take('midi', await ctx.shell.command('midi_input_set', { port: chosen, track: song.tracks.length + midiIndex }));
  writeText(ctx.storage ?? null, SETTING_KEYS.midiPort, chosen);
}

/** Sets a track's output and sends. */
export async function setRouting(ctx: MixContext, trackId: string, r: Routing): Promise<void> {
  await ctx.client.command({ name: 'set_routing', args: { track: trackId, routing: routingToSend(r) } });
}

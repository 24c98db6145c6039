// The clip detail panel's and the clip tools' rules, kept free of the page: the view a target
// shows, the header texts, the audio clip's markers, the gain-and-fades check, the slot form's
// texts and the tools' enable and placement rules.

import type { Song } from '../document/types';
import type { ArrangementReply, AudioClip, ClipOp, MidiClip, Practice, ProjectAudioTrack, ProjectMidiTrack, SlotCell, Take } from '../generated/commands';
import { positionAt, playOrder, secondsAt } from '../mirror/songTime';
import { round6 } from '../arrangement/grid';
import type { ClipTarget, ClipTool } from './target';

/** A number with fixed decimals, as users read seconds (1.5 shows as 1.50). */
export const fixed = (v: number, decimals = 2) => (Number.isFinite(v) ? v : 0).toFixed(decimals);

export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

// The view a target shows -----------------------------------------------------------------------

export type DetailView =
  | { kind: 'slot'; track: string; row: number }
  | { kind: 'audio'; track: ProjectAudioTrack; clip: AudioClip | null; tool: ClipTool; seq: number }
  | { kind: 'midi'; track: ProjectMidiTrack; clip: MidiClip | null; tool: ClipTool; seq: number }
  | { kind: 'tab'; index: number };

export interface SelectedTrack {
  kind: 'audio' | 'midi' | 'bus' | 'tab';
  id: string;
}

/**
 * The view the panel shows: a slot target's form; else, with an audio or MIDI lane selected
 * and the arrangement read, that track with the target's clip (when the target is of that track)
 * or its first clip; else a tab clip of the target's track when valid, else the cursor's.
 */
export function chooseView(target: ClipTarget | null, lane: SelectedTrack | null, arrangement: ArrangementReply | null, song: Song, cursorTrack: number): DetailView {
  if (target?.kind === 'slot') return { kind: 'slot', track: target.track, row: target.row };
  if (lane && (lane.kind === 'audio' || lane.kind === 'midi') && arrangement) {
    const ours = target && target.kind === lane.kind && target.track === lane.id ? target : null;
    const tool = ours?.tool ?? '';
    const seq = ours?.seq ?? 0;
    /** The target's clip of the track when it names one there, else the track's first clip. */
    const pick = <C extends { id?: string }>(clips: readonly C[]): C | null => (ours?.clip ? clips.find((c) => c.id === ours.clip) : undefined) ?? clips[0] ?? null;
    if (lane.kind === 'audio') {
      const track = arrangement.audioTracks?.find((t) => t.id === lane.id);
      if (track) return { kind: 'audio', track, clip: pick(track.clips ?? []), tool, seq };
    } else {
      const track = arrangement.midiTracks?.find((t) => t.id === lane.id);
      if (track) return { kind: 'midi', track, clip: pick(track.clips ?? []), tool, seq };
    }
  }
  const wanted = target?.kind === 'tab' && target.index >= 0 && target.index < song.tracks.length ? target.index : cursorTrack;
  return { kind: 'tab', index: Math.max(0, Math.min(song.tracks.length - 1, wanted)) };
}

export function midiHeader(clip: MidiClip | null): string {
  if (!clip) return 'No clips yet: record from a keyboard, or make one with New MIDI clip';
  return `MIDI clip · ${plural(clip.notes?.length ?? 0, 'note', 'notes')}`;
}

export function audioHeader(clip: AudioClip | null): string {
  if (!clip) return 'No audio yet: arm the track and record, or Import WAV';
  return `Audio clip · ${fixed(clip.length ?? 0)} s from ${fixed(clip.start ?? 0)} s`;
}

const FLATS = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];

/** A MIDI key as a flat note name with its octave (60 reads C4). */
export function noteName(key: number): string {
  const k = Math.round(key);
  return `${FLATS[((k % 12) + 12) % 12]}${Math.floor(k / 12) - 1}`;
}

/** A track's name without a leading "track <digits>" and its separator (the whole name when nothing else is left). */
export function bareTrackName(name: string): string {
  const rest = name.replace(/^\s*track\s*\d+\s*[-–—:·.,|]\s*/i, '');
  return rest.trim() === '' ? name : rest;
}

export function tabClipHeader(song: Song, index: number): { title: string; summary: string } {
  const track = song.tracks[index]!;
  const bars = Math.max(0, song.bars.length - 1);
  const notes = track.notes.filter((n) => typeof n.fret === 'number').length;
  const drums = track.percussion === true;
  let summary = `Tab clip · ${bars} bars · ${plural(notes, 'note', 'notes')} · ${track.strings} ${drums ? 'drum lines' : 'strings'}`;
  if (!drums && Array.isArray(track.openKeys) && track.openKeys.length > 0) {
    const open = [...track.openKeys].filter((k) => Number.isFinite(k)).sort((a, b) => b - a);
    summary += ` (${open.map(noteName).join(' ')})`;
  }
  return { title: `Track ${index + 1} · ${bareTrackName(track.name)}`, summary };
}

// The audio clip editor ------------------------------------------------------------------------

export const MARKER_GAP = 0.01;
export const MARKER_STEP = 0.01;
export const MARKER_BIG_STEP = 0.1;
export const MARKER_SLACK = 0.0001;

export interface ClipRegion {
  /** The take's length L (offset + length when the take is missing). */
  total: number;
  start: number;
  end: number;
}

export function clipRegion(clip: AudioClip, take: Take | null): ClipRegion {
  const offset = clip.offset ?? 0;
  const length = clip.length ?? 0;
  const total = take?.length ?? offset + length;
  return { total: Math.max(total, 0), start: offset, end: offset + length };
}

/** A place in the take as a percentage of L. */
export const percentOf = (t: number, total: number) => (total > 0 ? (100 * t) / total : 0);

/** Where a dragged marker may go: within 0..L and at least 0.01 s from the other marker. */
export function dragMarker(which: 'start' | 'end', t: number, region: ClipRegion): number {
  if (which === 'start') return Math.max(0, Math.min(region.end - MARKER_GAP, t));
  return Math.min(region.total, Math.max(region.start + MARKER_GAP, t));
}

/** An arrow key on a marker: 0.01 s, 0.1 s with Shift, within 0..L. */
export function stepMarker(t: number, right: boolean, shift: boolean, total: number): number {
  const step = shift ? MARKER_BIG_STEP : MARKER_STEP;
  return Math.max(0, Math.min(total, t + (right ? step : -step)));
}

/** The `audio` clip operation that puts a marker at t (seconds into the take). */
export function markerOp(which: 'start' | 'end', t: number, track: string, clip: AudioClip): ClipOp {
  const offset = clip.offset ?? 0;
  const id = clip.id ?? '';
  if (which === 'start') return { op: 'audio', track, clip: id, start: round6(Math.max(0, (clip.start ?? 0) + (t - offset))), keepMusic: true };
  return { op: 'audio', track, clip: id, length: round6(t - offset) };
}

export function regionSummary(clip: AudioClip, take: Take | null, region: ClipRegion): string {
  const reversed = clip.reversed === true ? 'Reversed: plays this part backwards. ' : '';
  const gain = clip.gainDb ?? 0;
  let text = `${reversed}${fixed(region.end - region.start)} s of ${fixed(region.total)} s, from ${fixed(region.start)} s into the recording · gain ${fixed(gain, 1)} dB`;
  const semitones = take?.transposed?.semitones ?? 0;
  if (semitones > 0) text += ` · transposed +${semitones} st`;
  else if (semitones < 0) text += ` · transposed -${Math.abs(semitones)} st`;
  return text;
}

export const FADES_ALERT = 'Enter finite values and shorten the fades to fit the clip.';

export function fadesValid(gain: number, fadeIn: number, fadeOut: number, length: number): boolean {
  return Number.isFinite(gain) && Number.isFinite(fadeIn) && Number.isFinite(fadeOut) && fadeIn >= 0 && fadeOut >= 0 && fadeIn + fadeOut <= length + 1e-9;
}

// The slot clip form -----------------------------------------------------------------------------

export interface SlotPractice {
  loopCount: number | null;
  afterLoops: 'stop' | 'next';
  speed: number | null;
  countIn: 0 | 1 | 2;
}

export const DEFAULT_PRACTICE: SlotPractice = { loopCount: null, afterLoops: 'stop', speed: null, countIn: 0 };

export const LAUNCH_MODES = [
  ['trigger', 'Trigger: press plays it from the start'],
  ['gate', 'Gate: plays while held'],
  ['toggle', 'Toggle: press plays, press again stops'],
  ['repeat', 'Repeat: restarts every quantise step while held'],
] as const;

export const LAUNCH_QUANTISES = ['none', '1/16', '1/8', '1/4', '1/2', '1 bar', '2 bars', '4 bars', '8 bars'] as const;
export const quantiseLabel = (q: string) => (q === 'none' ? 'None' : q);

export const CLIP_SPEEDS = [50, 60, 70, 75, 80, 85, 90, 95, 100, 105, 110, 120, 125, 130, 140, 150] as const;

/** A slot's practice settings as the form offers them: a loop count of 1 to 8, a speed above 0 and a count-in of 1 or 2 bars, else none. */
export function readPractice(v: Practice | undefined): SlotPractice {
  if (!v) return { ...DEFAULT_PRACTICE };
  const loop = typeof v.loopCount === 'number' && Number.isInteger(v.loopCount) && v.loopCount >= 1 && v.loopCount <= 8 ? v.loopCount : null;
  const speed = typeof v.speed === 'number' && v.speed > 0 ? v.speed : null;
  const countIn = v.countIn === 1 || v.countIn === 2 ? v.countIn : 0;
  return { loopCount: loop, afterLoops: v.afterLoops === 'next' ? 'next' : 'stop', speed, countIn };
}

/** A slot's practice settings in a few words ("" without any); long form for titles, short for chips. */
export function practiceSummary(practice: SlotPractice | null, long: boolean): string {
  if (!practice) return '';
  const parts: string[] = [];
  if (practice.loopCount !== null) {
    const n = practice.loopCount;
    if (long) parts.push(`${plural(n, 'pass', 'passes')}${practice.afterLoops === 'next' ? ', then the next row' : ', then stop'}`);
    else parts.push(`${n}x${practice.afterLoops === 'next' ? '→' : ''}`);
  }
  if (practice.speed !== null && practice.speed !== 100) parts.push(long ? `speed ${practice.speed}%` : `${practice.speed}%`);
  if (practice.countIn > 0) parts.push(long ? `count-in ${plural(practice.countIn, 'bar', 'bars')}` : `+${practice.countIn}`);
  return parts.join(long ? ', ' : ' ');
}

const SLOT_KINDS: Record<string, string> = { section: 'Section of the tab', audio: 'Audio clip', midi: 'MIDI clip', tab: 'Tab clip' };

export function slotKindLine(slot: SlotCell | null): string {
  if (!slot) return 'Empty slot';
  const bars = slot.length / 16;
  return `${SLOT_KINDS[slot.kind] ?? 'Clip'} · ${Number.isInteger(bars) ? bars : Number(bars.toFixed(2))} bars`;
}

export const EMPTY_SLOT_TEXTS: Record<string, string> = {
  audio: "Arm the track and press the slot's ● to record, double-click the slot to import a WAV, or drag a sample from the browser onto it.",
  midi: "Arm the track and press the slot's ● to record from your keyboard.",
  tab: "This row is past the song's sections.",
};

/** The length field's value to send: spaces, or null when it is not above 0 or unchanged. */
export function lengthToSend(barsText: string, current: number): number | null {
  const bars = Number(barsText);
  if (barsText.trim() === '' || !Number.isFinite(bars) || bars <= 0) return null;
  const spaces = round6(bars * 16);
  return Math.abs(spaces - current) < 1e-9 ? null : spaces;
}

/** The name to send on leaving the field: trimmed, non-empty and changed; else null. */
export function nameToSend(text: string, current: string): string | null {
  const name = text.trim();
  return name === '' || name === current ? null : name;
}

// The clip tools ---------------------------------------------------------------------------------

export const TOUCH = 1e-6;

/** The audio clips the tools act on: the track's selected clips plus the shown one, by start. */
export function chosenClips(track: ProjectAudioTrack, selectedIds: readonly string[], shown: string | null): AudioClip[] {
  const ids = new Set(selectedIds);
  if (shown) ids.add(shown);
  return (track.clips ?? []).filter((c) => ids.has(c.id ?? '')).sort((a, b) => (a.start ?? 0) - (b.start ?? 0));
}

/** A clip's start and length on the time line, 0 for a MIDI clip's unset ones. */
const startOf = (c: AudioClip | MidiClip) => c.start ?? 0;
const endOf = (c: AudioClip | MidiClip) => startOf(c) + (c.length ?? 0);

export function extentOf(clips: readonly AudioClip[]): { from: number; to: number } | null {
  if (clips.length === 0) return null;
  return { from: Math.min(...clips.map(startOf)), to: Math.max(...clips.map(endOf)) };
}

/** Two chosen clips of which the first ends where the second starts (within 10⁻⁶ s). */
export function crossfadePair(clips: readonly AudioClip[]): [AudioClip, AudioClip] | null {
  const [a, b] = clips;
  if (clips.length !== 2 || !a || !b) return null;
  return Math.abs(endOf(a) - startOf(b)) <= TOUCH ? [a, b] : null;
}

/** The playhead as a MIDI clip's split point (spaces, 3 decimals), or null when not strictly inside. */
export function splitPoint(song: Song, clip: MidiClip, playhead: number | null): number | null {
  if (playhead === null || !Number.isFinite(playhead)) return null;
  const at = Math.round(positionAt(playOrder(song), playhead) * 1000) / 1000;
  return at > startOf(clip) && at < endOf(clip) ? at : null;
}

export function lastClipEnd(track: ProjectAudioTrack | ProjectMidiTrack | null): number {
  const clips: ReadonlyArray<AudioClip | MidiClip> = track?.clips ?? [];
  return clips.reduce((end, c) => Math.max(end, endOf(c)), 0);
}

/**
 * Where New MIDI clip goes: the first bar starting at or after `after` that has a following
 * bar start, with that bar's length; past the last bar start, 16 spaces at the last start plus
 * the next multiple of 16 at or after `after`.
 */
export function newClipPlace(song: Song, after: number): { start: number; length: number } {
  const starts = song.bars.map((b) => b.space);
  for (let i = 0; i + 1 < starts.length; i++) {
    if (starts[i]! >= after - TOUCH) return { start: starts[i]!, length: starts[i + 1]! - starts[i]! };
  }
  const last = starts.length > 0 ? starts[starts.length - 1]! : 0;
  const past = Math.max(0, after - last);
  return { start: last + Math.ceil((past - TOUCH) / 16) * 16, length: 16 };
}

/** The take a comp uses: the track's first take other than the shown clip's, else the first. */
export function compTake(track: ProjectAudioTrack, shown: AudioClip | null): Take | null {
  const takes = track.takes ?? [];
  const own = shown?.take ?? '';
  return takes.find((t) => (t.id ?? '') !== own) ?? takes[0] ?? null;
}

export const round3 = (v: number) => Math.round(v * 1000) / 1000;

/** A take's span on the song's time line (seconds). */
export function takeSpan(take: Take): { from: number; to: number } {
  const start = take.start ?? 0;
  return { from: start, to: start + (take.length ?? 0) };
}

/** The audio clip's start in spaces (for the arrangement store's comparisons). */
export function audioStartSpace(song: Song, seconds: number): number {
  return positionAt(playOrder(song), seconds);
}

export const secondsOfSpace = (song: Song, space: number) => secondsAt(playOrder(song), space);

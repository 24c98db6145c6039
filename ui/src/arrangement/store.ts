// The arrangement's one editing state for the window: the chosen clips, the time selection (or
// insert marker), the grid setting (kept in `tunvale.grid`), the clip clipboard, the live drag
// and comp previews and the audio tracks whose take lanes are shown. Lanes, rows, clip operations
// and tools read and change it; only the grid is stored.

import type { ClipKind, ClipRef, Song } from '../document/types';
import type { Lane } from '../mirror/lanes';
import { numberOf } from '../mirror/mirror';
import type { ArrangementReply, AudioClip, MidiClip, ProjectAudioTrack, ProjectMidiTrack, Take } from '../generated/commands';
import { playOrder, positionAt } from '../mirror/songTime';
import { isRecord, pageStorage, readJson, writeText } from '../settings/store';
import { EPSILON } from './grid';

export const GRID_KEY = 'tunvale.grid';

export type { ClipKind, ClipRef };

export interface TimeSelection {
  from: number;
  to: number;
  /** Lane addresses ("audio:<id>", "midi:<id>", "tab:<id>", "bus:<id>"). */
  lanes: string[];
}

export interface GridSetting {
  level: number;
  snap: boolean;
}

export interface Clipboard {
  items: Array<ClipRef & { offset: number }>;
  length: number;
  /** The clips were cut: a paste moves them instead of copying, and they show dimmed until then. */
  cut?: boolean;
}

export interface DragPreview {
  mode: 'move' | 'start' | 'end';
  delta: number;
  laneShift: number;
  copy: boolean;
}

export interface CompPreview {
  track: string;
  take: string;
  from: number;
  to: number;
}

export interface ArrangementState {
  selection: ClipRef[];
  time: TimeSelection | null;
  grid: GridSetting;
  clipboard: Clipboard | null;
  drag: DragPreview | null;
  comp: CompPreview | null;
  takes: string[];
}

/** Reads `tunvale.grid`: a level rounded and clamped to −4..4 (else 0); snap on unless exactly false. */
export function readGrid(value: unknown): GridSetting {
  if (!isRecord(value)) return { level: 0, snap: true };
  const level = typeof value.level === 'number' && Number.isFinite(value.level) ? Math.min(4, Math.max(-4, Math.round(value.level))) : 0;
  return { level: level === 0 ? 0 : level, snap: value.snap !== false };
}

export class ArrangementStore {
  private state: ArrangementState;
  private readonly listeners = new Set<() => void>();
  private readonly dragListeners = new Set<(drag: DragPreview | null) => void>();

  constructor(private readonly storage: Storage | null = pageStorage()) {
    this.state = { selection: [], time: null, grid: readGrid(readJson(storage, GRID_KEY)), clipboard: null, drag: null, comp: null, takes: [] };
  }

  get(): ArrangementState {
    return this.state;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Called with the drag preview on every change of it, a move's delta included. */
  subscribeDrag(listener: (drag: DragPreview | null) => void): () => void {
    this.dragListeners.add(listener);
    return () => this.dragListeners.delete(listener);
  }

  /** Replaces the given fields; a grid is written to storage. */
  update(patch: Partial<ArrangementState>): void {
    this.state = { ...this.state, ...patch };
    if (patch.grid) writeText(this.storage, GRID_KEY, JSON.stringify(this.state.grid));
    for (const l of [...this.listeners]) l();
    if ('drag' in patch) for (const l of [...this.dragListeners]) l(this.state.drag);
  }

  /**
   * Sets the drag preview during a pointer drag. An unchanged preview changes nothing; one that
   * differs from the last only in a move's delta reaches only the drag listeners (the lanes shift
   * their ghost layers themselves), so a pointer move re-renders no lane or clip.
   */
  setDrag(drag: DragPreview | null): void {
    const was = this.state.drag;
    if (sameDrag(was, drag)) return;
    if (was && drag && was.mode === 'move' && drag.mode === 'move' && was.laneShift === drag.laneShift && was.copy === drag.copy) {
      this.state = { ...this.state, drag };
      for (const l of [...this.dragListeners]) l(drag);
      return;
    }
    this.update({ drag });
  }

  /** A new song: no selection, time, drag or comp; and a cut's mark is dropped. */
  clearEditing(): void {
    const clipboard = this.state.clipboard?.cut ? null : this.state.clipboard;
    this.update({ selection: [], time: null, drag: null, comp: null, clipboard });
  }

  toggleTakes(track: string): void {
    const takes = this.state.takes.includes(track) ? this.state.takes.filter((t) => t !== track) : [...this.state.takes, track];
    this.update({ takes });
  }
}

function sameDrag(a: DragPreview | null, b: DragPreview | null): boolean {
  if (a === null || b === null) return a === b;
  return a.mode === b.mode && a.delta === b.delta && a.laneShift === b.laneShift && a.copy === b.copy;
}

export function isSelected(selection: readonly ClipRef[], kind: ClipKind, track: string, clip: string): boolean {
  return selection.some((r) => r.kind === kind && r.track === track && r.clip === clip);
}

/** Whether a clip is marked by a cut on the clipboard (drawn dimmed). */
export function isCut(clipboard: Clipboard | null, kind: ClipKind, track: string, clip: string): boolean {
  return clipboard?.cut === true && isSelected(clipboard.items, kind, track, clip);
}

// Clips of the arrangement --------------------------------------------------------------------

/** An audio or a MIDI track of the arrangement, with an id. */
export type ClipTrack = (ProjectAudioTrack | ProjectMidiTrack) & { id: string };

export function tracksOf(arrangement: ArrangementReply | null, kind: ClipKind): ClipTrack[] {
  const list: ReadonlyArray<ProjectAudioTrack | ProjectMidiTrack> = (kind === 'audio' ? arrangement?.audioTracks : arrangement?.midiTracks) ?? [];
  return list.filter((t): t is ClipTrack => typeof t.id === 'string');
}

export function trackOf(arrangement: ArrangementReply | null, kind: ClipKind, id: string): ClipTrack | null {
  return tracksOf(arrangement, kind).find((t) => t.id === id) ?? null;
}

export function clipOf(arrangement: ArrangementReply | null, ref: ClipRef): AudioClip | MidiClip | null {
  const clips: ReadonlyArray<AudioClip | MidiClip> = trackOf(arrangement, ref.kind, ref.track)?.clips ?? [];
  return clips.find((c) => c.id === ref.clip) ?? null;
}

export function takeOf(track: ClipTrack | null, id: string): Take | null {
  return (track && 'takes' in track ? track.takes : undefined)?.find((t) => t.id === id) ?? null;
}

/** The space range [start, end) of a clip: audio through the song's time, MIDI as stored. */
export function clipSpan(song: Song, clip: AudioClip | MidiClip, kind: ClipKind): [number, number] {
  const start = numberOf(clip, 'start', 0);
  const length = numberOf(clip, 'length', 0);
  if (kind === 'midi') return [start, start + length];
  const order = playOrder(song);
  return [positionAt(order, start), positionAt(order, start + length)];
}

export function spanOf(song: Song, arrangement: ArrangementReply | null, ref: ClipRef): [number, number] | null {
  const clip = clipOf(arrangement, ref);
  return clip ? clipSpan(song, clip, ref.kind) : null;
}

export function laneAddress(lane: Lane): string {
  return `${lane.type}:${lane.id}`;
}

export function parseLaneAddress(address: string): Lane | null {
  const at = address.indexOf(':');
  if (at <= 0) return null;
  const type = address.slice(0, at);
  if (type !== 'tab' && type !== 'audio' && type !== 'midi' && type !== 'bus') return null;
  return { type, id: address.slice(at + 1) };
}

/** The clips of the listed audio and MIDI lanes that overlap [from, to]. */
export function clipsInRange(song: Song, arrangement: ArrangementReply | null, lanes: readonly string[], from: number, to: number): ClipRef[] {
  const out: ClipRef[] = [];
  for (const address of lanes) {
    const lane = parseLaneAddress(address);
    if (!lane || (lane.type !== 'audio' && lane.type !== 'midi')) continue;
    const kind = lane.type;
    const clips: ReadonlyArray<AudioClip | MidiClip> = trackOf(arrangement, kind, lane.id)?.clips ?? [];
    for (const clip of clips) {
      const [start, end] = clipSpan(song, clip, kind);
      if (start < to - EPSILON && end > from + EPSILON) out.push({ kind, track: lane.id, clip: clip.id ?? '' });
    }
  }
  return out;
}

export function lanesOfKind(order: readonly Lane[], kind: ClipKind): string[] {
  return order.filter((l) => l.type === kind).map((l) => l.id);
}

export function neighbourLane(order: readonly Lane[], ref: Pick<ClipRef, 'kind' | 'track'>, shift: number): string | null {
  const ids = lanesOfKind(order, ref.kind);
  const i = ids.indexOf(ref.track);
  if (i < 0) return null;
  return ids[i + shift] ?? null;
}

/** The largest shift in the same direction that keeps every reference inside its kind's lanes. */
export function clampLaneShift(order: readonly Lane[], refs: ReadonlyArray<Pick<ClipRef, 'kind' | 'track'>>, shift: number): number {
  let s = Math.trunc(shift);
  for (const ref of refs) {
    const ids = lanesOfKind(order, ref.kind);
    const i = ids.indexOf(ref.track);
    if (i < 0) continue;
    if (s > 0) s = Math.min(s, ids.length - 1 - i);
    else if (s < 0) s = Math.max(s, -i);
  }
  return s === 0 ? 0 : s;
}

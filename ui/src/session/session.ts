// The clip launcher's rules apart from drawing: reading `get_session`, how many rows show, the
// slots' texts, the live state a transport snapshot gives each slot and scene, the message after
// a slot recording and where a slot's clip goes in the Arrangement.

import { practiceSummary, readPractice } from '../clips/model';
import type { Practice as SlotPracticeReply, SceneRow, SessionView, SlotCell, TrackColumn } from '../generated/commands';
import type { SessionLive, SessionTrackLive } from '../transport/store';

export type SessionTrackKind = 'tab' | 'audio' | 'midi';

export interface SessionSlot {
  /** Absent for a tab track's section slot. */
  id: string | null;
  kind: string;
  name: string;
  color: string;
  length: number;
  looping: boolean;
  launchMode: string;
  /** Null follows the session's. */
  quantise: string | null;
  practice: SlotPracticeReply | null;
  /** The rigs the slot's clip changes to, by name. */
  rigs: string[];
}

export interface SessionTrack {
  id: string;
  kind: SessionTrackKind;
  name: string;
  color: string;
  slots: Array<SessionSlot | null>;
}

export interface SessionScene {
  row: number;
  name: string;
  section: boolean;
  rigs: string[];
  tempo: number | null;
}

export interface Session {
  launchQuantise: string;
  tracks: SessionTrack[];
  scenes: SessionScene[];
}

export const ROW_PX = 25;
export const FOOT_PX = 160;
export const TITLE_PX = 24;
export const LOADING_SESSION = 'Loading the Session…';
export const OTHER_TRACK = 'An Arrangement clip goes into a slot of its own track.';
export const FILLED_SLOT = 'That slot has a clip: drop it on an empty one.';

function toSlot(cell: SlotCell): SessionSlot {
  return {
    id: cell.id ? cell.id : null,
    kind: cell.kind || 'audio',
    name: cell.name,
    color: cell.color ?? '',
    length: Number.isFinite(cell.length) ? cell.length : 0,
    looping: cell.looping,
    launchMode: cell.launchMode,
    quantise: cell.quantise ?? null,
    practice: cell.practice,
    rigs: (cell.rigs ?? []).map((r) => r.name),
  };
}

function sameList<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
}

/** The same fields with the same values, one level down. */
function sameFields(a: object | null, b: object | null): boolean {
  if (a === b) return true;
  if (a === null || b === null) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const keys = Object.keys(x);
  return keys.length === Object.keys(y).length && keys.every((k) => k in y && Object.is(x[k], y[k]));
}

function sameSlot(slot: SessionSlot, next: SessionSlot): boolean {
  return (
    slot.id === next.id &&
    slot.kind === next.kind &&
    slot.name === next.name &&
    slot.color === next.color &&
    Object.is(slot.length, next.length) &&
    slot.looping === next.looping &&
    slot.launchMode === next.launchMode &&
    slot.quantise === next.quantise &&
    sameFields(slot.practice, next.practice) &&
    sameList(slot.rigs, next.rigs)
  );
}

function readTrack(t: TrackColumn, before: SessionTrack | undefined): SessionTrack {
  const kind: SessionTrackKind = t.kind === 'tab' || t.kind === 'midi' ? t.kind : 'audio';
  const color = t.color ?? '';
  const slots = t.slots.map((cell, row) => {
    if (!cell) return null;
    const next = toSlot(cell);
    const was = before?.slots[row];
    return was && sameSlot(was, next) ? was : next;
  });
  const keptSlots = before !== undefined && sameList(before.slots, slots);
  if (before && keptSlots && before.kind === kind && before.name === t.name && before.color === color) return before;
  return { id: t.id, kind, name: t.name, color, slots: keptSlots ? before!.slots : slots };
}

function readScene(s: SceneRow, before: SessionScene | undefined): SessionScene {
  const scene: SessionScene = {
    row: s.row,
    name: s.name,
    // A section row has its span of spaces.
    section: Array.isArray(s.section),
    rigs: s.rigs ?? [],
    tempo: typeof s.tempo === 'number' && Number.isFinite(s.tempo) ? s.tempo : null,
  };
  if (before && before.row === scene.row && before.name === scene.name && before.section === scene.section && sameList(before.rigs, scene.rigs) && Object.is(before.tempo, scene.tempo)) return before;
  return scene;
}

/**
 * The launcher's session from a `get_session` reply. What reads the same as in `before` (the
 * session read last) is `before`'s own object: its slots, tracks, scenes, lists, or the whole
 * session. So a view drawing the new session finds by identity what a change left alone, and
 * draws again only the slots, columns and scenes that changed.
 */
export function readSession(view: SessionView, before: Session | null = null): Session {
  const tracksBefore = new Map((before?.tracks ?? []).map((t) => [t.id, t] as const));
  const read = view.tracks.map((t) => readTrack(t, tracksBefore.get(t.id)));
  const tracks = before && sameList(before.tracks, read) ? before.tracks : read;
  const readScenes = view.scenes.map((s, i) => readScene(s, before?.scenes[i]));
  const scenes = before && sameList(before.scenes, readScenes) ? before.scenes : readScenes;
  if (before && before.launchQuantise === view.launchQuantise && tracks === before.tracks && scenes === before.scenes) return before;
  return { launchQuantise: view.launchQuantise, tracks, scenes };
}

/** The rows shown: every scene and one more, or as many as fit under the titles and above the footers. */
export function visibleRows(scenes: number, viewHeight: number, footer = FOOT_PX, title = TITLE_PX): number {
  const fit = Math.max(0, Math.floor((viewHeight - footer - title - 16) / ROW_PX));
  return Math.max(scenes + 1, Number.isFinite(fit) ? fit : 0);
}

/** A column's title: the name without a leading "Track <n> - ". */
export function columnTitle(name: string): string {
  return name.replace(/^Track\s*\d+\s*-\s*/i, '');
}

// Each snapshot's tracks by id, made once per snapshot: every column and scene looks its track up
// in it instead of searching the list.
const liveIndexes = new WeakMap<SessionLive, Map<string, SessionTrackLive>>();

function liveIndex(live: SessionLive): Map<string, SessionTrackLive> {
  let index = liveIndexes.get(live);
  if (!index) {
    index = new Map();
    for (const t of live.tracks) if (!index.has(t.track)) index.set(t.track, t);
    liveIndexes.set(live, index);
  }
  return index;
}

/** The live state of one track, by its id. */
export function liveOf(live: SessionLive | null | undefined, track: string): SessionTrackLive | null {
  return live ? (liveIndex(live).get(track) ?? null) : null;
}

/** What a column draws from a track's live state (its progress aside), as one comparable text. */
export function trackLiveKey(t: SessionTrackLive | null): string {
  return t ? `${t.playing}:${t.queued}:${t.recording}:${t.pass}:${t.offArrangement}` : '';
}

export interface SlotState {
  playing: boolean;
  queued: boolean;
  recording: boolean;
}

export function slotState(live: SessionTrackLive | null, row: number): SlotState {
  return { playing: live?.playing === row, queued: live?.queued === row, recording: live?.recording === row };
}

/** A scene plays when every track with a clip in its row plays that clip (and one does). */
export function scenePlaying(session: Session, live: SessionLive | null | undefined, row: number): boolean {
  let any = false;
  for (const t of session.tracks) {
    if (!t.slots[row]) continue;
    any = true;
    if (liveOf(live, t.id)?.playing !== row) return false;
  }
  return any;
}

/** The loop count of a slot's practice set-up, or null without one. */
export function loopCount(slot: SessionSlot): number | null {
  const n = slot.practice?.loopCount;
  return typeof n === 'number' && Number.isInteger(n) && n > 0 ? n : null;
}

// A slot's practice summaries, worked out once per slot as read (a new read makes new slots).
const practiceCache = new WeakMap<SessionSlot, { short: string; long: string } | null>();

/** The practice summaries of the clip detail (short for the badge, long for its title); null without any. */
export function practiceTexts(slot: SessionSlot): { short: string; long: string } | null {
  if (!slot.practice) return null;
  const known = practiceCache.get(slot);
  if (known !== undefined) return known;
  const practice = readPractice(slot.practice);
  const short = practiceSummary(practice, false);
  const texts = short === '' ? null : { short, long: practiceSummary(practice, true) };
  practiceCache.set(slot, texts);
  return texts;
}

/** The badge text: "<pass>/<loops>" while the slot plays with a loop count, else the short summary. */
export function badgeText(slot: SessionSlot, playing: boolean, pass: number): string | null {
  const loops = loopCount(slot);
  if (playing && loops !== null) return `${Math.min(Math.max(1, pass), loops)}/${loops}`;
  return practiceTexts(slot)?.short ?? null;
}

/** "<track> slot <n>: <clip or empty>" with the live state. */
export function slotLabel(track: string, row: number, slot: SessionSlot | null, state: SlotState): string {
  let label = `${track} slot ${row + 1}: ${slot ? slot.name || 'clip' : 'empty'}`;
  if (state.playing) label += ', playing';
  if (state.queued) label += ', waiting to launch';
  if (state.recording) label += ', recording';
  return label;
}

/** The slot's launch button tooltip. */
export function launchTitle(slot: SessionSlot, sessionQuantise: string, launchKey: string): string {
  const q = slot.quantise ?? sessionQuantise;
  return `Launch (${slot.launchMode}; quantise ${q === 'none' ? 'None' : q}).${launchKey ? ` ${launchKey} launches the chosen slot.` : ''}`;
}

/** Gate and repeat clips hear the release. */
export function releases(slot: SessionSlot | null): boolean {
  return slot !== null && (slot.launchMode === 'gate' || slot.launchMode === 'repeat');
}

/** The message after a slot recording. */
export function recordedMessage(trackName: string, payload: { row: number; error?: unknown; cut?: unknown }, undoKey: string): string {
  if (typeof payload.error === 'string' && payload.error !== '') return `Recording into ${trackName} failed: ${payload.error}`;
  const cut = payload.cut === true ? ' (it ran past the room kept for it and was cut there)' : '';
  return `Recorded into ${trackName}, slot ${payload.row + 1}${cut}. ${undoKey || 'Edit > Undo'} undoes it.`;
}

/** Where "Copy to the Arrangement" puts the clip: the time selection's start, else the playhead, else 0; 3 decimals. */
export function insertAt(selectionStart: number | null, playheadSpace: number | null): number {
  const at = selectionStart ?? playheadSpace ?? 0;
  return Math.round((Number.isFinite(at) ? at : 0) * 1000) / 1000;
}

/** The refusal of a carried arrangement clip over a slot, or null when it may go there. */
export function carryRefusal(clipTrack: string, column: string, filled: boolean): string | null {
  if (clipTrack !== column) return OTHER_TRACK;
  if (filled) return FILLED_SLOT;
  return null;
}

/** The chosen slot moved by an arrow, kept on the tracks and the scene rows. */
export function moveChoice(choice: { track: number; row: number }, dx: number, dy: number, tracks: number, scenes: number): { track: number; row: number } {
  const clamp = (v: number, hi: number) => Math.max(0, Math.min(hi, v));
  return { track: clamp(choice.track + dx, Math.max(0, tracks - 1)), row: clamp(choice.row + dy, Math.max(0, scenes - 1)) };
}

/** The actions line after "Launch quantise: <q> (control bar).". */
export function actionsText(quantise: string, launchKey: string, scene1: string, scene9: string): string {
  let out = `Launch quantise: ${quantise === 'none' ? 'None' : quantise} (control bar).`;
  if (launchKey) out += ` ${launchKey} launches the chosen slot;`;
  out += scene1 === '1' && scene9 === '9' ? ' 1-9 launch scenes.' : ' The scene keys are in Tools > Options > Keys.';
  return out;
}

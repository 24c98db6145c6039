// The batches of clip operations the arrangement sends: each drag, trim, split, paste or delete
// is one `clip_ops` call (one undo step). The builders are pure; applying runs the batch through
// the document client and takes the reply's clips as the new selection.

import type { Operation } from '../document/client';
import type { Song } from '../document/types';
import type { ArrangementReply, CommandName, Reply } from '../generated/commands';
import type { Lane } from '../mirror/lanes';
import { numberOf, textOf } from '../mirror/mirror';
import { playOrder, positionAt, secondsAt } from '../mirror/songTime';
import { errorText } from '../shell/client';
import { round6 } from './grid';
import {
  clampLaneShift,
  clipOf,
  lanesOfKind,
  neighbourLane,
  parseLaneAddress,
  spanOf,
  takeOf,
  trackOf,
  type ArrangementStore,
  type ClipKind,
  type ClipRef,
  type Clipboard,
  type TimeSelection,
} from './store';

export type { ClipOp } from '../generated/commands';
import type { ClipOp } from '../generated/commands';

/** The least an audio clip keeps (seconds) and a MIDI clip (spaces). */
export const MIN_AUDIO_SECONDS = 0.01;
export const MIN_MIDI_SPACES = 0.25;

export const OPS_TEXTS = {
  consolidate: 'Choose two clips or more on a track to consolidate them.',
} as const;

/** Drops fields left undefined and rounds every number to 6 decimals: the same operation. */
function op<O extends ClipOp>(fields: O): O {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(fields)) {
    if (v === undefined) continue;
    out[k] = typeof v === 'number' ? round6(v) : v;
  }
  return out as O;
}

export interface OpsContext {
  song: Song;
  arrangement: ArrangementReply | null;
  order: readonly Lane[];
}

/** Moves or copies clips by delta spaces and a lane shift among lanes of their kind. */
export function moveOrCopy(ctx: OpsContext, refs: readonly ClipRef[], delta: number, laneShift: number, copy: boolean): ClipOp[] {
  const order = playOrder(ctx.song);
  const out: ClipOp[] = [];
  for (const ref of refs) {
    const clip = clipOf(ctx.arrangement, ref);
    if (!clip) continue;
    const toTrack = laneShift !== 0 ? (neighbourLane(ctx.order, ref, laneShift) ?? undefined) : undefined;
    const start = numberOf(clip, 'start', 0);
    if (ref.kind === 'audio') {
      const t = Math.max(0, secondsAt(order, Math.max(0, positionAt(order, start) + delta), start));
      out.push(op({ op: 'audio', track: ref.track, clip: ref.clip, toTrack, start: t, copy }));
    } else {
      out.push(op({ op: 'midi', clip: ref.clip, toTrack, start: Math.max(0, start + delta), copy }));
    }
  }
  return out;
}

/** Trims the start or the end of clips by delta spaces, within their recordings and minimum lengths. */
export function trim(ctx: OpsContext, refs: readonly ClipRef[], edge: 'start' | 'end', delta: number): ClipOp[] {
  const order = playOrder(ctx.song);
  const out: ClipOp[] = [];
  for (const ref of refs) {
    const clip = clipOf(ctx.arrangement, ref);
    if (!clip) continue;
    const start = numberOf(clip, 'start', 0);
    const length = numberOf(clip, 'length', 0);
    if (ref.kind === 'midi') {
      if (edge === 'start') out.push(op({ op: 'midi', clip: ref.clip, start: Math.max(0, Math.min(start + length - MIN_MIDI_SPACES, start + delta)), keepMusic: true }));
      else out.push(op({ op: 'midi', clip: ref.clip, length: Math.max(MIN_MIDI_SPACES, length + delta) }));
      continue;
    }
    const take = takeOf(trackOf(ctx.arrangement, 'audio', ref.track), textOf(clip, 'take'));
    const offset = numberOf(clip, 'offset', 0);
    let front = 0;
    let back = 0;
    if (take) {
      const rest = Math.max(0, numberOf(take, 'length', 0) - offset - length);
      [front, back] = 'reversed' in clip && clip.reversed === true ? [rest, offset] : [offset, rest];
    }
    if (edge === 'start') {
      const t = secondsAt(order, Math.max(0, positionAt(order, start) + delta), start);
      const clamped = Math.min(start + length - MIN_AUDIO_SECONDS, Math.max(start - front, t));
      out.push(op({ op: 'audio', track: ref.track, clip: ref.clip, start: Math.max(0, clamped), keepMusic: true }));
    } else {
      const t = secondsAt(order, Math.max(0, positionAt(order, start + length) + delta), start + length);
      const clamped = Math.min(start + length + back, Math.max(start + MIN_AUDIO_SECONDS, t));
      out.push(op({ op: 'audio', track: ref.track, clip: ref.clip, length: clamped - start }));
    }
  }
  return out;
}

/** Cuts clips at positions, latest first, so every cut still addresses the clip the selection names. */
export function split(ctx: OpsContext, refs: readonly ClipRef[], positions: readonly number[]): ClipOp[] {
  const order = playOrder(ctx.song);
  const at = [...new Set(positions.filter((p) => Number.isFinite(p)))].sort((a, b) => b - a);
  const out: ClipOp[] = [];
  for (const ref of refs) {
    const clip = clipOf(ctx.arrangement, ref);
    if (!clip) continue;
    const start = numberOf(clip, 'start', 0);
    const length = numberOf(clip, 'length', 0);
    for (const p of at) {
      if (ref.kind === 'audio') {
        const t = secondsAt(order, p, start);
        if (start + 0.001 < t && t < start + length - 0.001) out.push(op({ op: 'splitAudio', track: ref.track, clip: ref.clip, at: t }));
      } else if (start + 1e-6 < p && p < start + length - 1e-6) {
        out.push(op({ op: 'splitMidi', clip: ref.clip, at: p }));
      }
    }
  }
  return out;
}

export function remove(refs: readonly ClipRef[]): ClipOp[] {
  return refs.map((r) => (r.kind === 'audio' ? op({ op: 'deleteAudio', track: r.track, clip: r.clip }) : op({ op: 'deleteMidi', clip: r.clip })));
}

/** Removes the audio and MIDI between the time selection's ends on its lanes. */
export function clear(song: Song, time: TimeSelection): ClipOp[] {
  const order = playOrder(song);
  const out: ClipOp[] = [];
  for (const address of time.lanes) {
    const lane = parseLaneAddress(address);
    if (lane?.type === 'audio') out.push(op({ op: 'clearAudio', track: lane.id, from: secondsAt(order, time.from), to: secondsAt(order, time.to) }));
    else if (lane?.type === 'midi') out.push(op({ op: 'clearMidi', track: lane.id, from: time.from, to: time.to }));
  }
  return out;
}

export function duplicate(ctx: OpsContext, refs: readonly ClipRef[], length: number): ClipOp[] {
  return moveOrCopy(ctx, refs, length, 0, true);
}

/** The earliest start and latest end of the clips that exist, or null. */
export function extent(ctx: OpsContext, refs: readonly ClipRef[]): [number, number] | null {
  let lo = Infinity;
  let hi = -Infinity;
  for (const ref of refs) {
    const span = spanOf(ctx.song, ctx.arrangement, ref);
    if (!span) continue;
    lo = Math.min(lo, span[0]);
    hi = Math.max(hi, span[1]);
  }
  return lo <= hi ? [lo, hi] : null;
}

export function copyToClipboard(ctx: OpsContext, refs: readonly ClipRef[], cut = false): Clipboard | null {
  const spans = refs.flatMap((ref) => {
    const span = spanOf(ctx.song, ctx.arrangement, ref);
    return span ? [{ ref, span }] : [];
  });
  if (spans.length === 0) return null;
  const earliest = Math.min(...spans.map((s) => s.span[0]));
  const latest = Math.max(...spans.map((s) => s.span[1]));
  const board: Clipboard = { items: spans.map(({ ref, span }) => ({ kind: ref.kind, track: ref.track, clip: ref.clip, offset: span[0] - earliest })), length: latest - earliest };
  if (cut) board.cut = true;
  return board;
}

/**
 * Pastes the clipboard at p: copies, or for a cut moves the clips themselves. A selected lane of
 * the first item's kind shifts the paste that many lanes (clamped to the lanes there are).
 */
export function paste(ctx: OpsContext, board: Clipboard, p: number, selectedLane: { kind: string; id: string } | null): ClipOp[] {
  const first = board.items[0];
  if (!first) return [];
  let shift = 0;
  if (selectedLane && selectedLane.kind !== 'bus' && selectedLane.kind === first.kind) {
    const ids = lanesOfKind(ctx.order, first.kind);
    const to = ids.indexOf(selectedLane.id);
    const from = ids.indexOf(first.track);
    if (to >= 0 && from >= 0) shift = clampLaneShift(ctx.order, board.items, to - from);
  }
  const present = board.items.filter((item) => clipOf(ctx.arrangement, item) !== null);
  const span = extent(ctx, present);
  if (!span) return [];
  return moveOrCopy(ctx, present, p - span[0], shift, board.cut !== true);
}

/** The chosen clips grouped by kind and track, groups of two or more. */
export function consolidateGroups(refs: readonly ClipRef[]): Array<{ kind: ClipKind; track: string; clips: string[] }> {
  const groups = new Map<string, { kind: ClipKind; track: string; clips: string[] }>();
  for (const r of refs) {
    const key = `${r.kind}\u0000${r.track}`;
    const g = groups.get(key) ?? { kind: r.kind, track: r.track, clips: [] };
    if (!g.clips.includes(r.clip)) g.clips.push(r.clip);
    groups.set(key, g);
  }
  return [...groups.values()].filter((g) => g.clips.length >= 2);
}

// Applying ----------------------------------------------------------------------------------

/** What applying needs of the document client. */
export interface OpsClient {
  readonly changingDocument: boolean;
  /** Runs a command with its declared arguments (the document client's command). */
  command<K extends CommandName>(operation: Operation<K>): Promise<Reply[K]>;
}

/** The clip references of a `clip_ops` reply: those of the two kinds of clip the lanes hold (the declaration leaves the kind a text). */
export function replyClips(reply: Pick<Reply['clip_ops'], 'clips'>): ClipRef[] {
  return reply.clips.flatMap((c) => (c.kind === 'audio' || c.kind === 'midi' ? [{ kind: c.kind, track: c.track, clip: c.clip }] : []));
}

/** The element that holds the lane rows, to give focus back after a batch. */
export const LANE_ROWS_SELECTOR = '.lane-rows-overlay';

export function restoreLaneFocus(hadFocus: boolean): void {
  if (!hadFocus || typeof document === 'undefined') return;
  const rows = document.querySelector<HTMLElement>(LANE_ROWS_SELECTOR);
  rows?.focus({ preventScroll: true });
}

export function laneFocus(): boolean {
  if (typeof document === 'undefined') return false;
  return document.activeElement?.closest(LANE_ROWS_SELECTOR) != null;
}

/**
 * Runs one batch. Nothing is sent for an empty batch or while the document is changing; a
 * refusal goes to the error sink. True when the batch was applied.
 */
export async function applyClipOps(client: OpsClient, store: ArrangementStore, ops: readonly ClipOp[], onError: (text: string) => void, select = true): Promise<boolean> {
  if (ops.length === 0 || client.changingDocument) return false;
  const focused = laneFocus();
  try {
    const reply = await client.command({ name: 'clip_ops', args: { ops: [...ops] } });
    if (select) store.update({ selection: replyClips(reply) });
    return true;
  } catch (failure) {
    onError(errorText(failure));
    return false;
  } finally {
    restoreLaneFocus(focused);
  }
}

/** Consolidates the selection: MIDI groups in one batch, then each audio group through `join_clips`. */
export async function consolidate(client: OpsClient, store: ArrangementStore, refs: readonly ClipRef[], onError: (text: string) => void): Promise<boolean> {
  const groups = consolidateGroups(refs);
  if (groups.length === 0) {
    onError(OPS_TEXTS.consolidate);
    return false;
  }
  const midi = groups.filter((g) => g.kind === 'midi');
  if (midi.length > 0) {
    const ok = await applyClipOps(client, store, midi.map((g) => op({ op: 'joinMidi', clips: g.clips })), onError);
    if (!ok) return false;
  }
  const audio = groups.filter((g) => g.kind === 'audio');
  if (audio.length === 0) return true;
  const focused = laneFocus();
  try {
    for (const g of audio) {
      try {
        await client.command({ name: 'join_clips', args: { track: g.track, clips: g.clips } });
      } catch (failure) {
        onError(errorText(failure));
        return false;
      }
    }
    return true;
  } finally {
    store.update({ selection: [] });
    restoreLaneFocus(focused);
  }
}

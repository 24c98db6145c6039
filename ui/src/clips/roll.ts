// The piano roll's rules, apart from drawing: the geometry, the snap, what a drag, a double-click
// and a key do to the chosen notes, where the roll scrolls, and the form that adds a note by its
// numbers. Each returns a new note list (or null when nothing changes); the view sends it.

import { noteId, sortNotes, type MidiNote } from './bars';

export const UNIT = 24;
export const ROW = 18;
export const KEYS = 128;
/** A box starts once the pointer has travelled this far (|dx| + |dy|). */
export const BOX_START_PX = 6;
/** A move or a length change starts this far from the press. */
export const DRAG_START_PX = 4;
/** The right edge grabs within this many pixels, on notes wider than LENGTH_GRAB_MIN_PX. */
export const EDGE_PX = 6;
export const LENGTH_GRAB_MIN_PX = 12;
/** With snap off, keyboard steps and length minimums use this. */
export const FINE_STEP = 1 / 8;

export const SNAPS: ReadonlyArray<{ label: string; value: number }> = [
  { label: '1/4', value: 4 },
  { label: '1/8', value: 2 },
  { label: '1/8 triplet', value: 4 / 3 },
  { label: '1/16', value: 1 },
  { label: '1/16 triplet', value: 2 / 3 },
  { label: '1/32', value: 0.5 },
  { label: 'Off', value: 0 },
];
export const DEFAULT_SNAP = 1;

export function gridWidth(length: number): number {
  return Math.max(600, length * UNIT);
}

export function rowOf(key: number): number {
  return KEYS - 1 - key;
}

export function keyAtY(y: number): number {
  return Math.min(KEYS - 1, Math.max(0, KEYS - 1 - Math.floor(y / ROW)));
}

/** The keyboard step and the smallest length: the snap, or 1/8 of a space without one. */
export function stepOf(snap: number): number {
  return snap > 0 ? snap : FINE_STEP;
}

/** A value rounded to the snap (kept as it is with snap off), to 6 decimals. */
export function snapped(v: number, snap: number): number {
  const r = snap > 0 ? Math.round(v / snap) * snap : v;
  return Math.round(r * 1e6) / 1e6;
}

const r6 = (v: number) => Math.round(v * 1e6) / 1e6;

/** The notes whose identity is chosen (every note sharing it). */
function chosenIndices(notes: readonly MidiNote[], chosen: ReadonlySet<string>): number[] {
  const out: number[] = [];
  notes.forEach((n, i) => chosen.has(noteId(n)) && out.push(i));
  return out;
}

export interface Bounds {
  minAt: number;
  maxEnd: number;
  minKey: number;
  maxKey: number;
}

/** The extent of the chosen notes, or null when none is chosen. */
export function moveBounds(notes: readonly MidiNote[], chosen: ReadonlySet<string>): Bounds | null {
  const idx = chosenIndices(notes, chosen);
  if (idx.length === 0) return null;
  const b: Bounds = { minAt: Infinity, maxEnd: -Infinity, minKey: Infinity, maxKey: -Infinity };
  for (const i of idx) {
    const n = notes[i]!;
    b.minAt = Math.min(b.minAt, n.at);
    b.maxEnd = Math.max(b.maxEnd, n.at + n.length);
    b.minKey = Math.min(b.minKey, n.key);
    b.maxKey = Math.max(b.maxKey, n.key);
  }
  return b;
}

/** Offsets clamped so that notes of that extent stay in 0…length and 0…127. */
export function clampBy(b: Bounds | null, length: number, dt: number, dk: number): { dt: number; dk: number } {
  if (!b) return { dt: 0, dk: 0 };
  const t = Math.min(Math.max(dt, -b.minAt), Math.max(-b.minAt, length - b.maxEnd));
  const k = Math.min(Math.max(dk, -b.minKey), Math.max(-b.minKey, KEYS - 1 - b.maxKey));
  return { dt: r6(t), dk: k === 0 ? 0 : k };
}

/** The offsets of a move, clamped so that every chosen note stays in 0…length and 0…127. */
export function clampMove(notes: readonly MidiNote[], chosen: ReadonlySet<string>, length: number, dt: number, dk: number): { dt: number; dk: number } {
  return clampBy(moveBounds(notes, chosen), length, dt, dk);
}

/** The offsets of a move drag from the pointer's travel: time 0 until 4 px, then dx snapped. */
export function dragOffsets(b: Bounds | null, length: number, snap: number, dx: number, dy: number) {
  const dt = Math.abs(dx) < DRAG_START_PX ? 0 : snapped(dx / UNIT, snap);
  return clampBy(b, length, dt, -Math.round(dy / ROW));
}

export function moveOffsets(notes: readonly MidiNote[], chosen: ReadonlySet<string>, length: number, snap: number, dx: number, dy: number) {
  return dragOffsets(moveBounds(notes, chosen), length, snap, dx, dy);
}

export function applyMove(notes: readonly MidiNote[], chosen: ReadonlySet<string>, dt: number, dk: number): MidiNote[] {
  return notes.map((n) => (chosen.has(noteId(n)) ? { ...n, at: r6(n.at + dt), key: n.key + dk } : n));
}

/** The chosen notes' lengths after a length drag of dx pixels (nothing below 4 px). */
export function applyLength(notes: readonly MidiNote[], chosen: ReadonlySet<string>, length: number, snap: number, dx: number): MidiNote[] {
  if (Math.abs(dx) < DRAG_START_PX) return notes.slice();
  const change = snapped(dx / UNIT, snap);
  const step = stepOf(snap);
  return notes.map((n) => {
    if (!chosen.has(noteId(n))) return n;
    const least = Math.min(n.length, step);
    const most = Math.max(least, length - n.at);
    return { ...n, length: r6(Math.min(most, Math.max(least, n.length + change))) };
  });
}

/** Whether a press at x (inside the note's box) grabs the note's length rather than moving it. */
export function grabsLength(note: MidiNote, x: number): boolean {
  const width = noteWidth(note);
  const right = note.at * UNIT + width;
  return width > LENGTH_GRAB_MIN_PX && x >= right - EDGE_PX && x <= right + 1;
}

export function noteWidth(note: MidiNote): number {
  return Math.max(6, note.length * UNIT - 1);
}

/** The identities of the notes overlapping a box (in grid pixels), in time and in rows. */
export function boxed(notes: readonly MidiNote[], x0: number, y0: number, x1: number, y1: number): string[] {
  const left = Math.min(x0, x1) / UNIT;
  const right = Math.max(x0, x1) / UNIT;
  const top = Math.min(y0, y1);
  const bottom = Math.max(y0, y1);
  const out: string[] = [];
  for (const n of notes) {
    const y = rowOf(n.key) * ROW;
    if (n.at < right && n.at + n.length > left && y < bottom && y + ROW > top) out.push(noteId(n));
  }
  return out;
}

/** The note a double-click at (x, y) on empty grid adds: start snapped down, the snap long but within the clip. */
export function doubleClickNote(x: number, y: number, length: number, snap: number): MidiNote | null {
  if (!(length > 0)) return null;
  // A click on the clip's last pixel still belongs to its last step.
  const raw = Math.min(Math.max(0, x / UNIT), length - 1e-6);
  let at = snap > 0 ? Math.floor(raw / snap + 1e-9) * snap : raw;
  at = r6(Math.min(at, Math.max(0, length - 0.01)));
  const wanted = snap > 0 ? snap : 1;
  const len = r6(Math.max(0.01, Math.min(wanted, length - at)));
  return { at, length: len, key: keyAtY(y), velocity: 100 };
}

export interface KeyResult {
  notes?: MidiNote[];
  chosen?: Set<string>;
  /** The key was taken (its default prevented) even when nothing changed. */
  handled: boolean;
}

/** A key press on the roll. */
export function rollKey(
  key: string,
  mods: { ctrl: boolean; alt: boolean; meta: boolean; shift: boolean },
  notes: readonly MidiNote[],
  chosen: ReadonlySet<string>,
  length: number,
  snap: number,
): KeyResult {
  if ((mods.ctrl || mods.meta) && (key === 'a' || key === 'A')) return { handled: true, chosen: new Set(notes.map(noteId)) };
  if (mods.ctrl || mods.alt || mods.meta) return { handled: false };
  if (key === 'Escape') return { handled: true, chosen: new Set() };
  if (key === 'Delete' || key === 'Backspace') {
    if (chosen.size === 0) return { handled: true };
    return { handled: true, notes: notes.filter((n) => !chosen.has(noteId(n))), chosen: new Set() };
  }
  const step = stepOf(snap);
  const moves: Record<string, [number, number]> = {
    ArrowLeft: [-step, 0],
    ArrowRight: [step, 0],
    ArrowUp: [0, mods.shift ? 12 : 1],
    ArrowDown: [0, mods.shift ? -12 : -1],
  };
  const move = moves[key];
  if (!move) return { handled: false };
  if (chosen.size === 0) return { handled: true };
  const [dt, dk] = move;
  // A move that would take any chosen note out of the clip or the keys is refused as a whole.
  const clamped = clampMove(notes, chosen, length, dt, dk);
  if (Math.abs(clamped.dt - dt) > 1e-9 || clamped.dk !== dk) return { handled: true };
  const moved = applyMove(notes, chosen, dt, dk);
  const next = new Set<string>();
  notes.forEach((n, i) => chosen.has(noteId(n)) && next.add(noteId(moved[i]!)));
  return { handled: true, notes: moved, chosen: next };
}

/** The chosen identities after a list changed note by note (index i of `before` is index i of `after`). */
export function carryChoice(before: readonly MidiNote[], after: readonly MidiNote[], chosen: ReadonlySet<string>): Set<string> {
  const next = new Set<string>();
  before.forEach((n, i) => chosen.has(noteId(n)) && after[i] && next.add(noteId(after[i]!)));
  return next;
}

export interface View {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Where the roll scrolls to keep a note in view after a key move (null: it stays). */
export function scrollToNote(note: MidiNote, view: View): { left?: number; top?: number } | null {
  const out: { left?: number; top?: number } = {};
  const y = rowOf(note.key) * ROW;
  if (y < view.top || y + ROW > view.top + view.height - 36) out.top = Math.max(0, y + ROW / 2 - view.height / 2);
  const x = note.at * UNIT;
  if (x < view.left + 120 || x > view.left + view.width - 120) out.left = Math.max(0, x - view.width / 2);
  return out.top === undefined && out.left === undefined ? null : out;
}

/** The scroll that centres the notes' median key (60 without notes). */
export function openingScroll(notes: readonly MidiNote[], height: number): number {
  const keys = notes.map((n) => n.key).sort((a, b) => a - b);
  const median = keys.length === 0 ? 60 : keys[Math.floor((keys.length - 1) / 2)]!;
  return Math.max(0, rowOf(median) * ROW + ROW / 2 - height / 2);
}

/**
 * The horizontal scroll that opens a roll on its first note, a beat (4 spaces of `unit` px)
 * before it; 0 without notes or when the first note is within the first beat.
 */
export function openingLeft(starts: readonly number[], unit: number = UNIT): number {
  if (starts.length === 0) return 0;
  return Math.max(0, Math.round((Math.min(...starts) - 4) * unit));
}

/** The toolbar's words for the choice. */
export function choiceText(chosenCount: number, total: number): string {
  return chosenCount > 0 ? `${chosenCount} of ${total} notes chosen` : 'All notes';
}

/** The chosen notes' common velocity, or null when they differ (or none is chosen). */
export function commonVelocity(notes: readonly MidiNote[], chosen: ReadonlySet<string>): number | null {
  let v: number | null = null;
  for (const n of notes) {
    if (!chosen.has(noteId(n))) continue;
    if (v === null) v = n.velocity;
    else if (v !== n.velocity) return null;
  }
  return v;
}

/** The velocity typed in the field when it is to be sent: a whole 1…127 that differs. */
export function velocityToSend(text: string, common: number | null): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  const v = Number(text);
  if (v < 1 || v > 127 || v === common) return null;
  return v;
}

/** The chosen notes' indices in the clip's list (empty: the tools act on all). */
export function toolIndices(notes: readonly MidiNote[], chosen: ReadonlySet<string>): number[] {
  return chosenIndices(notes, chosen);
}

export interface ExactFields {
  start: string;
  key: string;
  length: string;
  velocity: string;
}

/** The note the form adds, or null when a field breaks the rules. */
export function exactNote(f: ExactFields, clipLength: number): MidiNote | null {
  const at = Number(f.start);
  const key = Number(f.key);
  const length = Number(f.length);
  const velocity = Number(f.velocity);
  if ([f.start, f.key, f.length, f.velocity].some((s) => s.trim() === '')) return null;
  if (![at, key, length, velocity].every(Number.isFinite)) return null;
  if (at < 0 || length <= 0 || at + length > clipLength + 1e-9) return null;
  if (!Number.isInteger(key) || key < 0 || key > 127) return null;
  if (!Number.isInteger(velocity) || velocity < 1 || velocity > 127) return null;
  return { at, length, key, velocity };
}

/** The list with a new note, committed sorted. */
export function withNote(notes: readonly MidiNote[], note: MidiNote): MidiNote[] {
  return sortNotes([...notes, note]);
}

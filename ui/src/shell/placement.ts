// The score window's stored state (`tunvale.arrangementWindow`) and where the window goes when it
// opens again.

import type { Monitor, Rect } from '../wire/bridge';

export const SCORE_WINDOW_KEY = 'tunvale.arrangementWindow';

export interface StoredMonitor extends Rect {
  name: string;
}

export interface ScoreWindowState {
  poppedOut: boolean;
  bounds?: Rect;
  maximized?: boolean;
  monitor?: StoredMonitor;
}

function finite(n: unknown): n is number {
  return typeof n === 'number' && Number.isFinite(n);
}

/** A rectangle counts only when its four numbers are finite and its width and height above 0. */
export function readRect(value: unknown): Rect | null {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (!finite(v.x) || !finite(v.y) || !finite(v.width) || !finite(v.height)) return null;
  if (v.width <= 0 || v.height <= 0) return null;
  return { x: v.x, y: v.y, width: v.width, height: v.height };
}

function readStoredMonitor(value: unknown): StoredMonitor | null {
  const rect = readRect(value);
  if (!rect) return null;
  const name = (value as Record<string, unknown>).name;
  return typeof name === 'string' ? { name, ...rect } : null;
}

function readStoredObject(storage: Storage): Record<string, unknown> | null {
  let text: string | null;
  try {
    text = storage.getItem(SCORE_WINDOW_KEY);
  } catch {
    return null;
  }
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
    return value as Record<string, unknown>;
  } catch {
    return null;
  }
}

/** Reads the stored state; unreadable storage reads as {poppedOut: false}, bad parts as absent. */
export function readScoreWindowState(storage: Storage): ScoreWindowState {
  const stored = readStoredObject(storage);
  if (!stored) return { poppedOut: false };
  const state: ScoreWindowState = { poppedOut: stored.poppedOut === true };
  const bounds = readRect(stored.bounds);
  if (bounds) state.bounds = bounds;
  if (typeof stored.maximized === 'boolean') state.maximized = stored.maximized;
  const monitor = readStoredMonitor(stored.monitor);
  if (monitor) state.monitor = monitor;
  return state;
}

/** Merges the fields into the stored object; failures are swallowed. */
export function writeScoreWindowState(storage: Storage, fields: Partial<ScoreWindowState>): void {
  try {
    const merged = { ...(readStoredObject(storage) ?? {}), ...fields };
    storage.setItem(SCORE_WINDOW_KEY, JSON.stringify(merged));
  } catch {
    // Storage that is full or refused loses the geometry; the window still works.
  }
}

function sameMonitor(stored: StoredMonitor, monitor: Monitor): boolean {
  return (
    monitor.name === stored.name &&
    monitor.x === stored.x &&
    monitor.y === stored.y &&
    monitor.width === stored.width &&
    monitor.height === stored.height
  );
}

function contains(rect: Rect, px: number, py: number): boolean {
  return rect.x <= px && px < rect.x + rect.width && rect.y <= py && py < rect.y + rect.height;
}

/**
 * Where the score window goes: its stored bounds while their monitor is still there and holds the
 * middle of the title bar, else at most 95 % of the primary monitor's work area, centred in it.
 * Null when nothing is to be placed.
 */
export function placeScoreWindow(state: ScoreWindowState, monitors: Monitor[], primary: Monitor | null): Rect | null {
  const bounds = state.bounds;
  if (!bounds || monitors.length === 0) return null;
  const stored = state.monitor;
  if (stored && monitors.some((m) => sameMonitor(stored, m))) {
    if (contains(stored, bounds.x + bounds.width / 2, bounds.y + 8)) return { ...bounds };
  }
  const target = primary ?? monitors[0]!;
  const area = readRect(target.workArea) ?? readRect(target);
  if (!area) return null;
  const width = Math.min(bounds.width, Math.round(area.width * 0.95));
  const height = Math.min(bounds.height, Math.round(area.height * 0.95));
  return {
    x: Math.round(area.x + (area.width - width) / 2),
    y: Math.round(area.y + (area.height - height) / 2),
    width,
    height,
  };
}

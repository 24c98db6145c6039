// Folded lanes and extra lane heights, kept per song under `tunvale.laneSizes` as
// {<song path>: {<lane id>: {folded, extra}}}. An entry keeps `folded` only when true and `extra`
// only above 0; empty entries and songs without entries are dropped. Lane ids are track ids,
// "bus:<id>" for bus rows and "bus:master" for the master.

import { isRecord, pageStorage, readJson, writeText } from '../settings/store';

export const LANE_SIZES_KEY = 'tunvale.laneSizes';
export const MAX_EXTRA = 480;

export interface LaneSize {
  folded?: boolean;
  extra?: number;
}

export type SizeMap = Record<string, LaneSize>;

/** A stored entry as it is kept: folded only when true, extra whole in 1..480; null when empty. */
export function normaliseSize(value: unknown): LaneSize | null {
  if (!isRecord(value)) return null;
  const out: LaneSize = {};
  if (value.folded === true) out.folded = true;
  if (typeof value.extra === 'number' && Number.isFinite(value.extra)) {
    const extra = Math.min(MAX_EXTRA, Math.max(0, Math.round(value.extra)));
    if (extra > 0) out.extra = extra;
  }
  return out.folded || out.extra ? out : null;
}

/** The whole stored value, each song's map normalised; songs without entries dropped. */
export function readSizes(value: unknown): Record<string, SizeMap> {
  const out: Record<string, SizeMap> = {};
  if (!isRecord(value)) return out;
  for (const [path, lanes] of Object.entries(value)) {
    if (!isRecord(lanes)) continue;
    const map: SizeMap = {};
    for (const [id, entry] of Object.entries(lanes)) {
      const size = normaliseSize(entry);
      if (size) map[id] = size;
    }
    if (Object.keys(map).length > 0) out[path] = map;
  }
  return out;
}

export class LaneSizes {
  private path: string | null = null;
  private map: SizeMap = {};
  private readonly listeners = new Set<() => void>();
  private versionCount = 0;

  constructor(private readonly storage: Storage | null = pageStorage()) {}

  get version(): number {
    return this.versionCount;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Loads the map of a song path (nothing kept for an unsaved song). */
  switchTo(path: string | null): void {
    this.path = path;
    this.map = path === null ? {} : (readSizes(readJson(this.storage, LANE_SIZES_KEY))[path] ?? {});
    this.notify();
  }

  get(id: string): LaneSize {
    return this.map[id] ?? {};
  }

  folded(id: string): boolean {
    return this.map[id]?.folded === true;
  }

  extra(id: string): number {
    return this.map[id]?.extra ?? 0;
  }

  /** Merges a change into a lane's entry, clamped, and writes the song's map back. */
  set(id: string, patch: LaneSize): void {
    this.setMany([id], patch);
  }

  /** Folds or unfolds (or resizes) several lanes at once. */
  setMany(ids: readonly string[], patch: LaneSize): void {
    const next = { ...this.map };
    for (const id of ids) {
      const size = normaliseSize({ ...this.map[id], ...patch });
      if (size) next[id] = size;
      else delete next[id];
    }
    this.map = next;
    this.write();
    this.notify();
  }

  private write(): void {
    if (this.path === null) return;
    const all = readSizes(readJson(this.storage, LANE_SIZES_KEY));
    if (Object.keys(this.map).length > 0) all[this.path] = this.map;
    else delete all[this.path];
    writeText(this.storage, LANE_SIZES_KEY, JSON.stringify(all));
  }

  private notify(): void {
    this.versionCount++;
    for (const l of [...this.listeners]) l();
  }
}

// What the support views make of their replies: the takes of the arrangement that may be kept for
// training, the reader of the export progress event (events have no declared type, so it takes
// whatever JSON came and gives null for what it cannot place), and the texts of measurements,
// times and profile names.

import type { ArrangementReply } from '../generated/commands';

export interface EligibleTake {
  id: string;
  label: string;
}
export interface ExportProgress {
  part: number;
  parts: number;
  label: string;
  fraction: number;
}

type Rec = Record<string, unknown>;
const isRec = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const text = (v: unknown): string => (typeof v === 'string' ? v : finite(v) ? String(v) : '');

/** The takes of `get_arrangement` that may be kept for training: live recordings on linked tracks. */
export function eligibleTakes(arrangement: ArrangementReply): EligibleTake[] {
  const out: EligibleTake[] = [];
  for (const track of arrangement.audioTracks ?? []) {
    if (track.linkedTrack === null || track.linkedTrack === undefined || track.linkedTrack === '') continue;
    for (const take of track.takes ?? []) {
      if (take.ai === true || take.source?.type !== 'recorded' || take.id === undefined || take.id === '') continue;
      out.push({ id: take.id, label: `${track.name ?? ''} · ${take.file ?? ''}` });
    }
  }
  return out;
}

/** A progress payload, or null when it cannot be placed (not whole parts, out of range, no fraction). */
export function readExportProgress(payload: unknown): ExportProgress | null {
  if (!isRec(payload)) return null;
  const { part, parts, fraction } = payload;
  if (typeof part !== 'number' || typeof parts !== 'number' || !Number.isInteger(part) || !Number.isInteger(parts)) return null;
  if (parts <= 0 || part < 0 || part >= parts || !finite(fraction)) return null;
  return { part, parts, label: text(payload.label), fraction: Math.min(1, Math.max(0, fraction)) };
}

export function overallFraction(p: ExportProgress): number {
  return (p.part + p.fraction) / p.parts;
}

/** "<n with one decimal> <unit>", or "Not measured" for a value that is not a finite number (or is missing). */
export function measurement(value: number | null | undefined, unit: string): string {
  return typeof value === 'number' && Number.isFinite(value) ? `${value.toFixed(1)} ${unit}` : 'Not measured';
}

/** A time in seconds since 1970 as local date and time. */
export function localDateTime(seconds: number): string {
  if (!Number.isFinite(seconds)) return 'unknown time';
  return new Date(seconds * 1000).toLocaleString();
}

/** Profile names: letters A–Z and a–z, digits, "-" and "_", at least one. */
export function validProfile(name: string): boolean {
  return /^[A-Za-z0-9_-]+$/.test(name);
}

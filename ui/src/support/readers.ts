// What the support views make of their replies: the takes of the arrangement that may be kept for
// training, the share of an export rendered so far, and the texts of measurements, times and
// profile names.

import { fixedText } from '../shell/numbers';
import type { ArrangementReply, ExportProgress } from '../generated/commands';

export interface EligibleTake {
  id: string;
  label: string;
}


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

/**
 * The share of the whole export an `export-progress` report says is rendered, its part's fraction
 * held to 0…1; null when the report cannot be placed (no parts, a part past the last, a fraction
 * that is not a number, which arrives as null).
 */
export function overallFraction(p: ExportProgress): number | null {
  const { part, parts, fraction } = p;
  if (parts <= 0 || part < 0 || part >= parts || typeof fraction !== 'number' || !Number.isFinite(fraction)) return null;
  return (part + Math.min(1, Math.max(0, fraction))) / parts;
}

/** "<n with one decimal> <unit>", or "Not measured" for a value that is not a finite number (or is missing). */
export function measurement(value: number | null | undefined, unit: string): string {
  return typeof value === 'number' && Number.isFinite(value) ? `${fixedText(value)} ${unit}` : 'Not measured';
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

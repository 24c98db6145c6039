// What a clip shows: an audio clip's waveform from its take's peaks, a MIDI clip's notes. The
// peaks of each take are fetched once (40 buckets a second) and shared by every view.

import type { TakePeaks } from '../generated/commands';
import { useEffect, useState } from 'react';
import type { Shell } from '../shell/client';

export interface Peaks {
  min: number[];
  max: number[];
  /** Seconds per bucket. */
  resolution: number;
}

export const BUCKETS_PER_SECOND = 40;

type Invoke = Pick<Shell, 'command'>;
const cache = new Map<string, Promise<Peaks | null>>();

/** The drawing's peaks of a `take_peaks` reply: a resolution that is not above 0 is the asked one. */
export function toPeaks(reply: TakePeaks): Peaks {
  const resolution = reply.resolution > 0 ? reply.resolution : 1 / BUCKETS_PER_SECOND;
  const nums = (list: readonly number[]) => list.map((v) => (Number.isFinite(v) ? v : 0));
  return { min: nums(reply.min), max: nums(reply.max), resolution };
}

/** The peaks of a take: fetched once; a failure is kept as nothing. */
export function takePeaks(shell: Invoke, take: string): Promise<Peaks | null> {
  let entry = cache.get(take);
  if (!entry) {
    entry = shell.command('take_peaks', { take, bucketsPerSecond: BUCKETS_PER_SECOND }).then(toPeaks, () => null);
    cache.set(take, entry);
  }
  return entry;
}

export function usePeaks(shell: Invoke | null, take: string): Peaks | null {
  const [peaks, setPeaks] = useState<Peaks | null>(null);
  useEffect(() => {
    if (!shell || take === '') return;
    let gone = false;
    void takePeaks(shell, take).then((p) => {
      if (!gone) setPeaks(p);
    });
    return () => {
      gone = true;
    };
  }, [shell, take]);
  return peaks;
}

export interface WaveClip {
  take: string;
  start: number;
  offset: number;
  gainDb: number;
  reversed: boolean;
}

/** The strokes of a waveform between two song times: a path in a view box of columns × 20. */
export function wavePath(peaks: Peaks, clip: WaveClip, from: number, to: number): { d: string; columns: number } {
  const count = Math.min(peaks.min.length, peaks.max.length);
  const b0 = Math.max(0, Math.floor((clip.offset + (from - clip.start)) / peaks.resolution));
  const b1 = Math.min(count, Math.ceil((clip.offset + (to - clip.start)) / peaks.resolution));
  const columns = b1 - b0;
  if (!(columns > 0)) return { d: '', columns: 0 };
  const gain = 10 ** ((Number.isFinite(clip.gainDb) ? clip.gainDb : 0) / 20);
  const y = (v: number) => 10 - Math.min(1, Math.max(-1, v * gain)) * 10;
  const parts: string[] = [];
  for (let c = 0; c < columns; c++) {
    const b = clip.reversed ? b1 - 1 - c : b0 + c;
    const x = c * 20 + 10;
    parts.push(`M${x} ${y(peaks.max[b]!).toFixed(2)}V${(y(peaks.min[b]!) + 0.01).toFixed(2)}`);
  }
  return { d: parts.join(''), columns };
}

export function ClipWave(props: { shell: Invoke | null; clip: WaveClip; from: number; to: number }) {
  const peaks = usePeaks(props.shell, props.clip.take);
  if (!peaks) return null;
  const { d, columns } = wavePath(peaks, props.clip, props.from, props.to);
  if (columns === 0) return null;
  return (
    <svg className="clip-wave" aria-hidden="true" viewBox={`0 0 ${columns * 20} 20`} preserveAspectRatio="none">
      <path d={d} />
    </svg>
  );
}

export interface NoteClip {
  length: number;
  notes: ReadonlyArray<{ at: number; length: number; key: number }>;
}

/** The note rectangles of a MIDI clip in a view box of length × rows; null when there is nothing to draw. */
export function noteRects(clip: NoteClip): { rows: number; rects: Array<{ x: number; y: number; w: number }> } | null {
  const notes = clip.notes.filter((n) => Number.isFinite(n.at) && Number.isFinite(n.key));
  if (notes.length === 0 || !(clip.length > 0)) return null;
  const keys = notes.map((n) => n.key);
  const lowest = Math.min(...keys);
  const highest = Math.max(...keys);
  const rows = Math.max(12, highest - lowest + 1);
  const bottom = Math.round((lowest + highest) / 2 - rows / 2);
  return { rows, rects: notes.map((n) => ({ x: n.at, y: rows - 1 - (n.key - bottom), w: Math.max(0.25, Number.isFinite(n.length) ? n.length : 0) })) };
}

export function ClipNotes(props: { clip: NoteClip }) {
  const drawn = noteRects(props.clip);
  if (!drawn) return null;
  return (
    <svg className="clip-notes" aria-hidden="true" viewBox={`0 0 ${props.clip.length} ${drawn.rows}`} preserveAspectRatio="none">
      {drawn.rects.map((r, i) => (
        <rect key={i} x={r.x} y={r.y} width={r.w} height={0.8} />
      ))}
    </svg>
  );
}

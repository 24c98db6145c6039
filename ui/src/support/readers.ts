// Readers of the support commands' replies and the export progress event: each takes whatever
// JSON the back end sent and gives a typed value, dropping items it cannot use.

export interface CrashState {
  unexpectedExit: boolean;
  reports: number;
}
export interface RecoverySnapshot {
  id: string;
  title: string;
  savedAt: number;
}
export interface UnfinishedTake {
  id: string;
  started: number;
  seconds: number;
  inputs: string[];
}
export interface RecoveredFile {
  input: string;
  start: number | null;
  path: string;
}
export interface Exercise {
  id: string;
  title: string;
  instrument: string;
  tempo: number;
  bars: number;
  notes: number;
}
export interface KeepResult {
  profile: string;
  notes: number;
  seconds: number;
  dir: string;
}
export interface TrainingExample {
  profile: string;
  sharing: 'private' | 'shared';
  takeId: string;
  song: string;
  recordedAt: string;
  device: string;
  sampleRate: number;
  channels: number;
}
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
export interface ExportedFile {
  path: string;
  label: string;
  seconds: number;
  peakDb: number;
  lufs: number;
  truePeakDb: number;
}
export interface ExportResult {
  files: ExportedFile[];
  skipped: string[];
  notes: string[];
  cancelled: boolean;
}

type Rec = Record<string, unknown>;
const isRec = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);
const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const text = (v: unknown): string => (typeof v === 'string' ? v : finite(v) ? String(v) : '');
const num = (v: unknown): number => (finite(v) ? v : NaN);
const ident = (v: unknown): string | null => (typeof v === 'string' && v !== '' ? v : finite(v) ? String(v) : null);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const texts = (v: unknown): string[] => list(v).filter((t): t is string => typeof t === 'string');

export function readCrashState(reply: unknown): CrashState | null {
  if (!isRec(reply)) return null;
  const reports = Array.isArray(reply.reports) ? reply.reports.length : finite(reply.reports) && reply.reports > 0 ? Math.floor(reply.reports) : 0;
  return { unexpectedExit: reply.unexpectedExit === true, reports };
}

export function readRecoveryList(reply: unknown): RecoverySnapshot[] {
  const out: RecoverySnapshot[] = [];
  for (const item of list(reply)) {
    if (!isRec(item)) continue;
    const id = ident(item.id);
    if (id === null) continue;
    out.push({ id, title: typeof item.title === 'string' ? item.title : '', savedAt: num(item.savedAt) });
  }
  return out;
}

export function readUnfinishedTakes(reply: unknown): UnfinishedTake[] {
  const out: UnfinishedTake[] = [];
  for (const item of list(reply)) {
    if (!isRec(item)) continue;
    const id = ident(item.id);
    if (id === null) continue;
    out.push({ id, started: num(item.started), seconds: num(item.seconds), inputs: list(item.inputs).map(text).filter((t) => t !== '') });
  }
  return out;
}

export function readRecoveredFiles(reply: unknown): RecoveredFile[] {
  const out: RecoveredFile[] = [];
  for (const item of list(reply)) {
    if (!isRec(item) || typeof item.path !== 'string' || item.path === '') continue;
    out.push({ input: text(item.input), start: finite(item.start) ? item.start : null, path: item.path });
  }
  return out;
}

export function readExercises(reply: unknown): Exercise[] {
  const out: Exercise[] = [];
  for (const item of list(reply)) {
    if (!isRec(item)) continue;
    const id = ident(item.id);
    if (id === null) continue;
    out.push({ id, title: text(item.title) || id, instrument: text(item.instrument), tempo: num(item.tempo), bars: num(item.bars), notes: num(item.notes) });
  }
  return out;
}

export function readKeepResult(reply: unknown): KeepResult | null {
  if (!isRec(reply)) return null;
  return { profile: text(reply.profile), notes: num(reply.notes), seconds: num(reply.seconds), dir: text(reply.dir) };
}

export function readTrainingExamples(reply: unknown): TrainingExample[] {
  const out: TrainingExample[] = [];
  for (const item of list(reply)) {
    if (!isRec(item)) continue;
    out.push({
      profile: text(item.profile),
      sharing: item.sharing === 'shared' ? 'shared' : 'private',
      takeId: text(item.take_id),
      song: text(item.song),
      recordedAt: text(item.recorded_at),
      device: text(item.device),
      sampleRate: num(item.sample_rate),
      channels: num(item.channels),
    });
  }
  return out;
}

/** The takes of `get_arrangement` that may be kept for training: live recordings on linked tracks. */
export function readEligibleTakes(reply: unknown): EligibleTake[] {
  const out: EligibleTake[] = [];
  if (!isRec(reply)) return out;
  for (const track of list(reply.audioTracks)) {
    if (!isRec(track)) continue;
    const linked = track.linkedTrack;
    if (linked === null || linked === undefined || linked === false || linked === '') continue;
    for (const take of list(track.takes)) {
      if (!isRec(take) || take.ai === true) continue;
      if (!isRec(take.source) || take.source.type !== 'recorded') continue;
      const id = ident(take.id);
      if (id === null) continue;
      out.push({ id, label: `${text(track.name)} · ${text(take.file)}` });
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

export function readExportResult(reply: unknown): ExportResult {
  const r = isRec(reply) ? reply : {};
  const files: ExportedFile[] = [];
  for (const f of list(r.files)) {
    if (!isRec(f)) continue;
    files.push({ path: text(f.path), label: text(f.label), seconds: num(f.seconds), peakDb: num(f.peakDb), lufs: num(f.lufs), truePeakDb: num(f.truePeakDb) });
  }
  return { files, skipped: texts(r.skipped), notes: texts(r.notes), cancelled: r.cancelled === true };
}

/** "<n with one decimal> <unit>", or "Not measured" for a value that is not a finite number. */
export function measurement(value: number, unit: string): string {
  return Number.isFinite(value) ? `${value.toFixed(1)} ${unit}` : 'Not measured';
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

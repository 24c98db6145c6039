// The speed trainer (the practice speed goes up by itself as a loop repeats) and the practice
// log (the time a song really plays, by day, song, looped part and speed).

import type { Song } from '../document/types';
import { isRecord, readJson, writeText } from '../settings/store';
import type { Section } from '../transport/controls';
import type { Loop, TransportSettings, TransportSnapshot } from '../transport/store';

// Trainer settings ----------------------------------------------------------------------------

export const TRAINER_KEY = 'tunvale.speedTrainer';

export interface TrainerConfig {
  start: number;
  step: number;
  every: number;
  target: number;
  clean: boolean;
  accuracy: number;
}

export const TRAINER_DEFAULTS: Readonly<TrainerConfig> = Object.freeze({ start: 60, step: 5, every: 2, target: 100, clean: false, accuracy: 90 });

const RANGES: Record<Exclude<keyof TrainerConfig, 'clean'>, [number, number]> = {
  start: [25, 200],
  step: [1, 50],
  every: [1, 16],
  target: [25, 200],
  accuracy: [50, 100],
};

/** Each number rounded and kept in its range (else its default), the target raised to the start. */
export function normaliseTrainer(value: unknown): TrainerConfig {
  const v = isRecord(value) ? value : {};
  const out = { ...TRAINER_DEFAULTS };
  for (const [field, [lo, hi]] of Object.entries(RANGES) as Array<[keyof typeof RANGES, [number, number]]>) {
    const n = v[field];
    if (typeof n === 'number' && Number.isFinite(n)) out[field] = Math.min(hi, Math.max(lo, Math.round(n)));
  }
  out.clean = v.clean === true;
  if (out.target < out.start) out.target = out.start;
  return out;
}

export interface LastPass {
  percent: number | null;
  counted: boolean;
}

export function lastLoopText(pass: LastPass): string {
  return `Last loop: ${pass.percent === null ? 'no notes judged' : `${pass.percent}% right`}, ${pass.counted ? 'counted' : 'play it again'}`;
}

/** The trainer's line in the play-along game: empty unless it runs with clean loops. */
export function trainerNote(trainer: Pick<SpeedTrainer, 'active' | 'config' | 'lastPass'>, speed: number): string {
  const config = trainer.config;
  if (!trainer.active || !config.clean) return '';
  const rest = trainer.lastPass ? lastLoopText(trainer.lastPass) : `a loop counts when at least ${config.accuracy}% of its notes are right`;
  return `Speed trainer: ${Math.round(speed * 100)}% now · ${rest}`;
}

export class SpeedTrainer {
  active = false;
  loops = 0;
  done = false;
  lastPass: LastPass | null = null;
  judging = false;
  private counts = { hits: 0, misses: 0, wrongs: 0 };
  private previous: number | null = null;
  private listeners = new Set<() => void>();

  constructor(
    private readonly storage: Storage | null,
    private readonly update: (patch: Partial<TransportSettings>) => void,
  ) {}

  get config(): TrainerConfig {
    return normaliseTrainer(readJson(this.storage, TRAINER_KEY));
  }

  setConfig(patch: Partial<TrainerConfig>): void {
    writeText(this.storage, TRAINER_KEY, JSON.stringify(normaliseTrainer({ ...this.config, ...patch })));
    this.changed();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed(): void {
    for (const l of [...this.listeners]) l();
  }

  start(): void {
    this.counts = { hits: 0, misses: 0, wrongs: 0 };
    this.lastPass = null;
    this.loops = 0;
    this.done = false;
    this.active = true;
    this.previous = null;
    this.update({ speed: this.config.start / 100 });
    this.changed();
  }

  stop(): void {
    this.active = false;
    this.changed();
  }

  setJudging(on: boolean): void {
    if (on === this.judging) return;
    this.judging = on;
    this.counts = { hits: 0, misses: 0, wrongs: 0 };
    this.changed();
  }

  /** A `play-along` event while judging. */
  judged(kind: unknown): void {
    if (!this.active || !this.judging) return;
    if (kind === 'hit') this.counts.hits++;
    else if (kind === 'miss') this.counts.misses++;
    else if (kind === 'wrong') this.counts.wrongs++;
  }

  /** Every transport snapshot and settings change. */
  follow(position: TransportSnapshot | null, settings: TransportSettings | null): void {
    const loop = settings?.loop ?? null;
    if (!this.active || !position?.playing || position.countingIn || !loop) {
      this.previous = position?.playing ? position.space : null;
      return;
    }
    const previous = this.previous;
    this.previous = position.space;
    if (previous === null || previous - position.space <= (loop.end - loop.start) / 2) return;
    const config = this.config;
    let result: LastPass | null = null;
    if (config.clean && this.judging) {
      const { hits, misses, wrongs } = this.counts;
      const total = hits + misses + wrongs;
      result = { percent: total > 0 ? Math.floor((hits * 100) / total) : null, counted: total > 0 && hits * 100 >= config.accuracy * total };
      this.counts = { hits: 0, misses: 0, wrongs: 0 };
      this.lastPass = result;
    }
    if (!result || result.counted) {
      this.loops++;
      const speed = Math.min(config.target, config.start + Math.floor(this.loops / config.every) * config.step);
      if (Math.round((settings?.speed ?? 1) * 100) !== speed) this.update({ speed: speed / 100 });
      if (speed >= config.target) {
        this.active = false;
        this.done = true;
      }
    }
    this.changed();
  }
}

// Practice log --------------------------------------------------------------------------------

export const LOG_KEY = 'tunvale.practiceLog';
export const LOG_EVENT = 'tunvale-practice-log';
export const LOG_LIMIT = 2000;

export interface LogEntry {
  day: string;
  song: string;
  title: string;
  part: string;
  speed: number;
  seconds: number;
}

export function readLog(storage: Storage | null): LogEntry[] {
  const value = readJson(storage, LOG_KEY);
  if (!Array.isArray(value)) return [];
  return value
    .filter((e): e is Record<string, unknown> => isRecord(e) && typeof e.seconds === 'number' && Number.isFinite(e.seconds) && typeof e.day === 'string')
    .map((e) => ({
      day: e.day as string,
      song: typeof e.song === 'string' ? e.song : '',
      title: typeof e.title === 'string' ? e.title : 'Untitled',
      part: typeof e.part === 'string' ? e.part : 'Whole song',
      speed: typeof e.speed === 'number' ? e.speed : 100,
      seconds: e.seconds as number,
    }));
}

export function writeLog(storage: Storage | null, log: readonly LogEntry[], events: EventTarget | null): void {
  writeText(storage, LOG_KEY, JSON.stringify(log.slice(-LOG_LIMIT)));
  events?.dispatchEvent(new Event(LOG_EVENT));
}

/** "YYYY-MM-DD" in local time. */
export function localDay(date: Date): string {
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, '0')}-${String(date.getDate()).padStart(2, '0')}`;
}

/** The looped part's name: "Whole song", a section's name, "Bar n" or "Bars a–b". */
export function partName(song: Pick<Song, 'bars'>, loop: Loop | null, sections: readonly Section[]): string {
  if (!loop) return 'Whole song';
  const named = sections.find((s) => s.from === loop.start && s.to === loop.end);
  if (named) return named.name;
  const bar = (space: number) => Math.max(1, song.bars.filter((b) => b.space <= space).length);
  const first = bar(loop.start);
  const last = bar(Math.max(loop.start, loop.end - 1));
  return first === last ? `Bar ${first}` : `Bars ${first}–${last}`;
}

/** "42 s", "5 min", "1 h 05 min". */
export function durationText(seconds: number): string {
  const s = Math.round(seconds);
  if (s < 60) return `${s} s`;
  if (s < 3600) return `${Math.floor(s / 60)} min`;
  return `${Math.floor(s / 3600)} h ${String(Math.floor((s % 3600) / 60)).padStart(2, '0')} min`;
}

export interface RecorderInput {
  enabled: boolean;
  song: Song | null;
  position: TransportSnapshot | null;
  settings: TransportSettings | null;
  sections: readonly Section[];
}

/** Counts the time a song plays; holds at most one entry of under ten seconds. */
export class PracticeLogRecorder {
  private held: LogEntry | null = null;
  private lastTick: number | null = null;

  constructor(
    private readonly storage: Storage | null,
    private readonly now: () => number = Date.now,
    private readonly events: EventTarget | null = typeof window === 'undefined' ? null : window,
  ) {}

  tick(input: RecorderInput): void {
    const { song, position, settings } = input;
    if (!input.enabled || !song || !settings || !position?.playing || position.countingIn || position.recording) {
      this.lastTick = null;
      this.flush();
      return;
    }
    const now = this.now();
    const entry: LogEntry = {
      day: localDay(new Date(now)),
      song: song.path ? song.path : `untitled:${song.title}`,
      title: song.title.trim() || 'Untitled',
      part: partName(song, settings.loop, input.sections),
      speed: Math.round(settings.speed * 100),
      seconds: 0,
    };
    if (this.held && !sameEntry(this.held, entry)) this.flush();
    if (!this.held) this.held = entry;
    if (this.lastTick !== null) {
      const gap = (now - this.lastTick) / 1000;
      if (gap > 0 && gap <= 1) this.held.seconds += gap;
    }
    this.lastTick = now;
    if (this.held.seconds >= 10) this.flush();
  }

  /** Writes out the held time (under half a second is dropped). */
  flush(): void {
    const held = this.held;
    this.held = null;
    if (!held || held.seconds < 0.5) return;
    const log = readLog(this.storage);
    const same = log.find((e) => sameEntry(e, held));
    if (same) {
      same.seconds += held.seconds;
      same.title = held.title;
    } else log.push(held);
    writeLog(this.storage, log, this.events);
  }
}

function sameEntry(a: LogEntry, b: LogEntry): boolean {
  return a.day === b.day && a.song === b.song && a.part === b.part && a.speed === b.speed;
}

export interface DaySection {
  day: string;
  total: number;
  rows: LogEntry[];
}

/** The log by day, newest first, each day's rows longest first; with the last seven days' total. */
export function logByDay(log: readonly LogEntry[], today: string): { lastWeek: number; days: DaySection[] } {
  const days = new Map<string, LogEntry[]>();
  for (const e of log) days.set(e.day, [...(days.get(e.day) ?? []), e]);
  const weekStart = shiftDay(today, -6);
  let lastWeek = 0;
  for (const e of log) if (e.day >= weekStart && e.day <= today) lastWeek += e.seconds;
  const out = [...days.entries()]
    .sort((a, b) => (a[0] < b[0] ? 1 : a[0] > b[0] ? -1 : 0))
    .map(([day, rows]) => ({ day, total: rows.reduce((s, r) => s + r.seconds, 0), rows: [...rows].sort((a, b) => b.seconds - a.seconds) }));
  return { lastWeek, days: out };
}

export function shiftDay(day: string, by: number): string {
  const [y, m, d] = day.split('-').map(Number);
  return localDay(new Date(y!, m! - 1, d! + by));
}

/** "Today", "Yesterday", else the short weekday, month and day in the user's locale. */
export function dayHeading(day: string, today: string, locale?: string): string {
  if (day === today) return 'Today';
  if (day === shiftDay(today, -1)) return 'Yesterday';
  const [y, m, d] = day.split('-').map(Number);
  return new Intl.DateTimeFormat(locale, { weekday: 'short', month: 'short', day: 'numeric' }).format(new Date(y!, m! - 1, d!));
}


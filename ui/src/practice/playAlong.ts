// The play-along game's data: its stored settings, the player's bests, the back end's chart and
// results as the game shows them, the reader of its judgements, the tip after a game and the
// highway's drawing.

import type { JudgementKind, PlayAlongChart, PlayJudgement, PlayResult } from '../generated/commands';
import { isRecord, readJson, writeText } from '../settings/store';
import type { Song } from '../document/types';

// Settings ------------------------------------------------------------------------------------

export const SETTINGS_KEY = 'tunvale.playAlong';
export const INTRO_KEY = 'tunvale.playAlong.introSeen';
export const BESTS_KEY = 'tunvale.playBests';
export const BEST_EVENT = 'tunvale-play-best';

export const DIFFICULTIES = ['easy', 'medium', 'hard', 'expert'] as const;
export type Difficulty = (typeof DIFFICULTIES)[number];
export const DIFFICULTY_LABEL: Record<Difficulty, string> = { easy: 'Easy', medium: 'Medium', hard: 'Hard', expert: 'Expert' };

export interface PlayAlongSettings {
  difficulty: Difficulty;
  input: 'midi' | 'audio';
  port: string;
  channel: number;
}

export function normaliseSettings(value: unknown): PlayAlongSettings {
  const r = isRecord(value) ? value : {};
  return {
    difficulty: (DIFFICULTIES as readonly unknown[]).includes(r.difficulty) ? (r.difficulty as Difficulty) : 'medium',
    input: r.input === 'audio' ? 'audio' : 'midi',
    port: typeof r.port === 'string' ? r.port : '',
    channel: typeof r.channel === 'number' && Number.isInteger(r.channel) && r.channel >= 0 ? r.channel : 0,
  };
}

export function readPlayAlongSettings(storage: Storage | null): PlayAlongSettings {
  return normaliseSettings(readJson(storage, SETTINGS_KEY));
}

export function writePlayAlongSettings(storage: Storage | null, settings: PlayAlongSettings): void {
  writeText(storage, SETTINGS_KEY, JSON.stringify(normaliseSettings(settings)));
}

/** Whether the intro was seen; a failing read counts as seen. */
export function introSeen(storage: Storage | null): boolean {
  if (!storage) return true;
  try {
    return storage.getItem(INTRO_KEY) === '1';
  } catch {
    return true;
  }
}

// Back-end replies ------------------------------------------------------------------------------

export interface ChartNote {
  id: number;
  t: number;
  string: number;
  fret: number;
  muted: boolean;
  /** Notes struck together share it; null for a note of no chord. */
  chord: number | null;
}

export interface Chart {
  lanes: string[];
  /** Sorted by time. */
  notes: ChartNote[];
  drums: boolean;
  fullNotes: number;
  difficulty: Difficulty;
}

const num = (v: unknown, fallback = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);

/** The chart as the highway draws it: the notes in time order, and only those on one of its lanes. */
export function toChart(reply: PlayAlongChart): Chart {
  const { lanes } = reply;
  const notes = reply.notes
    .filter((n) => n.string >= 0 && n.string < lanes.length)
    .map((n) => ({ id: n.id, t: n.t, string: n.string, fret: n.fret, muted: n.muted, chord: n.chord }))
    .sort((a, b) => a.t - b.t);
  return { lanes, notes, drums: reply.drums, fullNotes: reply.fullNotes, difficulty: reply.difficulty };
}

export interface Judgement {
  kind: JudgementKind;
  grade: string;
  offsetMs: number | null;
  note: number | null;
  score: number;
  streak: number;
  multiplier: number;
}

/** A `play-along` judgement as the game shows it: no grade as "", a number the back end wrote as null (not finite) as none. */
export function toJudgement(p: PlayJudgement): Judgement {
  return {
    kind: p.kind,
    grade: p.grade ?? '',
    offsetMs: typeof p.offsetMs === 'number' && Number.isFinite(p.offsetMs) ? p.offsetMs : null,
    note: typeof p.note === 'number' && Number.isFinite(p.note) ? p.note : null,
    score: num(p.score),
    streak: num(p.streak),
    multiplier: num(p.multiplier, 1),
  };
}

export interface Results {
  difficulty: Difficulty;
  stars: number;
  rank: string;
  score: number;
  maxScore: number;
  hits: number;
  total: number;
  early: number;
  late: number;
  misses: number;
  wrong: number;
  bestStreak: number;
  perfect: number;
  good: number;
  ok: number;
  accuracy: number;
  meanOffsetMs: number;
}

/** The results as the page shows and keeps them: one of the four difficulties, 0 to 5 stars, an accuracy from 0 to 1. */
export function toResults(reply: PlayResult): Results {
  return {
    difficulty: normaliseSettings({ difficulty: reply.difficulty }).difficulty,
    stars: Math.min(5, Math.max(0, reply.stars)),
    rank: reply.rank,
    score: reply.score,
    maxScore: reply.maxScore,
    hits: reply.hits,
    total: reply.total,
    early: reply.early,
    late: reply.late,
    misses: reply.misses,
    wrong: reply.wrong,
    bestStreak: reply.bestStreak,
    perfect: reply.perfect,
    good: reply.good,
    ok: reply.ok,
    accuracy: Math.min(1, Math.max(0, reply.accuracy)),
    meanOffsetMs: reply.meanOffsetMs,
  };
}

// Texts ---------------------------------------------------------------------------------------

export const START_REFUSAL = 'Stop recording, step entry and playback before starting a game.';

export function judgementText(j: Judgement): string {
  if (j.kind === 'miss') return 'Miss';
  if (j.kind === 'wrong') return 'Wrong note';
  const word = j.grade === 'perfect' ? 'Hit' : (j.offsetMs ?? 0) < 0 ? 'Early' : 'Late';
  return `${word} · ${j.grade || 'hit'}${j.offsetMs !== null ? ` · ${Math.round(j.offsetMs)} ms` : ''}`;
}

export function tipFor(r: Results): string {
  if (r.hits >= 5 && r.early + r.late >= 5 && Math.abs(r.meanOffsetMs) >= 20) {
    const n = Math.round(Math.abs(r.meanOffsetMs));
    return r.meanOffsetMs < 0
      ? `You're rushing: notes land about ${n} ms early on average. Try playing a touch behind the click.`
      : `You're dragging: notes land about ${n} ms late on average. Try leaning into the beat.`;
  }
  if (r.total >= 10 && r.misses + r.wrong > r.hits) {
    return r.difficulty === 'easy' ? 'Lots of misses: slow the practice speed down and loop the hard part.' : 'Lots of misses: try an easier difficulty or a slower practice speed.';
  }
  return '';
}

// Bests ---------------------------------------------------------------------------------------

export interface Best {
  score: number;
  rank: string;
  stars: number;
  accuracy: number;
  at: string;
}

export const songKey = (song: Pick<Song, 'path' | 'title'>) => (song.path ? song.path : `untitled:${song.title}`);
export const partKey = (song: Pick<Song, 'path' | 'title'>, track: number, name: string, difficulty: Difficulty) => [songKey(song), track, name, difficulty].join('|');
export const sectionKey = (song: Pick<Song, 'path' | 'title'>, track: number, name: string, section: string) => [songKey(song), track, name, 'section', section].join('|');

function readBest(v: unknown): Best | null {
  if (!isRecord(v) || typeof v.score !== 'number' || !Number.isFinite(v.score)) return null;
  return {
    score: v.score,
    rank: typeof v.rank === 'string' ? v.rank : '',
    stars: typeof v.stars === 'number' && Number.isFinite(v.stars) ? v.stars : 0,
    accuracy: typeof v.accuracy === 'number' && Number.isFinite(v.accuracy) ? Math.min(1, Math.max(0, v.accuracy)) : 0,
    at: typeof v.at === 'string' ? v.at : '',
  };
}

/** Every stored best, unreadable entries left out. */
export function readBests(storage: Storage | null): Map<string, Best> {
  const v = readJson(storage, BESTS_KEY);
  const out = new Map<string, Best>();
  if (!isRecord(v)) return out;
  for (const [key, value] of Object.entries(v)) {
    const best = readBest(value);
    if (best) out.set(key, best);
  }
  return out;
}

export function bestOf(storage: Storage | null, key: string): Best | null {
  return readBests(storage).get(key) ?? null;
}

export interface Comparison {
  previous: Best | null;
  isNew: boolean;
}

/** Stores the result when it beats the best (with at least one hit); fires the event then. */
export function storeBest(storage: Storage | null, key: string, r: Results, now: Date, events: EventTarget | null): Comparison {
  const previous = bestOf(storage, key);
  if (r.hits < 1 || (previous && previous.score >= r.score)) return { previous, isNew: false };
  const raw = readJson(storage, BESTS_KEY);
  const all = isRecord(raw) ? { ...raw } : {};
  all[key] = { score: r.score, rank: r.rank, stars: r.stars, accuracy: r.accuracy, at: now.toISOString() };
  writeText(storage, BESTS_KEY, JSON.stringify(all));
  events?.dispatchEvent(new Event(BEST_EVENT));
  return { previous, isNew: true };
}

/** The best of a part for each of the given sections that has one. */
export function sectionBests(storage: Storage | null, song: Pick<Song, 'path' | 'title'>, track: number, trackName: string, sections: readonly string[]): Map<string, Best> {
  const all = readBests(storage);
  const out = new Map<string, Best>();
  for (const name of sections) {
    const best = all.get(sectionKey(song, track, trackName, name));
    if (best) out.set(name, best);
  }
  return out;
}

export function bestBadge(best: Best, section: string, trackName: string, locale?: string): { text: string; title: string } {
  const n = Math.min(5, Math.max(0, Math.round(best.stars)));
  const text = (n > 0 ? '★'.repeat(n) : '☆') + (best.rank ? ` ${best.rank}` : '');
  const at = new Date(best.at);
  const date = best.at !== '' && Number.isFinite(at.getTime()) ? ` (${new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric' }).format(at)})` : '';
  const title = `Your best playing ${section} on ${trackName}: ${best.stars} star${best.stars === 1 ? '' : 's'}${best.rank ? `, rank ${best.rank}` : ''}, ${Math.round(best.accuracy * 100)}% of notes${date}. Loop the section and play along to beat it.`;
  return { text, title };
}

// Highway -------------------------------------------------------------------------------------

export const PIXELS_PER_SECOND = 150;
export const highwayHeight = (lanes: number) => Math.max(220, lanes * 48 + 40);
export const goldLineX = (width: number) => Math.min(155, width * 0.28);

/** The first note at or after t in a time-sorted list. */
export function firstAtOrAfter(notes: readonly ChartNote[], t: number): number {
  let lo = 0;
  let hi = notes.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (notes[mid]!.t < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** The notes from now − 1 s to now + width / 150 s. */
export function notesInView(notes: readonly ChartNote[], now: number, width: number): readonly ChartNote[] {
  const from = firstAtOrAfter(notes, now - 1);
  const to = firstAtOrAfter(notes, now + width / PIXELS_PER_SECOND + 1e-9);
  return notes.slice(from, to);
}

export type Draw2D = Pick<CanvasRenderingContext2D, 'fillStyle' | 'strokeStyle' | 'lineWidth' | 'font' | 'textAlign' | 'textBaseline' | 'fillRect' | 'beginPath' | 'moveTo' | 'lineTo' | 'stroke' | 'fillText'>;

/** One frame of the highway in CSS pixels. */
export function drawHighway(ctx: Draw2D, chart: Chart, now: number, width: number, last: Judgement | null): void {
  const lanes = chart.lanes.length;
  const height = highwayHeight(lanes);
  const gold = goldLineX(width);
  const laneY = (i: number) => 30 + (lanes - 1 - i) * 48;
  ctx.fillStyle = '#181d22';
  ctx.fillRect(0, 0, width, height);
  ctx.strokeStyle = '#46515c';
  ctx.lineWidth = 1;
  ctx.font = '13px monospace';
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  for (let i = 0; i < lanes; i++) {
    const y = laneY(i);
    ctx.beginPath();
    ctx.moveTo(gold, y);
    ctx.lineTo(width, y);
    ctx.stroke();
    ctx.fillStyle = '#e8eef2';
    ctx.fillText(chart.lanes[i]!.slice(0, 17), 10, y);
  }
  ctx.strokeStyle = '#f3c275';
  ctx.lineWidth = 3;
  ctx.beginPath();
  ctx.moveTo(gold, 8);
  ctx.lineTo(gold, height - 25);
  ctx.stroke();
  ctx.fillStyle = '#f3c275';
  ctx.fillText('PLAY HERE', gold - 35, height - 7);
  const shown = notesInView(chart.notes, now, width);
  const xOf = (t: number) => gold + (t - now) * PIXELS_PER_SECOND;
  // Chords: a line from the lowest note to the highest.
  const chords = new Map<number, { x: number; lo: number; hi: number }>();
  for (const n of shown) {
    if (n.chord === null) continue;
    const y = laneY(n.string);
    const c = chords.get(n.chord);
    if (c) {
      c.lo = Math.max(c.lo, y);
      c.hi = Math.min(c.hi, y);
    } else chords.set(n.chord, { x: xOf(n.t), lo: y, hi: y });
  }
  ctx.strokeStyle = '#80969e';
  ctx.lineWidth = 2;
  for (const c of chords.values()) {
    if (c.lo === c.hi) continue;
    ctx.beginPath();
    ctx.moveTo(c.x, c.lo);
    ctx.lineTo(c.x, c.hi);
    ctx.stroke();
  }
  ctx.textAlign = 'center';
  for (const n of shown) {
    const x = xOf(n.t);
    const y = laneY(n.string);
    const judged = last && last.note === n.id ? last : null;
    ctx.fillStyle = judged ? (judged.kind === 'hit' ? '#98e2b4' : '#ffb09f') : n.muted ? '#a2a9b0' : '#a1ddeb';
    ctx.fillRect(x - 15, y - 12, 30, 24);
    ctx.fillStyle = '#10191f';
    ctx.fillText(n.muted ? 'x' : String(n.fret), x, y);
  }
}

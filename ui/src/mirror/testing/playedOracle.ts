// The outside account of how a song plays, for the play order's tests: the song's bars, repeats
// and tempi read from its MusicXML form, and the times at which its bars are heard read from its
// MIDI form (repeats played out) with midicsv. Both forms are written by tools/songfile.

import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import type { Song } from '../../document/types';
import { findBuiltTool, REPO_ROOT } from '../../testing/builtTools';
import { playOrder, secondsBetween } from '../songTime';
import { bar } from '../../tab/testing/songs';

export type PlayedSong = Pick<Song, 'length' | 'tempo' | 'tempoMap' | 'bars'>;

/** tools/songfile as TUNVALE_SONGFILE names it or as built; null when there is none. */
export function findSongfile(): string | null {
  return findBuiltTool('songfile', 'TUNVALE_SONGFILE');
}

/**
 * The folder of real files from other programs: TUNVALE_FIXTURES, else shared/fixtures beside
 * the checkout or beside one of its parent folders (a worktree kept in a subfolder).
 */
export function fixturesFolder(): string {
  const named = process.env.TUNVALE_FIXTURES;
  if (named) return named;
  for (const up of ['..', '../..', '../../..']) {
    const candidate = path.resolve(REPO_ROOT, up, 'shared', 'fixtures');
    if (existsSync(candidate)) return candidate;
  }
  return path.resolve(REPO_ROOT, '..', 'shared', 'fixtures');
}

export function hasMidicsv(): boolean {
  return spawnSync('midicsv', ['-u'], { stdio: 'ignore' }).error === undefined;
}

/** Converts a file with songfile into another format; the text of the result, or the refusal. */
export function convert(songfile: string, input: string, extension: string): { text: string } | { refusal: string } {
  const dir = mkdtempSync(path.join(tmpdir(), 'tunvale-played-'));
  try {
    const out = path.join(dir, `song${extension}`);
    const run = spawnSync(songfile, ['convert', input, out], { encoding: 'utf8' });
    if (run.status !== 0) return { refusal: (run.stderr ?? '').trim() };
    if (extension === '.mid') return { text: execFileSync('midicsv', [out], { encoding: 'utf8' }) };
    return { text: readFileSync(out, 'utf8') };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The times (seconds) at which bars start as heard, and the end, from a midicsv listing. */
export function barTimesFromMidiCsv(csv: string): { times: number[]; end: number } {
  let division = 960;
  const tempos: Array<[number, number]> = [];
  const signatures: Array<[number, number]> = [];
  let end = 0;
  for (const line of csv.split('\n')) {
    const f = line.split(',').map((x) => x.trim());
    if (f[2] === 'Header') division = Number(f[5]);
    if (f[0] !== '1') continue;
    const tick = Number(f[1]);
    if (f[2] === 'Tempo') tempos.push([tick, Number(f[3])]);
    if (f[2] === 'Time_signature') signatures.push([tick, (Number(f[3]) * 4 * division) / 2 ** Number(f[4])]);
    if (f[2] === 'End_track') end = tick;
  }
  const seconds = (tick: number) => {
    let t = 0;
    let at = 0;
    let perQuarter = 500000;
    for (const [when, us] of tempos) {
      if (when > tick) break;
      t += ((when - at) / division) * (perQuarter / 1e6);
      at = when;
      perQuarter = us;
    }
    return t + ((tick - at) / division) * (perQuarter / 1e6);
  };
  const starts: number[] = [];
  signatures.forEach(([tick, length], i) => {
    const next = signatures[i + 1]?.[0] ?? end;
    for (let p = tick; p < next - 1e-9; p += length) starts.push(p);
  });
  return { times: starts.map(seconds), end: seconds(end) };
}

/** The bars (with repeats), length and tempi of a MusicXML score's first part. */
export function songFromMusicXml(xml: string): PlayedSong {
  const part = /<part\b[\s\S]*?<\/part>/.exec(xml)?.[0] ?? '';
  const token = /<divisions>(\d+)<\/divisions>|<beats>(\d+)<\/beats>\s*<beat-type>(\d+)<\/beat-type>|<measure\b|<\/measure>|<note\b[\s\S]*?<\/note>|<backup>[\s\S]*?<\/backup>|<forward>[\s\S]*?<\/forward>|<sound\b[^>]*\btempo="([\d.]+)"|<repeat direction="(forward|backward)"(?: times="(\d+)")?/g;
  let divisions = 1;
  let barSpaces = 16;
  let start = 0;
  let pos = 0;
  const bars: Song['bars'] = [];
  const tempoMap: Array<[number, number]> = [];
  let closeNext: number | null = null;
  for (const m of part.matchAll(token)) {
    const t = m[0];
    if (m[1]) divisions = Number(m[1]);
    else if (m[2]) barSpaces = (Number(m[2]) * 16) / Number(m[3]);
    else if (t.startsWith('<measure')) {
      pos = 0;
      bars.push(bar({ space: start, openRepeat: false, closeRepeat: closeNext }));
      closeNext = null;
    } else if (t === '</measure>') start += barSpaces;
    else if (t.startsWith('<note')) {
      if (!/<chord\s*\/>/.test(t) && !/<grace\b/.test(t)) pos += Number(/<duration>(\d+)<\/duration>/.exec(t)?.[1] ?? 0);
    } else if (t.startsWith('<backup')) pos -= Number(/<duration>(\d+)<\/duration>/.exec(t)?.[1] ?? 0);
    else if (t.startsWith('<forward')) pos += Number(/<duration>(\d+)<\/duration>/.exec(t)?.[1] ?? 0);
    else if (m[4]) {
      const at = start + (pos / divisions) * 4;
      const bpm = Number(m[4]);
      if (tempoMap.length === 0 || tempoMap[tempoMap.length - 1]![1] !== bpm) tempoMap.push([at, bpm]);
    } else if (m[5] === 'forward') bars[bars.length - 1]!.openRepeat = true;
    else if (m[5] === 'backward') closeNext = Number(m[6] ?? 2) - 1;
  }
  bars.push(bar({ space: start, openRepeat: false, closeRepeat: closeNext }));
  return { length: start, tempo: tempoMap[0]?.[1] ?? 120, tempoMap, bars };
}

/** The bar start times our play order gives, and its end. */
export function barTimesOf(song: PlayedSong): { times: number[]; end: number } {
  const order = playOrder(song);
  const times: number[] = [];
  for (const run of order.runs) {
    for (const bar of song.bars.slice(0, -1)) {
      if (bar.space >= run.start && bar.space < run.end) times.push(run.startSeconds + secondsBetween(order.map, run.start, bar.space));
    }
  }
  return { times, end: order.end };
}

/** Times rounded to the microsecond, for the table. */
export function rounded(times: readonly number[]): number[] {
  return times.map((t) => Math.round(t * 1e6) / 1e6);
}

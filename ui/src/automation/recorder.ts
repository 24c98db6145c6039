// The automation recorder: follows the playback clock from the `transport` reports, captures
// the moves of held controls as timed samples, holds the moved lanes in the engine while the
// user moves them, and at the end of each pass simplifies every captured curve and sends it as
// one range replacement.

import type { Song } from '../document/types';
import type { AutomationMode, AutomationRow } from '../mirror/automationView';
import type { OperationClient } from '../document/client';
import type { MirrorState } from '../mirror/mirror';
import { playOrder, positionAt } from '../mirror/songTime';
import { SETTING_KEYS } from '../settings/registry';
import { readText, writeText } from '../settings/store';
import { errorText, type Shell, type Unlisten } from '../shell/client';
import type { ArrangementReply, HoldSpec, LaneRef, RangeEdit, TransportSnapshot as TransportReport } from '../generated/commands';
import { spaceAt } from '../tab/geometry';
import { toSnapshot } from '../transport/store';
import { simplify, type Sample } from './simplify';
import { clamp, isPlainLane, lanePoints, rowTargets, valueAt, type Target } from './targets';

/** How far the clock runs on past the last report. */
export const MAX_RUN_ON = 0.1;
/** A report this far behind the last one is a jump back: the pass ends and another starts. */
export const JUMP_BACK = 0.05;
/** Moves closer together than this replace each other's sample. */
export const SAMPLE_GAP = 0.005;

/** Where a lane in seconds resumes its old curve after a written range. */
export const RESUME_AFTER = 0.02;

export interface RecorderSong {
  song: Song;
  path: string | null;
  docId: number;
}

export type RecorderClient = OperationClient;

export interface RecorderDeps {
  shell: Pick<Shell, 'command' | 'on'>;
  mirror: { snapshot(): MirrorState };
  view: { mode(row: string): AutomationMode | 'read'; activeModes(): Map<string, AutomationMode>; setRow(row: string, fields: Partial<AutomationRow> | { mode?: AutomationMode | 'read' }): void };
  storage?: Storage | null;
  /** Milliseconds of a steady clock. */
  now?: () => number;
}

interface Capture {
  target: Target;
  from: number;
  samples: Array<[number, number]>;
  value: number;
}

export interface DoneCapture {
  target: Target;
  from: number;
  to: number;
  samples: Array<[number, number]>;
}

export type { RangeEdit };

export class AutomationRecorder {
  private clock = { playing: false, seconds: 0, at: 0, rate: 1 };
  private pass: { captures: Map<string, Capture>; done: DoneCapture[] } | null = null;
  private readonly grabbed = new Map<string, Target>();
  /** The holds the engine has, by their target's text: the hold last sent (`HoldSpec`) and its text. */
  private holdsSent = new Map<string, { spec: HoldSpec; text: string }>();
  private previews = new Map<string, { lane: LaneRef; value: number }>();
  private attached: RecorderSong | null = null;
  private client: RecorderClient | null = null;
  private onError: (text: string) => void = () => {};
  private unlisten: Promise<Unlisten> | null = null;
  private chain: Promise<unknown> = Promise.resolve();
  private armOn: boolean;
  private readonly listeners = new Set<() => void>();
  private readonly armListeners = new Set<(on: boolean) => void>();
  private gen = 0;
  private readonly clockNow: () => number;

  constructor(private readonly deps: RecorderDeps) {
    this.armOn = readText(deps.storage ?? null, SETTING_KEYS.automationArm) !== 'false';
    this.clockNow = deps.now ?? (() => performance.now());
  }

  // Attaching -----------------------------------------------------------------------------

  /**
   * Takes the current song. Another song (another path or another document: untitled songs all
   * have the path null) drops the capture record, the grabs and every hold in the engine.
   */
  attach(song: RecorderSong | null, client: RecorderClient | null, onError: (text: string) => void): void {
    const before = this.attached;
    const other = before === null || song === null ? before !== song : before.path !== song.path || before.docId !== song.docId;
    this.attached = song;
    this.client = client;
    this.onError = onError;
    if (other && before !== null) {
      this.pass = this.clock.playing ? { captures: new Map(), done: [] } : null;
      this.grabbed.clear();
      this.releaseAll();
    }
    if (!this.unlisten) this.unlisten = this.deps.shell.on('transport', (report) => this.onTransport(report));
  }

  /** Releases every hold in the engine (a window that goes away must not leave lanes held). */
  releaseAll(): void {
    this.holdsSent = new Map();
    this.previews = new Map();
    this.deps.shell.command('set_automation_holds', { holds: [], clear: true }).catch(() => {});
  }

  /** Stops following the transport and lets go of every hold. */
  dispose(): void {
    void this.unlisten?.then((off) => off());
    this.unlisten = null;
    this.releaseAll();
  }

  // Reading -------------------------------------------------------------------------------

  get arm(): boolean {
    return this.armOn;
  }

  /** Rises with every change a view that draws live values follows. */
  get generation(): number {
    return this.gen;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  subscribeArm(listener: (on: boolean) => void): () => void {
    this.armListeners.add(listener);
    return () => this.armListeners.delete(listener);
  }

  /** The clock's time now: the last report run on at the measured rate, at most 0.1 s. */
  now(): number {
    if (!this.clock.playing) return this.clock.seconds;
    const elapsed = Math.max(0, (this.clockNow() - this.clock.at) / 1000);
    return this.clock.seconds + Math.min(MAX_RUN_ON, elapsed) * this.clock.rate;
  }

  get playing(): boolean {
    return this.clock.playing;
  }

  get rate(): number {
    return this.clock.rate;
  }

  /** The captured value of a target while it is being written, else null. */
  capturedValue(key: string): number | null {
    return this.pass?.captures.get(key)?.value ?? null;
  }

  isCapturing(key: string): boolean {
    return this.pass?.captures.has(key) === true;
  }

  // Transport -----------------------------------------------------------------------------

  onTransport(report: TransportReport): void {
    const snap = toSnapshot(report);
    const t = this.clockNow();
    const active = snap.playing && !snap.countingIn;
    const clock = this.clock;
    if (active && clock.playing) {
      const now = this.now();
      // A jump back is a report behind the last one. The run-on clock is no measure of it: after
      // the page stalls, reports arrive bunched, the measured rate reaches its cap and the clock
      // runs ahead of the song, so comparing with it split a held pass into false loop rounds.
      if (snap.seconds < clock.seconds - JUMP_BACK) {
        this.endPass(now);
        clock.seconds = snap.seconds;
        clock.at = t;
        this.startPass(snap.seconds);
      } else if (t - clock.at > 5) {
        clock.rate = clamp((snap.seconds - clock.seconds) / ((t - clock.at) / 1000), 0, 2);
      }
    } else if (active) {
      clock.playing = true;
      clock.rate = 1;
      clock.seconds = snap.seconds;
      clock.at = t;
      this.startPass(snap.seconds);
    } else if (clock.playing) {
      this.endPass(this.now());
      clock.playing = false;
    }
    clock.seconds = snap.seconds;
    clock.at = t;
    if (active && this.pass) for (const c of this.pass.captures.values()) c.samples.push([snap.seconds, c.value]);
    this.changed();
  }

  // Controls ------------------------------------------------------------------------------

  grab(target: Target): void {
    this.grabbed.set(target.key, target);
    if (this.clock.playing) {
      const mode = this.deps.view.mode(target.row);
      if (mode === 'touch' || mode === 'latch' || (mode === 'write' && target.hold === null)) this.startCapture(target, this.now());
    }
    this.changed();
  }

  move(target: Target, value: number): void {
    const c = this.pass?.captures.get(target.key);
    if (!c || !Number.isFinite(value)) return;
    const v = clamp(value, c.target.min, c.target.max);
    c.value = v;
    const now = this.now();
    const last = c.samples[c.samples.length - 1];
    if (last && Math.abs(now - last[0]) < SAMPLE_GAP) last[1] = v;
    else c.samples.push([now, v]);
    this.changed();
  }

  release(target: Target): void {
    this.grabbed.delete(target.key);
    if (this.pass?.captures.has(target.key) && this.deps.view.mode(target.row) === 'touch') this.endCapture(target.key, this.now());
    this.changed();
  }

  setRowMode(row: string, mode: AutomationMode | 'read'): void {
    this.deps.view.setRow(row, { mode });
    if (this.pass && this.clock.playing) {
      const now = this.now();
      for (const [key, c] of [...this.pass.captures]) {
        if (c.target.row !== row) continue;
        if (mode === 'read' || mode === 'off' || (mode === 'touch' && !this.grabbed.has(key))) this.endCapture(key, now);
      }
      if (mode === 'write') for (const target of this.targetsOf(row)) this.startCapture(target, now);
    }
    this.changed();
  }

  setArm(on: boolean): void {
    if (on === this.armOn) return;
    this.armOn = on;
    writeText(this.deps.storage ?? null, SETTING_KEYS.automationArm, on ? 'true' : 'false');
    if (this.pass && this.clock.playing) {
      const now = this.now();
      if (!on) for (const key of [...this.pass.captures.keys()]) this.endCapture(key, now);
      else this.startWriteRows(now);
    }
    for (const l of [...this.armListeners]) l(on);
    this.changed();
  }

  // Passes --------------------------------------------------------------------------------

  private targetsOf(row: string): Target[] {
    const song = this.attached?.song;
    return song ? rowTargets(song, this.deps.mirror.snapshot(), row) : [];
  }

  private startWriteRows(t: number): void {
    for (const [row, mode] of this.deps.view.activeModes()) if (mode === 'write') for (const target of this.targetsOf(row)) this.startCapture(target, t);
  }

  private startPass(t: number): void {
    this.pass = { captures: new Map(), done: [] };
    if (!this.attached || !this.armOn) return;
    this.startWriteRows(t);
    for (const target of this.grabbed.values()) {
      const mode = this.deps.view.mode(target.row);
      if (mode === 'touch' || mode === 'latch') this.startCapture(target, t);
    }
  }

  /** The value a target has at a time: the current one in an off row, else the lane's, else the current one. */
  private laneValue(target: Target, seconds: number): number {
    const song = this.attached?.song;
    if (!song || this.deps.view.mode(target.row) === 'off') return target.current;
    const points = lanePoints(song, this.deps.mirror.snapshot().arrangement, target.lane);
    const pos = isPlainLane(target.lane) ? positionAt(playOrder(song), seconds) : seconds;
    return valueAt(points, pos) ?? target.current;
  }

  private startCapture(target: Target, t: number): void {
    if (!this.armOn || !this.pass || !this.clock.playing || this.pass.captures.has(target.key)) return;
    const value = clamp(this.laneValue(target, t), target.min, target.max);
    this.pass.captures.set(target.key, { target, from: t, samples: [[t, value]], value });
  }

  private endCapture(key: string, t: number): void {
    const pass = this.pass;
    const c = pass?.captures.get(key);
    if (!pass || !c) return;
    const samples = c.samples.filter((s) => s[0] <= t + 1e-9);
    const last = samples[samples.length - 1];
    if (!last || last[0] < t) samples.push([t, c.value]);
    pass.captures.delete(key);
    pass.done.push({ target: c.target, from: c.from, to: Math.max(c.from, t), samples });
  }

  private endPass(t: number): void {
    const pass = this.pass;
    if (!pass) return;
    for (const key of [...pass.captures.keys()]) this.endCapture(key, t);
    this.pass = null;
    const attached = this.attached;
    const client = this.client;
    if (pass.done.length === 0 || !attached || !client) return;
    const arrangement = this.deps.mirror.snapshot().arrangement;
    const edits = pass.done.map((d) => rangeEdit(attached.song, arrangement, d)).filter((e): e is RangeEdit => e !== null);
    if (edits.length === 0) return;
    const onError = this.onError;
    this.chain = this.chain
      // The reply's view moves the stamp; the window's store reads the arrangement after it.
      .then(() => client.command({ name: 'replace_automation_ranges', args: { edits } }))
      .catch((failure: unknown) => onError(errorText(failure)))
      .finally(() => this.changed());
  }

  /** Resolves once every range replacement sent so far has been answered. */
  settled(): Promise<void> {
    return this.chain.then(() => undefined);
  }

  // Holds and previews --------------------------------------------------------------------

  private changed(): void {
    this.syncHolds();
    this.gen++;
    for (const l of [...this.listeners]) l();
  }

  private syncHolds(): void {
    const wanted = new Map<string, HoldSpec>();
    const captures = this.pass?.captures;
    if (this.clock.playing) {
      for (const [row, mode] of this.deps.view.activeModes()) {
        if (mode !== 'off') continue;
        for (const t of this.targetsOf(row)) if (t.hold) wanted.set(JSON.stringify(t.hold), { target: t.hold, off: true });
      }
      if (captures) for (const c of captures.values()) if (c.target.hold) wanted.set(JSON.stringify(c.target.hold), { target: c.target.hold, value: c.value });
    }
    const holds: HoldSpec[] = [];
    const sent = new Map<string, { spec: HoldSpec; text: string }>();
    for (const [key, spec] of wanted) {
      const text = JSON.stringify(spec);
      sent.set(key, { spec, text });
      if (this.holdsSent.get(key)?.text !== text) holds.push(spec);
    }
    for (const [key, { spec }] of this.holdsSent) if (!wanted.has(key)) holds.push({ target: spec.target });
    this.holdsSent = sent;
    if (holds.length > 0) {
      const onError = this.onError;
      this.deps.shell.command('set_automation_holds', { holds, clear: false }).catch((failure: unknown) => onError(errorText(failure)));
    }

    const previews = new Map<string, { lane: LaneRef; value: number }>();
    if (captures) {
      for (const [key, c] of captures) {
        const kind = c.target.lane.kind;
        if (c.target.hold || (kind !== 'track' && kind !== 'midi' && kind !== 'audio')) continue;
        previews.set(key, { lane: c.target.lane, value: c.value });
        if (this.previews.get(key)?.value !== c.value) this.deps.shell.command('preview_effect_param', { lane: c.target.lane, value: c.value }).catch(() => {});
      }
    }
    for (const [key, p] of this.previews) if (!previews.has(key)) this.deps.shell.command('preview_effect_param', { lane: p.lane, value: null }).catch(() => {});
    this.previews = previews;
  }
}

// Committing ---------------------------------------------------------------------------------

function withRamps(points: readonly Sample[]): Array<{ at: number; value: number; ramp: boolean }> {
  return points.map(([at, value], i) => ({ at, value, ramp: i > 0 }));
}

/**
 * A finished capture as a range edit: simplified within 0.4 % of the range, the first point a
 * step and the rest ramps, followed by a point that brings back the old curve when it differs.
 * Null when nothing can be written (a tab lane whose track is gone).
 */
export function rangeEdit(song: Song, arrangement: ArrangementReply | null, done: DoneCapture): RangeEdit | null {
  const { target } = done;
  const tolerance = 0.004 * (target.max - target.min);
  const existing = lanePoints(song, arrangement, target.lane);
  const previous = (pos: number) => valueAt(existing, pos) ?? target.current;
  if (done.samples.length === 0) return null;
  if (isPlainLane(target.lane)) {
    const order = playOrder(song);
    let spaceOf: (pos: number) => number;
    let positionOfSpace: (s: number) => number;
    let lastSpace: number;
    if (target.lane.kind === 'track') {
      const track = song.tracks[target.lane.track];
      if (!track) return null;
      spaceOf = (pos) => spaceAt(track, pos);
      positionOfSpace = (s) => track.x[s] ?? s;
      lastSpace = Math.max(0, track.spaceCount - 1);
    } else {
      lastSpace = Math.max(0, song.length - 1);
      spaceOf = (pos) => clamp(Math.round(pos), 0, lastSpace);
      positionOfSpace = (s) => s;
    }
    const bySpace = new Map<number, number>();
    for (const [t, v] of done.samples) bySpace.set(spaceOf(positionAt(order, t)), v);
    const sorted = [...bySpace.entries()].sort((a, b) => a[0] - b[0]);
    const kept = simplify(sorted, tolerance);
    const points = withRamps(kept);
    const from = sorted[0]![0];
    const to = sorted[sorted.length - 1]![0];
    const after = to + 1;
    const lastValue = sorted[sorted.length - 1]![1];
    if (after <= lastSpace) {
      const old = previous(positionOfSpace(after));
      if (Math.abs(old - lastValue) > tolerance && !existing.some((p) => p.at === after)) points.push({ at: after, value: old, ramp: false });
    }
    return { lane: target.lane, from, to, points };
  }
  const byTime: Array<[number, number]> = [];
  const sorted = done.samples.map((s, i) => ({ s, i })).sort((a, b) => a.s[0] - b.s[0] || a.i - b.i);
  for (const { s } of sorted) {
    const last = byTime[byTime.length - 1];
    if (last && last[0] === s[0]) last[1] = s[1];
    else byTime.push([s[0], s[1]]);
  }
  const points = withRamps(simplify(byTime, tolerance));
  const from = byTime[0]![0];
  let to = byTime[byTime.length - 1]![0];
  const lastValue = byTime[byTime.length - 1]![1];
  const old = previous(to + RESUME_AFTER);
  if (Math.abs(old - lastValue) > tolerance) {
    to += RESUME_AFTER;
    points.push({ at: to, value: old, ramp: true });
  }
  return { lane: target.lane, from, to, points };
}

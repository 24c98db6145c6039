// The window's single view of playback: the latest transport snapshot, the audio status, the
// transport settings and the Link (tempo sync) status, with the operations that play, stop and
// change the settings. Settings changes go out one at a time in the order asked; a play waits for
// the changes before it and only the newest play is sent.

import { useSyncExternalStore } from 'react';
import { errorText, type Shell } from '../shell/client';
import type { NoticeKind } from '../shell/notices';
import { ListenerGroup } from '../shell/listeners';
import { readReply, type AudioReadout, type AudioStatus as AudioStatusReply, type LoudnessReading, type MasterReadout, type TabReadout, type LinkStatus, type LoopRange, type Reply, type TransportLevels, type TransportReply, type TransportSnapshot as TransportReport } from '../generated/commands';

export interface TransportSnapshot {
  playing: boolean;
  countingIn: boolean;
  recording: boolean;
  space: number;
  seconds: number;
  bpm: number | null;
  cpu: number;
  pass: number;
  waitingForLink?: boolean;
  audioReadouts: AudioReadout[];
  /** Live readings of the tab tracks' effects (tuner, compressor, gate): the track index, the effect id and its value. */
  readouts?: TabReadout[];
  /** The meters: the engine's tracks (tab tracks, then MIDI tracks) and the audio tracks. */
  levels?: MeterLevels;
  /** Live readings of the master's effects (the limiter's gain reduction): the effect id and its value. */
  masterReadouts?: MasterReadout[];
  /** The clip launcher's live state; null when the snapshot has none. */
  session?: SessionLive | null;
  /** The master loudness measurement, as the engine sends it. */
  loudness?: LoudnessReading | null;
}

/** One track's launcher state: the rows playing, waiting to launch and recording (null when none). */
export interface SessionTrackLive {
  track: string;
  playing: number | null;
  queued: number | null;
  recording: number | null;
  pass: number;
  /** 0..1 through the playing clip. */
  progress: number;
  /** The track plays clips instead of the Arrangement. */
  offArrangement: boolean;
}

export interface SessionLive {
  /** Clips play instead of the Arrangement. */
  active: boolean;
  tracks: SessionTrackLive[];
}

/** A [left, right] peak pair, each 0..1. */
export type LevelPair = readonly [number, number];

/** The meters: the engine's tracks (tab tracks, then MIDI tracks), the audio tracks, each rack's audio input, every bus (cue buses included) and the master. */
export type MeterLevels = TransportLevels;

const SILENT: LevelPair = [0, 0];
const unit = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

const row = (v: unknown): number | null => (typeof v === 'number' && Number.isInteger(v) && v >= 0 ? v : null);

export type Loop = LoopRange;

/** The held transport settings: a `transport_settings` reply with its loop given (none as null). */
export type TransportSettings = Omit<TransportReply, 'loop'> & { loop: Loop | null };

export type SettingsPatch = Partial<TransportSettings>;

/** The store's copy of the audio status: the texts the reply may leave out as "", the rate null unless positive. */
export type AudioStatus = Omit<AudioStatusReply, 'error' | 'deviceName' | 'sampleRate' | 'soundfont'> & {
  error: string;
  deviceName: string;
  sampleRate: number | null;
  soundfont: string;
};

export type { LinkStatus };

export const RECORDING_STOP_REFUSAL = 'Recording is active. Use “Stop and keep take” in the audio recording strip to save the take.';
export const RECORDING_PLAY_REFUSAL = 'Stop and keep the current take before starting playback.';
export const AUDIO_POLL_MS = 2000;
export const LINK_POLL_MS = 1000;

const finite = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
/** A declared meter pair, each side 0..1 (the engine's peaks may overshoot; a side not finite is silence). */
const pairOf = ([left, right]: readonly [number, number]): [number, number] => [unit(left), unit(right)];

/**
 * A `transport` report as the views read it: the declared payload, each level clamped to 0..1,
 * each row a whole number of at least 0, a pass at least 1 and a progress within 0..1 (what the
 * declaration cannot say), a number the back end wrote as null (not finite) at its usual value.
 */
export function toSnapshot(report: TransportReport): TransportSnapshot {
  const { levels } = report;
  const session = report.session ?? null;
  return {
    playing: report.playing,
    countingIn: report.countingIn,
    recording: report.recording,
    space: finite(report.space, 0),
    seconds: finite(report.seconds, 0),
    bpm: Number.isFinite(report.bpm) ? report.bpm : null,
    cpu: finite(report.cpu, 0),
    pass: finite(report.pass, 1),
    waitingForLink: false,
    audioReadouts: report.audioReadouts,
    readouts: report.readouts,
    levels: { tracks: levels.tracks.map(pairOf), audio: levels.audio.map(pairOf), inputs: levels.inputs.map(pairOf), buses: levels.buses.map(pairOf), master: pairOf(levels.master) },
    masterReadouts: report.masterReadouts,
    session: session && {
      active: session.active,
      tracks: session.tracks.map((t) => ({
        track: t.track,
        playing: row(t.playing),
        queued: row(t.queued?.row),
        recording: row(t.recording),
        pass: Number.isFinite(t.pass) ? Math.max(1, Math.round(t.pass)) : 1,
        progress: unit(t.progress),
        offArrangement: t.offArrangement,
      })),
    },
    loudness: { ...report.loudness },
  };
}

/** A loop that ends after it starts, else none. */
function loopOf(loop: LoopRange | null | undefined): Loop | null {
  return loop && Number.isFinite(loop.start) && Number.isFinite(loop.end) && loop.end > loop.start ? { start: loop.start, end: loop.end } : null;
}

/** The settings of a `transport_settings` reply, a loop that ends before it starts as none. */
export function toSettings(reply: Reply['transport_settings']): TransportSettings {
  return { ...reply, loop: loopOf(reply.loop) };
}

/** The store's copy of an `audio_status` reply: the texts it may leave out as "", the rate only when positive. */
export function toAudioStatus(reply: Reply['audio_status']): AudioStatus {
  return {
    ...reply,
    error: reply.error ?? '',
    deviceName: reply.deviceName ?? '',
    sampleRate: typeof reply.sampleRate === 'number' && reply.sampleRate > 0 ? reply.sampleRate : null,
    soundfont: reply.soundfont ?? '',
  };
}

/** What a view follows: the snapshot (every 33 ms) apart from everything else. */
export type TransportPart = 'position' | 'state';

/** The meter levels of the latest snapshot, for meters that follow `subscribeLevels`. */
export function levelOf(store: Pick<TransportStore, 'position'>, kind: 'tracks' | 'audio', index: number): LevelPair {
  return store.position?.levels?.[kind][index] ?? SILENT;
}

class Signal {
  private listeners = new Set<() => void>();
  version = 0;
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
  fire(): void {
    this.version++;
    for (const l of [...this.listeners]) l();
  }
}

/** The Link part of the store: one operation at a time, polling while enabled and fine. */
export class LinkPart {
  status: LinkStatus | null = null;
  error = '';
  busy = false;

  constructor(
    private readonly shell: Shell,
    private readonly changed: () => void,
  ) {}

  private async run(ask: () => Promise<LinkStatus>): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    this.changed();
    try {
      this.status = await ask();
      this.error = '';
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.busy = false;
      this.changed();
    }
  }

  refresh(): Promise<void> {
    return this.run(() => this.shell.command('link_status'));
  }

  configure(enabled: boolean, startStopSync: boolean): Promise<void> {
    return this.run(() => this.shell.command('link_set', { enabled, startStopSync }));
  }

  tempo(bpm: number): Promise<void> {
    return this.run(() => this.shell.command('link_tempo', { bpm }));
  }

  /** Polling goes on while Link is on and no error is shown. */
  get polling(): boolean {
    return this.status?.enabled === true && this.error === '';
  }
}

export interface TransportTimers {
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

const WINDOW_TIMERS: TransportTimers = {
  setInterval: (run, ms) => setInterval(run, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

export class TransportStore {
  position: TransportSnapshot | null = null;
  audio: AudioStatus | null = null;
  settings: TransportSettings | null = null;
  waitingForLink = false;
  readonly link: LinkPart;
  /** Told of every settings record a reply brought (not of one adopted from elsewhere). */
  onSettings: ((settings: TransportSettings) => void) | null = null;

  private readonly positionSignal = new Signal();
  private readonly stateSignal = new Signal();
  private queue: Promise<void> = Promise.resolve();
  private playGeneration = 0;
  private audioGeneration = 0;
  private audioInFlight = false;
  private lastPollFailure = '';
  private stops: Array<() => void> = [];
  private started = false;

  constructor(
    private readonly shell: Shell,
    /** Shows a sentence in the window's notice; a refusal because a take is recording says so, and ends with the recording. */
    private readonly report: (text: string, kind?: NoticeKind) => void,
    private readonly timers: TransportTimers = WINDOW_TIMERS,
  ) {
    this.link = new LinkPart(shell, () => {
      if (this.link.status?.enabled !== true && this.waitingForLink) this.waitingForLink = false;
      this.stateSignal.fire();
    });
  }

  /** Starts following the back end; the returned function stops every timer and listener. */
  start(): () => void {
    if (this.started) return () => this.dispose();
    this.started = true;
    const listeners = new ListenerGroup();
    listeners.hold(this.shell.on('transport', (report) => this.show(toSnapshot(report))));
    listeners.hold(this.shell.on('audio-status', () => void this.pollAudio()));
    const audioTimer = this.timers.setInterval(() => void this.pollAudio(), AUDIO_POLL_MS);
    const linkTimer = this.timers.setInterval(() => {
      if (this.link.polling) void this.link.refresh();
    }, LINK_POLL_MS);
    this.stops.push(() => {
      listeners.stop();
      this.timers.clearInterval(audioTimer);
      this.timers.clearInterval(linkTimer);
    });
    void this.update({});
    void this.pollAudio();
    void this.link.refresh();
    return () => this.dispose();
  }

  private dispose(): void {
    for (const stop of this.stops.splice(0)) stop();
    this.started = false;
  }

  subscribe(part: TransportPart, listener: () => void): () => void {
    return (part === 'position' ? this.positionSignal : this.stateSignal).subscribe(listener);
  }

  version(part: TransportPart): number {
    return (part === 'position' ? this.positionSignal : this.stateSignal).version;
  }

  /** Shows a `transport` report as the event would, as the views' tests push one. */
  take(report: TransportReport): void {
    this.show(toSnapshot(report));
  }

  private show(snapshot: TransportSnapshot): void {
    const wasRecording = this.position?.recording === true;
    const wasPlaying = this.position?.playing === true;
    this.position = snapshot;
    let stateChanged = wasRecording !== snapshot.recording || wasPlaying !== snapshot.playing;
    if (snapshot.playing && this.waitingForLink) {
      this.waitingForLink = false;
      stateChanged = true;
    }
    this.positionSignal.fire();
    if (stateChanged) this.stateSignal.fire();
  }

  /** Sends a settings change behind the ones before it; resolves once it has been applied or failed. */
  update(patch: SettingsPatch): Promise<void> {
    const run = async () => {
      try {
        const reply = toSettings(await this.shell.command('transport_settings', { settings: patch }));
        this.settings = reply;
        this.stateSignal.fire();
        this.onSettings?.(reply);
      } catch (failure) {
        this.report(errorText(failure));
      }
    };
    const next = this.queue.then(run);
    this.queue = next;
    return next;
  }

  /**
   * Replaces the held settings with the `transport_settings` reply another window passed on; a
   * message that is not one is left alone.
   */
  adopt(message: unknown): void {
    let reply: TransportReply;
    try {
      reply = readReply('transport_settings', message);
    } catch {
      return;
    }
    this.settings = toSettings(reply);
    this.stateSignal.fire();
  }

  async play(fromSpace: number, tracks: number[] | null = null): Promise<void> {
    if (this.position?.recording) {
      this.report(RECORDING_PLAY_REFUSAL, 'recording');
      return;
    }
    const generation = ++this.playGeneration;
    await this.queue;
    if (generation !== this.playGeneration) return;
    this.waitingForLink = this.link.status?.enabled === true;
    this.stateSignal.fire();
    try {
      await this.shell.command('transport_play', { fromSpace, tracks });
    } catch (failure) {
      if (generation === this.playGeneration && this.waitingForLink) {
        this.waitingForLink = false;
        this.stateSignal.fire();
      }
      this.report(errorText(failure));
    }
  }

  async stop(): Promise<void> {
    if (this.position?.recording) {
      this.report(RECORDING_STOP_REFUSAL, 'recording');
      return;
    }
    this.playGeneration++;
    if (this.waitingForLink) {
      this.waitingForLink = false;
      this.stateSignal.fire();
    }
    try {
      await this.shell.command('transport_stop');
    } catch (failure) {
      this.report(errorText(failure));
    }
  }

  /** Fetches the audio status now, whatever else is in flight. */
  refreshAudio(): Promise<void> {
    return this.fetchAudio(true);
  }

  private pollAudio(): Promise<void> {
    if (this.audioInFlight) return Promise.resolve();
    return this.fetchAudio(false);
  }

  private async fetchAudio(manual: boolean): Promise<void> {
    const generation = ++this.audioGeneration;
    if (!manual) this.audioInFlight = true;
    try {
      const reply = toAudioStatus(await this.shell.command('audio_status'));
      if (generation === this.audioGeneration) {
        this.audio = reply;
        this.lastPollFailure = '';
        this.stateSignal.fire();
      }
    } catch (failure) {
      const text = errorText(failure);
      // The timer asks every two seconds: the same failure is told once, not every time.
      if (manual || text !== this.lastPollFailure) this.report(text);
      this.lastPollFailure = text;
    } finally {
      if (!manual) this.audioInFlight = false;
    }
  }
}

/** Follows one part of a transport store in a view (re-renders only on that part's changes). */
export function useTransport(store: TransportStore, part: TransportPart): number {
  return useSyncExternalStore(
    (listener) => store.subscribe(part, listener),
    () => store.version(part),
  );
}

/** The playhead's plain position while playing (after the count-in), else null. */
export function playheadOf(position: Pick<TransportSnapshot, 'playing' | 'countingIn' | 'space'> | null): number | null {
  return position && position.playing && !position.countingIn ? position.space : null;
}

/**
 * Follows the playhead in a view: re-renders when its position changes, and not at all while
 * the transport stands still, however often snapshots come.
 */
export function usePlayhead(store: TransportStore): number | null {
  return useSyncExternalStore(
    (listener) => store.subscribe('position', listener),
    () => playheadOf(store.position),
  );
}

// What the audio preferences work out from the back end's replies: the audio facts of the audio
// status, the device list of `audio_devices` as the form offers it, the latency figure and its
// grade, the driver and input names, and the search for the smallest buffer that plays without
// dropouts.

import type { Command } from '../shell/commands';
import { errorText } from '../shell/client';
import type { AudioDeviceInfo, AudioSetupJson, AudioStatus, Driver, LatencyResult } from '../generated/commands';

export type { Driver };

/** The fields of the audio status the audio preferences use (audioFacts); null where the status has none. */
export interface AudioFacts {
  ready: boolean;
  error: string;
  driver: Driver;
  deviceName: string;
  sampleRate: number | null;
  bufferFrames: number | null;
  bufferMs: number | null;
  bufferNote: string;
  outputLatencyMs: number | null;
  roundTripMs: number | null;
  loopbackInput: number | null;
  inputChannels: number;
  inputNames: string[];
  inputDevice: string;
  inputDropouts: number;
  outputDropouts: number;
  asioAvailable: boolean;
  jackAvailable: boolean;
  /** "" when there is none. */
  soundfont: string;
  midiClock: string | null;
  midiClockBeats: boolean;
  mtcFps: number | null;
}

/** A device of an `audio_devices` reply as the device form offers it (toAudioDevices). */
export interface AudioDevice {
  name: string;
  isDefault: boolean;
  outputChannels: number;
  inputChannels: number;
  sampleRates: number[];
  bufferRange: [number, number] | null;
}

/** The set-up the device form applies: every member given, the driver one the page knows. */
export type AudioSetup = Required<Omit<AudioSetupJson, 'driver'>> & { driver: Driver };

export type LatencyMeasurement = LatencyResult;

export type Grade = 'good' | 'fair' | 'poor';

export interface LatencyFigure {
  ms: number;
  measured: boolean;
  grade: Grade;
}

export const BUFFER_SIZES = [32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 2048] as const;
export const MTC_RATES = [24, 25, 30] as const;

/** A number the back end wrote (null when it was not finite, or left out) as a finite number or null. */
const finiteOrNull = (v: number | null | undefined): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

/** The audio facts of an `audio_status` reply (or the transport store's copy of one): texts left out as "", a rate only when positive. */
export function audioFacts(status: AudioStatus): AudioFacts;
export function audioFacts(status: AudioStatus | null): AudioFacts | null;
export function audioFacts(status: AudioStatus | null): AudioFacts | null {
  if (!status) return null;
  const mtc = finiteOrNull(status.mtcFps);
  const rate = finiteOrNull(status.sampleRate);
  return {
    ready: status.ready,
    error: status.error ?? '',
    driver: status.driver,
    deviceName: status.deviceName ?? '',
    sampleRate: rate !== null && rate > 0 ? rate : null,
    bufferFrames: status.bufferFrames ?? null,
    bufferMs: finiteOrNull(status.bufferMs),
    bufferNote: status.bufferNote ?? '',
    outputLatencyMs: finiteOrNull(status.outputLatencyMs),
    roundTripMs: finiteOrNull(status.roundTripMs),
    loopbackInput: status.loopbackInput ?? null,
    inputChannels: status.inputChannels,
    inputNames: status.inputNames,
    inputDevice: status.inputDevice ?? '',
    inputDropouts: status.inputDropouts,
    outputDropouts: status.outputDropouts,
    asioAvailable: status.asioAvailable,
    jackAvailable: status.jackAvailable,
    soundfont: status.soundfont ?? '',
    midiClock: status.midiClock ? status.midiClock : null,
    midiClockBeats: status.midiClockBeats,
    mtcFps: mtc === 24 || mtc === 25 || mtc === 30 ? mtc : null,
  };
}

/**
 * The devices of an `audio_devices` reply as the form offers them: each device's rates in order
 * without repeats, a buffer range that does not start above 0 and end at or past its start as none.
 */
export function toAudioDevices(reply: readonly AudioDeviceInfo[]): AudioDevice[] {
  return reply.map((d) => {
    const range = d.bufferRange ?? null;
    return {
      name: d.name,
      isDefault: d.default,
      outputChannels: d.outputChannels,
      inputChannels: d.inputChannels,
      sampleRates: [...new Set(d.sampleRates.filter((r) => Number.isFinite(r) && r > 0))].sort((a, b) => a - b),
      bufferRange: range && range[0] > 0 && range[1] >= range[0] ? [range[0], range[1]] : null,
    };
  });
}

export function gradeOf(ms: number): Grade {
  return ms < 12 ? 'good' : ms <= 25 ? 'fair' : 'poor';
}

/** The figures of a status the latency comes from: the store's copy or the facts made of it. */
export type LatencyFigures = Pick<AudioFacts, 'ready'> & { roundTripMs?: number | null; bufferMs?: number | null; outputLatencyMs?: number | null };

/** How long the guitar takes to reach the ears: measured, else estimated from the driver's figures. */
export function latencyFigure(audio: LatencyFigures | null): LatencyFigure | null {
  if (!audio || !audio.ready) return null;
  const roundTripMs = finiteOrNull(audio.roundTripMs);
  if (roundTripMs !== null && roundTripMs >= 0) return { ms: roundTripMs, measured: true, grade: gradeOf(roundTripMs) };
  const bufferMs = finiteOrNull(audio.bufferMs);
  const outputLatencyMs = finiteOrNull(audio.outputLatencyMs);
  const ms = bufferMs !== null && outputLatencyMs !== null ? bufferMs + outputLatencyMs : bufferMs !== null ? 2 * bufferMs : outputLatencyMs !== null ? 2 * outputLatencyMs : null;
  return ms === null || ms < 0 ? null : { ms, measured: false, grade: gradeOf(ms) };
}

/** The driver's name as this system's users know it. */
export function driverLabel(driver: Driver): string {
  return driver === 'asio' ? 'ASIO' : driver === 'jack' ? 'JACK' : 'ALSA (PipeWire, PulseAudio)';
}

/** Whether a device's buffer range can be chosen: the system driver and ASIO take a size; JACK runs at its server's. */
export function rangeCounts(driver: Driver): boolean {
  return driver !== 'jack';
}

export function inputShortLabel(audio: Pick<AudioFacts, 'inputNames'>, i: number): string {
  return audio.inputNames[i]?.trim() || `Input ${i + 1}`;
}

export function inputLabel(audio: Pick<AudioFacts, 'inputNames' | 'inputDevice'>, i: number): string {
  const name = audio.inputNames[i]?.trim();
  if (name) return `${i + 1} · ${name}`;
  return audio.inputDevice ? `Input ${i + 1} · ${audio.inputDevice}` : `Input ${i + 1}`;
}

export function kiloHertz(rate: number): string {
  return `${Number((rate / 1000).toFixed(3))} kHz`;
}

export function milliseconds(ms: number | null): string {
  return ms === null ? 'Not reported' : `${ms.toFixed(2)} ms`;
}

// Find the best setting ------------------------------------------------------------------------

/** The sizes to try for a range: its minimum, then the usual sizes above it up to its maximum. */
export function sizesToTry(range: [number, number]): number[] {
  const [lo, hi] = range;
  const out = [lo];
  for (const size of BUFFER_SIZES) if (size > lo && size <= hi && !out.includes(size)) out.push(size);
  return out;
}

export interface SizeRecord {
  frames: number;
  actual: number | null;
  dropouts: number;
}

export interface SearchResult {
  /** The size kept, none when there was nothing to tune. */
  frames: number | null;
  sentence: string;
  tried: SizeRecord[];
}

export interface SearchContext {
  command: Command;
  /** Resolves after that many milliseconds. */
  wait(ms: number): Promise<void>;
  /** Whether recording is on now. */
  recording(): boolean;
  progress(text: string): void;
}

export const NOT_WHILE_RECORDING = 'Stop recording first: finding the best setting restarts the audio.';
export const NOT_RUNNING = "The audio isn't running yet.";
export const JACK_SENTENCE = 'JACK runs at its server\'s buffer size: set it in JACK (or PipeWire) itself.';
export const OWN_BUFFER_SENTENCE = 'This driver chooses its own buffer size, so there is nothing to tune here.';
export const RECORDING_STARTED = 'Recording started, so the search stopped.';

/** A sentence of the search itself (shown as it stands, unlike a failure raised elsewhere). */
export class SearchRefusal extends Error {}

const dropoutsOf = (facts: AudioFacts) => facts.outputDropouts + facts.inputDropouts;

async function status(ctx: SearchContext): Promise<AudioFacts> {
  return audioFacts(await ctx.command('audio_status', {}));
}

/**
 * Tries buffer sizes from small to large and keeps the first that ran 3 s without dropouts.
 * Rejects with a sentence where the search cannot run.
 */
export async function findBestSetting(ctx: SearchContext): Promise<SearchResult> {
  if (ctx.recording()) throw new SearchRefusal(NOT_WHILE_RECORDING);
  const start = await status(ctx);
  if (!start.ready) throw new SearchRefusal(NOT_RUNNING);
  const driver = start.driver;
  const devices = toAudioDevices(await ctx.command('audio_devices', { driver }));
  const device = devices.find((d) => d.name === start.deviceName) ?? devices.find((d) => d.isDefault) ?? null;
  const range = rangeCounts(driver) ? (device?.bufferRange ?? null) : null;
  if (!range) return { frames: null, sentence: driver === 'jack' ? JACK_SENTENCE : OWN_BUFFER_SENTENCE, tried: [] };
  if (range[0] === range[1]) return { frames: range[0], sentence: `The driver fixes the buffer at ${range[0]} frames; change it in your interface's own control panel.`, tried: [] };

  const tried: SizeRecord[] = [];
  let lengthMs: number | null = null;
  for (const frames of sizesToTry(range)) {
    if (ctx.recording()) return { frames: null, sentence: RECORDING_STARTED, tried };
    ctx.progress(`Trying ${frames} frames…`);
    const reply = await ctx.command('set_audio_setup', { setup: { driver, device: device?.name ?? null, sampleRate: start.sampleRate, bufferFrames: frames } });
    await ctx.wait(300);
    const before = dropoutsOf(await status(ctx));
    await ctx.wait(3000);
    const after = await status(ctx);
    const replied = reply.bufferFrames ?? null;
    const actual = after.bufferFrames ?? replied;
    const record = { frames, actual, dropouts: Math.max(0, dropoutsOf(after) - before) };
    tried.push(record);
    lengthMs = after.bufferMs ?? (after.sampleRate && actual ? (actual / after.sampleRate) * 1000 : null);
    if (record.dropouts === 0) {
      const bracket = lengthMs !== null ? ` (${lengthMs.toFixed(1)} ms a buffer)` : '';
      const tail = tried.length > 1 ? ' Smaller sizes dropped out.' : " It's the smallest your driver allows.";
      return { frames, sentence: `Kept ${frames} frames${bracket}: no dropouts in 3 s.${tail}`, tried };
    }
  }
  const largest = tried[tried.length - 1]!.frames;
  return { frames: largest, sentence: `Every size dropped out; kept the largest, ${largest} frames. Close other programs, or try another USB port.`, tried };
}

export function triedText(tried: readonly SizeRecord[]): string {
  return `Tried: ${tried.map((t) => `${t.frames} (${t.dropouts === 0 ? 'clean' : `${t.dropouts} dropout${t.dropouts === 1 ? '' : 's'}`})`).join(', ')}`;
}

/** The text of a failure, as the parts of the dialog show it. */
export function failureText(failure: unknown): string {
  return failure instanceof SearchRefusal ? failure.message : errorText(failure);
}

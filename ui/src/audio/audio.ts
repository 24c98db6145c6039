// What the audio preferences read of the back end's replies and work out from them: the audio
// facts of `audio_status`, the device list of `audio_devices`, a latency measurement, the latency
// figure and its grade, the driver and input names, and the search for the smallest buffer that
// plays without dropouts.

import type { Command } from '../shell/commands';
import { errorText } from '../shell/client';
import { isRecord } from '../settings/store';
import type { AudioStatus } from '../transport/store';

export type Driver = 'wasapi' | 'asio' | 'jack';

/** The fields of `audio_status` the audio preferences use; null where the reply has none. */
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
  /** Null when the engine does not report its input count. */
  inputChannels: number | null;
  inputNames: string[];
  inputDevice: string;
  inputDropouts: number | null;
  outputDropouts: number | null;
  asioAvailable: boolean;
  jackAvailable: boolean;
  /** Null before any status; "" when there is none. */
  soundfont: string | null;
  midiClock: string | null;
  midiClockBeats: boolean;
  mtcFps: number | null;
}

export interface AudioDevice {
  name: string;
  isDefault: boolean;
  outputChannels: number;
  inputChannels: number;
  sampleRates: number[];
  bufferRange: [number, number] | null;
}

export interface AudioSetup {
  driver: Driver;
  device: string | null;
  sampleRate: number | null;
  bufferFrames: number | null;
}

export interface LatencyMeasurement {
  roundTripMs: number | null;
  runsMs: number[];
  correlation: number | null;
  input: number | null;
}

export type Grade = 'good' | 'fair' | 'poor';

export interface LatencyFigure {
  ms: number;
  measured: boolean;
  grade: Grade;
}

export const BUFFER_SIZES = [32, 48, 64, 96, 128, 192, 256, 384, 512, 768, 1024, 2048] as const;
export const MTC_RATES = [24, 25, 30] as const;

const finiteOrNull = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const countOrNull = (v: unknown): number | null => {
  const n = finiteOrNull(v);
  return n !== null && n >= 0 ? Math.floor(n) : null;
};
const textOr = (v: unknown, fallback = ''): string => (typeof v === 'string' ? v : fallback);

export function readDriver(value: unknown): Driver {
  return value === 'asio' || value === 'jack' ? value : 'wasapi';
}

/** The audio facts of an `audio_status` reply (or the transport store's copy of one). */
export function readAudioFacts(value: unknown): AudioFacts | null {
  if (!isRecord(value)) return null;
  const rate = finiteOrNull(value.sampleRate);
  const mtc = finiteOrNull(value.mtcFps);
  return {
    ready: value.ready === true,
    error: textOr(value.error),
    driver: readDriver(value.driver),
    deviceName: textOr(value.deviceName),
    sampleRate: rate !== null && rate > 0 ? rate : null,
    bufferFrames: countOrNull(value.bufferFrames),
    bufferMs: finiteOrNull(value.bufferMs),
    bufferNote: textOr(value.bufferNote),
    outputLatencyMs: finiteOrNull(value.outputLatencyMs),
    roundTripMs: finiteOrNull(value.roundTripMs),
    loopbackInput: countOrNull(value.loopbackInput),
    inputChannels: countOrNull(value.inputChannels),
    inputNames: Array.isArray(value.inputNames) ? value.inputNames.map((n) => (typeof n === 'string' ? n : '')) : [],
    inputDevice: textOr(value.inputDevice),
    inputDropouts: countOrNull(value.inputDropouts),
    outputDropouts: countOrNull(value.outputDropouts),
    asioAvailable: value.asioAvailable === true,
    jackAvailable: value.jackAvailable === true,
    soundfont: typeof value.soundfont === 'string' ? value.soundfont : null,
    midiClock: typeof value.midiClock === 'string' && value.midiClock !== '' ? value.midiClock : null,
    midiClockBeats: value.midiClockBeats === true,
    mtcFps: mtc === 24 || mtc === 25 || mtc === 30 ? mtc : null,
  };
}

function readRange(value: unknown): [number, number] | null {
  if (!Array.isArray(value) || value.length !== 2) return null;
  const [lo, hi] = value.map(countOrNull);
  return lo !== null && hi !== null && lo! > 0 && hi! >= lo! ? [lo!, hi!] : null;
}

/** The device list of an `audio_devices` reply; entries without a name are left out. */
export function readAudioDevices(value: unknown): AudioDevice[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isRecord).flatMap((d) => {
    if (typeof d.name !== 'string') return [];
    const rates = Array.isArray(d.sampleRates) ? d.sampleRates.map(finiteOrNull).filter((r): r is number => r !== null && r > 0) : [];
    return [
      {
        name: d.name,
        isDefault: d.default === true || d.isDefault === true,
        outputChannels: countOrNull(d.outputChannels) ?? 0,
        inputChannels: countOrNull(d.inputChannels) ?? 0,
        sampleRates: [...new Set(rates)].sort((a, b) => a - b),
        bufferRange: readRange(d.bufferRange),
      },
    ];
  });
}

export function readLatencyMeasurement(value: unknown): LatencyMeasurement | null {
  if (!isRecord(value)) return null;
  return {
    roundTripMs: finiteOrNull(value.roundTripMs),
    runsMs: Array.isArray(value.runsMs) ? value.runsMs.map(finiteOrNull).filter((r): r is number => r !== null) : [],
    correlation: finiteOrNull(value.correlation),
    input: countOrNull(value.input),
  };
}

export function gradeOf(ms: number): Grade {
  return ms < 12 ? 'good' : ms <= 25 ? 'fair' : 'poor';
}

/** How long the guitar takes to reach the ears: measured, else estimated from the driver's figures. */
export function latencyFigure(audio: AudioFacts | AudioStatus | null): LatencyFigure | null {
  // Read again whatever came in: the transport store's copy types the reply's fields past its texts loosely.
  const facts = readAudioFacts(audio);
  if (!facts || !facts.ready) return null;
  if (facts.roundTripMs !== null && facts.roundTripMs >= 0) return { ms: facts.roundTripMs, measured: true, grade: gradeOf(facts.roundTripMs) };
  const { bufferMs, outputLatencyMs } = facts;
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

const dropoutsOf = (facts: AudioFacts) => (facts.outputDropouts ?? 0) + (facts.inputDropouts ?? 0);

async function status(ctx: SearchContext): Promise<AudioFacts> {
  const facts = readAudioFacts(await ctx.command('audio_status', {}));
  if (!facts) throw new SearchRefusal('The audio status could not be read.');
  return facts;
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
  const devices = readAudioDevices(await ctx.command('audio_devices', { driver }));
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
    const replied = countOrNull(reply.bufferFrames);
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

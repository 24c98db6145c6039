// The controls of a track header (also used in the session view's mixer area and in mixer
// strips): mute and solo, arm, the input button and its popover, hear input, the volume-and-pan
// button and popover, the header meter, the header mixer, sends, the output-and-sends block, the
// in/out summary and the master gain. Each control acts on one strip of the arrangement mirror,
// keeps a busy flag while its command runs (clicks meanwhile are ignored) and refreshes the
// mirror after every change.

import { memo, useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { AutomationFader, type FaderRecorder } from '../../automation/fader';
import { MASTER_ROW, rowTargets, type Target } from '../../automation/targets';
import type { Song } from '../../document/types';
import { dbText, levelText, panText } from '../../mirror/format';
import { buses as busList, routing as routingOf, type Routing } from '../../mirror/lanes';
import { numberOf, type MirrorState } from '../../mirror/mirror';
import { arm, connectKeyboard, setLevel, setPan, setRouting, toggleMuteSolo, type MixContext, type Strip } from '../../mirror/strips';
import { readMidiPort, SETTING_KEYS } from '../../settings/registry';
import { writeText } from '../../settings/store';
import type { ProjectAudioTrack, ProjectBus } from '../../generated/commands';
import { errorText } from '../../shell/client';
import { levelOf, type TransportStore } from '../../transport/store';
import { channelCount, channelLabel, hardwarePairs, outputChannels, outputName, popoverPlace, clampedLevels, withSendLevel, type DeviceCaches } from './devices';
import { MidiPortSelect } from '../../controls/MidiPortSelect';

export const INPUT_POLL_MS = 100;
export const HEADER_TEXTS = {
  noInputs: 'No input channels: choose an input-capable interface in Audio settings.',
  noLatency: 'Latency not measured: Detect latency in Audio settings before recording.',
  armMidi: 'Arm the track to play and record this keyboard on it.',
  noPorts: 'No MIDI inputs found: connect the keyboard, then refresh.',
  tabMixNote: 'The live mixer: saved with the song, not an undo step. Double-click a slider to reset.',
  undoNote: 'Each change is one undo step. Double-click a slider to reset.',
  masterWrites: 'Move it while the song plays: it writes the master\'s Gain lane (-60 = off).',
  masterNoFader: "The master has no fader: set its row's mode (next to A) to Write, Touch or Latch, then play and move this.",
  hearTitle: 'Hear input: Off, When armed, or Always. If your interface also has direct monitoring on, turn one of them off or you hear yourself twice.',
  monitorTitle: 'Hear the input through the track. If your interface also monitors directly, turn one off or you hear yourself twice.',
} as const;

export interface HeaderContext {
  /** The song's tracks as the controls read them: their count, names and settings. The track
   *  host hands its headers the song it holds while a typed note leaves these as they were. */
  song: Pick<Song, 'tracks'>;
  mirrorState: MirrorState;
  mix: MixContext;
  devices: DeviceCaches;
  onError(text: string): void;
  recorder?: FaderRecorder | null;
  transport?: TransportStore | null;
  /** A recording runs: arming is locked. */
  recording?: boolean;
  disabled?: boolean;
}

export type ControlSize = 'small' | 'strip';

/** The strip's name in labels: tab strips are "track <n>". */
export function labelName(strip: Pick<Strip, 'kind' | 'index' | 'name'>): string {
  return strip.kind === 'tab' ? `track ${strip.index + 1}` : strip.name;
}

/** A busy flag: `run` ignores a call while the one before is running. */
function useBusy(): [boolean, (work: () => Promise<unknown>) => void] {
  const [busy, setBusy] = useState(false);
  const ref = useRef(false);
  const run = (work: () => Promise<unknown>) => {
    if (ref.current) return;
    ref.current = true;
    setBusy(true);
    void work().finally(() => {
      ref.current = false;
      setBusy(false);
    });
  };
  return [busy, run];
}

const report = (ctx: HeaderContext) => (f: unknown) => ctx.onError(errorText(f));

// Mute, solo and arm ------------------------------------------------------------------------

export const MuteSolo = memo(function MuteSolo(props: { strip: Strip; all: readonly Strip[]; ctx: HeaderContext; size?: ControlSize }) {
  const { strip, ctx } = props;
  const size = props.size ?? 'small';
  const name = labelName(strip);
  const [muteBusy, runMute] = useBusy();
  const [soloBusy, runSolo] = useBusy();
  return (
    <span className={`mute-solo ${size}`} role="group" aria-label={`${name} mix`} data-help="headerMute">
      <button
        type="button"
        className={`mute${strip.mute ? ' on' : ''}`}
        aria-pressed={strip.mute}
        aria-label={`Mute ${name}`}
        title={`Mute ${name}`}
        aria-busy={muteBusy || undefined}
        disabled={ctx.disabled}
        onClick={() => runMute(() => toggleMuteSolo(ctx.mix, strip, 'mute', props.all).catch(report(ctx)))}
      >
        {size === 'strip' ? 'Mute' : 'M'}
      </button>
      <button
        type="button"
        className={`solo${strip.solo ? ' on' : ''}`}
        aria-pressed={strip.solo}
        aria-label={`Solo ${name}`}
        title={`Solo ${name} (Ctrl-click: solo this track only)`}
        aria-busy={soloBusy || undefined}
        disabled={ctx.disabled}
        onClick={(e) => {
          const exclusive = e.ctrlKey || e.metaKey;
          runSolo(() => toggleMuteSolo(ctx.mix, strip, 'solo', props.all, exclusive).catch(report(ctx)));
        }}
      >
        {size === 'strip' ? 'Solo' : 'S'}
      </button>
    </span>
  );
});

export function ArmButton(props: { strip: Strip; ctx: HeaderContext; size?: ControlSize }) {
  const { strip, ctx } = props;
  const size = props.size ?? 'small';
  const [busy, run] = useBusy();
  if (strip.kind === 'tab') return null;
  const name = labelName(strip);
  const title = ctx.recording
    ? 'Recording: arming is locked until it stops'
    : strip.kind === 'audio'
      ? `Arm ${name} for recording (Ctrl-click: this track only)`
      : `Arm ${name}: play and record the MIDI keyboard on it`;
  return (
    <button
      type="button"
      className={`arm ${size}${strip.armed ? ' on' : ''}`}
      aria-pressed={strip.armed}
      aria-label={`Arm ${name}`}
      title={title}
      disabled={ctx.recording === true || busy || ctx.disabled}
      onClick={(e) => {
        const exclusive = e.ctrlKey || e.metaKey;
        if (strip.kind === 'audio') run(() => arm(ctx.mix, strip.id, exclusive ? true : !strip.armed, exclusive).catch(report(ctx)));
        else run(() => connectKeyboard(ctx.mix, ctx.song, strip.index, !strip.armed).catch(report(ctx)));
      }}
    >
      {size === 'strip' ? '● Arm' : '●'}
    </button>
  );
}

// Popovers ------------------------------------------------------------------------------------

/** Closes on Escape or a press outside (and outside anything `keep` matches); keys stay inside. */
function Popover(props: { className: string; label: string; place: { left: number; top?: number; bottom?: number }; onClose(): void; keep?: string; children: ReactNode }) {
  const box = useRef<HTMLDivElement | null>(null);
  const close = useRef(props.onClose);
  close.current = props.onClose;
  useEffect(() => {
    const away = (e: Event) => {
      const t = e.target as Element;
      if (box.current?.contains(t)) return;
      if (props.keep && t.closest?.(props.keep)) return;
      close.current();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close.current();
    };
    document.addEventListener('pointerdown', away, true);
    document.addEventListener('keydown', key, true);
    box.current?.querySelector<HTMLElement>('select, button, input')?.focus();
    return () => {
      document.removeEventListener('pointerdown', away, true);
      document.removeEventListener('keydown', key, true);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const { left, top, bottom } = props.place;
  return (
    <div
      ref={box}
      className={props.className}
      role="dialog"
      aria-label={props.label}
      style={{ position: 'fixed', left: `${left}px`, top: top === undefined ? undefined : `${top}px`, bottom: bottom === undefined ? undefined : `${bottom}px` }}
      onKeyDown={(e) => {
        if (!e.ctrlKey && !e.metaKey && !e.altKey) e.stopPropagation();
      }}
    >
      {props.children}
    </div>
  );
}

function windowSize() {
  return typeof window === 'undefined' ? { width: 1280, height: 800 } : { width: window.innerWidth, height: window.innerHeight };
}

function anchorOf(el: Element) {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, bottom: r.bottom };
}

function useAsync<T>(load: () => Promise<T>, deps: readonly unknown[], initial: T): T {
  const [value, setValue] = useState<T>(initial);
  useEffect(() => {
    let gone = false;
    void load().then((v) => !gone && setValue(v));
    return () => {
      gone = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
  return value;
}

function audioTrackOf(ctx: HeaderContext, id: string): ProjectAudioTrack | null {
  return ctx.mirrorState.arrangement?.audioTracks?.find((t) => t.id === id) ?? null;
}

function inputOf(track: ProjectAudioTrack | null): { device: string | null; channel: number } | null {
  const input = track?.input;
  if (!input || typeof input.channel !== 'number') return null;
  return { device: input.device ?? null, channel: input.channel };
}

function monitorOf(track: ProjectAudioTrack | null): 'off' | 'auto' | 'on' {
  return track?.monitor ?? 'off';
}

function useDevicesVersion(devices: DeviceCaches): number {
  return useSyncExternalStore(
    (l) => devices.subscribe(l),
    () => devices.version,
  );
}

function patchAudio(ctx: HeaderContext, id: string, patch: Record<string, unknown>): Promise<void> {
  return ctx.mix.client.command({ name: 'update_audio_track', args: { id, patch } }).then(() => undefined);
}

// The input button and popover ----------------------------------------------------------------

export function InputButton(props: { strip: Strip; ctx: HeaderContext }) {
  const { strip, ctx } = props;
  const [place, setPlace] = useState<ReturnType<typeof popoverPlace> | null>(null);
  if (strip.kind === 'tab') return null;
  const name = labelName(strip);
  return (
    <>
      <button
        type="button"
        className="input-button"
        aria-label={`${name} input`}
        aria-expanded={place !== null}
        title={strip.kind === 'audio' ? 'Input channel and monitoring' : 'MIDI keyboard'}
        onClick={(e) => setPlace(place ? null : popoverPlace(anchorOf(e.currentTarget), windowSize(), 230))}
      >
        Input…
      </button>
      {place ? (
        <Popover className="track-input-popover" label={`${name} input`} place={place} onClose={() => setPlace(null)}>
          {strip.kind === 'audio' ? <AudioInputPanel strip={strip} ctx={ctx} /> : <MidiInputPanel strip={strip} ctx={ctx} />}
        </Popover>
      ) : null}
    </>
  );
}

/**
 * The channel a choice in the input select names, or null when it names none of the listed ones:
 * the "Choose input" placeholder reads as "" (which Number would take for channel 0), and a
 * select whose options are not listed yet or no longer has its value reads as "" too.
 */
function listedChannel(value: string, count: number): number | null {
  if (!/^\d+$/.test(value)) return null;
  const channel = Number(value);
  return channel < count ? channel : null;
}

function AudioInputPanel(props: { strip: Strip; ctx: HeaderContext }) {
  const { strip, ctx } = props;
  const name = labelName(strip);
  const version = useDevicesVersion(ctx.devices);
  const status = useAsync(() => ctx.devices.audioStatus(), [version], null as Record<string, unknown> | null);
  const track = audioTrackOf(ctx, strip.id);
  const input = inputOf(track);
  const count = channelCount(status);
  const [levels, setLevels] = useState<number[]>([]);
  const [busy, run] = useBusy();

  // The input meters: every 100 ms while open; the first failure stops them.
  useEffect(() => {
    let stopped = false;
    let inFlight = false;
    const timer = setInterval(() => {
      if (stopped || inFlight) return;
      inFlight = true;
      ctx.mix.shell.command('input_levels').then(
        (reply) => {
          inFlight = false;
          if (!stopped) setLevels(clampedLevels(reply));
        },
        () => {
          stopped = true;
          clearInterval(timer);
        },
      );
    }, INPUT_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [ctx.mix.shell]);

  const choose = (channel: number) => run(() => patchAudio(ctx, strip.id, { input: { device: typeof status?.inputDevice === 'string' ? status.inputDevice : typeof status?.deviceName === 'string' ? status.deviceName : null, channel } }).catch(report(ctx)));
  const roundTrip = typeof status?.roundTripMs === 'number' && Number.isFinite(status.roundTripMs) ? status.roundTripMs : null;
  const channels = Array.from({ length: count }, (_, i) => i);
  return (
    <>
      <label>
        Input
        <select
          aria-label={`${name} input channel`}
          value={input ? String(input.channel) : ''}
          disabled={busy}
          onChange={(e) => {
            const channel = listedChannel(e.currentTarget.value, count);
            if (channel !== null) choose(channel);
          }}
        >
          <option value="" disabled>
            Choose input
          </option>
          {input && input.channel >= count ? (
            <option value={String(input.channel)} disabled>
              {input.channel + 1} · unavailable
            </option>
          ) : null}
          {channels.map((c) => (
            <option key={c} value={String(c)}>
              {channelLabel(status, c)}
            </option>
          ))}
        </select>
      </label>
      {count > 0 ? (
        <div className="input-meters" aria-label={`${name} inputs`} data-help="inputMeters">
          {channels.map((c) => {
            const label = channelLabel(status, c);
            const level = levels[c] ?? 0;
            return (
              <div key={c} className="input-meter-row">
                <button type="button" aria-pressed={input?.channel === c} title={`${label}: record from it`} disabled={busy} onClick={() => choose(c)}>
                  {c + 1}
                </button>
                <div className="input-meter" role="meter" aria-valuemin={0} aria-valuemax={1} aria-valuenow={level} aria-label={`${label} level`}>
                  <span style={{ width: `${level * 100}%` }} />
                </div>
              </div>
            );
          })}
        </div>
      ) : null}
      <label>
        Hear input
        <select aria-label={`${name} monitor`} title={HEADER_TEXTS.monitorTitle} value={monitorOf(track)} disabled={busy} onChange={(e) => run(() => patchAudio(ctx, strip.id, { monitor: e.currentTarget.value }).catch(report(ctx)))}>
          <option value="off">Off</option>
          <option value="auto">When armed</option>
          <option value="on">Always</option>
        </select>
      </label>
      <p className="track-input-note">{count === 0 ? HEADER_TEXTS.noInputs : roundTrip !== null ? `Round trip ${roundTrip.toFixed(1)} ms: recordings are shifted by it.` : HEADER_TEXTS.noLatency}</p>
    </>
  );
}

function MidiInputPanel(props: { strip: Strip; ctx: HeaderContext }) {
  const { strip, ctx } = props;
  const name = labelName(strip);
  const storage = ctx.mix.storage ?? null;
  const [ports, setPorts] = useState<string[]>([]);
  const [port, setPort] = useState(() => readMidiPort(storage));
  const [busy, run] = useBusy();
  const load = (refresh: boolean) => void ctx.devices.midiPorts(refresh).then(setPorts);
  useEffect(() => load(false), []); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <>
      <label>
        Keyboard
        <MidiPortSelect
          label={`${name} MIDI input`}
          ports={ports}
          port={port}
          onChange={(p) => {
            setPort(p);
            writeText(storage, SETTING_KEYS.midiPort, p);
          }}
        />
      </label>
      <p className="track-input-note">{ports.length === 0 ? HEADER_TEXTS.noPorts : HEADER_TEXTS.armMidi}</p>
      <div className="track-input-buttons">
        <button type="button" onClick={() => load(true)}>
          Refresh
        </button>
        <button type="button" disabled={port === '' || busy || ctx.recording === true} onClick={() => run(() => connectKeyboard(ctx.mix, ctx.song, strip.index, true, port).catch(report(ctx)))}>
          Connect and arm
        </button>
      </div>
    </>
  );
}

export function HearSelect(props: { strip: Strip; ctx: HeaderContext }) {
  const { strip, ctx } = props;
  const [busy, run] = useBusy();
  if (strip.kind !== 'audio') return null;
  const track = audioTrackOf(ctx, strip.id);
  return (
    <select
      className="hear-select"
      data-help="hearInput"
      aria-label={`${labelName(strip)} hear input`}
      title={HEADER_TEXTS.hearTitle}
      value={monitorOf(track)}
      disabled={busy || ctx.disabled}
      onChange={(e) => run(() => patchAudio(ctx, strip.id, { monitor: e.currentTarget.value }).catch(report(ctx)))}
    >
      <option value="off">Hear: Off</option>
      <option value="auto">Hear: When armed</option>
      <option value="on">Hear: Always</option>
    </select>
  );
}

// Volume, pan and meters ----------------------------------------------------------------------

interface Range {
  min: number;
  max: number;
  step: number;
  reset: number;
}

export function volumeRange(strip: Strip, song: Pick<Song, 'tracks'>): Range {
  if (strip.kind === 'audio') return { min: -60, max: 12, step: 0.5, reset: 0 };
  const own = strip.kind === 'tab' ? numberOf(song.tracks[strip.index]?.settings, 'volume', 100) : 100;
  return { min: 0, max: 127, step: 1, reset: own };
}

export function panRange(strip: Strip): Range {
  return strip.kind === 'audio' ? { min: -1, max: 1, step: 0.02, reset: 0 } : { min: 0, max: 127, step: 1, reset: 64 };
}

function targetsOf(ctx: HeaderContext, strip: Strip): Target[] {
  return rowTargets(ctx.song, ctx.mirrorState, strip.id);
}

function Fader(props: { ctx: HeaderContext; target: Target | null; label: string; value: number; range: Range; title?: string; disabled?: boolean; commit(v: number): void }) {
  const { ctx, range } = props;
  const common = { label: props.label, value: props.value, min: range.min, max: range.max, step: range.step, reset: range.reset, title: props.title, disabled: props.disabled, commit: props.commit };
  return ctx.recorder ? <AutomationFader {...common} recorder={ctx.recorder} target={props.target} /> : <PlainFader {...common} />;
}

function PlainFader(props: { label: string; value: number; min: number; max: number; step: number; reset: number; title?: string; disabled?: boolean; commit(v: number): void }) {
  // The recorder-less form (views without automation): the same slider, committed on release.
  const [pending, setPending] = useState<number | null>(null);
  const end = () => {
    if (pending !== null && pending !== props.value) props.commit(pending);
    setPending(null);
  };
  return (
    <input
      type="range"
      aria-label={props.label}
      title={props.title}
      min={props.min}
      max={props.max}
      step={props.step}
      value={pending ?? props.value}
      disabled={props.disabled}
      onChange={(e) => setPending(Number(e.currentTarget.value))}
      onPointerUp={end}
      onKeyUp={end}
      onBlur={end}
      onDoubleClick={() => props.commit(props.reset)}
    />
  );
}

function useMix(strip: Strip, ctx: HeaderContext) {
  const [busy, run] = useBusy();
  return {
    busy,
    level: (v: number) => run(() => setLevel(ctx.mix, strip, v).catch(report(ctx))),
    pan: (v: number) => run(() => setPan(ctx.mix, strip, v).catch(report(ctx))),
  };
}

/** The meter index: tab tracks then MIDI tracks in `tracks`, audio tracks in `audio`. */
export function meterSlot(strip: Pick<Strip, 'kind' | 'index'>, tabCount: number): { kind: 'tracks' | 'audio'; index: number } {
  if (strip.kind === 'audio') return { kind: 'audio', index: strip.index };
  return { kind: 'tracks', index: strip.kind === 'tab' ? strip.index : tabCount + strip.index };
}

/**
 * Follows only its own pair of the transport's levels, 30 times a second: the meter writes its
 * levels itself when its pair changes, so neither it nor the header re-renders.
 */
/** The VU needle's travel, 0…1: the square root of the larger level, held to 0…1. */
export function needleOf(left: number, right: number): number {
  const level = Math.max(left, right);
  if (!(level > 0)) return 0;
  return Math.sqrt(Math.min(level, 1));
}

export function HeaderMeter(props: { strip: Strip; ctx: HeaderContext }) {
  const { strip, ctx } = props;
  const slot = meterSlot(strip, ctx.song.tracks.length);
  const transport = ctx.transport ?? null;
  const el = useRef<HTMLSpanElement | null>(null);
  useEffect(() => {
    const meter = el.current;
    if (!transport || !meter) return;
    let last: readonly [number, number] = [0, 0];
    const show = () => {
      const pair = levelOf(transport, slot.kind, slot.index);
      if (pair[0] === last[0] && pair[1] === last[1]) return;
      last = pair;
      // The bars take their widths, and the style sheet `--level` (the larger), from the two
      // properties: custom properties are the cheapest style writes. The skinned themes' VU
      // needle turns by the square root of the larger level, which CSS cannot take itself.
      meter.style.setProperty('--left', String(pair[0]));
      meter.style.setProperty('--right', String(pair[1]));
      meter.style.setProperty('--needle', String(needleOf(pair[0], pair[1])));
    };
    show();
    return transport.subscribe('position', show);
  }, [transport, slot.kind, slot.index]);
  return (
    <span
      ref={el}
      className="header-meter"
      role="img"
      aria-label={`${labelName(strip)} level meter`}
      title="The track's level (peak, left and right)"
      style={{ ['--left' as string]: '0', ['--right' as string]: '0', ['--needle' as string]: '0' }}
    >
      <span className="header-meter-bar left" />
      <span className="header-meter-bar right" />
    </span>
  );
}

export const MixButton = memo(function MixButton(props: { strip: Strip; ctx: HeaderContext }) {
  const { strip, ctx } = props;
  const name = labelName(strip);
  const [place, setPlace] = useState<ReturnType<typeof popoverPlace> | null>(null);
  const mix = useMix(strip, ctx);
  const [volume, pan] = targetsOf(ctx, strip);
  const vr = volumeRange(strip, ctx.song);
  const pr = panRange(strip);
  const own = ctx.song.tracks[strip.index]?.name ?? '';
  const heading = strip.kind === 'tab' && !/^track\s*\d/i.test(strip.name) ? `Track ${strip.index + 1} · ${strip.name || own}` : strip.name;
  return (
    <>
      <button
        type="button"
        className="input-button mix-button"
        aria-label={`${name} volume and pan`}
        aria-expanded={place !== null}
        title={`Volume and pan of ${name}`}
        onClick={(e) => setPlace(place ? null : popoverPlace(anchorOf(e.currentTarget), windowSize(), 170))}
      >
        <HeaderMeter strip={strip} ctx={ctx} />
        <span className="visually-hidden">
          {levelText(strip.kind, strip.level)} {panText(strip.kind, strip.pan)}
        </span>
      </button>
      {place ? (
        <Popover className="track-input-popover mix-popover" label={`${name} volume and pan`} place={place} keep=".mix-button" onClose={() => setPlace(null)}>
          <h3>{heading}</h3>
          <label>
            {strip.kind === 'audio' ? 'Gain' : 'Volume'}
            <Fader ctx={ctx} target={volume ?? null} label={`${name} ${strip.kind === 'audio' ? 'gain' : 'volume'}`} value={strip.level} range={vr} disabled={mix.busy} commit={mix.level} />
            <span className="mix-value">{levelText(strip.kind, strip.level)}</span>
          </label>
          <label>
            Pan
            <Fader ctx={ctx} target={pan ?? null} label={`${name} pan`} value={strip.pan} range={pr} disabled={mix.busy} commit={mix.pan} />
            <span className="mix-value">{panText(strip.kind, strip.pan)}</span>
          </label>
          <p className="track-input-note">{strip.kind === 'tab' ? HEADER_TEXTS.tabMixNote : HEADER_TEXTS.undoNote}</p>
        </Popover>
      ) : null}
    </>
  );
});

export function HeaderMixer(props: { strip: Strip; ctx: HeaderContext }) {
  const { strip, ctx } = props;
  const name = labelName(strip);
  const mix = useMix(strip, ctx);
  const [volume, pan] = targetsOf(ctx, strip);
  const vText = levelText(strip.kind, strip.level);
  const pText = panText(strip.kind, strip.pan);
  return (
    <div className="header-mixer" data-help="headerMixer" role="group" aria-label={`${name} mixer`}>
      <div className="header-mixer-row" title={`${strip.kind === 'audio' ? 'Gain' : 'Volume'} of ${name}: ${vText} (double-click resets)`}>
        <span>Vol</span>
        <Fader ctx={ctx} target={volume ?? null} label={`${name} header volume`} value={strip.level} range={volumeRange(strip, ctx.song)} disabled={mix.busy || ctx.disabled} commit={mix.level} />
        <span className="mix-value">{vText.replace(/ dB$/, '')}</span>
      </div>
      <div className="header-mixer-row" title={`Pan of ${name}: ${pText} (double-click centres)`}>
        <span>Pan</span>
        <Fader ctx={ctx} target={pan ?? null} label={`${name} header pan`} value={strip.pan} range={panRange(strip)} disabled={mix.busy || ctx.disabled} commit={mix.pan} />
        <span className="mix-value">{pText}</span>
      </div>
      <HeaderMeter strip={strip} ctx={ctx} />
    </div>
  );
}

// Sends and outputs -----------------------------------------------------------------------------

const SEND_RANGE: Range = { min: -60, max: 12, step: 0.5, reset: -6 };

function sendTarget(targets: readonly Target[], bus: string): Target | null {
  return targets.find((t) => t.lane.kind === 'send' && t.lane.bus === bus) ?? null;
}

/** The slider's place for a send level: −60 when it is not a number. */
function sliderLevel(level: number): number {
  return Number.isFinite(level) ? Math.max(-60, Math.min(12, level)) : -60;
}

function useRouting(strip: Strip, ctx: HeaderContext) {
  const [busy, run] = useBusy();
  const current = routingOf(ctx.mirrorState, strip.id);
  const send = (next: Routing) => run(() => setRouting(ctx.mix, strip.id, next).catch(report(ctx)));
  return { busy, current, send };
}

export function HeaderSends(props: { strip: Strip; ctx: HeaderContext }) {
  const { strip, ctx } = props;
  const name = labelName(strip);
  const all = busList(ctx.mirrorState);
  const r = useRouting(strip, ctx);
  const targets = targetsOf(ctx, strip);
  if (all.length === 0) {
    return (
      <div className="header-sends no-returns" data-help="headerSends" role="group" aria-label={`${name} sends`}>
        No returns yet
      </div>
    );
  }
  return (
    <div className="header-sends" data-help="headerSends" role="group" aria-label={`${name} sends`}>
      {all.map((b) => {
        const bus = b.id ?? '';
        const busName = b.name ?? '';
        const existing = r.current.sends.find((s) => s.bus === bus);
        const level = existing ? existing.levelDb : NaN;
        return (
          <div key={bus} className="header-send" title={`Send from ${name} to ${busName}: ${existing && Number.isFinite(level) ? dbText(level) : 'off'}`}>
            <span className="header-send-name">{busName}</span>
            <Fader
              ctx={ctx}
              target={existing ? sendTarget(targets, bus) : null}
              label={`${name} send to ${busName}`}
              value={sliderLevel(level)}
              range={SEND_RANGE}
              disabled={r.busy || ctx.disabled}
              commit={(v) => r.send(withSendLevel(r.current, bus, v))}
            />
          </div>
        );
      })}
    </div>
  );
}

function OutputOptions(props: { buses: readonly ProjectBus[]; extra: Array<{ value: string; label: string }> }) {
  return (
    <>
      <option value="">Master</option>
      {props.buses.map((b) => (
        <option key={b.id ?? ''} value={b.id ?? ''}>
          {b.name ?? ''}
        </option>
      ))}
      {props.extra.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </>
  );
}

export function TrackSends(props: { strip: Strip; ctx: HeaderContext }) {
  const { strip, ctx } = props;
  const name = labelName(strip);
  const all = busList(ctx.mirrorState);
  const r = useRouting(strip, ctx);
  const targets = targetsOf(ctx, strip);
  if (all.length === 0) return null;
  const busName = (id: string) => all.find((b) => b.id === id)?.name || id;
  const free = all.filter((b) => !r.current.sends.some((s) => s.bus === (b.id ?? '')));
  const hw = r.current.output && /^hw:(\d+)$/.exec(r.current.output);
  const hwOption = hw ? [{ value: r.current.output!, label: `Outputs ${2 * Number(hw[1]) + 1}–${2 * Number(hw[1]) + 2}` }] : [];
  const change = (sends: Routing['sends']) => r.send({ output: r.current.output, sends });
  return (
    <div className="track-sends" aria-label={`${name} output and sends`}>
      <span className="sends-title">Sends</span>
      {r.current.sends.map((s) => {
        const label = `${name} send to ${busName(s.bus)}`;
        return (
          <div key={s.bus} className="send-row" role="group" aria-label={label}>
            <span>→ {busName(s.bus)}</span>
            {strip.kind !== 'tab' ? (
              <button
                type="button"
                className="send-pre"
                aria-pressed={s.preFader}
                aria-label={`${label} pre-fader`}
                title="Pre-fader: the send ignores this track's fader"
                disabled={r.busy}
                onClick={() => change(r.current.sends.map((o) => (o.bus === s.bus ? { ...o, preFader: !o.preFader } : o)))}
              >
                Pre
              </button>
            ) : null}
            <button type="button" aria-label={`Remove ${label}`} disabled={r.busy} onClick={() => change(r.current.sends.filter((o) => o.bus !== s.bus))}>
              ×
            </button>
            <span className="send-level">
              <Fader ctx={ctx} target={sendTarget(targets, s.bus)} label={`${label} level`} value={sliderLevel(s.levelDb)} range={SEND_RANGE} disabled={r.busy} commit={(v) => r.send(withSendLevel(r.current, s.bus, v))} />
              <span>{Number.isFinite(s.levelDb) ? dbText(s.levelDb) : 'off'}</span>
            </span>
          </div>
        );
      })}
      {free.length > 0 ? (
        <select aria-label={`Add send from ${name}`} value="" disabled={r.busy} onChange={(e) => e.currentTarget.value && r.send(withSendLevel(r.current, e.currentTarget.value, -6))}>
          <option value="">+ Send to…</option>
          {free.map((b) => (
            <option key={b.id ?? ''} value={b.id ?? ''}>
              {b.name ?? ''}
            </option>
          ))}
        </select>
      ) : null}
      <label className="strip-output">
        Output
        <select aria-label={`${name} output`} value={r.current.output ?? ''} disabled={r.busy} onChange={(e) => r.send({ output: e.currentTarget.value || null, sends: r.current.sends })}>
          <OutputOptions buses={all} extra={hwOption} />
        </select>
      </label>
    </div>
  );
}

export function TrackIO(props: { strip: Strip; ctx: HeaderContext }) {
  const { strip, ctx } = props;
  const name = labelName(strip);
  const version = useDevicesVersion(ctx.devices);
  const status = useAsync(() => ctx.devices.audioStatus(), [version], null as Record<string, unknown> | null);
  const ports = useAsync(() => (strip.kind === 'midi' ? ctx.devices.midiPorts() : Promise.resolve([] as string[])), [version, strip.kind], [] as string[]);
  const all = busList(ctx.mirrorState);
  const r = useRouting(strip, ctx);
  const [busy, run] = useBusy();
  // The remembered port shows at once: choosing one while the track is not armed changes only the setting.
  const [, setPicked] = useState('');
  const storage = ctx.mix.storage ?? null;
  const busName = (id: string) => all.find((b) => b.id === id)?.name || null;
  const outText = `Out ${outputName(r.current.output, busName).replace(/^Out /, '')}`;
  const pairs = hardwarePairs(outputChannels(status), r.current.output);

  let inText = '';
  let inControl: ReactNode = null;
  if (strip.kind === 'audio') {
    const input = inputOf(audioTrackOf(ctx, strip.id));
    const count = channelCount(status);
    inText = input ? `In ${input.channel + 1}` : 'No input';
    const known = input !== null && input.channel < count;
    inControl = (
      <select
        className="io-narrow"
        aria-label={`${name} input channel`}
        title={known ? `Records ${channelLabel(status, input!.channel)}` : "The interface's input channel this track records"}
        value={input ? String(input.channel) : ''}
        disabled={busy || ctx.disabled}
        onChange={(e) => {
          const v = e.currentTarget.value;
          const device = typeof status?.inputDevice === 'string' ? status.inputDevice : typeof status?.deviceName === 'string' ? status.deviceName : null;
          run(() => patchAudio(ctx, strip.id, { input: v === '' ? null : { device, channel: Number(v) } }).catch(report(ctx)));
        }}
      >
        <option value="">No input</option>
        {input && !known ? <option value={String(input.channel)}>{input.channel + 1} (not on this interface)</option> : null}
        {Array.from({ length: count }, (_, c) => (
          <option key={c} value={String(c)} title={channelLabel(status, c)}>
            {c + 1}
          </option>
        ))}
      </select>
    );
  } else if (strip.kind === 'midi') {
    const midi = ctx.mirrorState.midi;
    const connected = strip.armed && midi?.port ? midi.port : '';
    const shown = connected || readMidiPort(storage);
    inText = shown ? `In ${shown}` : 'No keyboard';
    inControl = (
      <select
        aria-label={`${name} MIDI input`}
        title="The MIDI keyboard this track plays and records (arm it to connect)"
        value={shown}
        disabled={busy || ctx.disabled}
        onChange={(e) => {
          const p = e.currentTarget.value;
          writeText(storage, SETTING_KEYS.midiPort, p);
          if (strip.armed && p !== '') run(() => connectKeyboard(ctx.mix, ctx.song, strip.index, true, p).catch(report(ctx)));
          else setPicked(p);
        }}
      >
        <option value="">No keyboard</option>
        {shown !== '' && !ports.includes(shown) ? <option value={shown}>{shown} (not connected)</option> : null}
        {ports.map((p) => (
          <option key={p} value={p}>
            {p}
          </option>
        ))}
      </select>
    );
  }
  return (
    <div className={`track-io ${strip.kind}`} role="group" aria-label={`${name} in and out`}>
      <span className="track-io-summary" aria-hidden="true">
        {[inText, outText].filter((t) => t !== '').join(' · ')}
      </span>
      <span className="track-io-controls">
        {inControl}
        <select aria-label={`${name} output`} title="Where this track's sound goes" value={r.current.output ?? ''} disabled={r.busy || ctx.disabled} onChange={(e) => r.send({ output: e.currentTarget.value || null, sends: r.current.sends })}>
          <OutputOptions buses={all} extra={pairs} />
        </select>
      </span>
    </div>
  );
}

// The master gain -------------------------------------------------------------------------------

export function MasterGain(props: { ctx: HeaderContext; mode: string }) {
  const { ctx } = props;
  const [place, setPlace] = useState<ReturnType<typeof popoverPlace> | null>(null);
  const target = rowTargets(ctx.song, ctx.mirrorState, MASTER_ROW)[0] ?? null;
  const recorder = ctx.recorder ?? null;
  // Follows only the captured value it shows, not every transport report the recorder takes.
  useSyncExternalStore(
    (l) => (recorder ? recorder.subscribe(l) : () => {}),
    () => (recorder && target ? recorder.capturedValue(target.key) : null),
  );
  const writes = props.mode === 'write' || props.mode === 'touch' || props.mode === 'latch';
  const value = (target && recorder?.capturedValue(target.key)) ?? target?.current ?? 0;
  const text = `${value > 0 ? '+' : ''}${(Math.round(value * 10) / 10).toFixed(1)}`;
  return (
    <>
      <button
        type="button"
        className="input-button mix-button master-gain-button"
        aria-label="Master gain"
        aria-expanded={place !== null}
        title="The master's gain (writes its automation lane)"
        onClick={(e) => setPlace(place ? null : popoverPlace(anchorOf(e.currentTarget), windowSize(), 150))}
      >
        {text}
      </button>
      {place ? (
        <Popover className="track-input-popover mix-popover" label="Master gain" place={place} keep=".mix-button" onClose={() => setPlace(null)}>
          <h3>Master</h3>
          <label>
            Gain
            {recorder ? (
              // It only writes automation: a release outside a writing mode changes nothing.
              <AutomationFader label="Master gain" value={value} min={-60} max={12} step={0.5} reset={0} disabled={!writes} recorder={recorder} target={target} commit={() => {}} />
            ) : (
              <input type="range" aria-label="Master gain" min={-60} max={12} step={0.5} value={value} disabled readOnly />
            )}
          </label>
          <p className="track-input-note">{writes ? HEADER_TEXTS.masterWrites : HEADER_TEXTS.masterNoFader}</p>
        </Popover>
      ) : null}
    </>
  );
}

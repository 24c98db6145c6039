// The Audio preferences dialog and its parts: the device and its delay, the device form, the
// search for the best buffer size, latency detection with a test sweep, MIDI clock out, and the
// control bar's latency badge.

import { useEffect, useRef, useState } from 'react';
import type { Invoke } from '../generated/commands';
import { commandOf, type Command } from '../shell/commands';
import type { Shell } from '../shell/client';
import { useFocusTrap } from '../shell/focusTrap';
import type { AudioStatus } from '../transport/store';
import {
  driverLabel,
  failureText,
  findBestSetting,
  inputLabel,
  kiloHertz,
  latencyFigure,
  milliseconds,
  NOT_WHILE_RECORDING,
  rangeCounts,
  audioFacts,
  toAudioDevices,
  triedText,
  type AudioDevice,
  type AudioFacts,
  type AudioSetup,
  type Driver,
  type LatencyFigure,
  type LatencyMeasurement,
  type SearchResult,
} from './audio';
import { namedPorts } from './controllers';
import { ControllerAssignments } from './ControllerViews';

export type AudioShell = Pick<Shell, 'command' | 'on'>;

/** Waits for the search: the real clock unless a test gives its own. */
export interface Clock {
  wait(ms: number): Promise<void>;
}
export const REAL_CLOCK: Clock = { wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)) };

export const AUDIO_PREFS_POLL_MS = 2000;

function useGone() {
  const gone = useRef(false);
  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
    };
  }, []);
  return gone;
}

// Latency badge ---------------------------------------------------------------------------------

export function badgeText(figure: LatencyFigure | null): string {
  if (!figure) return '– ms';
  const n = Math.round(figure.ms);
  return figure.measured ? `${n} ms` : `~${n} ms`;
}

export function badgeTitle(figure: LatencyFigure | null): string {
  if (!figure) return 'Latency: shown once the audio is running. Click for audio setup.';
  const how = figure.measured ? 'measured round trip' : "estimated from the driver's buffer and output latency";
  const feel = figure.grade === 'good' ? 'Feels instant.' : 'You may feel a delay: click for audio setup and Find the best setting.';
  return `Latency: ${Math.round(figure.ms)} ms (${how}). ${feel}`;
}

export function LatencyBadge(props: { audio: AudioStatus | AudioFacts | null; onOpen(): void }) {
  const figure = latencyFigure(props.audio);
  return (
    <button
      type="button"
      className={`latency-badge ${figure ? figure.grade : 'unknown'}${figure?.measured ? ' measured' : ''}`}
      aria-label={figure ? `Latency ${Math.round(figure.ms)} milliseconds` : 'Latency unknown'}
      title={badgeTitle(figure)}
      onClick={() => props.onOpen()}
    >
      {badgeText(figure)}
    </button>
  );
}

// Find the best setting ----------------------------------------------------------------------------

/** `invoke` is the command client (the set-up wizard hands in one of its own). */
export function FindBestSetting(props: { invoke: Command; recording: boolean; disabled?: boolean; onDone(): void; clock?: Clock }) {
  const [running, setRunning] = useState(false);
  const [progress, setProgress] = useState('');
  const [result, setResult] = useState<SearchResult | null>(null);
  const [error, setError] = useState('');
  const recording = useRef(props.recording);
  recording.current = props.recording;
  const busy = useRef(false);
  const gone = useGone();
  const clock = props.clock ?? REAL_CLOCK;

  const run = async () => {
    if (busy.current) return;
    busy.current = true;
    setRunning(true);
    setResult(null);
    setError('');
    setProgress('');
    try {
      const found = await findBestSetting({
        command: props.invoke,
        wait: (ms) => clock.wait(ms),
        recording: () => recording.current,
        progress: (text) => {
          if (!gone.current) setProgress(text);
        },
      });
      if (!gone.current) setResult(found);
    } catch (failure) {
      if (!gone.current) setError(failureText(failure));
    } finally {
      busy.current = false;
      if (!gone.current) {
        setRunning(false);
        setProgress('');
      }
      props.onDone();
    }
  };

  return (
    <div className="find-best">
      <button
        type="button"
        disabled={props.disabled === true || running || props.recording}
        title={props.recording ? 'Not while recording' : 'Try buffer sizes from small to large and keep the smallest that plays without dropouts (the audio restarts for each)'}
        onClick={() => void run()}
      >
        {running ? 'Finding the best setting…' : 'Find the best setting'}
      </button>
      {props.recording ? <span className="muted"> Not while recording.</span> : null}
      {progress !== '' ? <p role="status">{progress}</p> : null}
      {result ? (
        <div className="find-best-result" role="status">
          <p>{result.sentence}</p>
          {result.tried.length > 0 ? <p className="muted">{triedText(result.tried)}</p> : null}
        </div>
      ) : null}
      {error !== '' ? <p role="alert">{error}</p> : null}
    </div>
  );
}

export { NOT_WHILE_RECORDING };

// Audio device form ------------------------------------------------------------------------------

interface FormFields {
  driver: Driver;
  device: string;
  rate: string;
  buffer: string;
}

function fieldsOf(audio: AudioFacts | null): FormFields {
  return {
    driver: audio?.driver ?? 'wasapi',
    device: audio?.deviceName ?? '',
    rate: audio?.sampleRate ? String(audio.sampleRate) : '',
    buffer: audio?.bufferFrames ? String(audio.bufferFrames) : '',
  };
}

export function AudioDeviceForm(props: { audio: AudioFacts | null; command: Invoke; busy: boolean; onApply(setup: AudioSetup): void }) {
  const { audio } = props;
  const [fields, setFields] = useState<FormFields>(() => fieldsOf(audio));
  const [devices, setDevices] = useState<AudioDevice[] | null>(null);
  const [reading, setReading] = useState(false);
  const [error, setError] = useState('');
  const gone = useGone();
  const generation = useRef(0);

  // The fields follow the status when the device in use changes.
  const key = `${audio?.driver}|${audio?.deviceName}|${audio?.sampleRate}|${audio?.bufferFrames}`;
  useEffect(() => {
    setFields(fieldsOf(audio));
    // Only the fields named in the key matter.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  const read = async (driver: Driver) => {
    const mine = ++generation.current;
    setReading(true);
    setError('');
    try {
      const list = toAudioDevices(await props.command('audio_devices', { driver }));
      if (!gone.current && mine === generation.current) setDevices(list.filter((d) => d.outputChannels > 0));
    } catch (failure) {
      if (!gone.current && mine === generation.current) {
        setDevices(null);
        setError(failureText(failure));
      }
    } finally {
      if (!gone.current && mine === generation.current) setReading(false);
    }
  };
  useEffect(() => {
    void read(fields.driver);
    // Read again for each driver chosen.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [fields.driver]);

  const listed = devices ?? [];
  const chosen = listed.find((d) => d.name === fields.device) ?? (fields.device === '' ? (listed.find((d) => d.isDefault) ?? null) : null);
  const unlisted = fields.device !== '' && devices !== null && !listed.some((d) => d.name === fields.device);
  const range = rangeCounts(fields.driver) ? (chosen?.bufferRange ?? null) : null;
  const rates = [...new Set([...(chosen?.sampleRates ?? []), ...(fields.rate !== '' ? [Number(fields.rate)] : [])])].sort((a, b) => a - b);
  const drivers: Driver[] = ['wasapi'];
  if (audio?.asioAvailable || fields.driver === 'asio') drivers.push('asio');
  if (audio?.jackAvailable || fields.driver === 'jack') drivers.push('jack');

  const apply = () => {
    const frames = range && fields.buffer.trim() !== '' ? Math.round(Number(fields.buffer)) : null;
    props.onApply({
      driver: fields.driver,
      device: fields.device === '' ? null : fields.device,
      sampleRate: fields.rate === '' ? null : Number(fields.rate),
      bufferFrames: frames !== null && Number.isFinite(frames) ? Math.min(range![1], Math.max(range![0], frames)) : null,
    });
  };

  return (
    <fieldset className="audio-device-form">
      <legend>Audio device</legend>
      <label>
        Driver{' '}
        <select value={fields.driver} disabled={props.busy} onChange={(e) => setFields({ driver: e.target.value as Driver, device: '', rate: '', buffer: '' })}>
          {drivers.map((d) => (
            <option key={d} value={d}>
              {driverLabel(d)}
            </option>
          ))}
        </select>
      </label>
      <label>
        Device{' '}
        <select value={fields.device} disabled={props.busy || reading} onChange={(e) => setFields((f) => ({ ...f, device: e.target.value, rate: '', buffer: '' }))}>
          <option value="">Driver default</option>
          {unlisted ? <option value={fields.device}>{`${fields.device} (unavailable)`}</option> : null}
          {listed.map((d) => (
            <option key={d.name} value={d.name}>
              {d.name}
            </option>
          ))}
        </select>
      </label>
      <button type="button" disabled={props.busy || reading} onClick={() => void read(fields.driver)}>
        Refresh devices
      </button>
      {reading ? <p role="status">Finding audio devices…</p> : null}
      {!reading && devices !== null && devices.length === 0 ? <p>No output devices found for this driver.</p> : null}
      {error !== '' ? <p role="alert">{error}</p> : null}
      <label>
        Sample rate{' '}
        <select value={fields.rate} disabled={props.busy} onChange={(e) => setFields((f) => ({ ...f, rate: e.target.value }))}>
          <option value="">Device default</option>
          {rates.map((r) => (
            <option key={r} value={String(r)}>
              {kiloHertz(r)}
            </option>
          ))}
        </select>
      </label>
      {range ? (
        <>
          <label>
            Requested buffer frames{' '}
            <input
              type="number"
              placeholder="Automatic"
              min={range[0]}
              max={range[1]}
              value={fields.buffer}
              disabled={props.busy}
              onChange={(e) => setFields((f) => ({ ...f, buffer: e.target.value }))}
            />
          </label>
          <p className="muted">
            {range[0] === range[1] ? `Driver reports ${range[0]} buffer frames; actual size is shown below.` : `Reported buffer range: ${range[0]}–${range[1]} frames. The engine validates the requested size.`}
          </p>
        </>
      ) : (
        <p className="muted">The driver chooses the buffer size. The actual size is shown below.</p>
      )}
      <p className="muted">{`Apply stops playback and restarts audio.${range ? " Empty buffer uses the driver's default." : ''}`}</p>
      <button type="button" disabled={props.busy || reading || error !== '' || unlisted || listed.length === 0} onClick={apply}>
        Apply audio setup
      </button>
    </fieldset>
  );
}

// MIDI clock out ------------------------------------------------------------------------------------

interface ClockChoice {
  port: string | null;
  beats: boolean;
  mtc: number | null;
}

export function clockSentence(choice: ClockChoice): string {
  if (choice.port === null) return 'MIDI clock out is off.';
  const what = [choice.beats ? 'clock' : '', choice.mtc !== null ? `timecode (${choice.mtc} fps)` : ''].filter((w) => w !== '');
  return `Sending ${what.length === 0 ? 'nothing' : what.join(' and ')} to ${choice.port}.`;
}

export function MidiClockForm(props: { audio: AudioFacts | null; command: Invoke; onRefresh(): Promise<void> | void }) {
  const { audio } = props;
  const [outputs, setOutputs] = useState<string[] | null>(null);
  const [listError, setListError] = useState('');
  const [sent, setSent] = useState<ClockChoice | null>(null);
  const [changing, setChanging] = useState(false);
  const [report, setReport] = useState('');
  const [error, setError] = useState('');
  const busy = useRef(false);
  const gone = useGone();

  const fromStatus: ClockChoice = { port: audio?.midiClock ?? null, beats: audio?.midiClockBeats ?? false, mtc: audio?.mtcFps ?? null };
  // The choice just sent shows until the status changes.
  const statusKey = `${fromStatus.port}|${fromStatus.beats}|${fromStatus.mtc}`;
  useEffect(() => setSent(null), [statusKey]);
  const shown = sent ?? fromStatus;

  const list = async () => {
    setListError('');
    try {
      const names = namedPorts(await props.command('midi_outputs'));
      if (!gone.current) setOutputs(names);
    } catch (failure) {
      if (!gone.current) {
        setOutputs(null);
        setListError(`Could not list MIDI outputs: ${failureText(failure)}`);
      }
    }
  };
  useEffect(() => {
    void list();
    // Read once on opening; the button reads again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const change = async (next: ClockChoice) => {
    if (busy.current) return;
    busy.current = true;
    setChanging(true);
    setSent(next);
    setError('');
    setReport('');
    try {
      await props.command('set_midi_clock', { port: next.port, beats: next.port === null ? false : next.beats, mtc: next.port === null ? null : next.mtc });
      if (!gone.current) setReport(clockSentence(next));
      await props.onRefresh();
    } catch (failure) {
      if (!gone.current) {
        setSent(null);
        setError(`Could not change MIDI clock out: ${failureText(failure)}`);
      }
    } finally {
      busy.current = false;
      if (!gone.current) setChanging(false);
    }
  };

  const names = outputs ?? [];
  const unlisted = shown.port !== null && outputs !== null && !names.includes(shown.port);
  const noPort = shown.port === null;
  return (
    <fieldset className="midi-clock-form">
      <legend>MIDI clock out</legend>
      <label>
        Send clock to{' '}
        <select aria-label="Send MIDI clock to" value={shown.port ?? ''} disabled={changing} onChange={(e) => void change({ ...shown, port: e.target.value === '' ? null : e.target.value })}>
          <option value="">Off</option>
          {unlisted ? <option value={shown.port!}>{`${shown.port} · unavailable`}</option> : null}
          {outputs === null && shown.port !== null ? <option value={shown.port}>{shown.port}</option> : null}
          {names.map((n) => (
            <option key={n} value={n}>
              {n}
            </option>
          ))}
        </select>
      </label>
      <button type="button" disabled={changing} onClick={() => void list()}>
        Refresh MIDI outputs
      </button>
      <label className="check">
        <input type="checkbox" checked={shown.beats} disabled={noPort || changing} onChange={(e) => void change({ ...shown, beats: e.target.checked })} /> Send clock (24 per beat)
      </label>
      <label>
        Timecode{' '}
        <select aria-label="MIDI timecode" value={shown.mtc === null ? '' : String(shown.mtc)} disabled={noPort || changing} onChange={(e) => void change({ ...shown, mtc: e.target.value === '' ? null : Number(e.target.value) })}>
          <option value="">Off</option>
          <option value="24">24 fps</option>
          <option value="25">25 fps</option>
          <option value="30">30 fps</option>
        </select>
      </label>
      {changing ? <p role="status">Changing MIDI clock out…</p> : null}
      {report !== '' && !changing ? <p role="status">{report}</p> : null}
      {!noPort && !shown.beats && shown.mtc === null ? <p>Neither clock nor timecode is ticked: nothing is sent.</p> : null}
      {listError !== '' ? <p role="alert">{listError}</p> : null}
      {listError === '' && outputs !== null && outputs.length === 0 ? <p>No MIDI outputs found.</p> : null}
      {error !== '' ? <p role="alert">{error}</p> : null}
      <p className="muted">Drum machines, loopers and arpeggiators on this port follow the song’s tempo, start and stop.</p>
    </fieldset>
  );
}

// The dialog ------------------------------------------------------------------------------------------

function Fact(props: { term: string; children: string }) {
  return (
    <>
      <dt>{props.term}</dt>
      <dd>{props.children}</dd>
    </>
  );
}

const reported = (v: number | null, show: (n: number) => string) => (v === null ? 'Not reported' : show(v));

export function AudioPreferencesDialog(props: {
  shell: AudioShell;
  audio: AudioStatus | null;
  onClose(): void;
  /** The transport store's refreshAudio. */
  onRefresh(): Promise<void>;
  recording: boolean;
  clock?: Clock;
}) {
  const { shell } = props;
  const audio = audioFacts(props.audio);
  const [busy, setBusy] = useState<'' | 'measure' | 'apply'>('');
  const [measurement, setMeasurement] = useState<LatencyMeasurement | null>(null);
  const [input, setInput] = useState('');
  const [applied, setApplied] = useState('');
  const [error, setError] = useState('');
  const busyRef = useRef(false);
  const gone = useGone();
  const refresh = useRef(props.onRefresh);
  refresh.current = props.onRefresh;
  useFocusTrap(true);

  // Refreshes at once, then two seconds after each refresh has finished.
  useEffect(() => {
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const tick = () => {
      Promise.resolve(refresh.current())
        .catch(() => undefined)
        .then(() => {
          if (!stopped) timer = setTimeout(tick, AUDIO_PREFS_POLL_MS);
        });
    };
    tick();
    return () => {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
    };
  }, []);

  // Another device, rate or buffer: the measurement shown and the chosen return input no longer hold.
  const deviceKey = `${audio?.driver}|${audio?.deviceName}|${audio?.sampleRate}|${audio?.bufferFrames}`;
  const firstKey = useRef(deviceKey);
  useEffect(() => {
    if (firstKey.current === deviceKey) return;
    firstKey.current = deviceKey;
    setMeasurement(null);
    setInput('');
  }, [deviceKey]);

  const exclusive = async (kind: 'measure' | 'apply', work: () => Promise<void>) => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(kind);
    setError('');
    try {
      await work();
    } catch (failure) {
      if (!gone.current) setError(failureText(failure));
    } finally {
      busyRef.current = false;
      if (!gone.current) setBusy('');
    }
  };

  const apply = (setup: AudioSetup) =>
    void exclusive('apply', async () => {
      setApplied('');
      await shell.command('set_audio_setup', { setup });
      if (gone.current) return;
      setMeasurement(null);
      setInput('');
      await props.onRefresh();
      if (!gone.current) setApplied('Audio setup applied. Detect latency below to measure this configuration.');
    });

  const measure = () =>
    void exclusive('measure', async () => {
      setMeasurement(null);
      const reply = await shell.command('measure_latency', { input: input === '' ? null : Number(input) });
      if (gone.current) return;
      setMeasurement(reply);
      await props.onRefresh();
    });

  const figure = latencyFigure(audio);
  const inputs = audio?.inputChannels ?? null;
  const detectDisabled = busy !== '' || !audio?.ready || !inputs;
  return (
    <div className="scrim">
      <section
        className="dialog audio-prefs"
        role="dialog"
        aria-modal="true"
        aria-labelledby="audio-prefs-heading"
        onKeyDown={(e) => {
          if (e.key !== 'Escape') return;
          e.stopPropagation();
          e.preventDefault();
          if (!busyRef.current) props.onClose();
        }}
      >
        <h2 id="audio-prefs-heading">Audio preferences</h2>
        <p className="dialog-subtitle">Current device and latency</p>
        <p className="audio-prefs-status" role="status">
          {audio?.error || (audio?.ready ? 'Audio ready' : 'Audio is starting…')}
        </p>
        {figure ? (
          <p className={`audio-prefs-delay ${figure.grade}`}>
            {`Your guitar reaches your ears in ${figure.measured ? '' : 'about '}${Math.round(figure.ms)} ms${figure.grade === 'good' ? ': feels instant.' : ': you may feel a delay.'}`}
          </p>
        ) : null}
        <FindBestSetting invoke={commandOf(shell)} recording={props.recording} disabled={busy !== ''} onDone={() => void props.onRefresh()} clock={props.clock} />
        <AudioDeviceForm audio={audio} command={shell.command.bind(shell)} busy={busy !== ''} onApply={apply} />
        {applied !== '' ? <p role="status">{applied}</p> : null}
        <dl className="audio-facts">
          <Fact term="Driver">{audio ? driverLabel(audio.driver) : 'Not reported'}</Fact>
          <Fact term="Device">{audio?.deviceName || 'Not reported'}</Fact>
          <Fact term="Sample rate">{reported(audio?.sampleRate ?? null, kiloHertz)}</Fact>
          <Fact term="Buffer">
            {audio?.bufferFrames != null
              ? `${audio.bufferFrames} frames · ${milliseconds(audio.bufferMs)}${audio.bufferNote ? ` ${audio.bufferNote}` : ''}`
              : 'Not reported'}
          </Fact>
          <Fact term="Output latency">{milliseconds(audio?.outputLatencyMs ?? null)}</Fact>
          <Fact term="Input channels">{reported(audio?.inputChannels ?? null, String)}</Fact>
          <Fact term="Input dropouts">{reported(audio?.inputDropouts ?? null, String)}</Fact>
          <Fact term="Output dropouts">{reported(audio?.outputDropouts ?? null, String)}</Fact>
          <Fact term="Measured round trip">{audio?.roundTripMs != null ? milliseconds(audio.roundTripMs) : 'Not measured'}</Fact>
          <Fact term="Loopback input">{audio?.loopbackInput != null ? inputLabel(audio, audio.loopbackInput) : 'Not measured'}</Fact>
          <Fact term="SoundFont">{audio === null || audio.soundfont === null ? 'Loading…' : audio.soundfont || 'Unavailable'}</Fact>
        </dl>
        <p className="muted">
          Dropouts count audio gaps since the device opened; these counts refresh every two seconds while this dialog is open. If they keep rising during playback or recording, try a larger ASIO
          buffer when available.
        </p>
        <p className="muted">Round trip includes output and input latency. It is measured separately from the driver's reported output latency.</p>
        <fieldset className="detect-latency">
          <legend>Detect latency</legend>
          <p>Plays a short audible test sweep on every output and listens for its return. Takes 2–20 seconds.</p>
          {inputs === null ? <p>Latency detection requires an engine that reports audio inputs.</p> : inputs === 0 ? <p>This device reports no input channels.</p> : null}
          <label>
            Return input{' '}
            <select value={input} disabled={detectDisabled} onChange={(e) => setInput(e.target.value)}>
              <option value="">Find automatically</option>
              {audio && inputs
                ? Array.from({ length: inputs }, (_, i) => (
                    <option key={i} value={String(i)}>
                      {inputLabel(audio, i)}
                    </option>
                  ))
                : null}
            </select>
          </label>
          <button type="button" disabled={detectDisabled} onClick={measure}>
            {busy === 'measure' ? 'Detecting…' : 'Play sweep and detect latency'}
          </button>
          {busy === 'measure' ? <p role="status">Listening for the test sweep…</p> : null}
          {busy === 'apply' ? <p role="status">Restarting audio…</p> : null}
          {measurement ? (
            <p className="latency-result">{`Measured from ${measurement.runsMs.length} runs · correlation ${(measurement.correlation ?? 0).toFixed(2)}`}</p>
          ) : null}
        </fieldset>
        {error !== '' ? <p role="alert">{error}</p> : null}
        <MidiClockForm audio={audio} command={shell.command.bind(shell)} onRefresh={() => props.onRefresh()} />
        <ControllerAssignments shell={shell} />
        <div className="dialog-actions">
          <button type="button" disabled={busy !== ''} onClick={() => props.onClose()}>
            Close
          </button>
        </div>
      </section>
    </div>
  );
}

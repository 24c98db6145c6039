// The two recording panels of the score column: audio (arm tracks, choose their inputs and
// monitoring, record from the playhead and keep the take) and MIDI keyboard (connect a keyboard
// to a MIDI track, record from the playhead and write the take as a clip). Recording state is
// the engine's: both mirror it from the transport position and the MIDI input state.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import type { Operation } from '../document/client';
import type { CommandName, ProjectAudioTrack, Reply } from '../generated/commands';
import { useCommand, useStore, useWindowStore } from '../document/hooks';
import type { Song } from '../document/types';
import { errorText, type Shell } from '../shell/client';
import type { TransportSnapshot, TransportStore } from '../transport/store';
import {
  AUDIO_TEXTS,
  MIDI_TEXTS,
  audioStatusLine,
  channelChoices,
  keptMidiText,
  keptTakeText,
  midiLoadError,
  midiRecordingLine,
} from './recording';
import { MidiPortSelect } from '../controls/MidiPortSelect';

export interface RecordingClient {
  readonly changingDocument: boolean;
  command<K extends CommandName>(operation: Operation<K>): Promise<Reply[K]>;
}

export interface RecordingPanelProps {
  song: Song | null;
  position: TransportSnapshot | null;
  shell: Pick<Shell, 'command'>;
  client: RecordingClient;
  visible: boolean;
  /** The transport's latest position when an action starts (the prop may be a few reports old). */
  now?: () => TransportSnapshot | null;
}

/** One action at a time (ignored while busy or while the document changes). */
function useActions(client: RecordingClient) {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const gone = useRef(false);
  useEffect(() => {
    gone.current = false;
    return () => {
      gone.current = true;
    };
  }, []);
  const act = async (body: () => Promise<void>, onError: (text: string) => void, after?: () => Promise<unknown>) => {
    if (running.current || client.changingDocument) return;
    running.current = true;
    setBusy(true);
    onError('');
    try {
      await body();
    } catch (failure) {
      if (!gone.current) onError(errorText(failure));
    } finally {
      running.current = false;
      if (!gone.current) setBusy(false);
      await after?.();
    }
  };
  return { busy, act, gone };
}

export function AudioRecordingPanel(props: RecordingPanelProps) {
  const { shell, client, position } = props;
  const [tracks, setTracks] = useState<ProjectAudioTrack[]>([]);
  const [channels, setChannels] = useState(0);
  const [device, setDevice] = useState<string | null>(null);
  const [armed, setArmed] = useState<string[]>([]);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const [started, setStarted] = useState(false);
  const { busy, act, gone } = useActions(client);
  const engineRecording = position?.recording === true;
  // Started here, the panel counts as recording until the transport says otherwise.
  const sawEngine = useRef(false);
  useEffect(() => {
    if (engineRecording) sawEngine.current = true;
    else if (sawEngine.current) {
      sawEngine.current = false;
      setStarted(false);
    }
  }, [engineRecording]);
  const recording = engineRecording || started;

  const refresh = async () => {
    const failures: string[] = [];
    const [arrangement, audio, ids] = await Promise.all([
      shell.command('get_arrangement').catch((f: unknown) => void failures.push(errorText(f))),
      shell.command('audio_status').catch((f: unknown) => void failures.push(errorText(f))),
      shell.command('armed_tracks').catch((f: unknown) => void failures.push(errorText(f))),
    ]);
    if (gone.current) return;
    if (arrangement) setTracks(arrangement.audioTracks ?? []);
    if (audio) {
      setChannels(Math.max(0, Math.floor(audio.inputChannels)));
      setDevice(audio.inputDevice ?? null);
    }
    if (ids) setArmed(ids);
    if (failures.length > 0) setError(failures[0]!);
  };
  // Hidden, the panel reads nothing: a song change (every edit) costs no commands then.
  const shown = props.visible || recording;
  useEffect(() => {
    if (shown) void refresh();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.song, shown]);

  if (!shown) return null;
  const armedAudio = tracks.filter((t) => armed.includes(t.id ?? ''));
  const record = () =>
    act(async () => {
      const midi = await shell.command('midi_input_state');
      if (midi.recording) throw new Error(AUDIO_TEXTS.midiFirst);
      await shell.command('record_start', { fromSpace: (props.now?.() ?? position)?.space ?? 0, punch: null });
      if (!gone.current) setStarted(true);
    }, setError);
  const stop = () =>
    act(
      async () => {
        const reply = await client.command({ name: 'record_stop', args: {} });
        if (gone.current) return;
        setStarted(false);
        setStatus(keptTakeText(reply));
      },
      setError,
      refresh,
    );
  const change = (id: string, patch: Record<string, unknown>) => act(async () => void (await client.command({ name: 'update_audio_track', args: { id, patch } })), setError, refresh);
  const line = audioStatusLine({ recording, countingIn: position?.countingIn === true, busy, armed: armedAudio.length });
  const locked = busy || recording;

  return (
    <section className="recording-controls" aria-label="Audio recording">
      <div className="recording-row">
        <button type="button" className="record" disabled={busy || recording || armedAudio.length === 0} onClick={() => void record()}>
          Record from playhead
        </button>
        <button type="button" disabled={!recording || busy} onClick={() => void stop()}>
          Stop and keep take
        </button>
        <span role="status">{line}</span>
      </div>
      {status ? <p className="recording-status">{status}</p> : null}
      {error ? (
        <p role="alert">
          {error}{' '}
          <button
            type="button"
            onClick={() => {
              setError('');
              void refresh();
            }}
          >
            Refresh recording inputs
          </button>
        </p>
      ) : null}
      <details className="recording-inputs">
        <summary>Recording inputs and arm tracks</summary>
        <p className="muted">
          Choose the audio interface in audio settings first. {AUDIO_TEXTS.model12} Count-in follows practice settings; recording requires 100% playback speed.
        </p>
        {tracks.length === 0 ? <p>{AUDIO_TEXTS.noTracks}</p> : null}
        {channels === 0 ? <p>{AUDIO_TEXTS.noInputs}</p> : null}
        <button type="button" disabled={locked} onClick={() => void refresh()}>
          Refresh inputs
        </button>
        {tracks.map((t) => {
          const id = t.id ?? '';
          const name = t.name ?? '';
          const on = armed.includes(id);
          const stored = t.input && typeof t.input.channel === 'number' ? Math.floor(t.input.channel) : -1;
          return (
            <div className="clip-tool" key={id}>
              <strong>{name}</strong>
              <button
                type="button"
                aria-pressed={on}
                disabled={locked}
                onClick={() =>
                  void act(async () => {
                    const reply = await shell.command('arm_track', { id, armed: !on });
                    if (!gone.current) setArmed(reply);
                  }, setError)
                }
              >
                {on ? `Disarm ${name}` : `Arm ${name}`}
              </button>
              <label>
                Input channel{' '}
                <select
                  aria-label={`${name} input channel`}
                  disabled={locked}
                  value={stored >= 0 ? String(stored) : ''}
                  onChange={(e) => e.target.value !== '' && void change(id, { input: { device, channel: Number(e.target.value) } })}
                >
                  <option value="" disabled>
                    Choose input
                  </option>
                  {channelChoices(stored, channels).map((c) => (
                    <option key={c.value} value={String(c.value)}>
                      {c.label}
                    </option>
                  ))}
                </select>
              </label>
              <label>
                Monitor{' '}
                <select aria-label={`${name} monitor`} disabled={locked} value={t.monitor || 'auto'} onChange={(e) => void change(id, { monitor: e.target.value })}>
                  <option value="auto">While armed</option>
                  <option value="on">Always on</option>
                  <option value="off">Off</option>
                </select>
              </label>
            </div>
          );
        })}
      </details>
    </section>
  );
}

const TIMINGS = [
  ['', 'Keep played timing'],
  ['1', 'Quantize to sixteenths'],
  ['2', 'Quantize to eighths'],
  ['4', 'Quantize to quarters'],
] as const;

export function MidiRecordingPanel(props: RecordingPanelProps & { audioRecording?: boolean }) {
  const { shell, client, position, song } = props;
  const store = useWindowStore();
  // The keyboard input and the MIDI tracks are the window store's; only the ports are read here,
  // while the panel shows and when asked.
  const state = useStore((s) => s.midi);
  const arrangement = useStore((s) => s.arrangement);
  const midiTracks = useMemo(() => arrangement?.midiTracks ?? [], [arrangement]);
  const inputs = useCommand('midi_inputs', {}, { enabled: props.visible });
  const ports = inputs.value ?? [];
  const loadError = inputs.error ? midiLoadError(inputs.error) : '';
  const [port, setPort] = useState('');
  const [dest, setDest] = useState('');
  const [overdub, setOverdub] = useState(true);
  const [timing, setTiming] = useState('');
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const { busy, act, gone } = useActions(client);
  const tabCount = song?.tracks.length ?? 0;

  const connectedPort = state?.port ?? null;
  const connectedTrack = state?.track ?? null;
  useEffect(() => {
    if (connectedPort) setPort(connectedPort);
  }, [connectedPort]);
  useEffect(() => {
    setDest((d) => {
      if (d !== '' && midiTracks.some((t) => t.id === d)) return d;
      const connected = connectedTrack !== null ? midiTracks[connectedTrack - tabCount] : undefined;
      return connected?.id ?? '';
    });
  }, [midiTracks, connectedTrack, tabCount]);
  const refresh = () => {
    inputs.reload();
    void store.readParts(['midi', 'arrangement']);
  };

  const midiRecording = state?.recording === true;
  if (!props.visible && !midiRecording) return null;
  const destIndex = midiTracks.findIndex((t) => t.id === dest);
  const portPresent = port !== '' && ports.includes(port);
  const locked = busy || client.changingDocument || props.audioRecording === true;
  // The input's replies are the store's keyboard input: nothing reads it again after them.
  const connect = async () => store.takePart('midi', await shell.command('midi_input_set', { port, track: tabCount + destIndex }));
  const run = (body: () => Promise<void>) => act(body, setError);
  const connectedTo = (() => {
    if (!state?.port) return '';
    const t = state.track;
    let where = 'Listen only';
    if (t !== null && t < tabCount) where = song?.tracks[t]?.name ?? `Track ${t + 1}`;
    else if (t !== null && midiTracks[t - tabCount]) where = midiTracks[t - tabCount]?.name ?? '';
    return `Connected: ${state.port} · ${where}`;
  })();
  const line = midiRecording ? midiRecordingLine(position) : '';
  const open = midiRecording || status !== '' || error !== '' || loadError !== '';

  return (
    <section className="recording-controls" aria-label="MIDI keyboard recording">
      <details className="recording-inputs" open={open || undefined}>
        <summary>MIDI keyboard and recording</summary>
        <p className="muted">{MIDI_TEXTS.explain}</p>
        {loadError ? <p role="alert">{loadError}</p> : null}
        {ports.length === 0 && !loadError ? <p>{MIDI_TEXTS.noPorts}</p> : null}
        {midiTracks.length === 0 && !loadError ? <p>{MIDI_TEXTS.noTracks}</p> : null}
        <label>
          MIDI input{' '}
          <MidiPortSelect label="MIDI input port" disabled={locked || midiRecording} ports={ports} port={port} onChange={setPort} />
        </label>
        <label>
          Destination{' '}
          <select aria-label="MIDI recording track" disabled={locked || midiRecording} value={dest} onChange={(e) => setDest(e.target.value)}>
            <option value="">Choose a MIDI track</option>
            {midiTracks.map((t) => (
              <option key={t.id ?? ''} value={t.id ?? ''}>
                {t.name ?? ''}
              </option>
            ))}
          </select>
        </label>
        <label>
          <input type="checkbox" checked={overdub} disabled={locked || midiRecording} onChange={(e) => setOverdub(e.target.checked)} /> Overdub (keep existing notes)
        </label>
        <label>
          Timing{' '}
          <select aria-label="MIDI recording timing" disabled={locked || midiRecording} value={timing} onChange={(e) => setTiming(e.target.value)}>
            {TIMINGS.map(([v, label]) => (
              <option key={v} value={v}>
                {label}
              </option>
            ))}
          </select>
        </label>
        <div className="recording-row">
          <button type="button" disabled={locked || midiRecording} onClick={() => void refresh()}>
            Refresh MIDI inputs
          </button>
          <button type="button" disabled={locked || midiRecording || !portPresent || destIndex < 0} onClick={() => void run(connect)}>
            Connect keyboard
          </button>
          <button
            type="button"
            disabled={locked || midiRecording || !state?.port}
            onClick={() =>
              void run(async () => {
                store.takePart('midi', await shell.command('midi_input_set', { port: null, track: null }));
                if (!gone.current) setPort('');
              })
            }
          >
            Disconnect keyboard
          </button>
          {midiRecording ? (
            <button
              type="button"
              disabled={busy}
              onClick={() =>
                void run(async () => {
                  await shell.command('transport_stop');
                  const reply = await client.command({ name: 'midi_record_stop', args: { grid: 1, remap: null, overdub, quantize: timing === '' ? null : Number(timing) } });
                  if (!gone.current) setStatus(keptMidiText(reply));
                })
              }
            >
              Stop and keep MIDI
            </button>
          ) : (
            <button
              type="button"
              className="record"
              disabled={locked || !portPresent || destIndex < 0}
              onClick={() =>
                void run(async () => {
                  await connect();
                  await shell.command('midi_record_start', { midiTrack: dest });
                  // The input now records: its reply names nothing, the input is the one connected just before.
                  const input = store.snapshot().midi;
                  store.takePart('midi', { port: input?.port ?? port, track: input?.track ?? null, recording: true, step: false });
                  await shell.command('transport_play', { fromSpace: (props.now?.() ?? position)?.space ?? 0, tracks: null });
                })
              }
            >
              Record MIDI from playhead
            </button>
          )}
        </div>
        {connectedTo ? <p>{connectedTo}</p> : null}
        {line ? <p role="status">{line}</p> : null}
        {status ? <p role="status">{status}</p> : null}
        {error ? <p role="alert">{error}</p> : null}
      </details>
    </section>
  );
}

/**
 * Both panels of the score column. They render again when the transport starts or stops
 * playing, recording or counting in, not with every report; an action reads the latest position.
 */
export function ScoreRecording(props: Omit<RecordingPanelProps, 'position' | 'now'> & { transport: TransportStore }) {
  const { transport, ...rest } = props;
  useSyncExternalStore(
    (l) => transport.subscribe('position', l),
    () => {
      const p = transport.position;
      return p ? `${p.playing}:${p.recording}:${p.countingIn}` : '';
    },
  );
  const position = transport.position;
  const now = () => transport.position;
  return (
    <div className="score-recording">
      <MidiRecordingPanel {...rest} position={position} now={now} audioRecording={position?.recording === true} />
      <AudioRecordingPanel {...rest} position={position} now={now} />
    </div>
  );
}

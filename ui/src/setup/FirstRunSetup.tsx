// The guitar set-up: five steps from plugging in to playing along with a slow loop of the demo
// song. Everything it makes (the Guitar track, its rig, the loop, the speed) stays afterwards.

import { useEffect, useRef, useState } from 'react';
import type { ArrangementReply, AudioDeviceInfo, CommandName, Reply } from '../generated/commands';
import { useCommand } from '../document/hooks';
import { errorText, type Shell } from '../shell/client';
import { commandOf } from '../shell/commands';
import type { Operation } from '../document/client';
import type { Song } from '../document/types';
import { driverLabel, inputLabel, inputShortLabel, latencyFigure, audioFacts, gradeOf, type Driver } from '../audio/audio';
import { FindBestSetting } from '../audio/AudioPreferences';
import type { WindowStore } from '../document/store';
import type { ChainEffect } from '../mirror/macros';
import type { Section } from '../transport/controls';
import type { AudioStatus, SettingsPatch, TransportSettings, TransportSnapshot } from '../transport/store';
import { RigKnobs } from './RigKnobs';
import { decibels, delayText, fallingPeak, HEADINGS, loudest, markFirstRun, meterPercent, MOVING, setupLoop, signed, SPEAKER_DEVICE, speedUp, STEPS, tunerReading, tunerText } from './firstRun';

export const LEVEL_POLL_MS = 66;
export const NO_SONG = 'Open a song first, then try Help > Set up my guitar again.';
export const NO_TRACK = "The guitar track couldn't be made.";
const RIGS = ['Clean', 'Crunch', 'Lead'] as const;

export interface GuitarTrack {
  id: string;
  tuner: string | null;
  effects: ChainEffect[];
}

/** An `input_levels` reply as the meters show it: each level within 0..1. */
export function meterLevels(levels: readonly number[]): number[] {
  return levels.map((l) => Math.min(1, Math.max(0, l)));
}

export interface FirstRunSetupProps {
  /** The typed client, and the untyped road that Find the best setting (of the audio preferences) still takes. */
  shell: Pick<Shell, 'command'>;
  /** The document client: edits and commands that change the song. */
  session: { command<K extends CommandName>(op: Operation<K>): Promise<Reply[K]> };
  /**
   * The window's store: its arrangement after the set-up's writes (settled), the arming reply as
   * its armed tracks, and its writer for the rig's knobs.
   */
  store: Pick<WindowStore, 'settled' | 'takePart' | 'writer'>;
  song: Song | null;
  audio: AudioStatus | null;
  position: TransportSnapshot | null;
  settings: TransportSettings | null;
  sections: readonly Section[];
  storage: Storage | null;
  refreshAudio(): Promise<void> | void;
  openSong(path: string): Promise<boolean>;
  update(patch: SettingsPatch): Promise<void> | void;
  play(fromSpace: number): Promise<void> | void;
  stop(): Promise<void> | void;
  onClose(reason: 'next' | 'welcome'): void;
}

/** The ids of the arrangement's audio tracks. */
const audioIds = (arrangement: ArrangementReply | null) => (arrangement?.audioTracks ?? []).map((t) => t.id ?? '');

function guitarOf(state: { arrangement: ArrangementReply | null }, id: string): GuitarTrack | null {
  const track = state.arrangement?.audioTracks?.find((t) => t.id === id);
  if (!track) return null;
  const effects: ChainEffect[] = track.effects ?? [];
  const tuner = effects.find((e) => e.kind === 'util.tuner');
  return { id, tuner: tuner?.id ?? null, effects };
}

export function FirstRunSetup(props: FirstRunSetupProps) {
  const [step, setStep] = useState(0);
  const [levels, setLevels] = useState<number[]>([]);
  const [input, setInput] = useState<number | null>(null);
  const [byLevel, setByLevel] = useState(false);
  const [guitar, setGuitar] = useState<GuitarTrack | null>(null);
  const [rig, setRig] = useState<string | null>(null);
  const [measuredMs, setMeasuredMs] = useState<number | null>(null);
  const [busy, setBusy] = useState('');
  const [error, setError] = useState('');
  const [loopName, setLoopName] = useState<string | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const gone = useRef(false);
  const clicked = useRef(false);
  const trackTried = useRef(false);
  const loopDone = useRef(false);
  useEffect(
    () => () => {
      gone.current = true;
    },
    [],
  );
  const facts = audioFacts(props.audio);
  const inputCount = Math.max(facts?.inputChannels ?? 0, facts?.inputNames.length ?? 0);

  // Step 1: the levels, only while the step shows.
  useEffect(() => {
    if (step !== 0) return;
    let stopped = false;
    const read = () => {
      void latest.current.shell.command('input_levels').then(
        (reply) => {
          if (stopped) return;
          const now = meterLevels(reply);
          setLevels((old) => {
            const next = now.map((l, i) => fallingPeak(old[i] ?? 0, l));
            if (!clicked.current) {
              const chosen = loudest(now);
              if (chosen !== null) {
                setInput(chosen);
                setByLevel(true);
              }
            }
            return next;
          });
        },
        () => null,
      );
    };
    const timer = setInterval(read, LEVEL_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [step]);

  // Later changes of the chosen input go to the guitar track at once.
  const sentInput = useRef<number | null>(null);
  useEffect(() => {
    if (!guitar || input === null || sentInput.current === input) return;
    sentInput.current = input;
    void props.session.command({ name: 'update_audio_track', args: { id: guitar.id, patch: { input: { device: null, channel: input } } } }).catch((f: unknown) => !gone.current && setError(errorText(f)));
  }, [guitar, input, props.session]);

  // Step 3: the guitar track, once per entry (again after a failure).
  useEffect(() => {
    if (step !== 2 || guitar || trackTried.current) return;
    trackTried.current = true;
    void (async () => {
      const p = latest.current;
      setBusy('Setting up your guitar…');
      setError('');
      try {
        const path = await p.shell.command('demo_song');
        if (path === '') throw NO_SONG;
        const songBefore = latest.current.song;
        await p.openSong(path);
        // The main window's open replaces the document; its new song reaches this view a render later.
        for (let i = 0; i < 50 && latest.current.song === songBefore && latest.current.song?.path !== path && !gone.current; i++) await new Promise((r) => setTimeout(r, 20));
        const song = latest.current.song;
        if (!song) throw NO_SONG;
        // The track's id is the one the arrangement after the write holds and the one before did not.
        const before = await p.store.settled();
        const known = new Set(audioIds(before.arrangement));
        const linked = typeof song.tracks[0]?.id === 'string' && song.tracks[0].id !== '' ? song.tracks[0].id : null;
        await p.session.command({ name: 'add_audio_track', args: { name: 'Guitar', linkedTrack: linked } });
        const after = await p.store.settled();
        const id = audioIds(after.arrangement).find((t) => t !== '' && !known.has(t));
        if (!id) throw NO_TRACK;
        const channel = input ?? 0;
        sentInput.current = channel;
        await p.session.command({ name: 'update_audio_track', args: { id, patch: { input: { device: null, channel }, monitor: 'on' } } });
        await p.session.command({ name: 'load_chain_preset', args: { chain: { audioTrack: id }, name: 'Crunch', factory: true } });
        p.store.takePart('armed', await p.shell.command('arm_track', { id, armed: true }));
        const read = guitarOf(await p.store.settled(), id);
        if (!read) throw NO_TRACK;
        if (gone.current) return;
        setGuitar(read);
        setRig('Crunch');
      } catch (failure) {
        trackTried.current = false;
        if (!gone.current) setError(errorText(failure));
      } finally {
        if (!gone.current) setBusy('');
      }
    })();
    // Runs when the step is reached.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [step]);
  // Entering the step again after a failure tries again.
  useEffect(() => {
    if (step !== 2 && !guitar) trackTried.current = false;
  }, [step, guitar]);

  // Step 5: the loop at 75% with a bar of count-in, once.
  useEffect(() => {
    if (step !== 4 || loopDone.current || !props.song) return;
    const chosen = setupLoop(props.song, props.sections);
    if (!chosen) return;
    loopDone.current = true;
    setLoopName(chosen.name);
    void (async () => {
      await props.update({ speed: 0.75, loop: chosen.loop, countInBars: 1 });
      await props.play(chosen.loop.start);
    })().catch((f: unknown) => !gone.current && setError(errorText(f)));
  }, [step, props]);

  const loadRig = async (name: string) => {
    if (!guitar || busy) return;
    setBusy(`Loading ${name}…`);
    setError('');
    try {
      await props.session.command({ name: 'load_chain_preset', args: { chain: { audioTrack: guitar.id }, name, factory: true } });
      const read = guitarOf(await props.store.settled(), guitar.id);
      if (!gone.current && read) {
        setGuitar(read);
        setRig(name);
      }
    } catch (failure) {
      if (!gone.current) setError(errorText(failure));
    } finally {
      if (!gone.current) setBusy('');
    }
  };

  const close = (how: 'skipped' | 'done', reason: 'next' | 'welcome') => {
    markFirstRun(props.storage, how);
    if (how === 'skipped' && props.position?.playing) void props.stop();
    props.onClose(reason);
  };

  const measure = async () => {
    setBusy('Listening for the test sound…');
    setError('');
    try {
      const m = await props.shell.command('measure_latency', { input: null });
      if (!gone.current) setMeasuredMs(m.roundTripMs);
      await props.refreshAudio();
    } catch (failure) {
      if (!gone.current) setError(`${errorText(failure)} The estimate above still holds.`);
    } finally {
      if (!gone.current) setBusy('');
    }
  };

  const figure = measuredMs !== null ? { ms: measuredMs, measured: true, grade: gradeOf(measuredMs) } : latencyFigure(props.audio);
  const readout = guitar?.tuner ? props.position?.audioReadouts.find((r) => r.track === guitar.id && r.effect === guitar.tuner) : undefined;
  const tuning = tunerReading(readout?.value);
  const speed = props.settings?.speed ?? 1;

  const nextEnabled = step === 0 ? input !== null : step === 2 ? guitar !== null : true;
  return (
    <div className="scrim">
      <section
        className="dialog first-run"
        role="dialog"
        aria-label="Set up my guitar"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            e.preventDefault();
            close('skipped', 'next');
          }
        }}
      >
        <div className="eyebrow">SET UP MY GUITAR</div>
        <ol className="setup-steps" aria-label="Steps">
          {STEPS.map((name, i) => (
            <li key={name} className={i < step ? 'done' : i === step ? 'now' : undefined} aria-current={i === step ? 'step' : undefined}>
              {name}
            </li>
          ))}
        </ol>
        <h2>{HEADINGS[step]}</h2>
        {step === 0 ? (
          <div className="setup-plug">
            <p>Play a string — the one that moves is your guitar.</p>
            {inputCount === 0 ? (
              <p className="muted">This device has no inputs. Choose your audio interface below.</p>
            ) : (
              <div role="radiogroup" aria-label="Inputs" className="setup-inputs">
                {Array.from({ length: inputCount }, (_, i) => {
                  const level = levels[i] ?? 0;
                  const name = facts ? inputShortLabel(facts, i) : `Input ${i + 1}`;
                  return (
                    <label key={i} className={`setup-input${level >= MOVING ? ' moving' : ''}`} title={facts ? inputLabel(facts, i) : name}>
                      <input
                        type="radio"
                        name="setup-input"
                        checked={input === i}
                        onChange={() => {
                          clicked.current = true;
                          setInput(i);
                          setByLevel(false);
                        }}
                      />{' '}
                      {name}
                      <span className="setup-meter" role="meter" aria-label={`${name} level`} aria-valuemin={-60} aria-valuemax={0} aria-valuenow={Math.max(-60, Math.round(decibels(level)))}>
                        <span style={{ width: `${meterPercent(level)}%` }} />
                      </span>
                    </label>
                  );
                })}
              </div>
            )}
            {input !== null ? (
              <p role="status">
                Your guitar is on Input {input + 1}
                {byLevel ? ' (it moved)' : ''}. Click another input if that's wrong.
              </p>
            ) : null}
            {facts?.asioAvailable && facts.driver !== 'asio' ? <p className="muted">Using an audio interface? Choose ASIO: it has the smallest delay (Tunvale then has the interface to itself).</p> : null}
            <DeviceChoice shell={props.shell} driver={facts?.driver ?? 'wasapi'} device={facts?.deviceName ?? ''} jack={facts?.jackAvailable === true} asio={facts?.asioAvailable === true} refreshAudio={props.refreshAudio} onError={setError} />
          </div>
        ) : null}
        {step === 1 ? (
          <div className="setup-delay">
            <p className={figure ? figure.grade : undefined}>{delayText(figure)}</p>
            <p className="muted">{figure?.measured ? 'Measured: the time from playing a note to hearing it through Tunvale.' : "From your audio driver's own figures (buffer and output delay); a measurement plays a short test sound."}</p>
            <FindBestSetting
              invoke={commandOf(props.shell)}
              recording={props.position?.recording === true}
              onDone={() => {
                setMeasuredMs(null);
                void props.refreshAudio();
              }}
            />
            <button type="button" disabled={busy !== '' || !facts?.ready || inputCount === 0} onClick={() => void measure()}>
              Measure exactly
            </button>
          </div>
        ) : null}
        {step === 2 ? (
          <div className="setup-sound">
            <p>{guitar ? 'Play! Your guitar goes through the rig below. Swap it any time:' : 'Opening a song and making your guitar track…'}</p>
            <div className="setup-rigs">
              {RIGS.map((name) => (
                <button key={name} type="button" aria-pressed={rig === name} disabled={!guitar || busy !== ''} onClick={() => void loadRig(name)}>
                  {name}
                </button>
              ))}
            </div>
            {guitar ? <RigKnobs shell={props.store.writer} track={guitar.id} effects={guitar.effects} onChange={(effects) => !gone.current && setGuitar((g) => (g ? { ...g, effects } : g))} /> : null}
            <p className="muted">A track called Guitar is armed with monitoring on, under the song's tab. The rigs are in every track's chain presets too.</p>
            {SPEAKER_DEVICE.test(facts?.deviceName ?? '') ? <p className="muted">Tip: headphones or speakers on your interface sound far better than laptop speakers.</p> : null}
          </div>
        ) : null}
        {step === 3 ? (
          <div className="setup-tuner">
            <div
              className="tuner-meter"
              role="meter"
              aria-label="Tuner"
              aria-valuemin={-50}
              aria-valuemax={50}
              aria-valuenow={tuning ? Math.max(-50, Math.min(50, tuning.cents)) : 0}
              aria-valuetext={tuning ? `${tuning.note}, ${signed(tuning.cents)} cents` : 'No clear pitch'}
            >
              <span className={`tuner-note${tuning && Math.abs(tuning.cents) <= 5 ? ' in-tune' : ''}`}>{tuning ? tuning.note : '–'}</span>
              <span className={`tuner-marker${tuning ? '' : ' faint'}`} style={{ left: `${50 + Math.max(-50, Math.min(50, tuning?.cents ?? 0))}%` }} />
            </div>
            <p role="status">{tunerText(tuning)}</p>
          </div>
        ) : null}
        {step === 4 ? (
          <div className="setup-play">
            <p>{loopName && props.song ? `Looping ${loopName} of ${props.song.title.trim() || 'the song'} at ${Math.round(speed * 100)}%, after a bar of count-in.` : 'Getting the song ready…'}</p>
            <button type="button" onClick={() => void (props.position?.playing ? props.stop() : props.play(props.settings?.loop?.start ?? 0))}>
              {props.position?.playing ? 'Stop' : 'Play'}
            </button>{' '}
            <button type="button" disabled={speed >= 1} onClick={() => void props.update({ speed: speedUp(speed) })}>
              Speed up (+5%)
            </button>
            <p className="muted">Everything you just set up stays: the Guitar track, its rig, the loop and the speed are all in the control bar and the track.</p>
          </div>
        ) : null}
        {busy ? <p className="busy">{busy}</p> : null}
        {error ? <p role="alert">{error}</p> : null}
        <div className="dialog-buttons">
          <button type="button" onClick={() => close('skipped', 'next')}>
            Skip setup
          </button>
          {step >= 1 && step <= 3 ? (
            <button type="button" onClick={() => setStep(step - 1)}>
              Back
            </button>
          ) : null}
          {step <= 3 ? (
            <button type="button" className="primary" disabled={!nextEnabled} onClick={() => setStep(step + 1)}>
              Next
            </button>
          ) : (
            <>
              <button type="button" onClick={() => close('done', 'welcome')}>
                Coming from Kelvane? What's where…
              </button>
              <button type="button" className="primary" onClick={() => close('done', 'next')}>
                Done
              </button>
            </>
          )}
        </div>
      </section>
    </div>
  );
}

/** The set-up's audio device choice: a driver and a device, sent at once. */
function DeviceChoice(props: { shell: Pick<Shell, 'command'>; driver: Driver; device: string; jack: boolean; asio: boolean; refreshAudio(): Promise<void> | void; onError(t: string): void }) {
  const [driver, setDriver] = useState<Driver>(props.driver);
  useEffect(() => setDriver(props.driver), [props.driver]);
  // The chosen driver's devices; those of a driver chosen before are dropped.
  const read = useCommand('audio_devices', { driver });
  const devices: AudioDeviceInfo[] = (read.error ? null : read.value) ?? [];
  const drivers: Driver[] = ['wasapi'];
  if (props.asio) drivers.push('asio');
  if (props.jack) drivers.push('jack');
  const choose = async (device: string) => {
    try {
      await props.shell.command('set_audio_setup', { setup: { driver, device, sampleRate: null, bufferFrames: null } });
      await props.refreshAudio();
    } catch (failure) {
      props.onError(errorText(failure));
    }
  };
  return (
    <fieldset className="setup-device">
      <legend>Audio device</legend>
      <label>
        Driver{' '}
        <select value={driver} onChange={(e) => setDriver(e.target.value as Driver)}>
          {drivers.map((d) => (
            <option key={d} value={d}>
              {driverLabel(d)}
            </option>
          ))}
        </select>
      </label>{' '}
      <label>
        Device{' '}
        <select value="" onChange={(e) => e.target.value !== '' && void choose(e.target.value)}>
          <option value="">{driver === props.driver ? 'Choose…' : 'Choose a device…'}</option>
          {devices.map((d) => (
            <option key={d.name} value={d.name}>
              {d.name}
              {d.inputChannels > 0 ? ` (${d.inputChannels} in)` : ''}
            </option>
          ))}
        </select>
      </label>
    </fieldset>
  );
}

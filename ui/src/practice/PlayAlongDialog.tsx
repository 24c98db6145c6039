// The play-along game's dialog: choose the part, difficulty and input, play along with the
// scrolling highway, then see the results with stars, rank, a tip and the player's best.

import { useEffect, useRef, useState } from 'react';
import { errorText, type Shell } from '../shell/client';
import type { Song } from '../document/types';
import { audioFacts, inputLabel } from '../audio/audio';
import { writeText } from '../settings/store';
import type { AudioStatus, TransportSnapshot } from '../transport/store';
import {
  bestOf,
  DIFFICULTIES,
  DIFFICULTY_LABEL,
  drawHighway,
  highwayHeight,
  INTRO_KEY,
  introSeen,
  judgementText,
  partKey,
  toJudgement,
  readPlayAlongSettings,
  sectionKey,
  START_REFUSAL,
  storeBest,
  tipFor,
  toChart,
  toResults,
  writePlayAlongSettings,
  type Chart,
  type Comparison,
  type Difficulty,
  type Judgement,
  type PlayAlongSettings,
  type Results,
} from './playAlong';
import { MidiPortSelect } from '../controls/MidiPortSelect';

export interface PlayAlongDialogProps {
  shell: Pick<Shell, 'command' | 'on'>;
  storage: Storage | null;
  song: Song;
  initialTrack: number;
  position: TransportSnapshot | null;
  audio: AudioStatus | null;
  onClose(): void;
  onRunning(running: boolean): void;
  /** The speed trainer's note, or "". */
  note: string;
  /** The section equal to the loop, if any. */
  section: string | null;
  /** The key of Stop, shown on the stop button ("" without one). */
  stopKey: string;
  play(): Promise<void>;
  stop(): Promise<void>;
  now?: () => Date;
}

interface MidiState {
  port: string | null;
  track: number | null;
}

export function PlayAlongDialog(props: PlayAlongDialogProps) {
  const { shell, storage, song } = props;
  const [settings, setSettings] = useState<PlayAlongSettings>(() => readPlayAlongSettings(storage));
  const [track, setTrack] = useState(() => Math.min(Math.max(0, props.initialTrack), Math.max(0, song.tracks.length - 1)));
  const [intro, setIntro] = useState(() => !introSeen(storage));
  const [chart, setChart] = useState<Chart | null>(null);
  const [inputs, setInputs] = useState<string[]>([]);
  const [refresh, setRefresh] = useState(0);
  const [subscribed, setSubscribed] = useState(false);
  const [running, setRunning] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [last, setLast] = useState<Judgement | null>(null);
  const [results, setResults] = useState<Results | null>(null);
  const [comparison, setComparison] = useState<Comparison | null>(null);
  const busyRef = useRef(false);
  const runningRef = useRef(false);
  const gone = useRef(false);
  const midiBefore = useRef<MidiState | null>(null);
  const startSection = useRef<string | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const trackName = song.tracks[track]?.name || `Track ${track + 1}`;

  const markRunning = (on: boolean) => {
    runningRef.current = on;
    setRunning(on);
    latest.current.onRunning(on);
  };

  // The judgements, and Start stays off until the subscription is in place.
  useEffect(() => {
    let off = false;
    const stop = shell.on('play-along', (payload) => {
      if (!off) setLast(toJudgement(payload));
    });
    void stop.then(
      () => !off && setSubscribed(true),
      () => null,
    );
    return () => {
      off = true;
      void stop.then((s) => s()).catch(() => null);
    };
  }, [shell]);

  // The chart and the MIDI inputs for the part and difficulty.
  useEffect(() => {
    let off = false;
    shell.command('play_along_chart', { track, difficulty: settings.difficulty }).then(
      (reply) => !off && setChart(toChart(reply)),
      (failure: unknown) => {
        if (off) return;
        setChart(null);
        setError(errorText(failure));
      },
    );
    shell.command('midi_inputs').then(
      (reply) => !off && setInputs(reply),
      (failure: unknown) => !off && setError(errorText(failure)),
    );
    return () => {
      off = true;
    };
  }, [shell, track, settings.difficulty, refresh]);

  const putMidiBack = async () => {
    const before = midiBefore.current;
    midiBefore.current = null;
    if (before) await shell.command('midi_input_set', before);
  };

  // Closing the dialog (or a new document) while a game runs stops it and puts the MIDI input back.
  useEffect(
    () => () => {
      gone.current = true;
      if (runningRef.current) {
        runningRef.current = false;
        void (async () => {
          await latest.current.stop().catch(() => null);
          await shell.command('play_along_stop').catch(() => null);
          await putMidiBack().catch(() => null);
        })();
        latest.current.onRunning(false);
      }
    },
    // Once, when the dialog goes away.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  const change = (patch: Partial<PlayAlongSettings>) => setSettings((s) => ({ ...s, ...patch }));

  const start = async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    startSection.current = latest.current.section;
    setResults(null);
    setComparison(null);
    setLast(null);
    setError('');
    writePlayAlongSettings(storage, settings);
    let started = false;
    try {
      const st = await shell.command('midi_input_state');
      const pos = latest.current.position;
      if (st.recording || st.step || pos?.recording || pos?.playing) throw START_REFUSAL;
      if (settings.input === 'midi') {
        midiBefore.current = { port: st.port ?? null, track: st.track ?? null };
        await shell.command('midi_input_set', { port: settings.port, track });
      }
      const reply = await shell.command('play_along_start', { track, windows: null, input: settings.input === 'audio' ? settings.channel : null, difficulty: settings.difficulty });
      started = true;
      if (gone.current) {
        await shell.command('play_along_stop').catch(() => null);
        await putMidiBack().catch(() => null);
        return;
      }
      setChart(toChart(reply));
      markRunning(true);
      await latest.current.play();
    } catch (failure) {
      const message = errorText(failure);
      if (started) {
        markRunning(false);
        try {
          await latest.current.stop();
          await shell.command('play_along_stop');
          await putMidiBack().catch(() => null);
          if (!gone.current) setError(message);
        } catch (second) {
          if (!gone.current) setError(`${message}; stop failed: ${errorText(second)}`);
        }
      } else {
        try {
          await putMidiBack();
          if (!gone.current) setError(message);
        } catch (second) {
          if (!gone.current) setError(`${message}; MIDI restore failed: ${errorText(second)}`);
        }
      }
    } finally {
      busyRef.current = false;
      if (!gone.current) setBusy(false);
    }
  };

  const stopGame = async () => {
    if (busyRef.current || !runningRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      await latest.current.stop();
      const r = toResults(await shell.command('play_along_stop'));
      markRunning(false);
      const now = (latest.current.now ?? (() => new Date()))();
      const events = typeof window === 'undefined' ? null : window;
      const compared = storeBest(storage, partKey(song, track, trackName, r.difficulty), r, now, events);
      if (startSection.current) storeBest(storage, sectionKey(song, track, trackName, startSection.current), r, now, events);
      if (!gone.current) {
        setResults(r);
        setComparison(compared);
      }
      await putMidiBack();
    } catch (failure) {
      if (!gone.current) setError(errorText(failure));
    } finally {
      busyRef.current = false;
      if (!gone.current) setBusy(false);
    }
  };

  // Stop's key stops the game while it runs.
  const stopRef = useRef(stopGame);
  stopRef.current = stopGame;

  const facts = audioFacts(props.audio);
  const channels = Math.max(facts?.inputChannels ?? 0, facts?.inputNames.length ?? 0);
  const inputReady = settings.input === 'midi' ? inputs.includes(settings.port) : settings.channel < channels;
  const unmuted = chart ? chart.notes.filter((n) => !n.muted).length : 0;
  const pos = props.position;
  const canStart = !busy && subscribed && unmuted > 0 && inputReady && props.audio?.ready === true && !pos?.playing && !pos?.recording;
  const best = bestOf(storage, partKey(song, track, trackName, settings.difficulty));
  const status = last ? judgementText(last) : running ? (pos?.countingIn ? 'Count in…' : 'Play at the gold line') : 'Ready when you are';

  return (
    <div className="scrim">
      <section
        className="dialog play-along"
        role="dialog"
        aria-label="Play-along game"
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            if (!busyRef.current && !runningRef.current) props.onClose();
          } else if (runningRef.current && props.stopKey !== '' && keyName(e) === props.stopKey) {
            e.preventDefault();
            e.stopPropagation();
            void stopRef.current();
          }
        }}
      >
        <div className="dialog-head">
          <div className="eyebrow">PRACTICE · PLAY ALONG</div>
          <h2>{song.title.trim() || 'Play your part'}</h2>
          <button type="button" disabled={busy || running} onClick={props.onClose}>
            Close
          </button>
        </div>
        {intro && !running && !results ? (
          <div className="play-intro">
            <h3>How to play</h3>
            <ol>
              <li>
                <strong>Pick your part and how you'll play it.</strong> A MIDI keyboard, e-drums or MIDI guitar: choose MIDI and the device. A guitar or bass into your interface: choose Audio input and its channel, then run Preferences → Audio → Detect latency once so your notes are placed exactly.
              </li>
              <li>
                <strong>Play each note as it reaches the gold line.</strong> Lanes are the strings, lowest at the bottom like tab, with the fret on each note. Muted notes (x) aren't judged.
              </li>
              <li>
                <strong>Start, count in, play.</strong> The count-in and speed are your practice settings, so slow it down or loop a hard part there. Hits in a row raise the multiplier; Stop (F8) shows your results and your best.
              </li>
            </ol>
            <p className="muted">Easy plays the root of each chord with wider timing; Expert is the whole part, tight.</p>
            <button
              type="button"
              className="primary"
              onClick={() => {
                writeText(storage, INTRO_KEY, '1');
                setIntro(false);
              }}
            >
              Got it
            </button>
          </div>
        ) : null}
        {!intro && !running && !results ? (
          <div className="play-options">
            <label>
              Part{' '}
              <select value={track} disabled={busy} onChange={(e) => setTrack(Number(e.target.value))}>
                {song.tracks.map((t, i) => (
                  <option key={i} value={i}>
                    {t.name || `Track ${i + 1}`}
                  </option>
                ))}
              </select>
            </label>{' '}
            <label>
              Difficulty{' '}
              <select value={settings.difficulty} disabled={busy} onChange={(e) => change({ difficulty: e.target.value as Difficulty })}>
                {DIFFICULTIES.map((d) => (
                  <option key={d} value={d}>
                    {DIFFICULTY_LABEL[d]}
                  </option>
                ))}
              </select>
            </label>{' '}
            <label>
              Input{' '}
              <select value={settings.input} disabled={busy} onChange={(e) => change({ input: e.target.value === 'audio' ? 'audio' : 'midi' })}>
                <option value="midi">MIDI</option>
                <option value="audio">Audio input</option>
              </select>
            </label>{' '}
            {settings.input === 'midi' ? (
              <label>
                MIDI device{' '}
                <MidiPortSelect disabled={busy} ports={inputs} port={settings.port} onChange={(port) => change({ port })} placeholder="Choose a device" missing="hidden" />
              </label>
            ) : (
              <label>
                Audio channel{' '}
                <select value={settings.channel} disabled={busy} onChange={(e) => change({ channel: Number(e.target.value) })}>
                  {Array.from({ length: channels }, (_, i) => (
                    <option key={i} value={i}>
                      {facts ? inputLabel(facts, i) : `Input ${i + 1}`}
                    </option>
                  ))}
                </select>
              </label>
            )}
            {settings.input === 'audio' ? (
              <p className="muted">
                Use Preferences → Audio → Detect latency before playing. {facts?.roundTripMs != null ? `Measured round trip: ${facts.roundTripMs.toFixed(1)} ms.` : 'Latency has not been measured.'}
              </p>
            ) : null}
            <p className="play-best">
              {best
                ? `Your best on ${DIFFICULTY_LABEL[settings.difficulty]}: ${best.score}${best.rank ? ` (rank ${best.rank})` : ''}, ${Math.round(best.accuracy * 100)}% accuracy`
                : `No best yet on ${DIFFICULTY_LABEL[settings.difficulty]} for this part.`}
            </p>
            <p className="muted">Notes scroll toward the gold line. Muted notes (x) are not judged. Count-in and speed follow your practice settings.</p>
            <button type="button" disabled={busy} onClick={() => setRefresh((n) => n + 1)}>
              Refresh chart and inputs
            </button>{' '}
            <button type="button" onClick={() => setIntro(true)}>
              How to play
            </button>
          </div>
        ) : null}
        {!results ? (
          <div className="play-game">
            {chart ? (
              <>
                <p className="muted">
                  {unmuted} of {chart.fullNotes} notes · {DIFFICULTY_LABEL[chart.difficulty]}
                </p>
                <Highway chart={chart} seconds={running ? (pos?.seconds ?? 0) : 0} last={last} />
              </>
            ) : null}
            <p className="play-score" role="status">
              <span>Score {last?.score ?? 0}</span> <span>Streak {last?.streak ?? 0}</span> <span>×{last?.multiplier ?? 1}</span> <span className="play-status">{status}</span>
            </p>
            {running && props.note ? <p className="muted">{props.note}</p> : null}
            {running ? (
              <button type="button" className="primary" disabled={busy} onClick={() => void stopGame()}>
                Stop and show results{props.stopKey ? ` (${props.stopKey})` : ''}
              </button>
            ) : (
              <button type="button" className="primary" disabled={!canStart} onClick={() => void start()}>
                Start play-along
              </button>
            )}
          </div>
        ) : (
          <ResultsView results={results} comparison={comparison} onAgain={() => {
            setResults(null);
            setComparison(null);
            setLast(null);
            setRefresh((n) => n + 1);
          }} />
        )}
        {/* Last, so that the game never takes the dialog's button-row place. */}
        <p className="dialog-error" role="alert">
          {error}
        </p>
      </section>
    </div>
  );
}

function keyName(e: { key: string; ctrlKey: boolean; shiftKey: boolean; altKey: boolean }): string {
  return [e.ctrlKey ? 'Ctrl' : '', e.altKey ? 'Alt' : '', e.shiftKey ? 'Shift' : '', e.key === ' ' ? 'Space' : e.key].filter(Boolean).join('+');
}

function ResultsView(props: { results: Results; comparison: Comparison | null; onAgain(): void }) {
  const r = props.results;
  const c = props.comparison;
  const tip = tipFor(r);
  const figures: Array<[string, string]> = [
    ['Score', `${r.score} / ${r.maxScore}`],
    ['Hits', `${r.hits} / ${r.total}`],
    ['Early', String(r.early)],
    ['Late', String(r.late)],
    ['Misses', String(r.misses)],
    ['Wrong notes', String(r.wrong)],
    ['Best streak', String(r.bestStreak)],
    ['Perfect', String(r.perfect)],
    ['Good', String(r.good)],
    ['OK', String(r.ok)],
  ];
  return (
    <div className="play-results">
      <h3>Results · {DIFFICULTY_LABEL[r.difficulty]}</h3>
      <div className="play-stars" aria-label={`${r.stars} of 5 stars`}>
        {'★'.repeat(r.stars)}
        {'☆'.repeat(5 - r.stars)}
      </div>
      <p>{r.rank ? `Rank ${r.rank}` : 'Rank — (unfinished)'}</p>
      {c?.isNew ? <p className="play-new-best">New best!{c.previous ? ` Up from ${c.previous.score}.` : ''}</p> : c?.previous ? <p>Your best: {c.previous.score}{c.previous.rank ? ` (rank ${c.previous.rank})` : ''}</p> : null}
      {tip ? <p className="play-tip">{tip}</p> : null}
      <dl className="play-figures">
        {figures.map(([k, v]) => (
          <div key={k}>
            <dt>{k}</dt>
            <dd>{v}</dd>
          </div>
        ))}
      </dl>
      <button type="button" className="primary" onClick={props.onAgain}>
        Play again
      </button>
    </div>
  );
}

/** The scrolling lanes, drawn every animation frame while shown. */
export function Highway(props: { chart: Chart; seconds: number; last: Judgement | null }) {
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const height = highwayHeight(props.chart.lanes.length);
  useEffect(() => {
    let frame = 0;
    const paint = () => {
      const el = canvas.current;
      const ctx = el?.getContext('2d') ?? null;
      if (el && ctx) {
        const width = el.clientWidth || 600;
        const ratio = window.devicePixelRatio || 1;
        const h = highwayHeight(latest.current.chart.lanes.length);
        if (el.width !== Math.round(width * ratio) || el.height !== Math.round(h * ratio)) {
          el.width = Math.round(width * ratio);
          el.height = Math.round(h * ratio);
        }
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        drawHighway(ctx, latest.current.chart, latest.current.seconds, width, latest.current.last);
      }
      frame = requestAnimationFrame(paint);
    };
    frame = requestAnimationFrame(paint);
    return () => cancelAnimationFrame(frame);
  }, []);
  const kind = props.chart.drums ? 'drum' : 'string';
  return <canvas ref={canvas} className="play-highway" role="img" aria-label={`Scrolling ${kind} lanes, lowest at bottom. Play each note at the gold line.`} style={{ width: '100%', height: `${height}px` }} />;
}

// The play-along game's controller: the part, difficulty and input chosen, the chart and the MIDI
// inputs read for them, the judgements while a game runs, its start and stop (the MIDI input set
// for the game and put back after it), and the results with the player's best.

import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { errorText, type Shell } from '../shell/client';
import type { Song } from '../document/types';
import { audioFacts } from '../audio/audio';
import { writeText } from '../settings/store';
import type { AudioStatus, TransportSnapshot } from '../transport/store';
import {
  bestOf,
  INTRO_KEY,
  introSeen,
  judgementText,
  partKey,
  toJudgement,
  readPlayAlongSettings,
  toChart,
  type Chart,
  type Comparison,
  type Judgement,
  type PlayAlongSettings,
  type Results,
} from './playAlong';
import { gameRuns, type MidiState } from './playAlongRuns';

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

export type PlayAlongController = ReturnType<typeof usePlayAlongGame>;

function keyName(e: { key: string; ctrlKey: boolean; shiftKey: boolean; altKey: boolean }): string {
  return [e.ctrlKey ? 'Ctrl' : '', e.altKey ? 'Alt' : '', e.shiftKey ? 'Shift' : '', e.key === ' ' ? 'Space' : e.key].filter(Boolean).join('+');
}

export function usePlayAlongGame(props: PlayAlongDialogProps) {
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

  const { putMidiBack, start, stopGame } = gameRuns({
    shell,
    storage,
    song,
    track,
    trackName,
    settings,
    latest,
    gone,
    busyRef,
    runningRef,
    midiBefore,
    startSection,
    setBusy,
    setChart,
    setError,
    setLast,
    setResults,
    setComparison,
    markRunning,
  });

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

  // Stop's key stops the game while it runs.
  const stopRef = useRef(stopGame);
  stopRef.current = stopGame;

  /** Escape closes the dialog when no game runs; Stop's key stops a running game. */
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Escape') {
      e.stopPropagation();
      if (!busyRef.current && !runningRef.current) props.onClose();
    } else if (runningRef.current && props.stopKey !== '' && keyName(e) === props.stopKey) {
      e.preventDefault();
      e.stopPropagation();
      void stopRef.current();
    }
  };

  const closeIntro = () => {
    writeText(storage, INTRO_KEY, '1');
    setIntro(false);
  };
  const readAgain = () => setRefresh((n) => n + 1);
  const again = () => {
    setResults(null);
    setComparison(null);
    setLast(null);
    setRefresh((n) => n + 1);
  };

  const facts = audioFacts(props.audio);
  const channels = Math.max(facts?.inputChannels ?? 0, facts?.inputNames.length ?? 0);
  const inputReady = settings.input === 'midi' ? inputs.includes(settings.port) : settings.channel < channels;
  const unmuted = chart ? chart.notes.filter((n) => !n.muted).length : 0;
  const pos = props.position;
  const canStart = !busy && subscribed && unmuted > 0 && inputReady && props.audio?.ready === true && !pos?.playing && !pos?.recording;
  const best = bestOf(storage, partKey(song, track, trackName, settings.difficulty));
  const status = last ? judgementText(last) : running ? (pos?.countingIn ? 'Count in…' : 'Play at the gold line') : 'Ready when you are';

  return {
    props,
    song,
    settings,
    change,
    track,
    setTrack,
    intro,
    setIntro,
    closeIntro,
    chart,
    inputs,
    running,
    busy,
    error,
    last,
    results,
    comparison,
    facts,
    channels,
    unmuted,
    canStart,
    best,
    status,
    start,
    stopGame,
    onKeyDown,
    readAgain,
    again,
  };
}

// The play-along game's start and stop: the MIDI input set for the game and put back after it,
// a start refused while the song plays or records, the results stored as the player's bests, and
// a failure at either end shown with what it undid. The controller (usePlayAlongGame.ts) gives
// them its state setters and refs.

import type { Dispatch, MutableRefObject, SetStateAction } from 'react';
import { errorText, type Shell } from '../shell/client';
import type { Song } from '../document/types';
import { partKey, sectionKey, START_REFUSAL, storeBest, toChart, toResults, writePlayAlongSettings, type Chart, type Comparison, type Judgement, type PlayAlongSettings, type Results } from './playAlong';

export interface MidiState {
  port: string | null;
  track: number | null;
}

interface GameContext {
  shell: Pick<Shell, 'command'>;
  storage: Storage | null;
  song: Song;
  track: number;
  trackName: string;
  settings: PlayAlongSettings;
  latest: MutableRefObject<{ section: string | null; position: { recording?: boolean; playing?: boolean } | null; play(): Promise<void>; stop(): Promise<void>; now?: () => Date }>;
  gone: MutableRefObject<boolean>;
  busyRef: MutableRefObject<boolean>;
  runningRef: MutableRefObject<boolean>;
  midiBefore: MutableRefObject<MidiState | null>;
  startSection: MutableRefObject<string | null>;
  setBusy(on: boolean): void;
  setChart(chart: Chart | null): void;
  setError(text: string): void;
  setLast(last: Judgement | null): void;
  setResults: Dispatch<SetStateAction<Results | null>>;
  setComparison: Dispatch<SetStateAction<Comparison | null>>;
  markRunning(on: boolean): void;
}

export function gameRuns(x: GameContext) {
  const { shell, storage, song, track, trackName, settings, latest, gone, busyRef, runningRef, midiBefore, startSection, setBusy, setChart, setError, setLast, setResults, setComparison, markRunning } = x;

  const putMidiBack = async () => {
    const before = midiBefore.current;
    midiBefore.current = null;
    if (before) await shell.command('midi_input_set', before);
  };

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

  return { putMidiBack, start, stopGame };
}

// Practice in the studio window: the song's sections and the lessons linked to them, read from
// the window's store; Practice mode; the play-along game and its running flag; the speed
// trainer's clean-loop and play-along judging; the trainer and practice log following the
// playhead; the best play-along result per section; and the practice actions of the keys.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { toSongSections, type SongSection } from '../../arrangement/SectionStrip';
import type { WindowStore } from '../../document/store';
import type { Song } from '../../document/types';
import { firstKey } from '../../keys/display';
import type { KeyStore } from '../../keys/store';
import { runPracticeAction, type PracticeAction, type PracticeContext } from '../../practice/actions';
import { useBestsVersion } from '../../practice/bests';
import { PlayAlongDialog } from '../../practice/PlayAlongDialog';
import { sectionBests } from '../../practice/playAlong';
import { PracticeModeView } from '../../practice/PracticeMode';
import { trainerNote } from '../../practice/trainer';
import { startCleanLoopListener } from '../../practice/TrainerViews';
import { rowsFromLessons, storedLessons, type LessonRow } from '../../song/lessons';
import type { Annotation } from '../../tab/geometry';
import { FollowPlayhead } from '../../transport/FollowPlayhead';
import type { WindowObjects } from '../root/useWindowObjects';

/**
 * The song's sections and the lessons linked to it, from the window's store: read once per
 * stamp, the same objects while their replies read the same, so that an edit of notes renders
 * nothing for them. Every window has them: the Lesson Links dialog starts from them wherever it
 * opens; only the main window shows the lesson button. A new song shows only with its own.
 */
export function useSongSections(store: WindowStore, hasSong: boolean) {
  const storedSections = useSyncExternalStore(
    (l) => store.subscribe(l),
    () => store.snapshot().sections,
  );
  const storedProject = useSyncExternalStore(
    (l) => store.subscribe(l),
    () => store.snapshot().project,
  );
  const sections: SongSection[] = useMemo(() => (hasSong ? toSongSections(storedSections) : []), [storedSections, hasSong]);
  const lessonRows: LessonRow[] | null = useMemo(() => (hasSong && storedProject ? rowsFromLessons(storedLessons(storedProject), sections) : null), [storedProject, sections, hasSong]);
  // The section starts that a lesson teaches: the section strip marks them.
  const lessonStarts = useMemo(() => new Set((lessonRows ?? []).flatMap((r) => (r.space === null ? [] : [r.space]))), [lessonRows]);
  return { sections, lessonRows, lessonStarts };
}

export interface PracticeInputs {
  song: Song | null;
  sections: SongSection[];
  /** The cursor's track. */
  track: number;
  playAlongOpen: boolean;
  showError(text: string): void;
}

export function usePractice(objects: WindowObjects, inputs: PracticeInputs) {
  const { shell, storage, cursors, transport, trainer, logRecorder, client, role } = objects;
  const main = role === 'main';
  const { song, sections, playAlongOpen, showError } = inputs;
  const [practiceMode, setPracticeMode] = useState(false);
  const [playAlongRunning, setPlayAlongRunning] = useState(false);
  const songRef = useRef(song);
  songRef.current = song;
  const sectionsRef = useRef(sections);
  sectionsRef.current = sections;

  // The trainer and the practice log follow the playhead (main window).
  useEffect(() => {
    if (!main) return;
    return transport.subscribe('position', () => {
      const t = transport.position;
      trainer.follow(t, transport.settings);
      logRecorder.tick({ enabled: true, song: client.document?.song ?? null, position: t, settings: transport.settings, sections: sectionsRef.current });
    });
  }, [main, transport, trainer, logRecorder, client]);

  // The clean-loop listener runs while the trainer is on with clean loops.
  const trainerOn = useSyncExternalStore(
    (l) => trainer.subscribe(l),
    () => trainer.active && trainer.config.clean,
  );
  useEffect(() => {
    if (!main || !trainerOn || playAlongOpen || playAlongRunning) return;
    const stop = startCleanLoopListener(shell, storage, cursors.state.cursor.track, (t) => showError(t), (on) => trainer.setJudging(on));
    const stopJudge = shell.on('play-along', (judgement) => trainer.judged(judgement.kind));
    return () => {
      stop();
      void stopJudge.then((s) => s());
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [main, trainerOn, playAlongOpen, playAlongRunning, shell, storage, cursors, trainer]);
  // A running play-along game judges the trainer's loops with its own events.
  useEffect(() => {
    if (!main || !playAlongRunning) return;
    trainer.setJudging(true);
    const stopJudge = shell.on('play-along', (judgement) => trainer.judged(judgement.kind));
    return () => {
      trainer.setJudging(false);
      void stopJudge.then((s) => s());
    };
  }, [main, playAlongRunning, shell, trainer]);

  // Practice mode closes when the song goes.
  useEffect(() => {
    if (!song && practiceMode) setPracticeMode(false);
  }, [song, practiceMode]);

  const practiceContext = (): PracticeContext => ({
    song: songRef.current,
    settings: transport.settings,
    position: transport.position,
    sections: sectionsRef.current,
    update: (patch) => transport.update(patch),
    play: (from, tracks) => transport.play(from, tracks),
    stop: () => transport.stop(),
  });
  const runPractice = (action: PracticeAction) => runPracticeAction(action, practiceContext());
  /** Practice mode on or off; false when there is no song to open it on. */
  const togglePracticeMode = () => {
    if (!songRef.current && !practiceMode) return false;
    setPracticeMode((on) => !on);
    return true;
  };

  // The best play-along result on each section for the cursor's track, read again on every new best.
  const bestsVersion = useBestsVersion();
  const bestTrack = inputs.track;
  const sectionBest = useMemo(() => {
    const track = song?.tracks[bestTrack];
    if (!song || !track) return null;
    const name = track.name || `Track ${bestTrack + 1}`;
    return { track: name, scores: sectionBests(storage, song, bestTrack, name, sections.map((s) => s.name)) };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storage, song, bestTrack, sections, bestsVersion]);

  return { practiceMode, setPracticeMode, togglePracticeMode, playAlongRunning, setPlayAlongRunning, runPractice, sectionsRef, sectionBest };
}

export type Practice = ReturnType<typeof usePractice>;

/** The play-along game and Practice mode over the window (main window). */
export function PracticeViews(props: {
  window: WindowObjects;
  practice: Practice;
  song: Song | null;
  sections: SongSection[];
  chords: ReadonlyArray<readonly Annotation[] | undefined>;
  track: number;
  keys: KeyStore;
  playAlongOpen: boolean;
  closePlayAlong(): void;
  /** Counts the documents opened: the game starts again on each. */
  documentCount: number;
}) {
  const { practice, song, sections, keys, track } = props;
  const { shell, storage, transport, trainer, role } = props.window;
  if (role !== 'main' || !song) return null;
  return (
    <>
      {props.playAlongOpen ? (
        <FollowPlayhead transport={transport}>
          {() => (
            <PlayAlongDialog
              key={props.documentCount}
              shell={shell}
              storage={storage}
              song={song}
              initialTrack={track}
              position={transport.position}
              audio={transport.audio}
              note={trainerNote(trainer, transport.settings?.speed ?? 1)}
              section={sections.find((x) => x.from === transport.settings?.loop?.start && x.to === transport.settings?.loop?.end)?.name ?? null}
              stopKey={firstKey('play.stop', keys)}
              play={() => transport.play(0, null)}
              stop={() => transport.stop()}
              onRunning={practice.setPlayAlongRunning}
              onClose={props.closePlayAlong}
            />
          )}
        </FollowPlayhead>
      ) : null}
      {practice.practiceMode ? (
        <FollowPlayhead transport={transport}>
          {() => (
            <PracticeModeView
              song={song}
              settings={transport.settings}
              position={transport.position}
              sections={sections}
              chords={props.chords}
              track={track}
              keys={keys}
              onClose={() => practice.setPracticeMode(false)}
            />
          )}
        </FollowPlayhead>
      ) : null}
    </>
  );
}

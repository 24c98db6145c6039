// The dialogs of the studio window, each drawn while it is the open one of the window's dialog
// state: the Go To Bar, shortcut, palette, Options and song dialogs, the share, export, audio,
// training, help and add-in dialogs, the practice log and the workspace name.

import { AddinsDialog } from '../../addons/AddinsDialog';
import { SoundPackDialog } from '../../addons/SoundPackDialog';
import type { SongSection } from '../../arrangement/SectionStrip';
import { AudioPreferencesDialog } from '../../audio/AudioPreferences';
import { FootControllerDialog } from '../../audio/ControllerViews';
import { ShareLiveDialog } from '../../collab/ShareLive';
import type { DocumentView, Song } from '../../document/types';
import { AboutDialog } from '../../help/About';
import { AskDialog } from '../../help/Ask';
import { CreditsDialog } from '../../help/Credits';
import { HelpTopicsDialog } from '../../help/HelpTopics';
import { CommandPalette } from '../../keys/CommandPalette';
import type { PaletteEntry } from '../../keys/palette';
import { ShortcutList } from '../../keys/ShortcutList';
import type { KeyStore } from '../../keys/store';
import { OptionsDialog } from '../../options/OptionsDialog';
import { optionsStore, type Options } from '../../options/store';
import { UpdatePanel } from '../../options/UpdateViews';
import { PracticeLogDialog } from '../../practice/TrainerViews';
import { askNewSong, createSong } from '../../document/flows';
import { SongDialogHost } from '../../song/host';
import type { LessonRow } from '../../song/lessons';
import { TrackWordsText } from '../../song/WordDialogs';
import { ExportAudioDialog } from '../../support/ExportDialog';
import { TrainingDialog } from '../../support/TrainingDialog';
import type { CursorState } from '../../tab/cursor';
import { barAt, firstSpaceAt } from '../../tab/geometry';
import { GoToBarDialog } from '../chrome';
import { WorkspaceNameDialog } from '../customise/WorkspaceNameDialog';
import { ShareDialogHost } from '../exports';
import type { WindowObjects } from '../root/useWindowObjects';
import { argOf, type Dialogs } from './dialogs';

export interface DialogHostProps {
  window: WindowObjects;
  dialogs: Dialogs;
  song: Song | null;
  doc: DocumentView | null;
  cursor: CursorState;
  keys: KeyStore;
  highlight: boolean;
  sections: SongSection[];
  lessons: LessonRow[] | null;
  /** The cursor's space. */
  cursorAt: number;
  buildPalette(): PaletteEntry[];
  applyOptions(next: Options, highlight: boolean, volume: number): void;
  showError(text: string): void;
}

export function DialogHost(props: DialogHostProps) {
  const { dialogs, song, doc, keys, sections, buildPalette, applyOptions, cursorAt } = props;
  const { shell, client, storage, transport, input, cursors, flow, live, typedCommand, workspaces, mirrorState, role } = props.window;
  const { openDialog } = dialogs;
  const main = role === 'main';
  const cursorState = props.cursor;
  const options = optionsStore();
  const setError = props.showError;
  const lessonRows = props.lessons;
  const flags = { highlight: props.highlight };
  return (
    <>
    {main && dialogs.is('updates') ? <UpdatePanel shell={shell} onClose={() => dialogs.close('updates')} /> : null}
    {dialogs.is('goToBar') && song ? (
      <GoToBarDialog
        song={song}
        current={barAt(song.bars, cursorAt) + 1}
        onClose={() => dialogs.close('goToBar')}
        onGo={(n) => {
          dialogs.close('goToBar');
          const track = song.tracks[cursors.state.cursor.track];
          if (track) input.moveTo({ ...cursors.state.cursor, s: firstSpaceAt(track, song.bars[n - 1]?.space ?? 0) }, false);
        }}
      />
    ) : null}
    {dialogs.is('shortcuts') ? <ShortcutList keys={keys} onClose={() => dialogs.close('shortcuts')} /> : null}
    {dialogs.is('palette') ? <CommandPalette entries={buildPalette()} onClose={() => dialogs.close('palette')} /> : null}
    {argOf(dialogs.state, 'options') !== null ? (
      <OptionsDialog
        shell={shell}
        keys={keys}
        options={options.current}
        highlight={flags.highlight}
        metronomeVolume={transport.settings?.metronomeVolume ?? 96}
        startTab={argOf(dialogs.state, 'options')!}
        onApply={applyOptions}
        onClose={() => dialogs.close('options')}
      />
    ) : null}
    <SongDialogHost
      dialog={argOf(dialogs.state, 'song')}
      song={song}
      cursor={cursorState.cursor}
      client={client}
      storage={storage}
      close={() => dialogs.close('song')}
      create={async (bars, spaces) => (main ? createSong(flow, { bars, spaces }) : askNewSong(flow, { bars, spaces }))}
      songKey={() => shell.command('song_key')}
      forgetTyping={() => input.typing.forget()}
      warn={(t, text) => void shell.tell(text, { title: t, kind: 'warning' }).catch(() => null)}
      moveCursor={(c) => input.moveTo(c, false)}
      shell={shell}
      selection={cursorState.selection}
      project={mirrorState.project}
      sections={sections}
      lessons={lessonRows}
    />
    {song ? <TrackWordsText song={song} project={mirrorState.project} /> : null}
    <ShareDialogHost shell={shell} song={song} onError={(t) => setError(t)} />
    {dialogs.is('exportAudio') ? <ExportAudioDialog shell={shell} onClose={() => dialogs.close('exportAudio')} /> : null}
    {dialogs.is('audioPrefs') ? (
      <AudioPreferencesDialog shell={shell} audio={transport.audio} recording={transport.position?.recording === true} onRefresh={() => transport.refreshAudio()} onClose={() => dialogs.close('audioPrefs')} />
    ) : null}
    {dialogs.is('footController') ? <FootControllerDialog shell={shell} onClose={() => dialogs.close('footController')} /> : null}
    {dialogs.is('soundPack') ? <SoundPackDialog shell={shell} onClose={() => dialogs.close('soundPack')} /> : null}
    {dialogs.is('training') ? (
      <TrainingDialog
        invoke={typedCommand}
        openExercise={async (id) => {
          // The back end writes the exercise as a song file and answers its path, which opens
          // like any song (with the unsaved-changes question).
          const path = await shell.command('training_open_exercise', { id, file: null });
          if (path === '') throw new Error('The exercise could not be prepared.');
          const opened = await client.open(path);
          if (opened) dialogs.close('training');
          return opened;
        }}
        onClose={() => dialogs.close('training')}
      />
    ) : null}
    {live && dialogs.is('shareLive') ? (
      <ShareLiveDialog
        invoke={typedCommand}
        store={live}
        title={song?.title ?? ''}
        dirty={doc?.status.dirty === true}
        ask={(message, options) => shell.ask(message, { title: options.title })}
        copy={(text) => navigator.clipboard.writeText(text)}
        onError={(t) => setError(t)}
        onClose={() => dialogs.close('shareLive')}
      />
    ) : null}
    {dialogs.is('ask') ? (
      <AskDialog
        shell={shell}
        entries={buildPalette().filter((e) => e.id !== 'ask')}
        onClose={() => dialogs.close('ask')}
        onHelp={(topic) => {
          dialogs.close('ask');
          openDialog('helpTopics', topic);
        }}
      />
    ) : null}
    {argOf(dialogs.state, 'helpTopics') !== null ? <HelpTopicsDialog topic={argOf(dialogs.state, 'helpTopics')!} keys={keys} onClose={() => dialogs.close('helpTopics')} /> : null}
    {main && dialogs.is('credits') ? (
      <CreditsDialog openLink={(url) => shell.openLink(url)} onClose={() => dialogs.close(dialogs.state.open === 'about' ? 'about' : 'credits')} />
    ) : null}
    {main && dialogs.is('about') ? <AboutDialog version={() => shell.appVersion()} openCredits={() => openDialog('credits')} onClose={() => dialogs.close(dialogs.state.open === 'about' ? 'about' : 'credits')} /> : null}
    {dialogs.is('addins') ? (
      <AddinsDialog
        shell={shell}
        song={song}
        track={cursorState.cursor.track}
        selection={cursorState.selection}
        runCommand={(operation) => client.command(operation)}
        undo={() => client.undo()}
        onClose={() => dialogs.close('addins')}
      />
    ) : null}
    {dialogs.is('practiceLog') ? <PracticeLogDialog storage={storage} onClose={() => dialogs.close('practiceLog')} /> : null}
    {workspaces && argOf(dialogs.state, 'workspaceName') ? (
      <WorkspaceNameDialog
        mode={argOf(dialogs.state, 'workspaceName')!}
        current={workspaces.current().name}
        onName={(name) => (argOf(dialogs.state, 'workspaceName') === 'saveAs' ? workspaces.saveAs(name) : workspaces.rename(workspaces.current().id, name))}
        onClose={() => dialogs.close('workspaceName')}
      />
    ) : null}
    </>
  );
}

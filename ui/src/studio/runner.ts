// The command runner of the studio root view: what every command id does in this window, the
// menu actions of the Song, Insert and Edit menus with their refusals, Time at Cursor and the
// recording flow. The view gives its state and its small operations through a RunnerContext.

import type { StudioRole } from '../document/flows';
import type { ArgsOf, CommandName, EditOperation } from '../generated/commands';
import type { Song } from '../document/types';
import { formatTime, timeAtPosition } from '../mirror/songTime';
import type { BarsStore, LayoutStore } from '../settings/layout';
import { otherMainView, tabEditorCovers } from '../settings/layout';
import { errorText, type Shell } from '../shell/client';
import { removeBarsAfter, regionFromSelection } from '../tab/builders';
import { cursorPosition, onTextLine, type Cursor, type Selection } from '../tab/cursor';
import { zoomIn, zoomOut } from '../tab/scroll';
import type { TransportStore } from '../transport/store';

export const REFUSALS = {
  tracksFull: 'A song holds at most 15 tracks.',
  lastTrack: "A song needs at least one track, so the last one can't be deleted.",
  oneTrack: "There's only one track to move.",
  onlyDrums: 'Transpose moves guitar and bass tracks; this song has only drums.',
  lyricsOnDrums: 'Lyrics go under the notes of a guitar or bass track; move the cursor to one first.',
  chordOnDrums: 'Drum tracks have no chords; move the cursor to a guitar or bass track first.',
  nameChordsOnDrums: 'Drum tracks have no chords to name; move the cursor to a guitar or bass track first.',
  textLine: 'Move the cursor onto a string first.',
  nothingArmed: 'Nothing is armed. Arm an audio track (Arrangement › Audio recording) or connect a MIDI keyboard to a track, then press Record.',
  midiAlreadyRecording: 'MIDI is already recording: stop and keep it first.',
} as const;

export const MAX_TRACKS = 15;

export interface RunnerContext {
  role: StudioRole;
  shell: Shell;
  song(): Song | null;
  cursor(): Cursor;
  selection(): Selection | null;
  busy(): boolean;
  changing(): boolean;
  audioReady(): boolean;
  /** The score shows in this window. */
  scoreShown(): boolean;
  layout: LayoutStore;
  bars: BarsStore;
  transport: TransportStore;
  zoom(): number;
  setZoom(zoom: number): void;
  showError(text: string): void;
  closeMenus(): void;
  /** File, edit and clipboard flows of the document client. */
  open(): void;
  save(saveAs: boolean): void;
  history(step: 'undo' | 'redo'): void;
  clipboard(kind: 'copy' | 'cut' | 'paste'): void;
  /** The tab editor's own actions (bar lines, shifts, …) and typing. */
  editorAction(id: string): boolean;
  typeKey(key: string): void;
  moveCursor(cursor: Cursor): void;
  /** Sends edits as one undo step through the document client. */
  edit(edits: EditOperation[]): Promise<void>;
  command<K extends CommandName>(name: K, ...args: ArgsOf<K>): Promise<unknown>;
  openGoToBar(): void;
  openShortcuts(): void;
  /** Opens the command palette ("Find a command"). */
  openPalette?(): void;
  /** Opens the Help topics at their first topic. */
  openHelpTopics?(): void;
  /** Opens the Options dialog. */
  openOptions?(): void;
  /** Opens the panel that customises the current workspace, or closes it when open (main window). */
  openCustomise?(): void;
  /** Opens the Audio preferences. */
  openAudioSetup?(): void;
  togglePracticeMode(): boolean;
  practice(id: string): boolean;
  switchWorkspace(n: number): boolean;
  popOut(): void;
  record(): void;
  toggleRewind(): void;
  /** Forgets a pending playback start. */
  forgetPendingStart(): void;
  /** Opens a MIDI track's clip (ids of the arrangement) in the Clip view. */
  openClip(track: string, clip: string): void;
  message(title: string, text: string): void;
  /** The arrangement's grid commands (finer, wider, snap); true when handled. */
  grid?(id: string): boolean;
  /** Opens the sections strip's name field at the cursor's bar. */
  addSection?(): void;
  /** Opens the song dialog of a Song, Insert or File menu action; true when it has one. */
  openDialog?(id: string): boolean;
}

const isDrums = (song: Song, index: number) => song.tracks[index]?.percussion === true;

/** Time at Cursor: the cursor's plain position through the tempo map and the repeats. */
export function timeAtCursorText(song: Song, cursor: Cursor): string {
  return formatTime(timeAtPosition(song, cursorPosition(song, cursor)));
}

/**
 * A Song, Insert or tab-editor menu action (the ids of the key table); true when it acted. An
 * action with a dialog checks its refusals first and then opens it.
 */
export function runMenuAction(id: string, ctx: RunnerContext): boolean {
  const song = ctx.song();
  if (!song) return false;
  const cursor = ctx.cursor();
  const refuse = (text: string) => {
    ctx.showError(text);
    return true;
  };
  if (id.startsWith('type:')) {
    if (onTextLine(song.tracks[cursor.track], cursor.g) !== null) return refuse(REFUSALS.textLine);
    ctx.typeKey(id.slice(5));
    return true;
  }
  const dialog = () => ctx.openDialog?.(id) ?? false;
  switch (id) {
    case 'song.addTrack':
      return song.tracks.length >= MAX_TRACKS ? refuse(REFUSALS.tracksFull) : dialog();
    case 'song.deleteTrack':
      return song.tracks.length <= 1 ? refuse(REFUSALS.lastTrack) : dialog();
    case 'song.moveTracks':
      return song.tracks.length <= 1 ? refuse(REFUSALS.oneTrack) : dialog();
    case 'song.transpose':
      return song.tracks.every((_, i) => isDrums(song, i)) ? refuse(REFUSALS.onlyDrums) : dialog();
    case 'song.title':
    case 'song.trackProps':
    case 'song.addBars':
    case 'song.recreateBars':
    case 'song.tempo':
    case 'insert.polyrhythm':
    case 'insert.polymeter':
      return dialog();
    case 'song.lyrics':
      return isDrums(song, cursor.track) ? refuse(REFUSALS.lyricsOnDrums) : dialog();
    case 'song.chordName':
      return isDrums(song, cursor.track) ? refuse(REFUSALS.chordOnDrums) : dialog();
    case 'song.nameChords':
      return isDrums(song, cursor.track) ? refuse(REFUSALS.nameChordsOnDrums) : dialog();
    case 'song.lessons':
    case 'tab.trackEffects':
    case 'tab.trackEffectsLast':
    case 'insert.tempoChange':
    case 'insert.instrumentChange':
    case 'insert.volumeChange':
    case 'insert.controllerChange':
    case 'insert.automation':
    case 'file.exportMidi':
    case 'file.exportText':
    case 'file.exportLeadSheet':
      return dialog();
    case 'song.removeBars': {
      const built = removeBarsAfter(song, cursor);
      return 'error' in built ? refuse(built.error) : dialog();
    }
    case 'insert.region': {
      // The dialogs offer a region's removal inside one and refuse a selection that makes none.
      if (ctx.openDialog) return ctx.openDialog(id);
      const region = regionFromSelection(song, ctx.selection());
      return 'error' in region ? refuse(region.error) : false;
    }
    case 'insert.section':
      if (!ctx.addSection) return false;
      ctx.addSection();
      return true;
    case 'insert.strokeDown':
    case 'insert.strokeUp':
      void ctx.edit([{ op: 'setTrackEffect', track: cursor.track, space: cursor.s, kind: id === 'insert.strokeDown' ? 'strokeDown' : 'strokeUp', value: 0 }]);
      return true;
    case 'insert.beatLane':
      void ctx.command('insert_beat_lane').then(
        (reply) => {
          // The reply names the new MIDI track and its clip by their ids ("m-2", "mc-3").
          const r = reply as { track?: unknown; clip?: unknown } | null;
          if (r && typeof r.track === 'string' && typeof r.clip === 'string') ctx.openClip(r.track, r.clip);
        },
        (failure: unknown) => ctx.showError(errorText(failure)),
      );
      return true;
    case 'type.clear':
      ctx.typeKey('clear');
      return true;
  }
  return ctx.editorAction(id);
}

/** The command runner: true when the command acted. */
export function runCommand(id: string, ctx: RunnerContext): boolean {
  const song = ctx.song();
  const main = ctx.role === 'main';
  const { layout } = ctx;
  const free = !ctx.busy() && !ctx.changing();
  if (id === 'view.practiceMode') return ctx.togglePracticeMode();
  if (id === 'play.playStop' || id.startsWith('practice.')) return ctx.practice(id);
  if (/^(song|insert|tab|type)\./.test(id)) return song ? runMenuAction(id, ctx) : false;
  const workspace = /^workspace\.([1-9])$/.exec(id);
  if (workspace) return main && ctx.switchWorkspace(Number(workspace[1]));
  if (id.startsWith('grid.')) return ctx.grid?.(id) ?? false;
  switch (id) {
    case 'file.new':
      // Every window opens the New Song dialog; the score and mixer windows' dialogs ask the main
      // window to make the song.
      if (!free) return false;
      ctx.closeMenus();
      return ctx.openDialog?.(id) ?? false;
    case 'file.open':
      ctx.open();
      return true;
    case 'help.drumKeys':
      ctx.closeMenus();
      return ctx.openDialog?.(id) ?? false;
    case 'file.save':
    case 'file.saveAs':
      if (!song) return false;
      ctx.save(id === 'file.saveAs');
      return true;
    case 'edit.undo':
    case 'edit.redo':
      if (!free) return false;
      ctx.history(id === 'edit.undo' ? 'undo' : 'redo');
      return true;
    case 'edit.copy':
    case 'edit.cut':
    case 'edit.paste':
      if (!free) return false;
      ctx.clipboard(id.slice(5) as 'copy' | 'cut' | 'paste');
      return true;
    case 'edit.goToBar':
      if (!song) return false;
      ctx.openGoToBar();
      return true;
    case 'play.all':
    case 'play.track': {
      if (!song || ctx.busy() || !ctx.audioReady()) return false;
      const cursor = ctx.cursor();
      void ctx.transport.play(cursorPosition(song, cursor), id === 'play.track' ? [cursor.track] : null);
      return true;
    }
    case 'play.stop':
      void ctx.transport.stop();
      return true;
    case 'play.record':
      ctx.record();
      return true;
    case 'play.returnToStart':
      if (!song) return false;
      void ctx.transport.stop();
      ctx.forgetPendingStart();
      ctx.moveCursor({ ...ctx.cursor(), s: 0 });
      return true;
    case 'play.metronome': {
      ctx.closeMenus();
      const settings = ctx.transport.settings;
      if (!settings) return false;
      void ctx.transport.update({ metronome: !settings.metronome });
      return true;
    }
    case 'play.countIn': {
      const settings = ctx.transport.settings;
      if (!settings) return false;
      void ctx.transport.update({ countInBars: settings.countInBars === 0 ? 1 : 0 });
      return true;
    }
    case 'play.rewindAfterStop':
      ctx.toggleRewind();
      return true;
    case 'view.browser':
      if (!main) return false;
      layout.toggleBrowser();
      return true;
    case 'view.detail':
      if (!main) return false;
      layout.toggleDetail();
      return true;
    case 'view.clip':
    case 'view.devices':
    case 'view.routing':
      if (!main) return false;
      layout.toggleDetail(id.slice(5) as 'clip' | 'devices' | 'routing');
      return true;
    case 'view.mixer':
      if (!main) return false;
      layout.toggleMixer();
      return true;
    case 'view.clipDevices':
      if (main) layout.toggleClipDevices();
      return true;
    case 'view.trackHeaders':
      layout.change((l) => ({ trackHeaders: !l.trackHeaders }));
      return true;
    case 'view.trackIO':
      layout.change((l) => ({ io: !l.io }));
      return true;
    case 'view.trackSends':
      layout.change((l) => ({ sends: !l.sends }));
      return true;
    case 'view.trackMixer':
      layout.change((l) => ({ mixer: !l.mixer }));
      return true;
    case 'view.info':
      layout.change((l) => ({ info: !l.info }));
      return true;
    case 'view.tempoLane':
      layout.change((l) => ({ tempoLane: !l.tempoLane }));
      return true;
    case 'view.overview':
      layout.change((l) => ({ overview: !l.overview }));
      return true;
    case 'view.statusBar':
      ctx.bars.change((b) => ({ statusBar: !b.statusBar }));
      return true;
    case 'view.switchMain':
      if (!song || !ctx.scoreShown()) return false;
      layout.change((l) => ({ view: otherMainView(l.view), tabEditor: false }));
      return true;
    case 'view.arrangement':
      if (!ctx.scoreShown()) return false;
      layout.change({ view: 'arrangement', tabEditor: false });
      return true;
    case 'view.session':
      if (!song || !ctx.scoreShown()) return false;
      layout.change({ view: 'session', tabEditor: false });
      return true;
    case 'view.tabEditor':
      if (!ctx.scoreShown()) return false;
      layout.change((l) => ({ view: 'arrangement', tabEditor: !tabEditorCovers(l) }));
      return true;
    case 'view.popOut':
      if (ctx.role === 'mixer') return false;
      ctx.popOut();
      return true;
    case 'view.zoomIn':
      ctx.setZoom(zoomIn(ctx.zoom()));
      return true;
    case 'view.zoomOut':
      ctx.setZoom(zoomOut(ctx.zoom()));
      return true;
    case 'view.zoomReset':
      ctx.setZoom(1);
      return true;
    case 'tools.timeAtCursor':
      if (!song) return false;
      ctx.message('Time at Cursor', timeAtCursorText(song, ctx.cursor()));
      return true;
    case 'help.shortcuts':
      ctx.closeMenus();
      ctx.openShortcuts();
      return true;
    case 'help.topics':
      if (!ctx.openHelpTopics) return false;
      ctx.closeMenus();
      ctx.openHelpTopics();
      return true;
    case 'help.findCommand':
      if (!ctx.openPalette) return false;
      ctx.closeMenus();
      ctx.openPalette();
      return true;
    case 'tools.options':
      if (!ctx.openOptions) return false;
      ctx.closeMenus();
      ctx.openOptions();
      return true;
    case 'view.customise':
      if (!main || !ctx.openCustomise) return false;
      ctx.closeMenus();
      ctx.openCustomise();
      return true;
    case 'tools.audioSetup':
      if (!ctx.openAudioSetup) return false;
      ctx.closeMenus();
      ctx.openAudioSetup();
      return true;
  }
  return false;
}

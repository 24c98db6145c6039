// The studio window's command runner and menus: what each command and menu item does in this
// window, and the menus' state drawn from the window's.

import { useRef } from 'react';
import { sendFeedback } from '../../app/destinations';
import { operation } from '../../document/client';
import {
  ExitFlow,
  IMPORT_ITEMS,
  clipboardFlow,
  historyFlow,
  importFlow,
  openRecent,
  openSongDialog,
  saveFlow,
} from '../../document/flows';
import { tabEditorCovers, DEFAULT_LAYOUT } from '../../settings/layout';
import { exportWorkspace, importWorkspace } from '../../workspaces/workspaceFlows';
import { CHANNEL, send } from '../../shell/channel';
import { errorText } from '../../shell/client';
import { SCORE_DOCK_REQUEST } from '../../shell/windows';
import { selectionSpan } from '../../tab/cursor';
import type { ViewSwitch } from '../../tab/viewState';
import { SHORTCUT_ACTIONS } from '../../practice/actions';
import { exportMusicXml, openShareDialogs } from '../exports';
import { buildMenus, type MenuActions, type MenuState } from '../menus';
import { runCommand, runMenuAction, type RunnerContext } from '../runner';
import { gridCommand } from '../../arrangement/commands';
import { dialogFor, type SongDialog } from '../../song/host';
import type { StudioWindow } from './window';

export function useMenus(w: StudioWindow) {
  const { objects, song, songRef, doc, cursorState, layout, bars, keys, busyFlag, recent, customising, diagnostics, dialogs, practice, setOpenMenu, toggleCustomise, setError, endNotice, setPacksAsked, setSectionAsk } = w;
  const { role, shell, busy, client, transport, layoutStore, barsStore, flow, input, cursors, workspaces, windows, poppedOut, recorder, clipTarget, arrangementStore, tabView, firstRun } = objects;
  const main = role === 'main';
  const { openDialog } = dialogs;
  const { runPractice } = practice;
  const flags = w.view;
  const zoom = flags.zoom;
  const setZoom = (z: number) => tabView.setZoom(z);
  const setFlag = (key: ViewSwitch, value: boolean) => tabView.setSwitch(key, value);

  // The command runner's view of this window.
  const scoreShown = role === 'arrangement' || (main && !poppedOut);
  const runner: RunnerContext = {
    role,
    shell,
    song: () => songRef.current,
    cursor: () => cursors.state.cursor,
    selection: () => cursors.state.selection,
    busy: () => busy.current,
    changing: () => client.changingDocument,
    audioReady: () => transport.audio?.ready === true,
    scoreShown: () => scoreShown,
    layout: layoutStore,
    bars: barsStore,
    transport,
    zoom: () => zoom,
    setZoom,
    showError: (t) => setError(t),
    closeMenus: () => setOpenMenu(null),
    open: () => void openSongDialog(flow),
    save: (saveAs) => void saveFlow(flow, saveAs),
    history: (step) => void historyFlow(flow, step),
    clipboard: (kind) => {
      const now = songRef.current;
      const span = now && cursors.state.selection ? selectionSpan(now, cursors.state.selection) : null;
      const cursor = cursors.state.cursor;
      void clipboardFlow(flow, kind, { span, track: cursor.track, at: now ? (now.tracks[cursor.track]?.x[cursor.s] ?? 0) : 0 });
    },
    editorAction: (id) => input.menuAction(id),
    typeKey: (k) => input.typeKey(k),
    moveCursor: (c) => input.moveTo(c, false),
    edit: async (edits) => {
      try {
        await client.edit(edits);
      } catch (failure) {
        setError(errorText(failure));
      }
    },
    command: (name, ...args) => client.command(operation(name, ...args)),
    openGoToBar: () => openDialog('goToBar'),
    openShortcuts: () => openDialog('shortcuts'),
    openPalette: () => openDialog('palette'),
    openHelpTopics: () => openDialog('helpTopics', 'start'),
    openOptions: () => openDialog('options', 'misc'),
    openCustomise: workspaces ? toggleCustomise : undefined,
    openAudioSetup: () => openDialog('audioPrefs'),
    togglePracticeMode: practice.togglePracticeMode,
    practice: (id) => {
      const action = SHORTCUT_ACTIONS[id];
      if (!action) return false;
      if (!songRef.current || !transport.settings) return false;
      runPractice(action).catch((f: unknown) => setError(errorText(f)));
      return true;
    },
    switchWorkspace: (n) => {
      const target = workspaces?.byIndex(n);
      if (!target) return false;
      workspaces!.switchTo(target.id);
      return true;
    },
    popOut: () => {
      if (!main) window.dispatchEvent(new Event(SCORE_DOCK_REQUEST));
      else if (poppedOut) windows?.dockScore();
      else void windows?.open('arrangement');
    },
    record: () => void recorder.press(),
    toggleRewind: () => setFlag('rewind', !flags.rewind),
    forgetPendingStart: () => {},
    openClip: (track, clip) => void clipTarget.open({ kind: 'midi', track, clip }),
    message: (t, text) => void shell.op('dialog.message', { title: t, message: text, kind: 'info', buttons: 'ok' }).catch(() => null),
    grid: (id) => gridCommand(id, zoom, arrangementStore),
    addSection: () => setSectionAsk((n) => n + 1),
    openDialog: (id) => {
      const now = songRef.current;
      if (id === 'file.new') firstRun?.newSongAsked();
      const opened = id === 'file.new' ? { dialog: { kind: 'new' } as SongDialog } : id === 'help.drumKeys' ? { dialog: { kind: 'drumKeys' } as SongDialog } : now ? dialogFor(id, now, cursors.state.cursor, cursors.state.selection) : null;
      if (!opened) return false;
      if ('error' in opened) {
        setError(opened.error);
        return true;
      }
      input.typing.forget();
      if (opened.cursor) input.moveTo(opened.cursor, false);
      openDialog('song', opened.dialog);
      return true;
    },
  };
  const runnerRef = useRef(runner);
  runnerRef.current = runner;
  const run = (id: string) => runCommand(id, runnerRef.current);

  // The menus.
  const selection = cursorState.selection;
  const menuState: MenuState = {
    role,
    hasSong: song !== null,
    busy: busyFlag,
    playing: transport.position?.playing === true,
    recording: transport.position?.recording === true,
    poppedOut: main && poppedOut,
    canUndo: doc?.status.canUndo === true,
    canRedo: doc?.status.canRedo === true,
    hasSelection: selection !== null,
    clipboardTracks: doc?.status.clipboardTracks ?? 0,
    selectionSpansAllTracks: song !== null && song.tracks.length > 1 && selection !== null && selectionSpan(song, selection).tracks.length === song.tracks.length,
    trackCount: song?.tracks.length ?? 0,
    barCount: Math.max(0, (song?.bars.length ?? 1) - 1),
    layout,
    bars,
    shown: {
      browser: layout.browser && !tabEditorCovers(layout),
      detail: layout.detail && !tabEditorCovers(layout),
      clip: layout.detail && layout.detailTab === 'clip' && !tabEditorCovers(layout),
      devices: layout.detail && layout.detailTab === 'devices' && !tabEditorCovers(layout),
      mixer: layoutStore.mixerShown(layout),
      routing: layout.detail && layout.detailTab === 'routing' && !tabEditorCovers(layout),
    },
    recent,
    follow: flags.follow,
    highlight: flags.highlight,
    rewind: flags.rewind,
    previewNotes: flags.preview,
    settings: transport.settings,
    workspaces: workspaces ? { list: workspaces.list().list, current: workspaces.current().id } : null,
    customising,
    diagnosticsBusy: diagnostics.busy,
  };
  const menuActions: MenuActions = {
    run: (id) => run(id),
    menuAction: (id) => runMenuAction(id, runnerRef.current),
    openImport: (i) => void importFlow(flow, IMPORT_ITEMS[i]!),
    openRecent: (i) => void openRecent(flow, i),
    exit: () => {
      if (main) void new ExitFlow(flow).exit();
      else send(shell, CHANNEL.exit);
    },
    setCountIn: (n) => void transport.update({ countInBars: n }),
    toggleIgnoreRepeats: () => void transport.update({ ignoreRepeats: !(transport.settings?.ignoreRepeats ?? false) }),
    setPreviewNotes: (v) => tabView.setPreview(v),
    setDensity: (d) => layoutStore.change({ density: d }),
    toggleFitLanes: () => layoutStore.change((l) => ({ fitLanes: !l.fitLanes })),
    toggleBar: (field) => barsStore.change((b) => ({ [field]: !b[field] })),
    toggleFollow: () => setFlag('follow', !flags.follow),
    toggleHighlight: () => setFlag('highlight', !flags.highlight),
    switchWorkspace: (id) => workspaces?.switchTo(id),
    resetWorkspace: () => {
      if (workspaces) workspaces.reset(workspaces.current().id);
      else layoutStore.change({ ...DEFAULT_LAYOUT });
    },
    deleteWorkspace: () => {
      const refusal = workspaces?.delete(workspaces.current().id) ?? '';
      if (refusal) setError(refusal);
    },
    exportWorkspace: () => {
      if (workspaces) void exportWorkspace(shell, workspaces, keys).then((t) => t && setError(t));
    },
    importWorkspace: () => {
      if (workspaces) void importWorkspace(shell, workspaces, keys).then((t) => t && setError(t));
    },
    showScoreWindow: () => void windows?.open('arrangement'),
    openPracticeLog: () => openDialog('practiceLog'),
    sendFeedback: () => sendFeedback(),
    exportMusicXml: () => {
      const now = songRef.current;
      // A failed export's notice lasts until an export writes its file.
      if (now) exportMusicXml(shell, now).then((written) => written && endNotice('export'), (f: unknown) => setError(errorText(f), 'export'));
    },
    sharePackage: () => openShareDialogs(),
    // The live socket is the main window's: the other windows ask it to open the dialog.
    shareLive: () => (main ? openDialog('shareLive') : send(shell, CHANNEL.shareLive)),
    exportAudio: () => openDialog('exportAudio'),
    trainingSession: () => openDialog('training'),
    saveDiagnostics: () => void diagnostics.save(),
    openFootController: () => openDialog('footController'),
    openOptions: () => openDialog('options', 'misc'),
    openPalette: () => openDialog('palette'),
    openUpdates: main ? () => openDialog('updates') : undefined,
    openCustomise: workspaces ? toggleCustomise : undefined,
    saveWorkspaceAs: workspaces ? () => openDialog('workspaceName', 'saveAs') : undefined,
    renameWorkspace: workspaces ? () => openDialog('workspaceName', 'rename') : undefined,
    openGuitarSetup: firstRun ? () => firstRun.openGuitarSetup() : undefined,
    openSetupWizard: firstRun ? () => firstRun.askAgain() : undefined,
    openWelcome: firstRun ? () => firstRun.showWelcome() : undefined,
    openPlayAlong: main ? () => openDialog('playAlong') : undefined,
    openAsk: () => openDialog('ask'),
    openAddins: () => openDialog('addins'),
    openCredits: main ? () => openDialog('credits') : undefined,
    openAbout: main ? () => openDialog('about') : undefined,
    openPluginPacks: () => setPacksAsked((n) => n + 1),
    openSoundPack: () => openDialog('soundPack'),
  };
  const menus = buildMenus(menuState, menuActions, keys);

  return { runner, runnerRef, run, menus, menuState, scoreShown };
}

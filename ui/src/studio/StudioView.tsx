// The studio root view of the main, score and mixer windows: the open document's copy and the tab
// cursor, the menus, key routing and command runner, the control bar and transport, the notices,
// recording, the studio layout around the workspace, Practice mode and the dialogs, and the
// window's title.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { sendFeedback } from '../app/destinations';
import { operation } from '../document/client';
import { StoreProvider } from '../document/hooks';
import { WindowStore } from '../document/store';
import { commandOf } from '../shell/commands';
import {
  ExitFlow,
  FIRST_TRACK,
  FileRequests,
  IMPORT_ITEMS,
  clipboardFlow,
  dialogOpen,
  followDocument,
  historyFlow,
  importFlow,
  openPath,
  openRecent,
  openSongDialog,
  openStartupPath,
  saveFlow,
  secondaryWindowStart,
  takeReply,
  type FlowContext,
  type StudioRole,
} from '../document/flows';
import { ErrorNotice, FileRequestNotice, UpgradeNotice } from '../document/notices';
import type { DocumentView, Song } from '../document/types';
import { firstKey, keyInParentheses } from '../keys/display';
import { routeKey, type MenuTitle, type RouteContext, MENU_TITLES } from '../keys/route';
import { ShortcutList } from '../keys/ShortcutList';
import { CommandPalette } from '../keys/CommandPalette';
import { paletteEntries } from '../keys/palette';
import { OptionsDialog, type OptionsTab } from '../options/OptionsDialog';
import { defaultFolderOf, optionsStore, tabOptionsOf, type Options } from '../options/store';
import { PlaybackWarnings, UpdateNotice, UpdatePanel } from '../options/UpdateViews';
import { runPaletteEntry, withAvailability, type PaletteRunContext } from './paletteRunner';
import { keyStore } from '../keys/store';
import { AutomationRecorder } from '../automation/recorder';
import { MASTER_ROW } from '../automation/targets';
import { AutomationViewState } from '../mirror/automationView';
import { tabLaneId } from '../mirror/lanes';
import { ArrangementMirror, EMPTY_MIRROR, listOf, textOf, type MirrorState } from '../mirror/mirror';
import { BarsStore, LayoutStore, tabEditorCovers, DEFAULT_LAYOUT } from '../settings/layout';
import { readFlag, readPreviewNotes, readRecent, readZoom, writeFlag, writePreviewNotes, writeZoom } from '../settings/registry';
import { isRecord, pageStorage, useSettings } from '../settings/store';
import { WorkspaceStore } from '../workspaces/workspaces';
import { exportWorkspace, importWorkspace } from '../workspaces/workspaceFlows';
import { acceptCursorMessage, CHANNEL, follow, send } from '../shell/channel';
import { errorText, type Shell } from '../shell/client';
import { SCORE_DOCK_REQUEST, SecondaryWindows } from '../shell/windows';
import { CursorStore, cursorAtPlayhead, cursorPosition, onTextLine, readSelection, selectionSpan } from '../tab/cursor';
import { barAt, clampZoom, firstSpaceAt, polymeterPassages, trackAnnotations, type Row, type RowInputs } from '../tab/geometry';
import { TabInput } from '../tab/input';
import { TabEditor } from '../tab/TabEditor';
import { readSwitch, writeSwitch } from '../transport/controls';
import { readQuantise, writeQuantise } from '../transport/practice';
import { playheadOf, TransportStore, useTransport } from '../transport/store';
import { FollowPlayhead } from '../transport/FollowPlayhead';
import { installPracticeHook, runPracticeAction, SelectedLaneStore, SHORTCUT_ACTIONS, toggleRigBlock, type PracticeAction, type PracticeContext } from '../practice/actions';
import { PracticeModeView } from '../practice/PracticeMode';
import { PracticeLogRecorder, SpeedTrainer, trainerNote } from '../practice/trainer';
import { PlayAlongDialog } from '../practice/PlayAlongDialog';
import { sectionBests } from '../practice/playAlong';
import { useBestsVersion } from '../practice/bests';
import { FirstRunSetup } from '../setup/FirstRunSetup';
import { FirstRunFlow } from '../welcome/flow';
import { FirstRunDialogs, useFlowState } from '../welcome/FirstRunDialogs';
import { useStartupDialogShowing } from '../welcome/startup';
import { applyTheme } from '../theme/applyTheme';
import { PracticeLogDialog, SpeedTrainerPopover, startCleanLoopListener } from '../practice/TrainerViews';
import { AddTrackToolbar, GoToBarDialog, MainToolbar, ReconnectNotice, StartCard, StatusBar } from './chrome';
import { ControlBar } from './ControlBar';
import { InfoView } from './InfoView';
import { MenuBar, focusInSubmenu, focusOpensSubmenu, moveInMenu } from './MenuBar';
import { exportMusicXml, openShareDialogs, ShareDialogHost, SongKey } from './exports';
import { ExportAudioDialog } from '../support/ExportDialog';
import { AudioPreferencesDialog } from '../audio/AudioPreferences';
import { FootControllerDialog } from '../audio/ControllerViews';
import { CrashNotice, DiagnosticsNotice, SongRecoveryNotices, useDiagnostics } from '../support/notices';
import { TrainingDialog } from '../support/TrainingDialog';
import { AskDialog } from '../help/Ask';
import { AboutDialog } from '../help/About';
import { CreditsDialog } from '../help/Credits';
import { AddinsDialog } from '../addons/AddinsDialog';
import { HelpTopicsDialog } from '../help/HelpTopics';
import { buildMenus, type MenuActions, type MenuState } from './menus';
import { Overview } from './Overview';
import { Recorder, runCommand, runMenuAction, type RunnerContext } from './runner';
import { StudioLayout } from './StudioLayout';
import { CustomisePanel } from './customise/CustomisePanel';
import { WorkspaceNameDialog } from './customise/WorkspaceNameDialog';
import { runUntilSettled, type StudioLayoutKind } from './studioLayout';
import { TimeRuler } from './TimeRuler';
import { titleBlock, windowTitle } from './title';
import { gridCommand } from '../arrangement/commands';
import { GridChip } from '../arrangement/GridChip';
import { LaneSizes } from '../arrangement/laneSizes';
import { ArrangementStore } from '../arrangement/store';
import { TrackHost, type HostInputs } from '../arrangement/TrackHost';
import { toSongSections, SectionHint, SectionStrip, type SongSection } from '../arrangement/SectionStrip';
import { makeCollabBridge } from '../collab/bridge';
import { LiveIndicator, ShareLiveDialog } from '../collab/ShareLive';
import { LiveStore } from '../collab/store';
import type { OtherCursor } from '../tab/draw';
import { LiveClipDetail } from '../clips/ClipDetail';
import { ChainView } from '../devices/ChainView';
import { DevicesView } from '../devices/DevicesView';
import { showBrowserCategory } from '../browser/SoundBrowser';
import { ClipTargetStore, openStepEntry } from '../clips/target';
import { ScoreRecording } from '../recording/RecordingPanels';
import { StepEntry } from '../recording/StepEntry';
import { mixerFace, routingFace, sessionPlace, type StudioStores } from './faces';
import type { PaneRun } from '../mixer/MixerView';
import { LaunchQuantise } from '../session/LaunchQuantise';
import { AddTrackMenu } from '../song/AddTrackMenu';
import { dialogFor, SongDialogHost, type SongDialog } from '../song/host';
import { lessonEntry, rowsFromLessons, storedLessons, type LessonRow } from '../song/lessons';
import { TrackWordsText } from '../song/WordDialogs';
import { PacksDialog, usePacksOffer } from '../addons/PacksDialog';
import { SoundPackDialog } from '../addons/SoundPackDialog';

const OVERDUB_KEY = 'tunvale.midiOverdub';
const PUNCH_KEY = 'tunvale.punch';

/** One shared front-end-wide selected lane. */
const selectedLane = new SelectedLaneStore();

export function StudioView(props: { shell: Shell; role: StudioRole; active: boolean; /** The theme's name, from the main window's theme picker. */ themeName?: string | null }) {
  const { shell, role, active } = props;
  const main = role === 'main';
  const storage = useMemo(() => pageStorage(), []);
  const keys = keyStore();
  const keysVersion = useSyncExternalStore(
    (l) => keys.subscribe(l),
    () => keys.version,
  );
  const [layoutStore] = useState(() => new LayoutStore(storage));
  const [barsStore] = useState(() => new BarsStore(storage));
  const layout = useSettings(layoutStore);
  const bars = useSettings(barsStore);
  const [workspaces] = useState(() => (main ? new WorkspaceStore({ storage, layout: layoutStore, bars: barsStore }) : null));
  // The first-run dialogs (main window only): whether the layout was ever stored is read here,
  // before the workspace store stores it.
  const [firstRun] = useState(() => {
    if (!workspaces) return null;
    const made = new FirstRunFlow({
      storage,
      workspaces,
      showError: (text) => setError(text),
      run: (id) => void runCommand(id, runnerRef.current),
      sendFeedback: () => sendFeedback(),
    });
    made.start(layoutStore.layoutNeverStored());
    return made;
  });
  const flowState = useFlowState(firstRun);
  // A renamed or saved workspace shows at once in the menus and the customising panel.
  const [, setWorkspaceVersion] = useState(0);
  useEffect(() => workspaces?.subscribe(() => setWorkspaceVersion((n) => n + 1)), [workspaces]);
  // Applying a workspace puts on its key set, its theme and Practice mode.
  useEffect(() => {
    if (!workspaces) return;
    workspaces.hooks = {
      chooseKeySet: (id) => void keys.chooseSet(id),
      applyTheme: async (id) => void applyTheme(await shell.command('theme_set_current', { id })),
      openPracticeMode: () => setPracticeMode(songRef.current !== null),
      onError: (failure) => setError(errorText(failure)),
    };
  }, [workspaces, keys, shell]);
  const [customise, setCustomise] = useState(false);
  const [nameDialog, setNameDialog] = useState<'saveAs' | 'rename' | null>(null);
  // One of the studio layout's own dialogs (plug-in packs, sampling) is open.
  const [layoutModal, setLayoutModal] = useState(false);
  const [cursors] = useState(() => new CursorStore());
  const cursorState = useSyncExternalStore(
    (l) => cursors.subscribe(l),
    () => cursors.state,
  );
  const [doc, setDoc] = useState<DocumentView | null>(null);
  const [error, setError] = useState('');
  const [busyFlag, setBusyFlag] = useState(false);
  const busy = useRef(false);
  const [upgrade, setUpgrade] = useState('');
  const [zoom, setZoomState] = useState(() => readZoom(storage));
  const [mirrorState, setMirrorState] = useState<MirrorState>(EMPTY_MIRROR);
  const [store] = useState(() => new WindowStore(shell, { defaultFolder: () => defaultFolderOf(optionsStore().current) }));
  const client = store.client;
  const [mirror] = useState(() => new ArrangementMirror(store));
  const [automation] = useState(() => new AutomationViewState(store.writer));
  const [automationVersion, setAutomationVersion] = useState(0);
  const [autoRecorder] = useState(() => new AutomationRecorder({ shell, mirror, view: automation, storage }));
  const [openMenu, setOpenMenu] = useState<MenuTitle | null>(null);
  const [goToBar, setGoToBar] = useState(false);
  const [shortcuts, setShortcuts] = useState(false);
  const [palette, setPalette] = useState(false);
  const [optionsTab, setOptionsTab] = useState<OptionsTab | null>(null);
  const [updates, setUpdates] = useState(false);
  const options = optionsStore();
  const tabOptions = useSyncExternalStore(
    (l) => options.subscribe(l),
    () => options.current,
  );
  const drawOptions = useMemo(() => tabOptionsOf(tabOptions), [tabOptions]);
  const [shareLive, setShareLive] = useState(false);
  const [exportAudio, setExportAudio] = useState(false);
  const [audioPrefs, setAudioPrefs] = useState(false);
  const [footController, setFootController] = useState(false);
  const [training, setTraining] = useState(false);
  // The Help topics at a topic id (null while closed) and the Ask dialog.
  const [helpTopic, setHelpTopic] = useState<string | null>(null);
  const [asking, setAsking] = useState(false);
  // Credits and About (main window) and the Add-ins dialog.
  const [helpDialog, setHelpDialog] = useState<'credits' | 'about' | null>(null);
  const [addins, setAddins] = useState(false);
  useEffect(() => {
    // The destination bar's Ask button.
    const onAsk = () => setAsking(true);
    window.addEventListener('tunvale-ask', onAsk);
    return () => window.removeEventListener('tunvale-ask', onAsk);
  }, []);
  const diagnostics = useDiagnostics(shell);
  // The typed command client as one function, for the views of other folders that take one.
  const typedCommand = useMemo(() => commandOf(shell), [shell]);
  const [songDialog, setSongDialog] = useState<SongDialog | null>(null);
  // The main window holds the live socket of a shared song.
  const [live] = useState(() =>
    main
      ? new LiveStore({
          invoke: typedCommand,
          listen: (event, handler) => shell.on(event, handler),
          bridge: makeCollabBridge(typedCommand),
        })
      : null,
  );
  const liveView = useSyncExternalStore(
    (l) => (live ? live.subscribe(l) : () => {}),
    () => live?.state ?? null,
  );
  // While shared, others see where the editing cursor is.
  useEffect(() => {
    if (live && liveView?.project) live.cursorMoved(cursorState.cursor);
  }, [live, liveView?.project, cursorState.cursor]);
  const others = useMemo<OtherCursor[]>(
    () => (liveView ? [...liveView.people.values()].flatMap((p) => (p.cursor ? [{ cursor: p.cursor, name: p.name, colour: p.color }] : [])) : []),
    [liveView],
  );
  const [practiceMode, setPracticeMode] = useState(false);
  const [practiceLog, setPracticeLog] = useState(false);
  // The guitar set-up opens by itself on a first start; the play-along game from the Playback menu.
  const guitarSetup = flowState?.guitar === true;
  // Any first-run dialog (the wizard, the guitar set-up, the tour, the welcome) showing.
  const startupDialog = useStartupDialogShowing();
  const [playAlong, setPlayAlong] = useState(false);
  // The plug-in packs dialog lives in the studio layout's dialog slot: each ask opens it there.
  const [packsAsked, setPacksAsked] = useState(0);
  const [soundPack, setSoundPack] = useState(false);
  // Opened by itself once after start when an earlier version's plug-ins wait to be reinstalled,
  // as soon as no start-up dialog shows.
  usePacksOffer(main ? typedCommand : null, startupDialog || !active, () => setPacksAsked((n) => n + 1));
  const [playAlongRunning, setPlayAlongRunning] = useState(false);
  const [documentCount, setDocumentCount] = useState(0);
  const [arrangementStore] = useState(() => new ArrangementStore(storage));
  const [laneSizes] = useState(() => new LaneSizes(storage));
  const [clipTarget] = useState(() => new ClipTargetStore(selectedLane, layoutStore));
  const [stepSlot, setStepSlot] = useState<HTMLElement | null>(null);
  const [hostInputs, setHostInputs] = useState<HostInputs | null>(null);
  const [tabRows, setTabRows] = useState<readonly Row[]>([]);
  const [editorElement, setEditorElement] = useState<HTMLDivElement | null>(null);
  const [recordStatus, setRecordStatus] = useState('');
  const [recent, setRecent] = useState(() => readRecent(storage));
  const [sectionAsk, setSectionAsk] = useState(0);
  // The customising panel, opened by View > Workspaces or by the first-run flow.
  const customising = customise || Boolean(flowState?.customise);
  const closeCustomise = () => {
    setCustomise(false);
    firstRun?.customiseClosed();
  };
  const toggleCustomise = () => (customising ? closeCustomise() : setCustomise(true));
  const [flags, setFlags] = useState(() => ({
    rewind: readFlag(storage, 'ortle.rewind'),
    highlight: readFlag(storage, 'ortle.highlight'),
    follow: readFlag(storage, 'ortle.follow'),
    preview: readPreviewNotes(storage),
    overdub: readSwitch(storage, OVERDUB_KEY, true),
    punch: readSwitch(storage, PUNCH_KEY, false),
    autoArm: autoRecorder.arm,
    quantise: readQuantise(storage),
  }));
  const flagsRef = useRef(flags);
  flagsRef.current = flags;
  const [poppedOut, setPoppedOut] = useState(false);
  const taken = useRef(FIRST_TRACK);
  const editor = useRef<HTMLDivElement | null>(null);
  const pressed = useRef<KeyboardEvent | null>(null);

  const [transport] = useState(() => new TransportStore(shell, (text) => setError(text)));
  useTransport(transport, 'state');
  const [input] = useState(
    () =>
      new TabInput({
        shell,
        client,
        state: () => cursors.state,
        dispatch: (action) => cursors.dispatch(action),
        showError: (text) => setError(text),
        preview: () => readPreviewNotes(storage),
        playing: () => playheadOf(transport.position) !== null,
        busy: () => busy.current,
        passages: () => polymeterPassages(mirror.snapshot().arrangement),
        askRepeatCount: () => setSongDialog({ kind: 'repeatClose' }),
      }),
  );
  const [windows] = useState(() => (main && storage ? new SecondaryWindows(shell, storage, (t) => setError(t)) : null));

  const flow = useMemo<FlowContext>(
    () => ({
      shell,
      client,
      role,
      storage,
      isBusy: () => busy.current,
      setBusy: (b) => {
        busy.current = b;
        setBusyFlag(b);
      },
      showError: (text) => setError(text),
      clearError: () => setError(''),
      closeMenus: () => setOpenMenu(null),
      forgetTyping: () => input.typing.forget(),
      defaultFolder: () => defaultFolderOf(optionsStore().current),
      resendTransportSettings: () => void transport.update({}),
      recentChanged: (list) => setRecent(list),
    }),
    [shell, client, role, storage, input, transport],
  );
  const [fileRequests] = useState(() => (main ? new FileRequests(flow) : null));
  const requested = useSyncExternalStore(
    (l) => fileRequests?.subscribe(l) ?? (() => {}),
    () => fileRequests?.requested ?? null,
  );

  const song = doc?.song ?? null;
  const songRef = useRef(song);
  songRef.current = song;
  useEffect(() => () => live?.stopSharing(), [live]);

  const [recorder] = useState(
    () =>
      new Recorder({
        shell,
        song: () => songRef.current,
        cursor: () => cursors.state.cursor,
        busy: () => busy.current,
        audioReady: () => transport.audio?.ready === true,
        transport,
        readMirror: () => mirror.refresh(),
        command: (name, ...args) => client.command(operation(name, ...args)),
        punch: () => flagsRef.current.punch,
        overdub: () => flagsRef.current.overdub,
        quantise: () => flagsRef.current.quantise,
        setStatus: setRecordStatus,
      }),
  );
  const [trainer] = useState(() => new SpeedTrainer(storage, (patch) => void transport.update(patch)));
  const [logRecorder] = useState(() => new PracticeLogRecorder(storage));

  // The document: every accepted reply goes through the cursor rules.
  useEffect(() => {
    store.onChange = (view, isNew) => {
      const reply = takeReply(taken.current, view, isNew);
      taken.current = reply;
      if (reply.cursor === 'load') {
        cursors.dispatch({ type: 'load', song: view.song });
        setDocumentCount((n) => n + 1);
      }
      else cursors.dispatch({ type: 'update', song: view.song, keepSelection: reply.keepSelection });
      if (reply.forgetTyping) input.typing.forget();
      setUpgrade(reply.upgradeNotice);
      setDoc(view);
      if (isNew) recorder.songClosed();
    };
    // Another window adopts what this one changed, without sending it again.
    transport.onSettings = (settings) => send(shell, CHANNEL.transportSettings, settings);
    const stopTransport = transport.start();
    const stopMirror = mirror.subscribe(setMirrorState);
    const stopAutomation = automation.rows(() => setAutomationVersion((n) => n + 1));
    const stopArm = autoRecorder.subscribeArm((on) => setFlags((f) => ({ ...f, autoArm: on })));
    // A window that goes away mid-pass must not leave its lanes held in the engine.
    const releaseHolds = () => autoRecorder.releaseAll();
    window.addEventListener('pagehide', releaseHolds);
    const stopCloseWatch = shell.listen('shell:close-requested', releaseHolds);
    const stopFollowing = followDocument(flow);
    const stops: Array<() => void> = [];
    if (main) {
      void openStartupPath(flow);
      stops.push(new ExitFlow(flow).follow());
      if (fileRequests)
        stops.push(
          fileRequests.follow(() => ({ studioShown: activeRef.current, busy: busy.current, changingDocument: client.changingDocument, dialogOpen: dialogOpen() })),
        );
      if (windows) {
        const stopWindows = windows.subscribe((s) => {
          setPoppedOut(s.scoreOpen);
          layoutStore.setMixerWindowOpen(s.mixerOpen);
        });
        void windows.start();
        stops.push(() => {
          stopWindows();
          windows.stop();
        });
      }
    } else void secondaryWindowStart(flow);
    return () => {
      store.onChange = null;
      transport.onSettings = null;
      stopTransport();
      stopMirror();
      stopAutomation();
      stopArm();
      window.removeEventListener('pagehide', releaseHolds);
      void stopCloseWatch.then((off) => off());
      stopFollowing();
      for (const stop of stops) stop();
      logRecorder.flush();
    };
  }, [client, cursors, flow, input, mirror, automation, autoRecorder, role, shell, transport, recorder, main, fileRequests, windows, layoutStore, logRecorder]);

  // The Studio becoming active takes a file request held back for it.
  const activeRef = useRef(active);
  activeRef.current = active;
  useEffect(() => {
    if (active) fileRequests?.studioActivated();
  }, [active, fileRequests]);

  // The window's title follows the document.
  const title = windowTitle(role, doc);
  useEffect(() => {
    if (main && !active) return;
    shell.setTitle(title).catch(() => null);
  }, [shell, title, main, active]);

  // The song's sections and the lessons linked to it, from the window's store: read once per
  // stamp, the same objects while their replies read the same, so that an edit of notes renders
  // nothing for them. Every window has them: the Lesson Links dialog starts from them wherever it
  // opens; only the main window shows the lesson button. A new song shows only with its own.
  const storedSections = useSyncExternalStore(
    (l) => store.subscribe(l),
    () => store.snapshot().sections,
  );
  const storedProject = useSyncExternalStore(
    (l) => store.subscribe(l),
    () => store.snapshot().project,
  );
  const sections: SongSection[] = useMemo(() => (song ? toSongSections(storedSections) : []), [storedSections, song === null]);
  const lessonRows: LessonRow[] | null = useMemo(
    () => (song && storedProject ? rowsFromLessons(storedLessons(storedProject), sections) : null),
    [storedProject, sections, song === null],
  );
  // The section starts that a lesson teaches: the section strip marks them.
  const lessonStarts = useMemo(() => new Set((lessonRows ?? []).flatMap((r) => (r.space === null ? [] : [r.space]))), [lessonRows]);

  // The recorder lets go of its holds and the transport when the view goes.
  useEffect(() => () => autoRecorder.dispose(), [autoRecorder]);

  // The automation recorder follows the open document.
  useEffect(() => {
    autoRecorder.attach(doc ? { song: doc.song, path: doc.status.path, docId: doc.status.docId } : null, client, (text) => setError(text));
  }, [autoRecorder, doc, client]);

  // The automation rows of the project, reloaded with another song path.
  useEffect(() => {
    if (!song) return;
    if (automation.loadedKey !== (song.path ?? '')) automation.load(song.path ?? '', isRecord(mirrorState.project) ? mirrorState.project.view : null);
  }, [song, mirrorState, automation]);

  // The other windows and the transport snapshot.
  useEffect(() => {
    const stops = [
      follow(shell, CHANNEL.cursor, (data) => {
        const now = client.document;
        const message = acceptCursorMessage(data, { playing: playheadOf(transport.position) !== null, docId: now?.status.docId ?? null });
        if (!message || !now) return;
        cursors.dispatch({ type: 'remote', song: now.song, cursor: message.cursor, selection: readSelection(message.selection) });
        input.typing.forget();
      }),
      follow(shell, CHANNEL.cursorAsk, () => input.announce()),
      follow(shell, CHANNEL.mixChanged, () => void mirror.refresh()),
      follow(shell, CHANNEL.transportSettings, (data) => transport.adopt(data)),
    ];
    const stopPosition = transport.subscribe('position', () => {
      const t = transport.position;
      const space = playheadOf(t);
      recorder.followSnapshot(t?.recording === true);
      const now = client.document;
      if (main) {
        trainer.follow(t, transport.settings);
        logRecorder.tick({ enabled: true, song: now?.song ?? null, position: t, settings: transport.settings, sections: sectionsRef.current });
      }
      if (space !== null && now && !readFlag(storage, 'ortle.rewind')) {
        const state = cursors.state;
        const next = cursorAtPlayhead(now.song, state.cursor, space);
        if (next !== state.cursor) cursors.dispatch({ type: 'move', cursor: next, extend: false });
      }
    });
    return () => {
      stopPosition();
      for (const stop of stops) void stop.then((s) => s());
    };
  }, [shell, client, cursors, input, mirror, storage, transport, recorder, trainer, logRecorder, main]);
  const sectionsRef = useRef(sections);
  sectionsRef.current = sections;

  // The clean-loop listener runs while the trainer is on with clean loops.
  const trainerOn = useSyncExternalStore(
    (l) => trainer.subscribe(l),
    () => trainer.active && trainer.config.clean,
  );
  useEffect(() => {
    if (!main || !trainerOn || playAlong || playAlongRunning) return;
    const stop = startCleanLoopListener(shell, storage, cursors.state.cursor.track, (t) => setError(t), (on) => trainer.setJudging(on));
    const stopJudge = shell.on('play-along', (judgement) => trainer.judged(judgement.kind));
    return () => {
      stop();
      void stopJudge.then((s) => s());
    };
  }, [main, trainerOn, playAlong, playAlongRunning, shell, storage, cursors, trainer]);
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

  const setZoom = (z: number) => {
    const next = clampZoom(z);
    writeZoom(storage, next);
    setZoomState(next);
  };
  const setFlag = (key: 'rewind' | 'highlight' | 'follow', value: boolean) => {
    writeFlag(storage, key === 'rewind' ? 'ortle.rewind' : key === 'highlight' ? 'ortle.highlight' : 'ortle.follow', value);
    setFlags((f) => ({ ...f, [key]: value }));
  };

  // The command runner's view of this window.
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
    openGoToBar: () => setGoToBar(true),
    openShortcuts: () => setShortcuts(true),
    openPalette: () => setPalette(true),
    openHelpTopics: () => setHelpTopic('start'),
    openOptions: () => setOptionsTab('misc'),
    openCustomise: workspaces ? toggleCustomise : undefined,
    openAudioSetup: () => setAudioPrefs(true),
    togglePracticeMode: () => {
      if (!songRef.current && !practiceMode) return false;
      setPracticeMode((on) => !on);
      return true;
    },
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
      setSongDialog(opened.dialog);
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
    setPreviewNotes: (v) => {
      writePreviewNotes(storage, v);
      setFlags((f) => ({ ...f, preview: v }));
    },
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
    openPracticeLog: () => setPracticeLog(true),
    sendFeedback: () => sendFeedback(),
    exportMusicXml: () => {
      const now = songRef.current;
      if (now) exportMusicXml(shell, now).catch((f: unknown) => setError(errorText(f)));
    },
    sharePackage: () => openShareDialogs(),
    shareLive: () => setShareLive(true),
    exportAudio: () => setExportAudio(true),
    trainingSession: () => setTraining(true),
    saveDiagnostics: () => void diagnostics.save(),
    openFootController: () => setFootController(true),
    openOptions: () => setOptionsTab('misc'),
    openPalette: () => setPalette(true),
    openUpdates: main ? () => setUpdates(true) : undefined,
    openCustomise: workspaces ? toggleCustomise : undefined,
    saveWorkspaceAs: workspaces ? () => setNameDialog('saveAs') : undefined,
    renameWorkspace: workspaces ? () => setNameDialog('rename') : undefined,
    openGuitarSetup: firstRun ? () => firstRun.openGuitarSetup() : undefined,
    openSetupWizard: firstRun ? () => firstRun.askAgain() : undefined,
    openWelcome: firstRun ? () => firstRun.showWelcome() : undefined,
    openPlayAlong: main ? () => setPlayAlong(true) : undefined,
    openAsk: () => setAsking(true),
    openAddins: () => setAddins(true),
    openCredits: main ? () => setHelpDialog('credits') : undefined,
    openAbout: main ? () => setHelpDialog('about') : undefined,
    openPluginPacks: () => setPacksAsked((n) => n + 1),
    openSoundPack: () => setSoundPack(true),
  };
  const menus = buildMenus(menuState, menuActions, keys);

  // The command palette and the Options dialog.
  const paletteContext: PaletteRunContext = {
    run: (id) => run(id),
    speed100: () => void transport.update({ speed: 1 }),
    countIn: () => void transport.update({ countInBars: (transport.settings?.countInBars ?? 0) > 0 ? 0 : 1 }),
    setDensity: (d) => layoutStore.change({ density: d }),
    toggleFitLanes: () => layoutStore.change((l) => ({ fitLanes: !l.fitLanes })),
    switchWorkspace: (id) => workspaces?.switchTo(id),
    loopSection: (i) => {
      const section = sectionsRef.current[i];
      if (section) void transport.update({ loop: { start: section.from, end: section.to } });
    },
    goToSection: (i) => {
      const now = songRef.current;
      const section = sectionsRef.current[i];
      const track = now?.tracks[cursors.state.cursor.track];
      if (section && track) input.moveTo({ ...cursors.state.cursor, s: firstSpaceAt(track, section.from) }, false);
    },
    openPracticeLog: () => setPracticeLog(true),
    openKeys: () => setOptionsTab('keys'),
    openStepEntry: main ? () => openStepEntry(clipTarget, selectedLane, layoutStore) : undefined,
    openExportAudio: main ? () => setExportAudio(true) : undefined,
    openCustomise: workspaces ? () => setCustomise(true) : undefined,
    openHelpTopics: () => setHelpTopic('start'),
    openAsk: () => setAsking(true),
    openAudioSetup: () => setAudioPrefs(true),
    openFootController: () => setFootController(true),
    openGuitarSetup: firstRun ? () => firstRun.openGuitarSetup() : undefined,
    openSetup: firstRun ? () => firstRun.askAgain() : undefined,
  };
  const buildPalette = () =>
    withAvailability(
      paletteEntries(
        {
          hasSong: song !== null,
          busy: busyFlag,
          playing: transport.position?.playing === true,
          recording: transport.position?.recording === true,
          loopSet: (transport.settings?.loop ?? null) !== null,
          transport: transport.settings ? { metronome: transport.settings.metronome, countInBars: transport.settings.countInBars } : null,
          browserShown: menuState.shown.browser,
          infoShown: layout.info,
          fitLanes: layout.fitLanes,
          workspaces: workspaces ? workspaces.list().list : [],
          sections,
        },
        (id) => void runPaletteEntry(id, paletteContext),
        keys,
      ),
      paletteContext,
    );
  const applyOptions = (next: Options, highlight: boolean, volume: number) => {
    const before = options.current;
    const chosenSet = keys.currentSet();
    options.set(next);
    const settings = transport.settings;
    if (settings) {
      if (next.metronomeAccent !== before.metronomeAccent || next.metronomeSound !== before.metronomeSound || next.metronomeAccent !== settings.metronomeAccent || next.metronomeSound !== settings.metronomeSound) {
        void transport.update({ metronomeAccent: next.metronomeAccent, metronomeSound: next.metronomeSound });
      }
      if (next.slowDownQuality !== before.slowDownQuality || next.slowDownQuality !== settings.stretch) void transport.update({ stretch: next.slowDownQuality });
      if (volume !== settings.metronomeVolume) void transport.update({ metronomeVolume: volume });
    }
    if (highlight !== flags.highlight) setFlag('highlight', highlight);
    const current = workspaces?.current();
    if (current && current.keySet !== null && current.keySet !== chosenSet) workspaces!.patchCurrent({ keySet: chosenSet });
  };

  // Keys: the routing hands typing and movement to the editor.
  const route = useRef<RouteContext | null>(null);
  route.current = {
    role,
    studioShown: active,
    dialogOpen: dialogOpen() || practiceLog || layoutModal || guitarSetup || playAlong,
    openMenu,
    overlayOpen: practiceMode,
    goToBarOrShortcutsOpen: goToBar || shortcuts,
    busy: busy.current,
    changingDocument: client.changingDocument,
    hasSong: song !== null,
    scoreInView: scoreShown && layout.view === 'arrangement',
    cursorOnTextLine: song !== null && cursorState.selection === null && onTextLine(song.tracks[cursorState.cursor.track], cursorState.cursor.g) !== null,
    run: (id) => run(id),
    runMenuAction: (id) => runMenuAction(id, runnerRef.current),
    escape: () => {
      input.typing.forget();
      setOpenMenu(null);
      setGoToBar(false);
      setShortcuts(false);
      setPalette(false);
      setPracticeLog(false);
      setSongDialog(null);
    },
    toggleMenu: (t) => setOpenMenu((open) => (open === t ? null : t)),
    openRecent: (index) => {
      setOpenMenu(null);
      void openRecent(flow, index);
    },
    moveInMenu: (step) => moveInMenu(step),
    switchMenu: (step) =>
      setOpenMenu((open) => {
        const i = open ? MENU_TITLES.indexOf(open) : 0;
        return MENU_TITLES[(i + step + MENU_TITLES.length) % MENU_TITLES.length]!;
      }),
    focusOpensSubmenu: () => focusOpensSubmenu(),
    focusInSubmenu: () => focusInSubmenu(),
    stopPlayback: () => void transport.stop(),
    typeOnTextLine: (press) => input.typeOnTextLine(press, pressed.current?.isComposing ?? false),
    typeKey: (typed) => input.typeKey(typed, pressed.current?.repeat ?? false, pressed.current?.isComposing ?? false),
    move: (movement, extend) => input.move(movement, extend),
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      // Nothing is typed while an input method composes.
      if (event.isComposing || event.keyCode === 229) return;
      pressed.current = event;
      try {
        if (route.current) routeKey(event, route.current, 'bubble');
      } finally {
        pressed.current = null;
      }
    };
    const forget = () => input.typing.forget();
    const onFocusOut = (event: FocusEvent) => {
      if (event.target === editor.current) forget();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('blur', forget);
    document.addEventListener('focusout', onFocusOut);
    // The practice keys come first, in the main window only.
    const stopHook = main
      ? installPracticeHook(shell, {
          capture: (event) => {
            if (route.current && activeRef.current) routeKey(event, route.current, 'capture');
          },
          report: (t) => setError(t),
          toggleBlock: (block) => toggleRigBlock(block, { shell: store.writer, lane: selectedLane.get(), mirror: () => mirror.refresh(), refreshAndAnnounce: () => mirror.refreshAndAnnounce() }),
          practice: (action) => (action === 'practiceMode' ? Promise.resolve(void runnerRef.current.togglePracticeMode()) : runPractice(action)),
        })
      : () => {};
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('blur', forget);
      document.removeEventListener('focusout', onFocusOut);
      stopHook();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [input, main, shell, mirror]);

  // Practice mode closes when the song goes.
  useEffect(() => {
    if (!song && practiceMode) setPracticeMode(false);
  }, [song, practiceMode]);

  // A song dialog belongs to the song it was opened on: another document (or none) closes it.
  const docId = doc?.status.docId ?? null;
  useEffect(() => {
    setSongDialog((open) => (open?.kind === 'new' ? open : null));
  }, [docId]);

  // The arrangement's lanes sit around the tab editor while the main view is the arrangement.
  const lanesShown = role !== 'mixer' && layout.view === 'arrangement';
  const rowInputs = useMemo<RowInputs>(() => {
    if (!song) return {};
    return {
      chords: trackAnnotations(song, mirrorState.project, 'chords'),
      lyrics: trackAnnotations(song, mirrorState.project, 'lyrics'),
      automation: song.tracks.map((t, i) => automation.height(tabLaneId(t, i))),
      ...(hostInputs && lanesShown ? { folded: hostInputs.folded, extra: hostInputs.extra, extraBelow: hostInputs.extraBelow, headerHeights: hostInputs.headerHeights } : {}),
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [song, mirrorState, automation, automationVersion, hostInputs, lanesShown]);

  // The best play-along result on each section for the cursor's track, read again on every new best.
  const bestsVersion = useBestsVersion();
  const bestTrack = cursorState.cursor.track;
  const sectionBest = useMemo(() => {
    const track = song?.tracks[bestTrack];
    if (!song || !track) return null;
    const name = track.name || `Track ${bestTrack + 1}`;
    return { track: name, scores: sectionBests(storage, song, bestTrack, name, sections.map((s) => s.name)) };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [storage, song, bestTrack, sections, bestsVersion]);
  const audioNames = useMemo(() => new Map(listOf(mirrorState.arrangement, 'audioTracks').map((t) => [textOf(t, 'id'), textOf(t, 'name')])), [mirrorState.arrangement]);
  const covers = tabEditorCovers(layout);
  const onBar = (position: number) => {
    if (!song) return;
    const track = song.tracks[cursors.state.cursor.track];
    if (!track) return;
    input.moveTo({ ...cursors.state.cursor, s: firstSpaceAt(track, position) }, false);
  };
  const loop = transport.settings?.loop ?? null;
  const cursorAt = song ? cursorPosition(song, cursorState.cursor) : 0;
  const block = titleBlock(doc, props.themeName ?? document.documentElement.getAttribute('data-theme') ?? 'Studio');
  const audio = transport.audio;
  const kind: StudioLayoutKind = role === 'mixer' ? 'mixer' : role === 'arrangement' ? 'score' : poppedOut ? 'panels' : 'full';

  const startWithRecording = async () => {
    setError('');
    const chosen = await shell.openDialog({ filters: [{ name: 'Wave audio', extensions: ['wav'] }] }).catch(() => null);
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (typeof path !== 'string' || path === '') return;
    flow.setBusy(true);
    try {
      if (!(await client.create(null, null))) return;
      // The new track is the one the store's arrangement after the write holds and the one before did not.
      const before = new Set(listOf((await store.settled()).arrangement, 'audioTracks').map((t) => textOf(t, 'id')));
      await client.command({ name: 'add_audio_track', args: { name: 'Recording', linkedTrack: null } });
      const after = listOf((await store.settled()).arrangement, 'audioTracks').map((t) => textOf(t, 'id'));
      const made = after.find((id) => !before.has(id));
      if (!made) throw "The recording's track wasn't made.";
      await client.command({ name: 'import_audio', args: { track: made, path, start: 0 } });
      void transport.update({});
    } catch (failure) {
      // A failure shows its message alone.
      setError(failure instanceof Error ? failure.message : errorText(failure));
    } finally {
      flow.setBusy(false);
    }
  };

  // What the mixer, routing and session places are built from.
  // The chain view of an arrangement row: in the devices face, and under a bus strip of the mixer.
  const chainView = (lane: { kind: 'audio' | 'midi' | 'bus'; id: string }, pane: { run: PaneRun; busy: boolean }, heading = true) => (
    <ChainView
      key={`${lane.kind}:${lane.id}`}
      shell={shell}
      client={client}
      kind={lane.kind}
      id={lane.id}
      arrangement={mirrorState.arrangement}
      song={song}
      run={pane.run}
      busy={pane.busy}
      position={() => transport.position}
      subscribePosition={(l) => transport.subscribe('position', l)}
      recorder={autoRecorder}
      openAutomation={(row) => automation.setRow(row, { open: true })}
      heading={heading}
    />
  );
  const stores: StudioStores | null = song
    ? {
        song,
        shell,
        client,
        mirror,
        mirrorState,
        transport,
        recorder: autoRecorder,
        keys,
        selectedLane,
        onError: (t) => setError(t),
        selectTrack: (index) => {
          selectedLane.set(null);
          if (cursors.state.cursor.track !== index) input.moveTo({ track: index, s: 0, g: 0 }, false);
        },
        currentTrack: cursorState.cursor.track,
        chainView: (lane, pane) => chainView(lane, pane),
      }
    : null;

  // The score's tab editor, drawn again as the playhead moves.
  const scoreEditor = (shown: Song) => (
    <FollowPlayhead transport={transport}>
      {(playhead) => (
        <TabEditor
          song={shown}
          cursor={cursorState.cursor}
          selection={cursorState.selection}
          zoom={zoom}
          playhead={playhead}
          follow={flags.follow}
          highlight={flags.highlight}
          options={drawOptions}
          arrangement={mirrorState.arrangement}
          rowInputs={rowInputs}
          side={layout.headerSide}
          fitLanes={layout.fitLanes}
          others={others}
          onCursor={(cursor, extend) => input.moveTo(cursor, extend)}
          onZoom={setZoom}
          onLoop={(next) => void transport.update({ loop: next })}
          scrollRef={(el) => {
            editor.current = el;
            setEditorElement(el);
          }}
          onLayout={(l) => setTabRows(l.rows)}
          onOpenClip={(t) => clipTarget.open({ kind: 'tab', index: t })}
        />
      )}
    </FollowPlayhead>
  );

  // The session place is made again only when what it is made from changes: the window renders
  // again whenever the cursor moves, which it does several times a second while it follows the
  // playhead, and drawing the session grid again each time would cost a frame's worth of work.
  const changingDocument = client.changingDocument;
  const recording = transport.position?.recording === true;
  const status = client.document?.status ?? null;
  const sessionShown = useMemo(
    () =>
      layout.view === 'session' && stores
        ? sessionPlace(stores, {
            target: clipTarget,
            store: arrangementStore,
            options: { io: layout.io, sends: layout.sends, mixer: layout.mixer },
            masterMode: () => automation.mode(MASTER_ROW),
          })
        : null,
    // `stores` is made anew on every render; these are what it holds that can change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [layout.view, layout.io, layout.sends, layout.mixer, song, mirrorState, keys, keysVersion, status, changingDocument, recording, shell, client, mirror, transport, autoRecorder, clipTarget, arrangementStore, automation],
  );

  const score =
    role === 'mixer' ? null : (
      <section
        className={`workspace${layout.trackHeaders ? '' : ' no-track-headers'}${covers ? ' tab-editor' : ''}${layout.headerSide === 'right' ? ' headers-right' : ''}`}
        onDragOver={(e) => {
          if (e.dataTransfer.types.includes('text/tunvale-song')) e.preventDefault();
        }}
        onDrop={(e) => {
          const path = e.dataTransfer.getData('text/tunvale-song');
          if (path) {
            e.preventDefault();
            void openPath(flow, path);
          }
        }}
      >
        {song ? (
          <>
            <SectionStrip
              song={song}
              sections={sections}
              lessons={lessonStarts}
              trackNames={audioNames}
              best={sectionBest}
              client={client}
              shell={shell}
              cursorSpace={cursorPosition(song, cursorState.cursor)}
              zoom={zoom}
              editor={editorElement}
              addRequest={sectionAsk}
              onGoTo={onBar}
              onLoop={(s) => void transport.update({ loop: { start: s.from, end: s.to } })}
              onError={setError}
            />
            {layout.overview && !covers ? <FollowPlayhead transport={transport}>{(playhead) => <Overview song={song} arrangement={mirrorState.arrangement} loop={loop} playhead={playhead} zoom={zoom} side={layout.headerSide} />}</FollowPlayhead> : null}
            {lanesShown ? (
              <TrackHost
                song={song}
                path={doc?.status.path ?? null}
                client={client}
                shell={shell}
                onError={setError}
                zoom={zoom}
                mirror={mirror}
                mirrorState={mirrorState}
                layoutStore={layoutStore}
                covers={covers}
                sections={sections}
                onGoTo={onBar}
                playhead={() => (transport.position?.playing ? transport.position.seconds : null)}
                selectedLane={selectedLane}
                store={arrangementStore}
                sizes={laneSizes}
                rows={tabRows}
                editor={editorElement}
                onInputs={setHostInputs}
                automation={{ view: automation, recorder: autoRecorder }}
                openDetail={(kind, track, clip, tool) => clipTarget.open({ kind, track, clip, tool })}
                transport={transport}
              >
                {scoreEditor(song)}
              </TrackHost>
            ) : sessionShown ? (
              sessionShown
            ) : (
              scoreEditor(song)
            )}
            {!covers && layout.view !== 'session' ? <TimeRuler song={song} zoom={zoom} side={layout.headerSide} onBar={onBar} gridControl={lanesShown ? <GridChip zoom={zoom} store={arrangementStore} /> : undefined} /> : null}
          </>
        ) : busyFlag ? (
          <p className="loading-veil" role="status">
            Opening score…
          </p>
        ) : (
          <StartCard recent={recent} keys={keys} busy={busyFlag} onOpen={() => run('file.open')} onRecent={(i) => void openRecent(flow, i)} onRecording={() => void startWithRecording()} onGuitar={firstRun ? () => firstRun.openGuitarSetup() : undefined} />
        )}
      </section>
    );

  const footer = (
    <>
      {layout.info ? <InfoView /> : null}
      {bars.statusBar ? (
        <StatusBar
          song={song}
          cursor={cursorState.cursor}
          zoom={zoom}
          setZoom={setZoom}
          recording={transport.position?.recording === true}
          countingIn={transport.position?.countingIn === true}
          recordStatus={recordStatus}
          keys={keys}
          busy={busyFlag}
          // Typed by hand: the velocity form builds its setVelocity edit untyped.
          editVelocity={(edits) => runnerRef.current.edit(edits)}
          sectionPrompt={song && sections.length === 0 ? <SectionHint disabled={client.changingDocument} onAdd={() => setSectionAsk((n) => n + 1)} /> : null}
        />
      ) : null}
    </>
  );

  const addTrack = (
    <AddTrackMenu song={song} session={client} store={store} track={cursorState.cursor.track} onTrack={(index) => input.moveTo({ track: index, s: 0, g: 0 }, false)} onError={setError} disabled={false} busy={busyFlag} />
  );
  const toolbar = (
    <MainToolbar
      hasSong={song !== null}
      busy={busyFlag}
      hasSelection={selection !== null}
      canUndo={doc?.status.canUndo === true}
      playing={transport.position?.playing === true}
      keys={keys}
      run={run}
      record={() => void recorder.press()}
      addTrack={addTrack}
    />
  );

  return (
    <StoreProvider store={store}>
    <main
      className={`app${main && layout.controlBar === 'bottom' ? ' bar-bottom' : ''}${role === 'mixer' ? ' mixer-window' : ''}`}
      data-density={layout.density}
      onPointerDown={(e) => {
        if (openMenu && !(e.target as Element).closest('.menu-bar')) setOpenMenu(null);
      }}
    >
      {role === 'mixer' ? (
        <div className="mixer-head">
          <strong>Mixer</strong>
          <span>{doc ? `${doc.status.dirty ? '• ' : ''}${block?.name.replace(/^• /, '') ?? ''}` : 'No song open'}</span>
          <span className="bar-spacer" />
          <button type="button" title={`Play all tracks${keyInParentheses('play.all', keys)}`} disabled={!song} onClick={() => run('play.all')}>
            ▶
          </button>
          <button type="button" title={`Stop${keyInParentheses('play.stop', keys)}`} onClick={() => run('play.stop')}>
            ■
          </button>
          <button type="button" title="Close this window: View > Mixer in the main window opens it again" onClick={() => void shell.close().catch(() => null)}>
            Close mixer window
          </button>
        </div>
      ) : null}
      <header className="studio-header">
        <span className="header-brand" title="Tunvale">
          <span className="header-brand-mark" aria-hidden="true">
            T
          </span>
          <span className="header-brand-name">TUNVALE</span>
        </span>
        <MenuBar menus={menus} open={openMenu} setOpen={setOpenMenu} />
        {bars.mainToolbar ? (bars.menuRow ? null : toolbar) : <AddTrackToolbar>{addTrack}</AddTrackToolbar>}
        <div className="header-title" title={block?.tooltip}>
          {block ? (
            <>
              <strong>{block.name}</strong> <span className="header-meta">{block.meta}</span>
            </>
          ) : (
            'No song open'
          )}
        </div>
        {live ? <LiveIndicator store={live} onOpen={() => setShareLive(true)} /> : null}
      </header>
      {bars.mainToolbar && bars.menuRow ? <div className="toolbar-row">{toolbar}</div> : null}
      {bars.playToolbar && role !== 'mixer' ? (
        <ControlBar
          role={role}
          song={song}
          cursorPosition={cursorAt}
          cursorTrack={cursorState.cursor.track}
          layout={layout}
          browserShown={menuState.shown.browser}
          poppedOut={poppedOut}
          busy={busyFlag}
          transport={transport}
          sections={sections}
          lesson={main ? lessonEntry(lessonRows ?? [], sections, transport.settings?.loop ?? null, cursorAt) : null}
          shell={shell}
          follow={flags.follow}
          overdub={flags.overdub}
          autoArm={flags.autoArm}
          punch={flags.punch}
          quantise={flags.quantise}
          keys={keys}
          run={run}
          record={() => void recorder.press()}
          toggleFollow={() => setFlag('follow', !flags.follow)}
          toggleOverdub={() => {
            writeSwitch(storage, OVERDUB_KEY, !flags.overdub);
            setFlags((f) => ({ ...f, overdub: !f.overdub }));
          }}
          toggleAutoArm={() => autoRecorder.setArm(!autoRecorder.arm)}
          togglePunch={() => {
            writeSwitch(storage, PUNCH_KEY, !flags.punch);
            setFlags((f) => ({ ...f, punch: !f.punch }));
          }}
          setQuantise={(g) => {
            writeQuantise(storage, g);
            setFlags((f) => ({ ...f, quantise: g }));
          }}
          setView={(v) => run(v === 'arrangement' ? 'view.arrangement' : 'view.session')}
          trainer={main && song && transport.settings ? <SpeedTrainerPopover trainer={trainer} hasLoop={loop !== null} speed={transport.settings.speed} disabled={busyFlag} /> : null}
          report={(t) => setError(t)}
          openAudioSetup={() => setAudioPrefs(true)}
          launchQuantise={song ? <LaunchQuantise client={client} disabled={busyFlag} /> : null}
          songKey={doc ? <SongKey key={doc.status.docId} shell={shell} path={doc.status.path} docId={doc.status.docId} revision={doc.status.revision} /> : null}
        />
      ) : null}
      {main && audio?.reconnecting ? <ReconnectNotice deviceName={audio.deviceName} error={audio.error} onChooseDevice={() => setAudioPrefs(true)} /> : null}
      {audio ? <PlaybackWarnings warnings={audio.playbackWarnings} /> : null}
      {main ? <UpdateNotice recording={transport.position?.recording === true} hidden={updates} /> : null}
      {main && updates ? <UpdatePanel shell={shell} onClose={() => setUpdates(false)} /> : null}
      {main && requested ? <FileRequestNotice path={requested} busy={busyFlag} onOpen={() => fileRequests?.openRequested()} onDismiss={() => fileRequests?.dismiss()} /> : null}
      {main ? <CrashNotice key={diagnostics.version} invoke={typedCommand} saving={diagnostics.busy} save={() => void diagnostics.save()} tellUs={() => sendFeedback()} /> : null}
      {main ? <DiagnosticsNotice diagnostics={diagnostics} /> : null}
      {main ? <SongRecoveryNotices invoke={typedCommand} client={client} disabled={busyFlag} /> : null}
      <UpgradeNotice text={upgrade} onDismiss={() => setUpgrade('')} />
      <ErrorNotice error={error} song={song} onDismiss={() => setError('')} />
      <StudioLayout
        kind={kind}
        shell={shell}
        client={client}
        layoutStore={layoutStore}
        layout={layout}
        hasSong={song !== null}
        track={cursorState.cursor.track}
        active={active}
        score={score}
        footer={footer}
        keys={keys}
        showError={(t) => setError(t)}
        importPath={(command, path) => {
          flow.setBusy(true);
          client
            .replace({ name: command, args: { path } })
            .then(
              (replaced) => {
                if (replaced) void transport.update({});
              },
              (f: unknown) => setError(errorText(f)),
            )
            .finally(() => flow.setBusy(false));
        }}
        selectedLane={selectedLane}
        arrangement={mirrorState.arrangement}
        modalChanged={setLayoutModal}
        packsDialog={(close) => <PacksDialog shell={shell} onClose={close} />}
        packsAsked={packsAsked}
        openSong={(path) => void openPath(flow, path)}
        popOutPlugins={main && windows ? () => void windows.open('plugin-browser') : undefined}
        showScoreWindow={main && poppedOut ? () => void windows?.open('arrangement') : undefined}
        dock={main && poppedOut ? () => windows?.dockScore() : undefined}
        devicesFace={
          song
            ? (pane) => (
                <DevicesView
                  shell={shell}
                  client={client}
                  song={song}
                  track={cursorState.cursor.track}
                  trackSettings={pane.trackSettings}
                  arrangement={mirrorState.arrangement}
                  run={pane.run}
                  busy={pane.busy}
                  showError={(t) => setError(t)}
                  selectedLane={selectedLane}
                  position={() => transport.position}
                  subscribePosition={(l) => transport.subscribe('position', l)}
                  recorder={autoRecorder}
                  openAutomation={(row) => automation.setRow(row, { open: true })}
                  openEffects={() => {
                    layoutStore.change({ browser: true });
                    showBrowserCategory('Audio Effects');
                  }}
                  chainView={(lane) => chainView(lane, pane, false)}
                />
              )
            : undefined
        }
        mixerFace={stores ? (pane) => mixerFace(stores, pane) : undefined}
        routingFace={stores ? (pane) => routingFace(stores, pane) : undefined}
        clipFace={
          song
            ? (pane) => (
                <LiveClipDetail
                  song={song}
                  shell={shell}
                  client={client}
                  tabTrack={cursorState.cursor.track}
                  sections={sections}
                  disabled={pane.disabled}
                  run={runUntilSettled(pane.run, () => store.settled())}
                  selectTabTrack={(index) => {
                    selectedLane.set(null);
                    const cursor = cursors.state.cursor;
                    if (cursor.track !== index) input.moveTo({ track: index, s: 0, g: 0 }, false);
                  }}
                  focusTabEditor={() => requestAnimationFrame(() => editor.current?.focus())}
                  layout={layoutStore}
                  transport={transport}
                  arrangement={mirrorState.arrangement}
                  store={arrangementStore}
                  target={clipTarget}
                  lane={selectedLane}
                  stepSlot={setStepSlot}
                  tabEditor={(index) => (
                    <FollowPlayhead transport={transport}>
                      {(playhead) => (
                        <TabEditor
                          song={song}
                          cursor={cursorState.cursor}
                          selection={cursorState.selection}
                          zoom={zoom}
                          playhead={playhead}
                          follow={flags.follow}
                          highlight={flags.highlight}
                          arrangement={mirrorState.arrangement}
                          clipTrack={index}
                          onCursor={(cursor, extend) => input.moveTo(cursor, extend)}
                          onZoom={setZoom}
                        />
                      )}
                    </FollowPlayhead>
                  )}
                />
              )
            : undefined
        }
        recording={song && role !== 'mixer' ? <ScoreRecording song={song} shell={shell} client={client} transport={transport} visible={layout.io} /> : null}
        stepEntry={
          song ? (
            <StepEntry
              song={song}
              shell={shell}
              client={client}
              track={cursorState.cursor.track}
              space={cursorState.cursor.s}
              moveCursor={(s) => input.moveTo({ ...cursors.state.cursor, s }, false)}
              disabled={busyFlag}
              slot={stepSlot}
              storage={storage}
            />
          ) : null
        }
      />
      {goToBar && song ? (
        <GoToBarDialog
          song={song}
          current={barAt(song.bars, cursorAt) + 1}
          onClose={() => setGoToBar(false)}
          onGo={(n) => {
            setGoToBar(false);
            const track = song.tracks[cursors.state.cursor.track];
            if (track) input.moveTo({ ...cursors.state.cursor, s: firstSpaceAt(track, song.bars[n - 1]?.space ?? 0) }, false);
          }}
        />
      ) : null}
      {shortcuts ? <ShortcutList keys={keys} onClose={() => setShortcuts(false)} /> : null}
      {palette ? <CommandPalette entries={buildPalette()} onClose={() => setPalette(false)} /> : null}
      {optionsTab !== null ? (
        <OptionsDialog
          shell={shell}
          keys={keys}
          options={options.current}
          highlight={flags.highlight}
          metronomeVolume={transport.settings?.metronomeVolume ?? 96}
          startTab={optionsTab}
          onApply={applyOptions}
          onClose={() => setOptionsTab(null)}
        />
      ) : null}
      <SongDialogHost
        dialog={songDialog}
        song={song}
        cursor={cursorState.cursor}
        client={client}
        storage={storage}
        close={() => setSongDialog(null)}
        create={async (bars, spaces) => {
          flow.setBusy(true);
          // A new document leaves the notice of an earlier attempt behind.
          flow.clearError();
          try {
            if (await client.create(bars, spaces)) void transport.update({});
          } finally {
            flow.setBusy(false);
          }
        }}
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
      {main && exportAudio ? <ExportAudioDialog shell={shell} onClose={() => setExportAudio(false)} /> : null}
      {audioPrefs ? (
        <AudioPreferencesDialog shell={shell} audio={transport.audio} recording={transport.position?.recording === true} onRefresh={() => transport.refreshAudio()} onClose={() => setAudioPrefs(false)} />
      ) : null}
      {footController ? <FootControllerDialog shell={shell} onClose={() => setFootController(false)} /> : null}
      {soundPack ? <SoundPackDialog shell={shell} onClose={() => setSoundPack(false)} /> : null}
      {main && training ? (
        <TrainingDialog
          invoke={typedCommand}
          openExercise={async (id) => {
            // The back end writes the exercise as a song file and answers its path, which opens
            // like any song (with the unsaved-changes question).
            const path = await shell.command('training_open_exercise', { id, file: null });
            if (path === '') throw new Error('The exercise could not be prepared.');
            const opened = await client.open(path);
            if (opened) setTraining(false);
            return opened;
          }}
          onClose={() => setTraining(false)}
        />
      ) : null}
      {live && shareLive ? (
        <ShareLiveDialog
          invoke={typedCommand}
          store={live}
          title={song?.title ?? ''}
          dirty={doc?.status.dirty === true}
          ask={(message, options) => shell.ask(message, { title: options.title })}
          copy={(text) => navigator.clipboard.writeText(text)}
          onError={(t) => setError(t)}
          onClose={() => setShareLive(false)}
        />
      ) : null}
      {asking ? (
        <AskDialog
          shell={shell}
          entries={buildPalette().filter((e) => e.id !== 'ask')}
          onClose={() => setAsking(false)}
          onHelp={(topic) => {
            setAsking(false);
            setHelpTopic(topic);
          }}
        />
      ) : null}
      {helpTopic !== null ? <HelpTopicsDialog topic={helpTopic} keys={keys} onClose={() => setHelpTopic(null)} /> : null}
      {main && helpDialog === 'credits' ? (
        <CreditsDialog invoke={typedCommand} openLink={(url) => shell.openLink(url)} onClose={() => setHelpDialog(null)} />
      ) : null}
      {main && helpDialog === 'about' ? <AboutDialog version={() => shell.appVersion()} openCredits={() => setHelpDialog('credits')} onClose={() => setHelpDialog(null)} /> : null}
      {addins ? (
        <AddinsDialog
          shell={shell}
          song={song}
          track={cursorState.cursor.track}
          selection={cursorState.selection}
          runCommand={(operation) => client.command(operation)}
          undo={() => client.undo()}
          onClose={() => setAddins(false)}
        />
      ) : null}
      {practiceLog ? <PracticeLogDialog storage={storage} onClose={() => setPracticeLog(false)} /> : null}
      {firstRun ? <FirstRunDialogs flow={firstRun} layout={layout} keys={keys} /> : null}
      {workspaces && customising ? (
        <CustomisePanel
          workspace={workspaces.current()}
          hasSong={song !== null}
          practiceOpen={practiceMode}
          onPractice={(open) => setPracticeMode(open && song !== null)}
          onSaveAs={() => setNameDialog('saveAs')}
          onReset={() => workspaces.reset(workspaces.current().id)}
          onClose={closeCustomise}
          doneLabel={flowState?.customise && flowState.customise !== 'Done' ? flowState.customise : undefined}
          layout={layoutStore}
          bars={barsStore}
          workspaces={workspaces}
          keys={keys}
          shell={shell}
        />
      ) : null}
      {workspaces && nameDialog ? (
        <WorkspaceNameDialog
          mode={nameDialog}
          current={workspaces.current().name}
          onName={(name) => (nameDialog === 'saveAs' ? workspaces.saveAs(name) : workspaces.rename(workspaces.current().id, name))}
          onClose={() => setNameDialog(null)}
        />
      ) : null}
      {main && guitarSetup ? (
        <FollowPlayhead transport={transport}>
          {() => (
            <FirstRunSetup
              shell={shell}
              session={client}
              store={store}
              song={song}
              audio={transport.audio}
              position={transport.position}
              settings={transport.settings}
              sections={sections}
              storage={storage}
              refreshAudio={() => transport.refreshAudio()}
              openSong={(path) => openPath(flow, path)}
              update={(patch) => transport.update(patch)}
              play={(from) => transport.play(from)}
              stop={() => transport.stop()}
              onClose={(reason) => firstRun?.guitarClosed(reason)}
            />
          )}
        </FollowPlayhead>
      ) : null}
      {main && playAlong && song ? (
        <FollowPlayhead transport={transport}>
          {() => (
            <PlayAlongDialog
              key={documentCount}
              shell={shell}
              storage={storage}
              song={song}
              initialTrack={cursorState.cursor.track}
              position={transport.position}
              audio={transport.audio}
              note={trainerNote(trainer, transport.settings?.speed ?? 1)}
              section={sections.find((x) => x.from === transport.settings?.loop?.start && x.to === transport.settings?.loop?.end)?.name ?? null}
              stopKey={firstKey('play.stop', keys)}
              play={() => transport.play(0, null)}
              stop={() => transport.stop()}
              onRunning={setPlayAlongRunning}
              onClose={() => setPlayAlong(false)}
            />
          )}
        </FollowPlayhead>
      ) : null}
      {practiceMode && song && main ? (
        <FollowPlayhead transport={transport}>
          {() => (
            <PracticeModeView
              song={song}
              settings={transport.settings}
              position={transport.position}
              sections={sections}
              chords={rowInputs.chords ?? []}
              track={cursorState.cursor.track}
              keys={keys}
              onClose={() => setPracticeMode(false)}
            />
          )}
        </FollowPlayhead>
      ) : null}
    </main>
    </StoreProvider>
  );
}

// The long-lived objects of one studio window: made once when the window's root first renders,
// started and let go in one effect. What they ask of the window's controllers (a notice, the
// record switches, a command run) goes through `hooks`, which the root fills on every render, so
// that no object is made again when a controller's state changes.

import { useEffect, useState, useSyncExternalStore, type MutableRefObject } from 'react';
import { sendFeedback } from '../../app/destinations';
import { AutomationRecorder } from '../../automation/recorder';
import { LaneSizes } from '../../arrangement/laneSizes';
import { ArrangementStore } from '../../arrangement/store';
import { makeCollabBridge } from '../../collab/bridge';
import { LiveStore } from '../../collab/store';
import { ClipTargetStore } from '../../clips/target';
import { operation } from '../../document/client';
import { ExitFlow, FileRequests, followDocument, followNewSongAsks, openStartupPath, secondaryWindowStart, type FlowContext } from '../../document/flows';
import { WindowStore } from '../../document/store';
import type { Song } from '../../document/types';
import { AutomationViewState } from '../../mirror/automationView';
import { ArrangementMirror, EMPTY_MIRROR, type MirrorState } from '../../mirror/mirror';
import { defaultFolderOf, optionsStore } from '../../options/store';
import { SelectedLaneStore } from '../../practice/actions';
import { PracticeLogRecorder, SpeedTrainer } from '../../practice/trainer';
import { BarsStore, LayoutStore } from '../../settings/layout';
import { readPreviewNotes } from '../../settings/registry';
import { pageStorage } from '../../settings/store';
import { CHANNEL, follow, send } from '../../shell/channel';
import { commandOf } from '../../shell/commands';
import type { Shell } from '../../shell/client';
import { SecondaryWindows, type StudioRole } from '../../shell/windows';
import { CursorStore } from '../../tab/cursor';
import { polymeterPassages } from '../../tab/geometry';
import { TabInput } from '../../tab/input';
import { TabViewState } from '../../tab/viewState';
import { playheadOf, TransportStore } from '../../transport/store';
import { FirstRunFlow } from '../../welcome/flow';
import { WorkspaceStore } from '../../workspaces/workspaces';
import { Recorder } from '../recording/recorder';
import type { NoticeKind } from '../../shell/notices';

/** One shared front-end-wide selected lane. */
export const selectedLane = new SelectedLaneStore();

/** What the window's objects ask of its controllers, read when asked. */
export interface WindowHooks {
  /** Shows a text in the error notice; with a kind, the notice goes once what it reports ends. */
  showError(text: string, kind?: NoticeKind): void;
  clearError(): void;
  /** Ends the error notice of that kind, if it is the one shown. */
  endNotice(kind: NoticeKind): void;
  busyChanged(busy: boolean): void;
  closeMenus(): void;
  recentChanged(list: string[]): void;
  askRepeatCount(): void;
  song(): Song | null;
  recordSwitches(): { punch: boolean; overdub: boolean; quantise: number };
  setRecordStatus(text: string): void;
  /** Runs a command by its id. */
  run(id: string): void;
  /** Whether the Studio destination shows and whether one of the window's dialogs is open. */
  studioShown(): boolean;
  dialogOpen(): boolean;
  /** Opens the Share live dialog (the main window, which holds the live socket). */
  openShareLive(): void;
}

/** The window's store over its shell, Save As starting in the options' default folder. */
export function windowStoreOf(shell: Shell): WindowStore {
  return new WindowStore(shell, { defaultFolder: () => defaultFolderOf(optionsStore().current) });
}

/** The studio's objects; the store is the window's (given by the page root), or one of its own. */
export function useWindowObjects(shell: Shell, role: StudioRole, hooks: MutableRefObject<WindowHooks>, windowStore: WindowStore | null = null) {
  const main = role === 'main';
  const late = () => hooks.current;
  const [made] = useState(() => {
    const storage = pageStorage();
    const layoutStore = new LayoutStore(storage);
    const barsStore = new BarsStore(storage);
    const workspaces = main ? new WorkspaceStore({ storage, layout: layoutStore, bars: barsStore }) : null;
    // The first-run dialogs (main window only): whether the layout was ever stored is read here,
    // before the workspace store stores it.
    let firstRun: FirstRunFlow | null = null;
    if (workspaces) {
      firstRun = new FirstRunFlow({ storage, workspaces, showError: (text) => late().showError(text), run: (id) => late().run(id), sendFeedback: () => sendFeedback() });
      firstRun.start(layoutStore.layoutNeverStored());
    }
    const busy = { current: false };
    const cursors = new CursorStore();
    const store = windowStore ?? windowStoreOf(shell);
    const client = store.client;
    const mirror = new ArrangementMirror(store);
    const automation = new AutomationViewState(store.writer);
    const autoRecorder = new AutomationRecorder({ shell, mirror, view: automation, storage });
    // The typed command client as one function, for the views of other folders that take one.
    const typedCommand = commandOf(shell);
    // The main window holds the live socket of a shared song.
    const live = main ? new LiveStore({ invoke: typedCommand, listen: (event, handler) => shell.on(event, handler), bridge: makeCollabBridge(typedCommand) }) : null;
    const arrangementStore = new ArrangementStore(storage);
    const laneSizes = new LaneSizes(storage);
    const clipTarget = new ClipTargetStore(selectedLane, layoutStore);
    const tabView = new TabViewState(storage);
    const transport = new TransportStore(shell, (text, kind) => late().showError(text, kind));
    const input = new TabInput({
      shell,
      client,
      state: () => cursors.state,
      dispatch: (action) => cursors.dispatch(action),
      showError: (text) => late().showError(text),
      preview: () => readPreviewNotes(storage),
      playing: () => playheadOf(transport.position) !== null,
      busy: () => busy.current,
      passages: () => polymeterPassages(mirror.snapshot().arrangement),
      askRepeatCount: () => late().askRepeatCount(),
    });
    const windows = main && storage ? new SecondaryWindows(shell, storage, (t) => late().showError(t)) : null;
    const flow: FlowContext = {
      shell,
      client,
      role,
      storage,
      isBusy: () => busy.current,
      setBusy: (b) => {
        busy.current = b;
        late().busyChanged(b);
      },
      showError: (text, kind) => late().showError(text, kind),
      clearError: () => late().clearError(),
      endNotice: (kind) => late().endNotice(kind),
      closeMenus: () => late().closeMenus(),
      forgetTyping: () => input.typing.forget(),
      defaultFolder: () => defaultFolderOf(optionsStore().current),
      resendTransportSettings: () => void transport.update({}),
      recentChanged: (list) => late().recentChanged(list),
    };
    const fileRequests = main ? new FileRequests(flow) : null;
    const recorder = new Recorder({
      shell,
      song: () => late().song(),
      cursor: () => cursors.state.cursor,
      busy: () => busy.current,
      audioReady: () => transport.audio?.ready === true,
      transport,
      readMirror: () => mirror.refresh(),
      command: (name, ...args) => client.command(operation(name, ...args)),
      punch: () => late().recordSwitches().punch,
      overdub: () => late().recordSwitches().overdub,
      quantise: () => late().recordSwitches().quantise,
      setStatus: (text) => late().setRecordStatus(text),
    });
    const trainer = new SpeedTrainer(storage, (patch) => void transport.update(patch));
    const logRecorder = new PracticeLogRecorder(storage);
    return { role, shell, storage, layoutStore, barsStore, workspaces, firstRun, busy, cursors, store, client, mirror, automation, autoRecorder, typedCommand, live, arrangementStore, laneSizes, clipTarget, tabView, transport, input, windows, flow, fileRequests, recorder, trainer, logRecorder };
  });

  const [mirrorState, setMirrorState] = useState<MirrorState>(EMPTY_MIRROR);
  const [automationVersion, setAutomationVersion] = useState(0);
  const [poppedOut, setPoppedOut] = useState(false);
  useEffect(() => {
    const { transport, mirror, automation, autoRecorder, flow, client, fileRequests, windows, layoutStore, logRecorder, live } = made;
    // Another window adopts what this one changed, without sending it again.
    transport.onSettings = (settings) => send(shell, CHANNEL.transportSettings, settings);
    const stopTransport = transport.start();
    const stopMirror = mirror.subscribe(setMirrorState);
    const stopAutomation = automation.rows(() => setAutomationVersion((n) => n + 1));
    // A window that goes away mid-pass must not leave its lanes held in the engine.
    const releaseHolds = () => autoRecorder.releaseAll();
    window.addEventListener('pagehide', releaseHolds);
    const stopCloseWatch = shell.listen('shell:close-requested', releaseHolds);
    const stopFollowing = followDocument(flow);
    const stops: Array<() => void> = [];
    if (main) {
      void openStartupPath(flow);
      stops.push(new ExitFlow(flow).follow());
      stops.push(followNewSongAsks(flow));
      // The score and mixer windows' File > Share live… opens the dialog here, beside the socket.
      const stopShareAsks = follow(shell, CHANNEL.shareLive, () => late().openShareLive());
      stops.push(() => void stopShareAsks.then((off) => off()));
      if (fileRequests)
        stops.push(fileRequests.follow(() => ({ studioShown: late().studioShown(), busy: made.busy.current, changingDocument: client.changingDocument, dialogOpen: late().dialogOpen() })));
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
      transport.onSettings = null;
      stopTransport();
      stopMirror();
      stopAutomation();
      window.removeEventListener('pagehide', releaseHolds);
      void stopCloseWatch.then((off) => off());
      stopFollowing();
      for (const stop of stops) stop();
      logRecorder.flush();
      live?.stopSharing();
      // The recorder lets go of its holds and the transport when the view goes.
      autoRecorder.dispose();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [made, shell, main]);

  const liveView = useSyncExternalStore(
    (l) => (made.live ? made.live.subscribe(l) : () => {}),
    () => made.live?.state ?? null,
  );
  const requested = useSyncExternalStore(
    (l) => made.fileRequests?.subscribe(l) ?? (() => {}),
    () => made.fileRequests?.requested ?? null,
  );
  const cursorState = useSyncExternalStore(
    (l) => made.cursors.subscribe(l),
    () => made.cursors.state,
  );
  return { ...made, mirrorState, automationVersion, poppedOut, liveView, requested, cursorState };
}

export type WindowObjects = ReturnType<typeof useWindowObjects>;
